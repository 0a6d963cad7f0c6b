// Writes the seed corpus of the cookedMesh target from what the cooker makes (run by hand when
// the cooked format changes; not part of the build):
//   g++ -std=c++20 -I../../.. makeCorpus.cpp -L<build>/sdk/physics -lsdk_physics -o /tmp/makeCorpus
//   LD_LIBRARY_PATH=<build>/sdk/physics /tmp/makeCorpus corpus
// Each file is one input of the target: a mode byte (bit 0 convex), then the cooked bytes.
#include "sdk/physics/nxMemoryStream.h"
#include "sdk/physics/nxPhysics.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void save(const std::string& path, unsigned char mode, const std::vector<NxU8>& cooked) {
   std::ofstream out(path, std::ios::binary);
   out.put(static_cast<char>(mode));
   out.write(reinterpret_cast<const char*>(cooked.data()), static_cast<std::streamsize>(cooked.size()));
}

std::vector<NxU8> convex(const std::vector<NxVec3>& points, NxU32 flags) {
   NxConvexMeshDesc d;
   d.numVertices = static_cast<NxU32>(points.size());
   d.pointStrideBytes = sizeof(NxVec3);
   d.points = points.data();
   d.flags = flags;
   MemoryWriteBuffer out;
   NxCookConvexMesh(d, out);
   return out.data;
}

} // namespace

int main(int argc, char** argv) {
   const std::string dir = argc > 1 ? argv[1] : "corpus";
   NxInitCooking();
   std::vector<NxVec3> cube;
   for (int i = 0; i < 8; ++i)
      cube.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 1.0f : 0.0f);
   save(dir + "/cube", 1, convex(cube, NX_CF_COMPUTE_CONVEX));
   save(dir + "/pyramid", 1, convex({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}, NX_CF_COMPUTE_CONVEX));
   save(dir + "/flatInflated", 1,
        convex({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, NX_CF_COMPUTE_CONVEX | NX_CF_INFLATE_CONVEX));
   std::vector<NxVec3> points;
   std::vector<NxU32> tris;
   for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
         points.emplace_back(static_cast<float>(c), static_cast<float>(r), 0.2f * std::sin(static_cast<float>(r + c)));
   for (NxU32 r = 0; r < 3; ++r)
      for (NxU32 c = 0; c < 3; ++c) {
         NxU32 b = 4 * r + c;
         tris.insert(tris.end(), {b, b + 4, b + 5, b, b + 5, b + 1});
      }
   NxTriangleMeshDesc t;
   t.numVertices = static_cast<NxU32>(points.size());
   t.numTriangles = static_cast<NxU32>(tris.size() / 3);
   t.pointStrideBytes = 12;
   t.triangleStrideBytes = 12;
   t.points = points.data();
   t.triangles = tris.data();
   t.flags = NX_MF_FLIPNORMALS;
   t.heightFieldVerticalAxis = NX_Z;
   t.heightFieldVerticalExtent = -1000;
   MemoryWriteBuffer out;
   NxCookTriangleMesh(t, out);
   save(dir + "/grid", 0, out.data);
   NxCloseCooking();
   return 0;
}
