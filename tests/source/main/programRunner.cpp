/*
 * Starts the program binary with posix_spawn, sends its output to a file or a pipe, and reaps it
 * with waitpid. A run to the end returns a filled ProgramResult, while a background run lives in a
 * RunningGame, whose hasExited() does the reaping that stop(), sendSignal() and the output wait
 * build on. The port helpers bind the UDP port themselves to learn whether it is free, then start
 * the game, a limited number of times, until it reports that it listens.
 */
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <thread>

extern char** environ;

std::string programPath() {
   return TAMBERLOCK_BINARY;
}

namespace {

// Spawns the program in `dir` with `outFd` (or a file, when -1) as its standard output and error.
ProgramResult spawnAndWait(const std::string& dir, const std::vector<std::string>& args, int outFd,
                           std::chrono::milliseconds timeout) {
   ProgramResult result;
   const std::string outPath = dir + "/program-output.txt";
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   if (outFd >= 0)
      posix_spawn_file_actions_adddup2(&actions, outFd, 1);
   else
      posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
   posix_spawn_file_actions_adddup2(&actions, 1, 2);
   posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
   // The output file is opened before this step, so a relative dir still counts from the caller's
   // folder there; a relative binary path would be looked up from dir.
   posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

   std::vector<std::string> words;
   words.push_back(programPath());
   words.insert(words.end(), args.begin(), args.end());
   std::vector<char*> argv;
   // argv points into the strings of words, so words must not change from here until the spawn.
   for (auto& w : words)
      argv.push_back(w.data());
   argv.push_back(nullptr);

   pid_t pid = 0;
   int rc = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ);
   posix_spawn_file_actions_destroy(&actions);
   if (rc != 0)
      return result;

   int status = 0;
   // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended, which also
   // reaps it. After a timeout the blocking waitpid collects the killed child, so no zombie stays
   // behind.
   bool done = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
   if (!done) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
   }
   result.finished = done;
   result.exitCode = (done && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
   if (outFd < 0)
      result.output = readFile(outPath);
   return result;
}

} // namespace

ProgramResult runProgram(const std::string& dir, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout) {
   return spawnAndWait(dir, args, -1, timeout);
}

ProgramResult runProgramWithClosedOutput(const std::string& dir, const std::vector<std::string>& args,
                                         std::chrono::milliseconds timeout) {
   int fds[2];
   if (pipe(fds) != 0)
      return {};
   // Closed before the spawn, so even the program's first write meets a broken pipe.
   close(fds[0]);
   ProgramResult r = spawnAndWait(dir, args, fds[1], timeout);
   close(fds[1]);
   return r;
}

int countProgramsIn(const std::string& dir) {
   char want[PATH_MAX];
   // The links under /proc hold resolved paths, so both sides are resolved before they are
   // compared.
   if (!realpath(dir.c_str(), want))
      return 0;
   char binary[PATH_MAX];
   if (!realpath(programPath().c_str(), binary))
      return 0;
   int n = 0;
   DIR* proc = opendir("/proc");
   if (!proc)
      return 0;
   while (dirent* e = readdir(proc)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9')
         continue;
      std::string base = std::string("/proc/") + e->d_name;
      char exe[PATH_MAX] = {0};
      char cwd[PATH_MAX] = {0};
      ssize_t a = readlink((base + "/exe").c_str(), exe, sizeof(exe) - 1);
      ssize_t b = readlink((base + "/cwd").c_str(), cwd, sizeof(cwd) - 1);
      if (a > 0 && b > 0 && std::string(exe, a) == binary && std::string(cwd, b) == want) {
         // A process that has exited but not been reaped yet is not running the game.
         std::string stat = readFile(base + "/stat");
         // The name in parentheses may itself hold a ')', so the state letter is sought after the
         // last one: in "42 (game) Z 1" that is index 8, and the letter stands at 10.
         size_t close = stat.rfind(')');
         if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
            continue;
         ++n;
      }
   }
   closedir(proc);
   return n;
}

RunningGame::RunningGame(const std::string& dir, const std::vector<std::string>& args, const std::string& outputPath)
    : mOutPath(outputPath.empty() ? dir + "/output.txt" : outputPath) {
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addopen(&actions, 1, mOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
   posix_spawn_file_actions_adddup2(&actions, 1, 2);
   posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
   posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
   std::vector<std::string> words{programPath()};
   words.insert(words.end(), args.begin(), args.end());
   std::vector<char*> argv;
   for (std::string& w : words)
      argv.push_back(w.data());
   argv.push_back(nullptr);
   if (posix_spawn(&mPid, words[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
      mPid = -1;
   posix_spawn_file_actions_destroy(&actions);
}

RunningGame::~RunningGame() {
   // Once the child is reaped, its pid may belong to another process and must not be signalled.
   if (mPid > 0 && !mExited) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
   }
}

std::string RunningGame::output() const {
   return readFile(mOutPath);
}

// An exit ends the wait too, so the output is searched once more: a game that printed the fragment
// and then ended still gives true.
bool RunningGame::waitForOutput(const std::string& fragment, std::chrono::milliseconds timeout) {
   return waitFor([&] { return output().find(fragment) != std::string::npos || hasExited(); }, timeout) &&
          output().find(fragment) != std::string::npos;
}

// waitpid reports the end of a child once, so the result is kept in mExited and mExitCode for
// later calls. A game that never started counts as exited.
bool RunningGame::hasExited() {
   if (mExited || mPid <= 0)
      return true;
   int status = 0;
   if (waitpid(mPid, &status, WNOHANG) == mPid) {
      mExited = true;
      mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
   }
   return mExited;
}

// A game that has already ended gets no signal and gives its stored code. After -2 it may still be
// running, and the destructor kills it.
int RunningGame::stop(std::chrono::milliseconds timeout) {
   if (!hasExited())
      kill(mPid, SIGTERM);
   if (!waitFor([&] { return hasExited(); }, timeout))
      return -2;
   return mExitCode;
}

void RunningGame::sendSignal(int sig) {
   if (!hasExited())
      kill(mPid, sig);
}

// No address reuse is asked for, so bind fails while another socket holds the port.
TouchPortHolder::TouchPortHolder() : mFd(::socket(AF_INET, SOCK_DGRAM, 0)) {
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_ANY);
   a.sin_port = htons(3333);
   mBound = ::bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
}

TouchPortHolder::~TouchPortHolder() { ::close(mFd); }

// The temporary holder closes its socket before the wait returns, so the port is free for the
// caller, though another program can still take it first.
bool waitForFreeTouchPort() {
   return waitFor([] { return TouchPortHolder().bound(); }, std::chrono::seconds(60));
}

// Only a start whose output reports the failed bind is tried again, up to 20 starts in all; any
// other failure leaves the loop at once.
std::unique_ptr<RunningGame> startGameOwningTheTouchPort(const std::string& dir, const std::vector<std::string>& args) {
   for (int attempt = 0; attempt < 20; ++attempt) {
      if (!waitForFreeTouchPort())
         break;
      auto game = std::make_unique<RunningGame>(dir, args);
      if (!game->started())
         break;
      if (game->waitForOutput("listening to TUIO messages on UDP port 3333", std::chrono::seconds(20)))
         return game;
      if (game->output().find("could not bind to UDP port 3333") == std::string::npos)
         break;   // something else went wrong: let the test report the output
      game->stop();
   }
   ADD_FAILURE() << "the game never got UDP port 3333";
   return nullptr;
}
