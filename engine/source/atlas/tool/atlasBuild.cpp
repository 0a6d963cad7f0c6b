// atlasBuild: makes an Atlas terrain file from a 16-bit grayscale PNG height map.
//   atlasBuild <heightmap.png> <out.atlas> [--square-size M] [--height-scale S]
//              [--chunk-squares N] [--collision-depth D]
// Prints what it wrote; exits 1 with the reason on stderr for bad arguments or input.
#include "atlas/atlasBuilder.h"
#include "terrain/heightMap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns 1 so that main can end with `return usage(...)`. Failures from reading, building and
// writing come through here too, so they also print the option summary.
int usage(const char* why) {
   std::fprintf(stderr, "atlasBuild: %s\n", why);
   std::fprintf(stderr,
                "usage: atlasBuild <heightmap.png> <out.atlas> [--square-size M] [--height-scale S]\n"
                "                  [--chunk-squares N] [--collision-depth D]\n");
   return 1;
}

// Accepts the text only when strtod consumes all of it: `end == text` means nothing was read, and
// a leftover character fails the `*end` test, so "2.5m" is refused. strtod also reads "inf" and
// "nan", which isfinite turns away.
bool number(const char* text, double* out) {
   char* end = nullptr;
   *out = std::strtod(text, &end);
   return end != text && *end == '\0' && std::isfinite(*out);
}

} // namespace

int main(int argc, char** argv) {
   if (argc < 3)
      return usage("a height map and an output file are needed");
   AtlasBuildParams params;
   // Options are name and value pairs from argv[3] on, hence the step of 2; a last name without a
   // value is caught before argv[i + 1] is read.
   for (int i = 3; i < argc; i += 2) {
      if (i + 1 >= argc)
         return usage((std::string(argv[i]) + " needs a value").c_str());
      double v;
      if (!number(argv[i + 1], &v))
         return usage((std::string(argv[i]) + " needs a number, not \"" + argv[i + 1] + "\"").c_str());
      // The two whole-number options test their range before the cast, since converting a negative
      // or too large double to U32 is undefined. A value such as 2.5 or -1 fails its branch and
      // falls to the last else, which is why that message names both option and value.
      if (!std::strcmp(argv[i], "--square-size"))
         params.squareSize = static_cast<F32>(v);
      else if (!std::strcmp(argv[i], "--height-scale"))
         params.heightScale = static_cast<F32>(v);
      else if (!std::strcmp(argv[i], "--chunk-squares") && v >= 0 && v <= 1e6 && v == std::floor(v))
         params.chunkSquares = static_cast<U32>(v);
      else if (!std::strcmp(argv[i], "--collision-depth") && v >= 0 && v <= 1e6 && v == std::floor(v))
         params.collisionDepth = static_cast<U32>(v);
      else
         return usage((std::string("unknown option or value: ") + argv[i] + " " + argv[i + 1]).c_str());
   }
   HeightMap map;
   std::string error;
   if (!map.readPng(argv[1], &error))
      return usage(error.c_str());
   AtlasTOC toc;
   // The `||` stops at the first failure, so nothing is written unless the build succeeded, and
   // `error` holds the reason of the step that failed.
   if (!AtlasBuilder::build(map, params, &toc, &error) || !toc.writeFile(argv[2], &error))
      return usage(error.c_str());
   std::printf("atlasBuild: wrote %s: %u x %u samples, tree depth %u, %u stubs, %u collision chunks, %u triangles\n",
               argv[2], map.getWidth(), map.getHeight(), toc.treeDepth, static_cast<U32>(toc.stubs.size()),
               static_cast<U32>(toc.chunks.size()), toc.getTriangleCount());
   return 0;
}
