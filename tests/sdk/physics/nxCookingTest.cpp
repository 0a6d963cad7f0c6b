// Cooking and the cooked format: hulls and their mass properties against hand-computed values,
// inflation of flat and over-detailed clouds, triangle meshes, and every kind of damaged stream.
#include "physicsTestSupport.h"

#include "sdk/physics/nxInternal.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Bits 0, 1 and 2 of i pick the sign of x, y and z, so the eight rounds give the eight corners: i
// = 5 (binary 101) gives (h, -h, h). h is half the edge, so cubePoints(0.5f) is a unit cube and
// cubePoints(1) has edges of 2.
std::vector<NxVec3> cubePoints(NxReal h) {
   std::vector<NxVec3> p;
   for (int i = 0; i < 8; ++i)
      p.emplace_back(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
   return p;
}

// Returns the cooked stream, or an empty vector when cooking is refused, so callers test empty()
// for failure. The descriptor carries no triangles, which is why the default flags ask the cooker
// to compute the hull from the points.
std::vector<NxU8> cookConvexBytes(const std::vector<NxVec3>& points, NxU32 flags = NX_CF_COMPUTE_CONVEX) {
   NxConvexMeshDesc d;
   d.numVertices = static_cast<NxU32>(points.size());
   d.pointStrideBytes = sizeof(NxVec3);
   d.points = points.data();
   d.flags = flags;
   MemoryWriteBuffer buf;
   if (!NxCookConvexMesh(d, buf))
      return {};
   return buf.data;
}

// A 3 x 3 grid of vertices on z = 0, eight triangles.
struct GridMesh {
   // Stored row by row: vertex 3 * r + c sits at (c, r, 0), so valid indices run from 0 to 8.
   // Several tests below rely on that upper end.
   std::vector<NxVec3> points;
   std::vector<NxU32> indices;
   GridMesh() {
      for (int r = 0; r < 3; ++r)
         for (int c = 0; c < 3; ++c)
            points.emplace_back(static_cast<NxReal>(c), static_cast<NxReal>(r), 0.0f);
      for (NxU32 r = 0; r < 2; ++r)
         for (NxU32 c = 0; c < 2; ++c) {
            // b is the cell's corner nearest the origin; b + 1 is its neighbour in x and b + 3 its
            // neighbour in y. The last cell (r = 1, c = 1) has b = 4 and gives the triangles (4,
            // 7, 8) and (4, 8, 5).
            NxU32 b = 3 * r + c;
            // Both triangles run clockwise seen from +z, so their normals point down: for (0, 3,
            // 4) the edges (0, 1, 0) and (1, 1, 0) have the cross product (0, 0, -1). The flip
            // test depends on this winding.
            indices.insert(indices.end(), {b, b + 3, b + 4, b, b + 4, b + 1});
         }
   }
   // The descriptor only points into this object's vectors, so the grid must outlive it, and
   // indices must be added before the call because growing a vector can move its storage.
   NxTriangleMeshDesc desc(NxU32 flags = 0) const {
      NxTriangleMeshDesc d;
      d.numVertices = static_cast<NxU32>(points.size());
      d.numTriangles = static_cast<NxU32>(indices.size() / 3);
      d.pointStrideBytes = 12;
      d.triangleStrideBytes = 12;
      d.points = points.data();
      d.triangles = indices.data();
      d.flags = flags;
      return d;
   }
};

class CookingTest : public PhysicsTest {};

TEST_F(CookingTest, aCubeHullHasItsCornersFacesVolumeCentreAndInertia) {
   std::vector<NxU8> bytes = cookConvexBytes(cubePoints(0.5f));
   ASSERT_FALSE(bytes.empty()) << out.all();
   nxi::CookedConvexMesh m;
   std::string why;
   ASSERT_TRUE(nxi::readCooked(bytes.data(), bytes.size(), m, why)) << why;
   EXPECT_EQ(m.vertices.size(), 8u);
   // Six, not twelve: the two triangles of each square side have to be merged into one face.
   EXPECT_EQ(m.faces.size(), 6u);
   EXPECT_NEAR(m.volume, 1.0f, 1e-5f);
   EXPECT_NEAR(m.centerOfMass.magnitude(), 0.0f, 1e-5f);
   // A unit cube of density 1: I = m (a^2 + b^2) / 12 = 1/6 about each axis, no products.
   for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
         EXPECT_NEAR(m.inertia.m[a][b], a == b ? 1.0f / 6 : 0.0f, 1e-5f) << a << "," << b;
   // Faces point outward and every corner lies on three of them.
   for (const auto& f : m.faces)
      EXPECT_NEAR(f.d, -0.5f, 1e-5f);
}

// The base has area 4 and the height is 1, so the volume is 4 * 1 / 3, and a pyramid's centre of
// mass lies a quarter of its height above the base. The sixth point is at z = 0.5, where the
// cross-section reaches 0.5 from the axis in x and y, so (0.2, 0.1) is well inside.
TEST_F(CookingTest, aPyramidHullHasItsCentreOfMassAQuarterUp) {
   std::vector<NxVec3> p = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}, {0.2f, 0.1f, 0.5f}};
   NxConvexMesh* mesh = cookConvex(p);
   ASSERT_NE(mesh, nullptr) << out.all();
   EXPECT_EQ(mesh->getNbVertices(), 5u);   // the inner point is no corner
   // Four sloping sides and the square base.
   EXPECT_EQ(mesh->getNbFaces(), 5u);
   EXPECT_NEAR(mesh->getVolume(), 4.0f / 3.0f, 1e-4f);
   EXPECT_NEAR(mesh->getCenterOfMass().z, 0.25f, 1e-4f);
}

