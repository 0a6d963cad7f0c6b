#include "platform/platform.h"

#include "support/engineTestSupport.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

class PlatformTest : public ::testing::Test {
protected:
   void SetUp() override { Con::setStdoutEnabled(false); }
   void TearDown() override { Platform::removeTestClock(); }
};

// "key=value" lines of a file the restart helper wrote.
std::multimap<std::string, std::string> readKeys(const std::string& path) {
   std::multimap<std::string, std::string> out;
   std::istringstream in(readFile(path));
   std::string line;
   while (std::getline(in, line)) {
      auto eq = line.find('=');
      if (eq != std::string::npos)
         out.emplace(line.substr(0, eq), line.substr(eq + 1));
   }
   return out;
}

std::string key(const std::multimap<std::string, std::string>& m, const std::string& k) {
   auto it = m.find(k);
   return it == m.end() ? std::string("<missing>") : it->second;
}

// Runs `program` in `dir` with the helper's variables added to our environment; its exit code.
int runHelper(const std::string& program, const std::string& dir, const std::string& mode) {
   std::vector<std::string> env;
   for (char** e = environ; *e; ++e)
      env.emplace_back(*e);
   env.push_back("TAMBERLOCK_RESTART_DIR=" + dir);
   env.push_back("TAMBERLOCK_RESTART_MODE=" + mode);
   std::vector<char*> envp;
   for (auto& s : env)
      envp.push_back(s.data());
   envp.push_back(nullptr);

   // The helper starts in `dir`, so the restarted instance must inherit that folder.
   std::string here = Platform::getCurrentDirectory();
   EXPECT_TRUE(Platform::setCurrentDirectory(dir.c_str()));
   std::string prog = program;
   char* argv[] = {prog.data(), const_cast<char*>("ignored-argument"), nullptr};
   pid_t pid = -1;
   int rc = posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, envp.data());
   Platform::setCurrentDirectory(here.c_str());
   if (rc != 0)
      return -1;
   int status = 0;
   while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
   }
   return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// ---- time ------------------------------------------------------------------------------------------

TEST_F(PlatformTest, TestClockReplacesBothClocksWhileInstalled) {
   U32 before = Platform::getRealMilliseconds();
   EXPECT_FALSE(Platform::hasTestClock());

   Platform::installTestClock(1000);
   EXPECT_TRUE(Platform::hasTestClock());
   EXPECT_EQ(Platform::getRealMilliseconds(), 1000u);
   EXPECT_EQ(Platform::getVirtualMilliseconds(), 1000u);
   Platform::advanceTestClock(250);
   EXPECT_EQ(Platform::getRealMilliseconds(), 1250u);
   EXPECT_EQ(Platform::getVirtualMilliseconds(), 1250u);
   Platform::setTestClock(5);
   EXPECT_EQ(Platform::getRealMilliseconds(), 5u);

   Platform::removeTestClock();
   EXPECT_FALSE(Platform::hasTestClock());
   EXPECT_GE(Platform::getRealMilliseconds(), before);   // back on the steady clock
}

TEST_F(PlatformTest, RealClockIsMonotonicAndSleepWaitsAtLeastItsTime) {
   U32 last = Platform::getRealMilliseconds();
   for (int i = 0; i < 10000; ++i) {
      U32 now = Platform::getRealMilliseconds();
      ASSERT_GE(now, last);
      last = now;
   }
   U32 start = Platform::getRealMilliseconds();
   Platform::sleep(15);
   EXPECT_GE(Platform::getRealMilliseconds() - start, 15u);
}

TEST_F(PlatformTest, ThreadedTestClockAdvancesAtomically) {
   Platform::installTestClock(0);
   constexpr int Threads = 4, Steps = 5000;
   std::atomic<bool> backwards{false};
   std::vector<std::thread> ts;
   for (int t = 0; t < Threads; ++t)
      ts.emplace_back([] {
         for (int i = 0; i < Steps; ++i)
            Platform::advanceTestClock(1);
      });
   std::thread reader([&] {
      U32 last = 0;
      for (int i = 0; i < Steps; ++i) {
         U32 now = Platform::getVirtualMilliseconds();
         if (now < last)
            backwards = true;
         last = now;
      }
   });
   for (auto& t : ts)
      t.join();
   reader.join();
   EXPECT_FALSE(backwards.load());
   EXPECT_EQ(Platform::getRealMilliseconds(), static_cast<U32>(Threads * Steps));
}

// ---- alerts ----------------------------------------------------------------------------------------

TEST_F(PlatformTest, AlertsAreLoggedAsErrorsAndNeverWait) {
   LogCapture cap;
   Platform::AlertOK("Error", "Failed to initialize game, shutting down.");
   EXPECT_TRUE(Platform::AlertOKCancel("Question", "Go on?"));
   Platform::AlertOK(nullptr, nullptr);
   auto entries = cap.entries();
   ASSERT_EQ(entries.size(), 3u);
   EXPECT_EQ(entries[0].text, "Error: Failed to initialize game, shutting down.");
   EXPECT_EQ(entries[1].text, "Question: Go on?");
   for (const auto& e : entries)
      EXPECT_EQ(e.level, Con::Error);
}

