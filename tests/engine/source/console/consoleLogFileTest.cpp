// The log file when the file cannot grow: the process's file size limit stands in for a full disk
// (the program's own test fills a real small filesystem). Lines stay whole, wait in order, and go
// in once there is room; standard error hears of the failure once.
#include "console/consoleLogFile.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

namespace {

class ConsoleLogFileTest : public ::testing::Test {
protected:
   void SetUp() override {
      // Past the limit a write fails with EFBIG instead of the signal ending the process.
      mOldXfsz = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &mOldLimit), 0);
      mDir = makeTempDir();
      mPath = mDir + "/console.log";
      // Standard error goes into a pipe for the test's length (a file would meet the limit too).
      std::fflush(stderr);
      mSavedStderr = dup(2);
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
      dup2(fds[1], 2);
      ::close(fds[1]);
      mStderr = fds[0];
   }
   void TearDown() override {
      unlimit();
      std::fflush(stderr);
      dup2(mSavedStderr, 2);
      ::close(mSavedStderr);
      ::close(mStderr);
      std::signal(SIGXFSZ, mOldXfsz);
   }

   // The file may grow to `bytes`, and no further.
   void limitTo(size_t bytes) {
      rlimit r = mOldLimit;
      r.rlim_cur = bytes;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
   }
   void unlimit() { setrlimit(RLIMIT_FSIZE, &mOldLimit); }

   std::string file() const { return readFile(mPath); }
   // Everything written to standard error so far.
   std::string errors() {
      std::fflush(stderr);
      char buf[4096];
      for (ssize_t n; (n = ::read(mStderr, buf, sizeof(buf))) > 0;)
         mErrors.append(buf, static_cast<size_t>(n));
      return mErrors;
   }
   static size_t count(const std::string& text, const std::string& what) {
      size_t n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
         ++n;
      return n;
   }

   std::string mDir, mPath;
   rlimit mOldLimit{};
   int mSavedStderr = -1;
   int mStderr = -1;
   std::string mErrors;
   void (*mOldXfsz)(int) = SIG_DFL;
};

TEST_F(ConsoleLogFileTest, LinesThatFindNoRoomWaitWholeAndGoInWhenThereIsRoom) {
   ConsoleLogFile log;
   ASSERT_TRUE(log.open(mPath.c_str()));
   log.writeLine("first line\n");
   // Room for five more bytes: the next line would go in half.
   limitTo(std::string("first line\n").size() + 5);
   log.writeLine("second line, too long to fit\n");
   log.writeLine("3rd\n");   // would fit, but must not overtake the second
   log.writeLine("fourth\n");
   EXPECT_EQ(file(), "first line\n");
   EXPECT_EQ(log.getKeptLineCount(), 3u);
   const std::string err = errors();
   EXPECT_EQ(count(err, "Console: cannot write to \"" + mPath + "\" (File too large); its lines are kept"), 1u) << err;
   EXPECT_EQ(count(err, "\n"), 1u) << err;

   unlimit();
   log.writeLine("fifth\n");
   EXPECT_EQ(file(), "first line\nsecond line, too long to fit\n3rd\nfourth\nfifth\n");
   EXPECT_EQ(log.getKeptLineCount(), 0u);
   EXPECT_EQ(count(errors(), "\n"), 1u);

   // A new failure after everything went in is reported again.
   limitTo(file().size());
   log.writeLine("sixth\n");
   EXPECT_EQ(count(errors(), "Console: cannot write to"), 2u);
   unlimit();
   log.close();
   EXPECT_EQ(file(), "first line\nsecond line, too long to fit\n3rd\nfourth\nfifth\nsixth\n");
}

TEST_F(ConsoleLogFileTest, LinesPastTheBoundAreLetGoOldestFirstWithANote) {
   ConsoleLogFile log;
   ASSERT_TRUE(log.open(mPath.c_str()));
   log.writeLine("before\n");
   limitTo(file().size());
   const std::string filler(1023, 'x');
   const size_t lines = ConsoleLogFile::MaxKeptBytes / 1024 + 100;
   for (size_t i = 0; i < lines; ++i)
      log.writeLine(std::to_string(i % 10) + filler.substr(1) + "\n");
   log.writeLine("last\n");
   EXPECT_GT(log.getLostLineCount(), 0u);
   const size_t lost = log.getLostLineCount();
   unlimit();
   log.writeLine("after\n");
   const std::string text = file();
   const std::string note = "before\nConsole: " + std::to_string(lost) + " line(s) were lost here";
   EXPECT_EQ(text.rfind(note, 0), 0u) << text.substr(0, 200);
   EXPECT_EQ(text.size() >= 11 && text.compare(text.size() - 11, 11, "last\nafter\n"), 0);
   // Only whole lines, each of the size it was written.
   size_t at = text.find('\n', note.size()) + 1;
   size_t wholeLines = 0;
   while (at < text.size() - 11) {
      const size_t end = text.find('\n', at);
      ASSERT_EQ(end - at, 1023u);
      at = end + 1;
      ++wholeLines;
   }
   EXPECT_EQ(wholeLines + lost, lines);
}

TEST_F(ConsoleLogFileTest, ClosingWhileTheFileHasNoRoomSaysWhatWasNotWritten) {
   {
      ConsoleLogFile log;
      ASSERT_TRUE(log.open(mPath.c_str()));
      limitTo(0);
      log.writeLine("one\n");
      log.writeLine("two\n");
   }
   unlimit();
   EXPECT_EQ(file(), "");
   EXPECT_NE(errors().find("Console: 2 line(s) could not be written to \"" + mPath + "\"."), std::string::npos)
       << errors();
}

} // namespace