TEST_F(CookingTest, aFlatCloudFailsPlainAndIsInflatedOnTheSecondTry) {
   std::vector<NxVec3> flat = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}};
   EXPECT_TRUE(cookConvexBytes(flat).empty());
   EXPECT_TRUE(out.hasError("one plane")) << out.all();
   NxCookingParams params;
   // The skin width sets how far the flat cloud is thickened to each side, which gives the
   // expected volume below.
   params.skinWidth = 0.05f;
   ASSERT_TRUE(NxSetCookingParams(params));
   NxConvexMesh* mesh = cookConvex(flat, NX_CF_COMPUTE_CONVEX | NX_CF_INFLATE_CONVEX);
   ASSERT_NE(mesh, nullptr) << out.all();
   EXPECT_NEAR(mesh->getVolume(), 0.1f, 1e-3f);   // 1 x 1 x (2 x 0.05)
   // The cooking parameters belong to no object, so they would stay in force for later cooking;
   // the defaults are put back here.
   NxCookingParams defaults;
   NxSetCookingParams(defaults);
}

TEST_F(CookingTest, aHullOfTooManyCornersFailsPlainAndKeepsItsOutermostWhenInflated) {
   std::vector<NxVec3> sphere;
   for (int i = 0; i < 600; ++i) {
      // A spiral over the unit sphere: z falls in even steps from 0.998 to -0.998 and r is the
      // circle's radius at that height. Points on a sphere are all corners of their hull, so none
      // of the 600 can be dropped as an inner point, and the plain cook has to exceed the limit.
      NxReal z = 1 - 2 * (i + 0.5f) / 600, r = std::sqrt(1 - z * z), a = 2.39996f * i;
      sphere.emplace_back(r * std::cos(a), r * std::sin(a), z);
   }
   EXPECT_TRUE(cookConvexBytes(sphere).empty());
   EXPECT_TRUE(out.hasError("corners")) << out.all();
   NxConvexMesh* mesh = cookConvex(sphere, NX_CF_COMPUTE_CONVEX | NX_CF_INFLATE_CONVEX);
   ASSERT_NE(mesh, nullptr) << out.all();
   EXPECT_LE(mesh->getNbVertices(), NX_MAX_CONVEX_VERTICES);
   // The reduced hull must still be close to the full sphere's 4.19; a cooker that kept corners
   // from one side only would fall short of this.
   EXPECT_NEAR(mesh->getVolume(), 4.0f / 3.0f * NxPiF32, 0.15f);
}

