// What several fuzz targets share: splitting one input into a run of packets, and a check that
// stops the run when a promise of the code under test does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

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
      std::fprintf(stderr, "%s: %s\n", target, what);
      std::abort();
   }
}

} // namespace fuzz
