// scriptBench: times our script interpreter against lua5.4 on the same small programs.
//
//   scriptBench [--scripts DIR] [--runs N] [program...]
//
// Every <name>.cs in the folder has a twin <name>.lua running the same algorithm; each ends by
// printing one checksum line (a program that prints nothing while it runs gets main-loop frames
// until its scheduled events print it), and the two lines must match for a timing to count. Ours runs in
// this process (console and sim brought up fresh for each run, only Con::executeFile timed);
// lua5.4 runs as a child process, timed whole, less the time of `lua5.4 -e ''` so that start-up
// does not count. Each figure is the best of N runs. Exit code 0 only when every program ran in
// both and agreed.
#include "console/console.h"
#include "platform/platform.h"
#include "sim/sim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int DefaultRuns = 3;
constexpr int MaxErrorLines = 5;   // of a failed run's console output, enough to see why
constexpr SimTime FrameMs = 16;           // one main-loop frame
constexpr SimTime MaxScheduledMs = 600000; // simulated time a program's events may take

// Growing one long string makes glibc map and unmap a fresh block for every step once it is past
// the default mmap threshold, so a program that appends would measure the kernel, not the
// interpreter. Both sides run with the same higher thresholds: this process re-executes itself
// with them, and the lua5.4 children inherit them.
constexpr const char* AllocatorTunables =
   "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456";

void useSteadyAllocator(char** argv) {
   const char* current = std::getenv("GLIBC_TUNABLES");
   if (current && std::strstr(current, "glibc.malloc.mmap_threshold"))
      return;
   std::string value = (current && *current) ? std::string(current) + ":" + AllocatorTunables : AllocatorTunables;
   setenv("GLIBC_TUNABLES", value.c_str(), 1);
   execv("/proc/self/exe", argv);
   std::fprintf(stderr, "scriptBench: could not re-execute with allocator settings; timings may be noisy\n");
}

double msSince(Clock::time_point start) {
   return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string lastLine(const std::string& text) {
   size_t end = text.find_last_not_of("\r\n");
   if (end == std::string::npos)
      return "";
   size_t begin = text.find_last_of('\n', end);
   begin = (begin == std::string::npos) ? 0 : begin + 1;
   return text.substr(begin, end - begin + 1);
}

// ---- our interpreter ---------------------------------------------------------------------------

struct RunResult {
   bool ok = false;
   double ms = 0;
   std::string line;                  // the checksum line (the last line printed)
   std::vector<std::string> errors;   // why it failed, when it did
};

// What is timed of our run; a function of its own so that an instruction count can be limited to
// it (valgrind --tool=callgrind --toggle-collect=runProgram*).
__attribute__((noinline)) bool runProgram(const std::string& path, U64 mark) {
   bool ran = Con::executeFile(path.c_str());
   // A program that has printed nothing yet waits for its scheduled events: frames of the main
   // loop's length advance the simulation until it prints (bounded, so a bad program ends).
   for (SimTime waited = 0; ran && Con::getLogMark() == mark && waited < MaxScheduledMs; waited += FrameMs)
      Sim::advanceTime(FrameMs);
   return ran;
}

RunResult runOurs(const std::string& path) {
   RunResult r;
   Con::init();
   Sim::init();
   Con::setStdoutEnabled(false);
   U64 mark = Con::getLogMark();

   Clock::time_point start = Clock::now();
   bool ran = runProgram(path, mark);
   r.ms = msSince(start);

   std::vector<Con::LogEntry> log = Con::getLog(mark);
   if (!log.empty())
      r.line = log.back().text;
   for (const Con::LogEntry& e : log)
      if (e.level != Con::Normal && r.errors.size() < MaxErrorLines)
         r.errors.push_back(e.text);
   if (!ran)
      r.errors.insert(r.errors.begin(), "Con::executeFile returned false (the file was not run)");
   r.ok = ran;

   Sim::shutdown();
   Con::shutdown();
   return r;
}

// ---- lua5.4 as a child process -----------------------------------------------------------------

// Runs `lua args...` with stdout and stderr into a pipe; times spawn to exit.
RunResult runLua(const std::string& lua, const std::vector<std::string>& args) {
   RunResult r;
   int fds[2];
   if (pipe(fds) != 0) {
      r.errors.push_back(std::string("pipe: ") + std::strerror(errno));
      return r;
   }
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addclose(&actions, fds[0]);
   posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
   posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
   posix_spawn_file_actions_addclose(&actions, fds[1]);
   posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

   std::vector<char*> argv;
   argv.push_back(const_cast<char*>(lua.c_str()));
   for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
   argv.push_back(nullptr);

   Clock::time_point start = Clock::now();
   pid_t pid = 0;
   int rc = posix_spawnp(&pid, lua.c_str(), &actions, nullptr, argv.data(), environ);
   posix_spawn_file_actions_destroy(&actions);
   close(fds[1]);
   if (rc != 0) {
      close(fds[0]);
      r.errors.push_back("cannot start " + lua + ": " + std::strerror(rc));
      return r;
   }

   std::string out;
   char buf[4096];
   for (;;) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0)
         out.append(buf, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
         break;
   }
   close(fds[0]);
   int status = 0;
   while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
   }
   r.ms = msSince(start);

   r.line = lastLine(out);
   r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
   if (!r.ok)
      r.errors.push_back(lua + " failed: " + r.line);
   return r;
}

// ---- best of N -----------------------------------------------------------------------------------

