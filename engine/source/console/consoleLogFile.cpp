#include "console/consoleLogFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Kept lines are written in chunks of about this size (whole lines), not one call per line.
constexpr size_t WriteChunkBytes = 64u << 10;

std::string errnoText(int err) {
   char buf[128];
   return strerror_r(err, buf, sizeof(buf));   // the GNU form returns the text
}

} // namespace

bool ConsoleLogFile::open(const char* path) {
   close();
   mFd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
   if (mFd < 0)
      return false;
   mPath = path;
   mEnd = 0;
   return true;
}

void ConsoleLogFile::close() {
   if (mFd < 0)
      return;
   if (!writeKept()) {
      std::fprintf(stderr, "Console: %zu line(s) could not be written to \"%s\".\n", mKept.size() + mLostLines,
                   mPath.c_str());
   }
   ::close(mFd);
   mFd = -1;
   mKept.clear();
   mKeptBytes = 0;
   mLostLines = 0;
   mLostTotal = 0;
   mFailing = false;
}

void ConsoleLogFile::writeLine(std::string_view line) {
   if (mFd < 0)
      return;
   // Lines already waiting go first, so the file keeps the order of the console.
   if (!mKept.empty() && !writeKept()) {
      keep(line);
      return;
   }
   if (!writeWhole(line.data(), line.size())) {
      reportFailure(errno);
      keep(line);
   }
}

bool ConsoleLogFile::writeWhole(const char* data, size_t size) {
   size_t done = 0;
   while (done < size) {
      const ssize_t n = ::pwrite(mFd, data + done, size - done, mEnd + static_cast<off_t>(done));
      if (n > 0) {
         done += static_cast<size_t>(n);
         continue;
      }
      if (n < 0 && errno == EINTR)
         continue;
      const int err = n < 0 ? errno : ENOSPC;
      // No half line stays behind: the next attempt starts where the whole lines end.
      if (done > 0 && ::ftruncate(mFd, mEnd) != 0) {
         // Cannot cut it back (very unlikely, shrinking needs no room): finish the line instead
         // of leaving it open, so later lines still start on a line of their own.
         mEnd += static_cast<off_t>(done);
      }
      errno = err;
      return false;
   }
   mEnd += static_cast<off_t>(size);
   return true;
}

bool ConsoleLogFile::writeKept() {
   if (mLostLines > 0) {
      char note[160];
      const int n = std::snprintf(note, sizeof(note),
                                  "Console: %zu line(s) were lost here while this file could not be written.\n",
                                  mLostLines);
      if (!writeWhole(note, static_cast<size_t>(n)))
         return false;
      mLostLines = 0;
   }
   std::string chunk;
   while (!mKept.empty()) {
      chunk.clear();
      size_t lines = 0;
      for (auto it = mKept.begin(); it != mKept.end() && (lines == 0 || chunk.size() + it->size() <= WriteChunkBytes);
           ++it, ++lines)
         chunk += *it;
      if (!writeWhole(chunk.data(), chunk.size()))
         return false;
      for (size_t i = 0; i < lines; ++i) {
         mKeptBytes -= mKept.front().size();
         mKept.pop_front();
      }
   }
   // Everything is in: a later failure is news again.
   mFailing = false;
   return true;
}

void ConsoleLogFile::keep(std::string_view line) {
   mKept.emplace_back(line);
   mKeptBytes += line.size();
   while (mKeptBytes > MaxKeptBytes && mKept.size() > 1) {
      mKeptBytes -= mKept.front().size();
      mKept.pop_front();
      ++mLostLines;
      ++mLostTotal;
   }
}

void ConsoleLogFile::reportFailure(int err) {
   if (mFailing)
      return;
   mFailing = true;
   // Standard error, not the console: the console would try this file again.
   std::fprintf(stderr, "Console: cannot write to \"%s\" (%s); its lines are kept and written once it has room.\n",
                mPath.c_str(), errnoText(err).c_str());
}
