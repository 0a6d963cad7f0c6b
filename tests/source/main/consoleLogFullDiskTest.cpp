// The real program writing console.log on a small filesystem that runs full (a tmpfs the test
// mounts; it needs root, and is skipped with the reason otherwise): one line on standard error,
// only whole lines in the log, and once there is room again every line the console printed is
// in the log, in order, up to onExit.
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A line of about 100 bytes every 20 ms, numbered, until the program is asked to quit.
const char* const TickScript = R"CS(
$tick = 0;
function tick()
{
   $tick++;
   echo("tick " @ $tick @ " ........................................................................................");
   schedule(20, 0, "tick");
}
function onExit()
{
   echo("onExit ran after tick " @ $tick);
}
tick();
)CS";

std::vector<std::string> linesOf(const std::string& text) {
   std::vector<std::string> lines;
   std::istringstream in(text);
   for (std::string line; std::getline(in, line);)
      lines.push_back(line);
   return lines;
}

// The number of the last "tick N" line in the output.
long lastTick(const std::string& out) {
   long last = 0;
   for (const std::string& line : linesOf(out)) {
      long n = 0;
      if (std::sscanf(line.c_str(), "tick %ld ", &n) == 1)
         last = n;
   }
   return last;
}

class SmallDisk {
public:
   explicit SmallDisk(const std::string& path) : mPath(path) {
      ::mkdir(path.c_str(), 0755);
      // In a mount namespace of this test process (and the program it starts), so the mount
      // never shows on the machine and goes with the process whatever happens.
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
         mError = std::string("no mount namespace of its own: ") + std::strerror(errno);
      else if (::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") != 0)
         mError = std::strerror(errno);
      else
         mMounted = true;
   }
   ~SmallDisk() {
      if (mMounted)
         ::umount2(mPath.c_str(), MNT_DETACH);
   }
   bool mounted() const { return mMounted; }
   const std::string& error() const { return mError; }
   size_t freeBytes() const {
      struct statvfs v {};
      return ::statvfs(mPath.c_str(), &v) == 0 ? static_cast<size_t>(v.f_bavail) * v.f_frsize : 0;
   }

private:
   std::string mPath;
   bool mMounted = false;
   std::string mError;
};

TEST(ConsoleLogOnAFullDisk, OneErrorLineWholeLinesAndEverythingOnceThereIsRoom) {
   if (geteuid() != 0)
      GTEST_SKIP() << "mounting a small tmpfs for a full disk needs root";
   const std::string dir = makeTempDir();
   SmallDisk disk(dir + "/disk");
   if (!disk.mounted())
      GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
   writeFile(dir + "/main.cs", TickScript);

   // The disk is full but for a few KiB: start-up and the first ticks fit, then the log runs out.
   const std::string filler = dir + "/disk/filler";
   writeFile(filler, std::string(disk.freeBytes() - 8192, 'f'));
   RunningGame game(dir + "/disk", {dir + "/main.cs"}, dir + "/output.txt");
   ASSERT_TRUE(game.started());
   ASSERT_TRUE(game.waitForOutput("Console: cannot write to \"console.log\" (No space left on device); its lines "
                                  "are kept and written once it has room."))
       << game.output();
   // Lines go on while the disk is full, and wait.
   const long failedAt = lastTick(game.output());
   ASSERT_TRUE(waitFor([&] { return lastTick(game.output()) > failedAt + 20; }));
   EXPECT_EQ(readFile(dir + "/disk/console.log").find("tick " + std::to_string(failedAt + 20) + " "),
             std::string::npos);

   // Room again: the waiting lines go in with the next ones.
   ASSERT_EQ(::unlink(filler.c_str()), 0);
   const long freedAt = lastTick(game.output());
   ASSERT_TRUE(waitFor([&] { return lastTick(game.output()) > freedAt + 20; }));
   EXPECT_EQ(game.stop(), 0);

   const std::string out = game.output();
   const std::string log = readFile(dir + "/disk/console.log");
   // One report, however many lines met the full disk.
   size_t reports = 0;
   for (const std::string& line : linesOf(out))
      reports += line.rfind("Console: cannot write to", 0) == 0;
   EXPECT_EQ(reports, 1u) << out;
   EXPECT_EQ(out.find("could not be written"), std::string::npos) << out;

   // The log is the console's lines of the output, whole and in order: every line of it is a line
   // of the output (the output also has what went to standard error and standard output directly),
   // and none of the console's ticks is missing.
   ASSERT_FALSE(log.empty());
   EXPECT_EQ(log.back(), '\n');
   const std::vector<std::string> outLines = linesOf(out);
   const std::vector<std::string> logLines = linesOf(log);
   size_t at = 0;
   for (const std::string& line : logLines) {
      while (at < outLines.size() && outLines[at] != line)
         ++at;
      ASSERT_LT(at, outLines.size()) << "not a line of the output, or out of order: \"" << line << "\"";
      ++at;
   }
   size_t ticksOut = 0, ticksLog = 0;
   for (const std::string& line : outLines)
      ticksOut += line.rfind("tick ", 0) == 0;
   for (const std::string& line : logLines)
      ticksLog += line.rfind("tick ", 0) == 0;
   EXPECT_EQ(ticksLog, ticksOut);
   EXPECT_GT(ticksLog, static_cast<size_t>(freedAt));
   EXPECT_EQ(logLines.back().rfind("onExit ran after tick ", 0), 0u) << logLines.back();
}

} // namespace
