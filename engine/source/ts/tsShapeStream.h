// A shape as bytes, to hand a model read in a helper process back to the game: everything of a
// TSShape but its derived parts (the loader's finish() makes them again), names as text. Reading
// trusts nothing: every count is checked against the bytes that are left before anything is
// sized by it, and a short or overlong stream is refused.
//   std::string bytes; TSShapeStream::write(shape, bytes);
//   TSShape copy; std::string why; if (!TSShapeStream::read(bytes.data(), bytes.size(), copy, why)) ...
#pragma once

#include "ts/tsShape.h"

#include <string>

namespace TSShapeStream {
void write(const TSShape& shape, std::string& out);
// Fills `shape` (names interned); false with `error` set for a stream that is not a whole shape.
bool read(const char* data, size_t size, TSShape& shape, std::string& error);
} // namespace TSShapeStream