// ---- files -----------------------------------------------------------------------------------------

TEST_F(PlatformTest, FilesAndFolders) {
   std::string dir = makeTempDir();
   std::string file = dir + "/main.cs";
   writeFile(file, "echo(1);");
   struct Case {
      const char* name;
      const char* path;
      bool isFile, isDir;
   };
   const Case cases[] = {
      {"a file", file.c_str(), true, false},
      {"a folder", dir.c_str(), false, true},
      {"missing", "/nonexistent/tamberlock/file", false, false},
      {"empty", "", false, false},
      {"null", nullptr, false, false},
   };
   for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Platform::isFile(c.path), c.isFile);
      EXPECT_EQ(Platform::isDirectory(c.path), c.isDir);
   }

   std::string here = Platform::getCurrentDirectory();
   ASSERT_FALSE(here.empty());
   ASSERT_TRUE(Platform::setCurrentDirectory(dir.c_str()));
   EXPECT_EQ(Platform::getCurrentDirectory(), std::filesystem::canonical(dir).string());
   EXPECT_TRUE(Platform::isFile("main.cs"));
   ASSERT_TRUE(Platform::setCurrentDirectory(here.c_str()));

   LogCapture cap;
   EXPECT_FALSE(Platform::setCurrentDirectory("/nonexistent/tamberlock"));
   EXPECT_FALSE(Platform::setCurrentDirectory(""));
   EXPECT_EQ(cap.count(Con::Error), 2u);
   EXPECT_TRUE(cap.contains("/nonexistent/tamberlock"));
   EXPECT_EQ(Platform::getCurrentDirectory(), here);
}

TEST_F(PlatformTest, ExecutablePathIsThisProgram) {
   std::string exe = Platform::getExecutablePath();
   ASSERT_FALSE(exe.empty());
   EXPECT_EQ(exe.front(), '/');
   EXPECT_TRUE(Platform::isFile(exe.c_str()));
   EXPECT_EQ(exe, std::filesystem::canonical("/proc/self/exe").string());
}

// ---- restart ---------------------------------------------------------------------------------------

TEST_F(PlatformTest, RestartStartsOneNewInstanceWithoutArguments) {
   std::string dir = std::filesystem::canonical(makeTempDir()).string();
   ASSERT_EQ(runHelper(TAMBERLOCK_RESTART_HELPER, dir, "restart"), 0);

   auto first = readKeys(dir + "/first");
   EXPECT_EQ(key(first, "result"), "1");
   EXPECT_EQ(key(first, "children"), "none");
   EXPECT_EQ(first.count("log"), 0u);

   ASSERT_TRUE(waitFor([&] { return Platform::isFile((dir + "/second").c_str()); }));
   auto second = readKeys(dir + "/second");
   EXPECT_EQ(key(second, "argc"), "1");       // the program path only
   EXPECT_EQ(key(second, "cwd"), dir);        // the folder is inherited
   EXPECT_EQ(key(second, "heldFd"), "closed"); // open descriptors (bound ports) are not
   EXPECT_NE(key(second, "pid"), key(first, "pid"));
   EXPECT_NE(key(second, "sid"), key(first, "sid"));   // its own session: it outlives the old one
   EXPECT_NE(key(second, "ppid"), key(first, "pid"));
}

TEST_F(PlatformTest, RestartReportsAProgramThatCannotStart) {
   // A copy that deletes itself before restarting: exec must fail and say so.
   std::string dir = std::filesystem::canonical(makeTempDir()).string();
   std::string copy = dir + "/restartHelperCopy";
   std::filesystem::copy_file(TAMBERLOCK_RESTART_HELPER, copy);
   ASSERT_EQ(runHelper(copy, dir, "unlinkSelf"), 0);

   auto first = readKeys(dir + "/first");
   EXPECT_EQ(key(first, "result"), "0");
   EXPECT_EQ(key(first, "children"), "none");
   std::string log = key(first, "log");
   EXPECT_NE(log.find("Platform::restartInstance - could not start"), std::string::npos) << log;
   EXPECT_NE(log.find("No such file or directory"), std::string::npos) << log;
   EXPECT_FALSE(Platform::isFile((dir + "/second").c_str()));
}

// ---- main-thread call queue ------------------------------------------------------------------------

TEST_F(PlatformTest, MainQueueRunsInOrderAndLeavesNewPostsForTheNextFrame) {
   EXPECT_EQ(Platform::processMainThreadQueue(), 0u);
   std::vector<int> ran;
   Platform::postToMainThread([&] { ran.push_back(1); });
   Platform::postToMainThread([&] {
      ran.push_back(2);
      Platform::postToMainThread([&] { ran.push_back(4); });   // posted while draining
   });
   Platform::postToMainThread([&] { ran.push_back(3); });
   Platform::postToMainThread(nullptr);   // ignored

   EXPECT_EQ(Platform::processMainThreadQueue(), 3u);
   EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
   EXPECT_EQ(Platform::processMainThreadQueue(), 1u);
   EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
   EXPECT_EQ(Platform::processMainThreadQueue(), 0u);
}

