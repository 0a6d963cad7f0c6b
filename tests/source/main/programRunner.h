// Runs the real program as a child process in a folder of the test's, with its output captured
// to a file, and waits for it with a bounded timeout (killing it if it overstays).
#pragma once

#include <chrono>
#include <string>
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