// The flags stay at their default, so the hull comes from the listed triangles. They form the
// corner tetrahedron with volume 1/6; had (9, 9, 9) been taken in, the volume would be 4.5.
TEST_F(CookingTest, withoutComputeTheTrianglesChooseThePoints) {
   // The far point is used by no triangle, so it is not in the hull.
   std::vector<NxVec3> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {9, 9, 9}};
   std::vector<NxU32> tris = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
   NxConvexMeshDesc d;
   d.numVertices = 5;
   d.numTriangles = 4;
   d.pointStrideBytes = 12;
   d.triangleStrideBytes = 12;
   d.points = p.data();
   d.triangles = tris.data();
   MemoryWriteBuffer buf;
   ASSERT_TRUE(NxCookConvexMesh(d, buf)) << out.all();
   MemoryReadBuffer in(buf.data.data(), buf.data.size());
   NxConvexMesh* mesh = sdk->createConvexMesh(in);
   ASSERT_NE(mesh, nullptr);
   EXPECT_NEAR(mesh->getVolume(), 1.0f / 6, 1e-5f);
}

TEST_F(CookingTest, aTriangleMeshKeepsItsTrianglesFlipsOnRequestAndDropsThoseWithoutArea) {
   GridMesh g;
   // Vertices 0, 1 and 2 are the grid's bottom row. This goes in before desc() is called, so the
   // descriptor sees the final storage.
   g.indices.insert(g.indices.end(), {0, 1, 2});   // on one line: no area
   NxTriangleMeshDesc d = g.desc(NX_MF_FLIPNORMALS);
   d.numTriangles = 9;
   MemoryWriteBuffer buf;
   ASSERT_TRUE(NxCookTriangleMesh(d, buf)) << out.all();
   nxi::CookedTriangleMesh m;
   std::string why;
   ASSERT_TRUE(nxi::readCooked(buf.data.data(), buf.data.size(), m, why)) << why;
   // Eight triangles of three indices remain; the ninth, without area, is gone.
   EXPECT_EQ(m.indices.size(), 24u);
   // (0, 3, 4) turned round is (0, 4, 3): its normal now points up.
   EXPECT_EQ(m.indices[1], 4u);
   EXPECT_EQ(m.indices[2], 3u);
   EXPECT_EQ(m.boundsMax, NxVec3(2, 2, 0));
   bool warned = false;
   for (const auto& e : out.entries)
      warned |= e.code == NXE_DB_WARNING && e.text.find("1 triangles without area") != std::string::npos;
   EXPECT_TRUE(warned) << out.all();
}

