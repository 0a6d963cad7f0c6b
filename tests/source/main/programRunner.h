// Runs the real program as a child process in a folder of the test's, with its output captured
// to a file, and waits for it with a bounded timeout (killing it if it overstays).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProgramResult {
   bool finished = false;   // false: timed out and killed
   int exitCode = -1;       // -1 when killed by a signal
   std::string output;      // standard output and error, interleaved as written
};

// The program binary under test.
std::string programPath();

ProgramResult runProgram(const std::string& dir, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs the program with its standard output and error on a pipe that nobody reads (closed before
// the program starts); the result has no output.
ProgramResult runProgramWithClosedOutput(const std::string& dir, const std::vector<std::string>& args,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Processes of the program binary whose working folder is `dir`.
int countProgramsIn(const std::string& dir);

// The program running in the background in `dir` (for tests that talk to it while it runs), its
// output going to a file there (or to `outputPath`). The destructor kills it if it is still running.
class RunningGame {
public:
   RunningGame(const std::string& dir, const std::vector<std::string>& args = {}, const std::string& outputPath = "");
   ~RunningGame();
   RunningGame(const RunningGame&) = delete;
   RunningGame& operator=(const RunningGame&) = delete;

   bool started() const { return mPid > 0; }
   pid_t pid() const { return mPid; }
   std::string output() const;
   // Waits, bounded, until the output holds `fragment` (false when it exits or times out first).
   bool waitForOutput(const std::string& fragment, std::chrono::milliseconds timeout = std::chrono::seconds(30));
   bool hasExited();
   // Asks the game to quit (as a terminal's Ctrl+C would) and waits, bounded, for it to end: its
   // exit code, -1 when a signal ended it, -2 when it did not end in time.
   int stop(std::chrono::milliseconds timeout = std::chrono::seconds(30));
   // Sends `sig` to the game if it is still running.
   void sendSignal(int sig);

private:
   std::string mOutPath;
   pid_t mPid = -1;
   bool mExited = false;
   int mExitCode = -1;
};

// UDP port 3333 of all local addresses held as a second program would hold it (the touch port).
class TouchPortHolder {
public:
   TouchPortHolder();
   ~TouchPortHolder();
   TouchPortHolder(const TouchPortHolder&) = delete;
   TouchPortHolder& operator=(const TouchPortHolder&) = delete;
   bool bound() const { return mBound; }
   int fd() const { return mFd; }

private:
   int mFd;
   bool mBound = false;
};

// Other programs of the machine (other test runs, other builds) may hold the touch port for a
// moment; the lock of a test executable keeps out only tests of the same run. Waits (bounded)
// until it is free.
bool waitForFreeTouchPort();

// The game started in `dir` once it owns UDP 3333 (it printed that it listens). A start that lost
// the port to another program is ended and tried again; null (with a test failure) when it never
// got it.
std::unique_ptr<RunningGame> startGameOwningTheTouchPort(const std::string& dir,
                                                         const std::vector<std::string>& args = {});
