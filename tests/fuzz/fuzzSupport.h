// What several fuzz targets share: splitting one input into a run of packets, and a check that
// stops the run when a promise of the code under test does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace fuzz {

// Standard error as the program started: fuzz runs mute the targets' own output
// (-close_fd_mask), but the reason of a failed check must still reach the log.
inline const int reportFd = ::dup(2);

// Calls `each(bytes, size)` for every piece of the input, each a 2-byte big-endian length and
// its bytes (a length past the end takes what is left), so one input is a sequence of datagrams
// or packets.
template <typename F> void forEachPiece(const uint8_t* data, size_t size, F each) {
   size_t pos = 0;
   while (size - pos >= 2) {
      size_t n = (size_t(data[pos]) << 8) | data[pos + 1];
      pos += 2;
      if (n > size - pos)
         n = size - pos;
      each(data + pos, n);
      pos += n;
   }
}

inline void check(bool ok, const char* target, const char* what) {
   if (!ok) {
      char line[512];
      const int n = std::snprintf(line, sizeof(line), "%s: check failed: %s\n", target, what);
      if (n > 0 && ::write(reportFd >= 0 ? reportFd : 2, line, std::strlen(line)) < 0)
         std::abort();
      std::abort();
   }
}

} // namespace fuzz