TEST_F(CookingTest, descriptorsThatMakeNoMeshAreRefusedWithTheirReason) {
   GridMesh g;
   std::vector<NxU32> outside = g.indices;
   // The grid has only nine vertices, so 99 refers to none of them.
   outside[4] = 99;
   std::vector<NxVec3> nanPoints = g.points;
   nanPoints[4].y = NAN;
   struct Case {
      const char* what;
      std::function<void(NxTriangleMeshDesc&)> spoil;
      const char* reason;
   } cases[] = {
      {"no triangles", [](NxTriangleMeshDesc& d) { d.numTriangles = 0; }, "at least 3 vertices"},
      {"no points", [](NxTriangleMeshDesc& d) { d.points = nullptr; }, "missing"},
      {"short stride", [](NxTriangleMeshDesc& d) { d.pointStrideBytes = 8; }, "stride"},
      {"index outside", [&](NxTriangleMeshDesc& d) { d.triangles = outside.data(); }, "not there"},
      {"NaN point", [&](NxTriangleMeshDesc& d) { d.points = nanPoints.data(); }, "not a number"},
      {"per-triangle materials", [](NxTriangleMeshDesc& d) { d.materialIndexStride = 2; }, "not supported"},
      {"unknown flags", [](NxTriangleMeshDesc& d) { d.flags = 0x40; }, "unknown mesh flags"},
      {"unknown axis", [](NxTriangleMeshDesc& d) { d.heightFieldVerticalAxis = NxHeightFieldAxis(7); }, "axis"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Each case starts from a fresh, valid descriptor, so the one spoiled field is the only
      // cause for refusal.
      NxTriangleMeshDesc d = g.desc();
      c.spoil(d);
      MemoryWriteBuffer buf;
      EXPECT_FALSE(NxCookTriangleMesh(d, buf));
      // A refusal must also leave the output stream untouched, with no partial mesh in it.
      EXPECT_TRUE(buf.data.empty());
      EXPECT_TRUE(out.hasError(c.reason)) << out.all();
      // Without this, a reason left by an earlier case could satisfy a later one.
      out.entries.clear();
   }
   std::vector<NxVec3> nan = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NAN}};
   EXPECT_TRUE(cookConvexBytes(nan).empty());
   EXPECT_TRUE(out.hasError("not a number")) << out.all();
}

TEST_F(CookingTest, cookingBeforeItIsOpenedIsRefused) {
   NxCloseCooking();   // the fixture's
   // One more open and close on top of the fixture's leaves cooking closed. The grid cooks well in
   // other tests, so the refusal below can only come from that state.
   NxInitCooking(nullptr, &out);
   NxCloseCooking();
   GridMesh g;
   MemoryWriteBuffer buf;
   EXPECT_FALSE(NxCookTriangleMesh(g.desc(), buf));
   NxInitCooking(nullptr, &out);   // for the fixture's close
}

