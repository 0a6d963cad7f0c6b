// The console's log file ("console.log"). Every line goes in whole and at once, so a crash loses
// nothing written before it. When the file cannot take a line (a full disk, a size limit), the
// part of it that went in is cut off again, the failure is reported once on standard error, and
// the lines are kept (up to MaxKeptBytes, the oldest let go first) and written in order by the
// next line that finds room. Not locked: the console calls it under its log lock.
//   ConsoleLogFile log;  if (log.open("console.log")) log.writeLine("text\n");
#pragma once

#include "platform/types.h"

#include <deque>
#include <string>
#include <string_view>
#include <sys/types.h>

class ConsoleLogFile {
public:
   // Lines kept while the file cannot take them; past this the oldest are let go and counted.
   static constexpr size_t MaxKeptBytes = 4u << 20;

   ConsoleLogFile() = default;
   ~ConsoleLogFile() { close(); }
   ConsoleLogFile(const ConsoleLogFile&) = delete;
   ConsoleLogFile& operator=(const ConsoleLogFile&) = delete;

   // Creates or truncates the file; false when it cannot be opened (errno tells why).
   bool open(const char* path);
   // Tries once more to write what is kept, reports on standard error what could not be, closes.
   void close();
   bool isOpen() const { return mFd >= 0; }

   // `line` ends with its newline.
   void writeLine(std::string_view line);

   // Lines waiting for room, and lines let go because too many waited (for tests and diagnostics).
   size_t getKeptLineCount() const { return mKept.size(); }
   size_t getLostLineCount() const { return mLostTotal; }

private:
   // Writes all of `size` bytes at the end of the whole lines, or none of them.
   bool writeWhole(const char* data, size_t size);
   // Writes kept lines in order until they are gone or the file refuses; true when none are left.
   bool writeKept();
   void keep(std::string_view line);
   void reportFailure(int err);

   int mFd = -1;
   std::string mPath;
   off_t mEnd = 0;                 // the end of the last whole line in the file
   std::deque<std::string> mKept;  // whole lines waiting for room, oldest first
   size_t mKeptBytes = 0;
   size_t mLostLines = 0;          // let go since the last note about it went into the file
   size_t mLostTotal = 0;          // let go since the file was opened
   bool mFailing = false;          // the failure has been reported; cleared once all is written
};