template <typename F> RunResult bestOf(int runs, F&& run) {
   RunResult best;
   for (int i = 0; i < runs; ++i) {
      RunResult r = run();
      if (!r.ok)
         return r;   // a failure does not get better by repeating it
      if (i == 0 || r.ms < best.ms)
         best = std::move(r);
   }
   return best;
}

struct Row {
   std::string name;
   std::optional<double> ours, lua;
   bool agreed = false;
};

void printErrors(const char* who, const RunResult& r) {
   for (const std::string& e : r.errors)
      std::printf("      %s: %s\n", who, e.c_str());
}

int usage() {
   std::fprintf(stderr, "usage: scriptBench [--scripts DIR] [--runs N] [program...]\n");
   return 2;
}

} // namespace

int main(int argc, char** argv) {
   useSteadyAllocator(argv);

   std::string dir = TAMBERLOCK_BENCH_SCRIPTS;
   int runs = DefaultRuns;
   std::vector<std::string> only;
   for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "--scripts" && i + 1 < argc)
         dir = argv[++i];
      else if (a == "--runs" && i + 1 < argc)
         runs = std::max(1, std::atoi(argv[++i]));
      else if (a.starts_with("-"))
         return usage();
      else
         only.push_back(a);
   }
   const char* luaEnv = std::getenv("TAMBERLOCK_LUA");
   std::string lua = (luaEnv && *luaEnv) ? luaEnv : "lua5.4";

   std::error_code ec;
   std::vector<std::string> programs;
   for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
      fs::path p = e.path();
      if (p.extension() != ".cs")
         continue;
      std::string name = p.stem().string();
      if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end())
         continue;
      if (!fs::exists(fs::path(p).replace_extension(".lua"))) {
         std::printf("%s: no %s.lua twin, skipped\n", name.c_str(), name.c_str());
         continue;
      }
      programs.push_back(name);
   }
   if (ec) {
      std::fprintf(stderr, "scriptBench: cannot read %s: %s\n", dir.c_str(), ec.message().c_str());
      return 1;
   }
   if (programs.empty()) {
      std::fprintf(stderr, "scriptBench: no programs to run in %s\n", dir.c_str());
      return 1;
   }
   std::sort(programs.begin(), programs.end());

   Platform::setMainThread();

   RunResult startup = bestOf(runs, [&] { return runLua(lua, {"-e", ""}); });
   if (!startup.ok) {
      printErrors("lua", startup);
      std::printf("lua timings are not available\n");
   } else {
      std::printf("lua5.4 start-up: %.2f ms (subtracted), best of %d runs each\n", startup.ms, runs);
   }

   std::vector<Row> rows;
   bool allGood = true;
   bool anyOursRan = false, anyOursError = false;
   for (const std::string& name : programs) {
      std::string cs = (fs::path(dir) / (name + ".cs")).string();
      std::string luaFile = (fs::path(dir) / (name + ".lua")).string();
      std::printf("  running %s ...\n", name.c_str());
      std::fflush(stdout);

      Row row;
      row.name = name;
      RunResult ours = bestOf(runs, [&] { return runOurs(cs); });
      if (ours.ok)
         row.ours = ours.ms;
      else
         printErrors("ours", ours);
      anyOursRan = anyOursRan || ours.ok;
      anyOursError = anyOursError || ours.errors.size() > 1;

      RunResult theirs;
      if (startup.ok) {
         theirs = bestOf(runs, [&] { return runLua(lua, {luaFile}); });
         if (theirs.ok)
            row.lua = std::max(0.0, theirs.ms - startup.ms);
         else
            printErrors("lua", theirs);
      }

      if (ours.ok && theirs.ok) {
         row.agreed = ours.line == theirs.line;
         if (!row.agreed)
            std::printf("      results differ: ours \"%s\", lua \"%s\"\n", ours.line.c_str(), theirs.line.c_str());
      }
      allGood = allGood && row.agreed;
      rows.push_back(row);
   }

   std::printf("\n%-12s %12s %12s %10s\n", "program", "ours (ms)", "lua (ms)", "ours/lua");
   std::optional<double> worst;
   std::string worstName;
   for (const Row& row : rows) {
      char ours[32] = "-", theirs[32] = "-", ratio[32] = "-";
      if (row.ours)
         std::snprintf(ours, sizeof ours, "%.2f", *row.ours);
      if (row.lua)
         std::snprintf(theirs, sizeof theirs, "%.2f", *row.lua);
      if (row.ours && row.lua && row.agreed) {
         // Lua's time can round to zero on a tiny program; a floor keeps the ratio finite.
         double r = *row.ours / std::max(*row.lua, 0.01);
         std::snprintf(ratio, sizeof ratio, "%.2f", r);
         if (!worst || r > *worst) {
            worst = r;
            worstName = row.name;
         }
      }
      const char* note = row.agreed ? "" : (row.ours && row.lua ? "  results differ" : "  did not run");
      std::printf("%-12s %12s %12s %10s%s\n", row.name.c_str(), ours, theirs, ratio, note);
   }
   if (worst)
      std::printf("worst ratio: %.2f (%s)%s\n", *worst, worstName.c_str(), allGood ? "" : ", not every program counted");
   else
      std::printf("worst ratio: none (no program ran in both and agreed)\n");
   if (!anyOursRan && !anyOursError)
      std::printf("our interpreter ran no program and reported no error: this build has no script "
                  "language yet\n");
   return allGood ? 0 : 1;
}