// Every way a cooked stream can be wrong is refused by the SDK with a reason, and makes no mesh.
TEST_F(CookingTest, damagedCookedStreamsAreRefused) {
   std::vector<NxU8> convex = cookConvexBytes(cubePoints(1));
   ASSERT_FALSE(convex.empty());
   GridMesh g;
   MemoryWriteBuffer tri;
   ASSERT_TRUE(NxCookTriangleMesh(g.desc(), tri));

   // Takes the bytes by value, so the good stream stays intact for the other cases, and changes
   // exactly one bit of the copy.
   auto flipped = [](std::vector<NxU8> b, size_t at) {
      b[at] ^= 0x10;
      return b;
   };
   auto truncated = [](std::vector<NxU8> b, size_t n) {
      b.resize(n);
      return b;
   };
   // The offsets follow the stream layout: 0, 4 and 11 must land in the magic, the version and the
   // size, 40 and 60 in the checked body, and the last byte in the checksum. A change to the
   // header needs new offsets here, or the cases will report a different reason.
   struct Case {
      const char* what;
      std::vector<NxU8> bytes;
      bool convex;
      const char* reason;
   } cases[] = {
      {"empty", {}, true, "holds no cooked mesh"},
      {"truncated body", truncated(convex, convex.size() - 10), true, "ends before"},
      {"a flipped body bit", flipped(convex, 40), true, "checksum"},
      {"a flipped checksum bit", flipped(convex, convex.size() - 1), true, "checksum"},
      {"wrong magic", flipped(convex, 0), true, "no cooked mesh"},
      {"the other kind", tri.data, true, "other kind"},
      {"a version from the future", flipped(convex, 4), true, "version"},
      {"a huge size", flipped(convex, 11), true, "size is wrong"},
      {"triangle: truncated", truncated(tri.data, tri.data.size() - 1), false, "ends before"},
      {"triangle: a flipped bit", flipped(tri.data, 60), false, "checksum"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      out.entries.clear();
      MemoryReadBuffer in(c.bytes.data(), c.bytes.size());
      if (c.convex)
         EXPECT_EQ(sdk->createConvexMesh(in), nullptr);
      else
         EXPECT_EQ(sdk->createTriangleMesh(in), nullptr);
      EXPECT_TRUE(out.hasError(c.reason)) << out.all();
   }
   // Refused streams must not leave a half-made mesh registered with the SDK.
   EXPECT_EQ(sdk->getNbConvexMeshes(), 0u);
   EXPECT_EQ(sdk->getNbTriangleMeshes(), 0u);
}

// Past the checksum: bodies that a writer never makes, with a correct checksum, are refused too.
TEST_F(CookingTest, wellSealedButMalformedBodiesAreRefused) {
   nxi::CookedConvexMesh cube;
   std::string why;
   std::vector<NxU8> bytes = cookConvexBytes(cubePoints(1));
   ASSERT_TRUE(nxi::readCooked(bytes.data(), bytes.size(), cube, why));
   struct Case {
      const char* what;
      std::function<void(nxi::CookedConvexMesh&)> spoil;
      const char* reason;
   } cases[] = {
      {"a corner index outside", [](auto& m) { m.indices[3] = 200; }, "not there"},
      {"a corner outside a face", [](auto& m) { m.vertices[0] = NxVec3(5, 5, 5); }, "not convex"},
      {"no volume", [](auto& m) { m.volume = 0; }, "no volume"},
      {"a NaN corner", [](auto& m) { m.vertices[2].y = NAN; }, "not a number"},
      {"a face past the indices", [](auto& m) { m.faces[1].count = 1000; }, "malformed"},
      {"a negative inertia", [](auto& m) { m.inertia.m[1][1] = -1; }, "inertia"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Every case spoils its own copy of the good cube, then writes it out again, so the checksum
      // matches the bad content and only the checks on the content itself can refuse it.
      nxi::CookedConvexMesh m = cube;
      c.spoil(m);
      std::vector<NxU8> b = nxi::writeCooked(m);
      nxi::CookedConvexMesh back;
      EXPECT_FALSE(nxi::readCooked(b.data(), b.size(), back, why));
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
   }
   nxi::CookedTriangleMesh t;
   GridMesh g;
   MemoryWriteBuffer tri;
   ASSERT_TRUE(NxCookTriangleMesh(g.desc(), tri));
   ASSERT_TRUE(nxi::readCooked(tri.data.data(), tri.data.size(), t, why));
   // The grid's vertices are 0 to 8, so 9 is the first index outside and catches a check that is
   // off by one.
   t.indices[5] = 9;
   std::vector<NxU8> b = nxi::writeCooked(t);
   EXPECT_FALSE(nxi::readCooked(b.data(), b.size(), t, why));
   EXPECT_NE(why.find("not there"), std::string::npos) << why;
}

TEST_F(CookingTest, aMeshInUseIsNotReleased) {
   NxConvexMesh* mesh = cookConvex(cubePoints(0.5f));
   ASSERT_NE(mesh, nullptr);
   NxConvexShapeDesc s;
   s.meshData = mesh;
   NxActorDesc ad;
   ad.shapes.push_back(&s);
   NxActor* a = scene->createActor(ad);
   ASSERT_NE(a, nullptr);
   // The single convex shape of the actor accounts for the one reference.
   EXPECT_EQ(mesh->getReferenceCount(), 1u);
   EXPECT_FALSE(sdk->releaseConvexMesh(*mesh));
   EXPECT_TRUE(out.hasError("still use"));
   // Releasing the actor drops its shape's reference, so the same release call that was refused
   // above now succeeds.
   scene->releaseActor(*a);
   EXPECT_TRUE(sdk->releaseConvexMesh(*mesh));
   EXPECT_EQ(sdk->getNbConvexMeshes(), 0u);
}

} // namespace