TEST_F(PlatformTest, MainQueueSurvivesAFailingCall) {
   std::vector<int> ran;
   Platform::postToMainThread([] { throw std::runtime_error("bad call"); });
   Platform::postToMainThread([&] { ran.push_back(1); });
   LogCapture cap;
   EXPECT_EQ(Platform::processMainThreadQueue(), 2u);
   EXPECT_EQ(ran, std::vector<int>{1});
   EXPECT_TRUE(cap.contains("bad call"));
   EXPECT_EQ(cap.count(Con::Error), 1u);
}

TEST_F(PlatformTest, ThreadedMainQueueIsBoundedAndSaysWhatItDropped) {
   // A main thread that runs no frame while a device thread posts: the queue stops at its bound.
   constexpr U32 Posted = Platform::MainThreadQueueLimit + 500;
   std::atomic<U32> refused{0};
   LogCapture cap;
   std::thread poster([&] {
      for (U32 i = 0; i < Posted; ++i)
         if (!Platform::postToMainThread([] {}))
            ++refused;
   });
   poster.join();
   EXPECT_EQ(refused.load(), 500u);
   // One line when dropping starts, not one per call.
   EXPECT_EQ(cap.count(Con::Warning), 1u) << cap.text();
   EXPECT_TRUE(cap.contains("the main thread's call queue is full (4096 calls)")) << cap.text();
   EXPECT_EQ(Platform::processMainThreadQueue(), Platform::MainThreadQueueLimit);
   // The next post that fits says how many went.
   EXPECT_TRUE(Platform::postToMainThread([] {}));
   EXPECT_TRUE(cap.contains("500 call(s) were dropped while the main thread's call queue was full.")) << cap.text();
   EXPECT_EQ(Platform::processMainThreadQueue(), 1u);
}

TEST_F(PlatformTest, MainQueueKeepsOnlyTheLatestCallOfAReplaceKeyInPostingOrder) {
   std::vector<std::string> ran;
   int orientation = 0, position = 0;   // two keys
   Platform::postToMainThread([&] { ran.push_back("press"); });
   for (int i = 1; i <= 3; ++i)
      Platform::postToMainThread([&ran, i] { ran.push_back("tilt" + std::to_string(i)); }, &orientation);
   Platform::postToMainThread([&] { ran.push_back("release"); });
   Platform::postToMainThread([&] { ran.push_back("move"); }, &position);
   Platform::postToMainThread([&] { ran.push_back("tilt4"); }, &orientation);
   EXPECT_EQ(Platform::processMainThreadQueue(), 4u);
   EXPECT_EQ(ran, (std::vector<std::string>{"press", "release", "move", "tilt4"}));

   // A full queue still takes a replacing call: it frees the place of the one it replaces.
   Platform::postToMainThread([] {}, &orientation);
   LogCapture cap;
   while (Platform::postToMainThread([] {})) {
   }
   EXPECT_TRUE(Platform::postToMainThread([] {}, &orientation));
   EXPECT_EQ(Platform::processMainThreadQueue(), Platform::MainThreadQueueLimit);
}

TEST_F(PlatformTest, ThreadedMainQueueKeepsEachPostersOrder) {
   constexpr int Posters = 4, PerPoster = 500;
   std::vector<std::vector<int>> got(Posters);   // touched only by the draining thread
   std::atomic<int> wrongThread{0};
   std::vector<std::thread> posters;
   for (int t = 0; t < Posters; ++t)
      posters.emplace_back([&, t] {
         for (int i = 0; i < PerPoster; ++i)
            Platform::postToMainThread([&, t, i] {
               if (!Platform::isMainThread())
                  ++wrongThread;
               got[t].push_back(i);
            });
      });
   size_t total = 0;
   EXPECT_TRUE(waitFor([&] {
      total += Platform::processMainThreadQueue();
      return total == static_cast<size_t>(Posters * PerPoster);
   }));
   for (auto& p : posters)
      p.join();
   total += Platform::processMainThreadQueue();
   EXPECT_EQ(total, static_cast<size_t>(Posters * PerPoster));
   EXPECT_EQ(wrongThread.load(), 0);
   for (int t = 0; t < Posters; ++t) {
      ASSERT_EQ(got[t].size(), static_cast<size_t>(PerPoster)) << "poster " << t;
      for (int i = 0; i < PerPoster; ++i)
         ASSERT_EQ(got[t][i], i) << "poster " << t;
   }
}

TEST_F(PlatformTest, ThreadedMainThreadIsTheOneThatSaidSo) {
   EXPECT_TRUE(Platform::isMainThread());   // the thread that started the program
   std::atomic<bool> otherIsMain{true};
   std::thread([&] { otherIsMain = Platform::isMainThread(); }).join();
   EXPECT_FALSE(otherIsMain.load());

   std::thread([] { Platform::setMainThread(); }).join();
   EXPECT_FALSE(Platform::isMainThread());
   Platform::setMainThread();
   EXPECT_TRUE(Platform::isMainThread());
}
