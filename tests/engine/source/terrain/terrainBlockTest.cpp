/*
 * Checks that a terrain block gives the same ground whichever way it is asked: by height and
 * normal at a point, by ray, by polygons in a box, by a swept box, from scripts and on the
 * client's ghost. Tests write a small terrain file with a height function whose results can be
 * worked out by hand, create the block through the script interpreter, and compare the answers
 * with that function or with each other. Points passed to getHeight() and getNormal() are relative
 * to the block's position, while rays and boxes use world coordinates, so tests with a shifted
 * block add the offset back. The remaining tests feed in faulty files and images and look for the
 * reason in the log.
 */
#include "collision/boxSweep.h"
#include "collision/concretePolyList.h"
#include "sim/sim.h"
#include "terrain/heightMap.h"
#include "terrain/terrainBlock.h"
#include "engine/source/worldTestSupport.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// An 8-bit grayscale map, which height maps are not.
void writeGray8Png(const std::string& path) {
   FILE* f = std::fopen(path.c_str(), "wb");
   ASSERT_NE(f, nullptr);
   png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
   png_infop info = png_create_info_struct(png);
   png_init_io(png, f);
   // The size is the one a terrain needs, so the bit depth is all that can get this image refused.
   png_set_IHDR(png, info, 256, 256, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                PNG_FILTER_TYPE_DEFAULT);
   png_write_info(png, info);
   // One byte a pixel at this depth; the same row is written 256 times.
   std::vector<U8> row(256, 7);
   for (S32 y = 0; y < 256; ++y)
      png_write_row(png, row.data());
   // libpng writes through f, so the image is ended and its structures released before the file is
   // closed.
   png_write_end(png, nullptr);
   png_destroy_write_struct(&png, &info);
   std::fclose(f);
}

class TerrainBlockTest : public WorldTest {
protected:
   // Creates the block as a mission script would and then looks it up by name. A block that
   // refused to load is not found, so the result is null, which the bad-file test relies on. The
   // name goes into the script unquoted and must be a plain identifier; pos is where sample (0, 0)
   // lies in the world.
   TerrainBlock* makeBlock(const std::string& file, const char* name = "Terrain", const char* pos = "0 0 0") {
      run(std::string("new TerrainBlock(") + name + ") { terrainFile = \"" + file + "\"; position = \"" + pos + "\"; };");
      return dynamic_cast<TerrainBlock*>(Sim::findObject(name));
   }
};

// Heights in map units; with heightScale 0.25 a unit is a quarter metre.
U16 ramp(U32 x, U32 y) { return static_cast<U16>(4 * x + 2 * y); }

TEST_F(TerrainBlockTest, heightsMatchAPlaneAndARampAtAndBetweenSamples) {
   // 100 units at 0.5 m each put the flat ground at 50 m everywhere.
   std::string flat = writeTerrain(mDir, "flat", "squareSize 8\nheightScale 0.5\n", [](U32, U32) { return U16(100); });
   // The ramp's largest sample is 4 * 255 + 2 * 255 = 1530, far inside 16 bits, so it never wraps
   // and stays one plane.
   std::string slope = writeTerrain(mDir, "slope", "squareSize 8\nheightScale 0.25\n", ramp);
   TerrainBlock* a = makeBlock(flat, "Flat");
   TerrainBlock* b = makeBlock(slope, "Slope");
   ASSERT_NE(a, nullptr);
   ASSERT_NE(b, nullptr);
   EXPECT_EQ(b->getSquareSize(), 8);
   // Height (metres) of the ramp at a terrain-space point: 4 units per 8 m in x, 2 in y, 0.25 m a unit.
   auto rampAt = [](F32 x, F32 y) { return (4.0f * x / 8.0f + 2.0f * y / 8.0f) * 0.25f; };
   // A mix of exact samples and points inside squares. 2040 is 255 * 8, the last sample, and the
   // far edge still counts as ground.
   const Point2F points[] = {{0, 0}, {8, 0}, {800, 1600}, {3.5f, 1.25f}, {1001.7f, 17.2f}, {2040, 2040}, {2039.9f, 3}};
   for (const Point2F& p : points) {
      SCOPED_TRACE(testing::Message() << p.x << " " << p.y);
      F32 h;
      ASSERT_TRUE(a->getHeight(p, &h));
      EXPECT_NEAR(h, 50.0f, 1e-4f);
      Point3F n;
      ASSERT_TRUE(a->getNormal(p, &n));
      EXPECT_NEAR(n.z, 1.0f, 1e-6f);
      ASSERT_TRUE(b->getHeight(p, &h));
      EXPECT_NEAR(h, rampAt(p.x, p.y), 1e-3f);
      ASSERT_TRUE(b->getNormal(p, &n));
      // The slope is 4 * 0.25 / 8 = 0.125 in x and 2 * 0.25 / 8 = 0.0625 in y; a surface z = f(x,
      // y) has the normal (-df/dx, -df/dy, 1) before scaling to unit length.
      Point3F want = mNormalized(Point3F(-0.125f, -0.0625f, 1.0f));
      EXPECT_NEAR(n.x, want.x, 1e-5f);
      EXPECT_NEAR(n.y, want.y, 1e-5f);
   }
   // Off the squares: no ground.
   F32 h;
   EXPECT_FALSE(b->getHeight(Point2F(-0.1f, 5), &h));
   EXPECT_FALSE(b->getHeight(Point2F(5, 2040.5f), &h));
   // NaN compares false with everything, so a bounds check that only looks for "too small" or "too
   // large" would let it through.
   EXPECT_FALSE(b->getHeight(Point2F(NAN, 5), &h));
}

TEST_F(TerrainBlockTest, squaresSplitAlongOneDiagonal) {
   // One raised sample at (1, 1): inside square (0, 0) only the triangle (0,0) (1,0) (1,1) and the
   // triangle (0,0) (1,1) (0,1) rise, each as a plane through its corners.
   std::string path = writeTerrain(mDir, "bump", "squareSize 4\nheightScale 1\n",
                                   [](U32 x, U32 y) { return U16(x == 1 && y == 1 ? 8 : 0); });
   TerrainBlock* t = makeBlock(path);
   ASSERT_NE(t, nullptr);
   F32 h;
   // All three points lie on the square's other diagonal, from (1, 0) to (0, 1), whose ends are
   // both at 0. Were the square split that way, each height would be 0, so these values pin down
   // the direction of the split.
   ASSERT_TRUE(t->getHeight(Point2F(3, 1), &h));   // fx 0.75 >= fy 0.25: h = 8 * fy
   EXPECT_NEAR(h, 2.0f, 1e-5f);
   ASSERT_TRUE(t->getHeight(Point2F(1, 3), &h));   // fy > fx: h = 8 * fx
   EXPECT_NEAR(h, 2.0f, 1e-5f);
   ASSERT_TRUE(t->getHeight(Point2F(2, 2), &h));   // on the diagonal: half way up
   EXPECT_NEAR(h, 4.0f, 1e-5f);
   // Rays meet the same two planes.
   RayInfo ri;
   ASSERT_TRUE(gServerContainer.castRay(Point3F(3, 1, 10), Point3F(3, 1, -10), TerrainObjectType, &ri));
   EXPECT_NEAR(ri.point.z, 2.0f, 1e-4f);
   // In this triangle the height depends on y alone, so the normal has no x part; in the other
   // triangle it is the y part that vanishes.
   EXPECT_NEAR(ri.normal.x, 0.0f, 1e-5f);
   ASSERT_TRUE(gServerContainer.castRay(Point3F(1, 3, 10), Point3F(1, 3, -10), TerrainObjectType, &ri));
   EXPECT_NEAR(ri.point.z, 2.0f, 1e-4f);
   EXPECT_NEAR(ri.normal.y, 0.0f, 1e-5f);
}

TEST_F(TerrainBlockTest, raysAndPolygonsAgreeWithHeightsOnRoughGround) {
   // Heights that change from sample to sample, so the two triangles of a square differ.
   std::string path = writeTerrain(mDir, "rough", "squareSize 4\nheightScale 0.01\n", [](U32 x, U32 y) {
      return U16(((x * 7919u + y * 104729u) ^ (x * y * 31u)) % 3000u);
   });
   // 255 squares of 4 m span 1020 m, so the block covers -500 to 520 in the world and the rays,
   // kept within 490 of the origin, never leave it. Heights are 0 to 2999 units of 0.01 m, under
   // 30 m, so a ray from at least 40 m down to -10 has to cross the ground.
   TerrainBlock* t = makeBlock(path, "Terrain", "-500 -500 0");
   ASSERT_NE(t, nullptr);
   // A fixed seed, so a failing index can be run again with the same C library.
   std::srand(5);
   auto frand = [](F32 lo, F32 hi) { return lo + (hi - lo) * static_cast<F32>(std::rand()) / RAND_MAX; };
   S32 hits = 0;
   for (S32 i = 0; i < 400; ++i) {
      Point3F a(frand(-490, 490), frand(-490, 490), frand(40, 80));
      // Odd rays fall straight down and even ones slant across many squares.
      Point3F b = i % 2 ? Point3F(a.x, a.y, -10) : Point3F(frand(-490, 490), frand(-490, 490), -10);
      RayInfo ri;
      // A miss is passed over here but not forgiven: the count after the loop must reach all 400.
      if (!gServerContainer.castRay(a, b, TerrainObjectType, &ri))
         continue;
      ++hits;
      // Undoes the block's position of -500 to get from world to terrain space.
      Point2F local(ri.point.x + 500, ri.point.y + 500);
      F32 h;
      Point3F n;
      ASSERT_TRUE(t->getHeight(local, &h) && t->getNormal(local, &n));
      ASSERT_NEAR(ri.point.z, h, 2e-3f) << i;
      // Exactly on a diagonal either triangle's normal is right.
      F32 fx = local.x / 4 - std::floor(local.x / 4), fy = local.y / 4 - std::floor(local.y / 4);
      // The height is the same on both sides of the diagonal, so only the normal check is left out
      // there.
      if (std::fabs(fx - fy) > 1e-3f) {
         ASSERT_NEAR(ri.normal.dot(n), 1.0f, 1e-4f) << i;
      }
      // The polygons there hold the same ground.
      ConcretePolyList list;
      // A 2 cm cube around the hit, so the polygons returned come from the squares right at that
      // point.
      Box3F box(ri.point - Point3F(0.01f, 0.01f, 0.01f), ri.point + Point3F(0.01f, 0.01f, 0.01f));
      ASSERT_TRUE(gServerContainer.buildPolyList(box, TerrainObjectType, &list)) << i;
      // The cube may touch several triangles and only one has to contain the point, so the
      // smallest distance counts.
      F32 nearest = 1e9f;
      for (const auto& p : list.mPolyList)
         nearest = std::min(nearest, std::fabs(p.plane.distToPlane(ri.point)));
      ASSERT_LT(nearest, 2e-3f) << i;
   }
   EXPECT_EQ(hits, 400);
}

TEST_F(TerrainBlockTest, aSquareSizeOfEightSpansWhatTheColliderBuilds) {
   // No heightScale is given, so this also pins the default: the heights below come to 0.03125 m a
   // unit.
   std::string path = writeTerrain(mDir, "big", "squareSize 8\n", [](U32 x, U32) { return U16(x); });
   TerrainBlock* t = makeBlock(path, "Terrain", "-1024 -1024 0");
   ASSERT_NE(t, nullptr);
   // Samples 0..255 at 8 m: from -1024 to 1016 in the world.
   EXPECT_NEAR(t->getWorldBox().minExtents.x, -1024.0f, 1e-3f);
   EXPECT_NEAR(t->getWorldBox().maxExtents.x, 1016.0f, 1e-3f);
   EXPECT_NEAR(t->getWorldBox().maxExtents.y, 1016.0f, 1e-3f);
   // 255 * 255 squares with two triangles each.
   EXPECT_EQ(t->getFile()->getTriangleCount(), 130050u);
   // Every sample the collider reads, (c s, r s), has a height.
   for (U32 r = 0; r < 256; r += 15)
      for (U32 c = 0; c < 256; c += 17) {
         // Both steps, 15 and 17, divide 255, so the loops take in the first and the last sample
         // in each direction.
         F32 h;
         ASSERT_TRUE(t->getHeight(Point2F(c * 8.0f, r * 8.0f), &h)) << c << " " << r;
         EXPECT_NEAR(h, c * 0.03125f, 1e-4f);
      }
   F32 h;
   ASSERT_TRUE(t->getHeight(Point2F(255 * 8.0f, 255 * 8.0f), &h));
   EXPECT_NEAR(h, 255 * 0.03125f, 1e-4f);
   // The same from scripts.
   EXPECT_EQ(runText("echo(Terrain.getTriangleCount() SPC Terrain.getSquareSize());"), "130050 8");
   // 16 m is sample 2 in x, and 2 * 0.03125 = 0.0625.
   EXPECT_EQ(runText("echo(Terrain.getHeight(\"16 100\"));"), "0.0625");
   // The brackets make an empty answer visible: a point off the ground and text that is no point
   // both give one.
   EXPECT_EQ(runText("echo(\"[\" @ Terrain.getHeight(\"-5 100\") @ \"][\" @ Terrain.getHeight(\"x\") @ \"]\");"), "[][]");
}

TEST_F(TerrainBlockTest, emptySquaresHaveNoGroundForHeightsRaysOrPolygons) {
   std::string path = writeTerrain(mDir, "holes", "squareSize 2\nempty 10 10\nempty 20 30 3 2\n",
                                   [](U32, U32) { return U16(320); });   // 10 m
   TerrainBlock* t = makeBlock(path);
   ASSERT_NE(t, nullptr);
   // The first statement empties one square and the second a patch 3 wide and 2 deep: 1 + 3 * 2 =
   // 7.
   EXPECT_EQ(t->getFile()->getEmptySquareCount(), 7u);
   F32 h;
   EXPECT_FALSE(t->getHeight(Point2F(21, 21), &h));
   // x is 45 / 2 = 22.5, in the last of the three columns 20..22. This also fixes the order of the
   // two sizes: read as 2 wide and 3 deep, the patch would end at column 21.
   EXPECT_FALSE(t->getHeight(Point2F(45, 61), &h));   // square (22, 30)
   EXPECT_TRUE(t->getHeight(Point2F(47, 61), &h));    // square (23, 30)
   Point3F n;
   EXPECT_FALSE(t->getNormal(Point2F(21, 21), &n));
   RayInfo ri;
   EXPECT_FALSE(gServerContainer.castRay(Point3F(21, 21, 50), Point3F(21, 21, -50), TerrainObjectType, &ri));
   // 23 / 2 = 11.5, the square right beside the hole, which must keep its ground.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(23, 21, 50), Point3F(23, 21, -50), TerrainObjectType, &ri));
   EXPECT_NEAR(ri.point.z, 10.0f, 1e-4f);
   ConcretePolyList list;
   ASSERT_TRUE(gServerContainer.buildPolyList(Box3F(Point3F(18, 18, 0), Point3F(24, 24, 20)), TerrainObjectType, &list));
   // Squares 9..11 x 9..11 (the box's edges fall on sample lines, so 9..12), less the hole.
   EXPECT_EQ(list.mPolyList.size(), 2u * (4 * 4 - 1));
   // Halving the key drops which of the two triangles it is and leaves the square's index, counted
   // 256 to a row. The hole is 10 * 256 + 10 = 2570.
   for (const auto& p : list.mPolyList)
      EXPECT_NE(p.surfaceKey / 2, 10u * 256 + 10);
}

TEST_F(TerrainBlockTest, raysFindTheGroundFromAnySide) {
   std::string path = writeTerrain(mDir, "slope", "squareSize 8\nheightScale 0.25\n", ramp);
   TerrainBlock* t = makeBlock(path, "Terrain", "-1024 -1024 0");
   ASSERT_NE(t, nullptr);
   // The ramp is a single plane, so one normal serves for all hits, including the ray that comes
   // from below: it too must get the upward one.
   const Point3F want = mNormalized(Point3F(-0.125f, -0.0625f, 1.0f));
   // Under world (0, 0) the ground is at 1024 * 0.125 + 1024 * 0.0625 = 192 m. The short ray from
   // 195 to 190 just crosses it, and the ray further down that stops at 400 does not reach it.
   struct RayCase {
      const char* what;
      Point3F a, b;
   } cases[] = {
      {"straight down", {100, 200, 500}, {100, 200, -500}},
      {"slanting across many squares", {-1000, -1000, 300}, {900, 800, -50}},
      {"from below", {-500, 300, -100}, {-480, 310, 400}},
      {"short, ending just past the ground", {0, 0, 195}, {1, 1, 190}},
   };
   for (const RayCase& c : cases) {
      SCOPED_TRACE(c.what);
      RayInfo ri;
      ASSERT_TRUE(gServerContainer.castRay(c.a, c.b, TerrainObjectType, &ri));
      EXPECT_EQ(ri.object, t);
      F32 h;
      ASSERT_TRUE(t->getHeight(Point2F(ri.point.x + 1024, ri.point.y + 1024), &h));
      EXPECT_NEAR(ri.point.z, h, 2e-3f);
      EXPECT_NEAR(ri.normal.x, want.x, 1e-4f);
      EXPECT_NEAR(ri.normal.z, want.z, 1e-4f);
   }
   RayInfo ri;
   EXPECT_FALSE(gServerContainer.castRay(Point3F(0, 0, 500), Point3F(0, 0, 400), TerrainObjectType, &ri));
   // The block ends at x = 1016, so there is nothing under 2000.
   EXPECT_FALSE(gServerContainer.castRay(Point3F(2000, 0, 500), Point3F(2000, 0, -500), TerrainObjectType, &ri));
}

TEST_F(TerrainBlockTest, boxQueriesGiveTheTrianglesUnderTheBoxWithTheirPlanes) {
   std::string path = writeTerrain(mDir, "slope", "squareSize 8\nheightScale 0.25\n", ramp);
   TerrainBlock* t = makeBlock(path, "Terrain", "-1024 -1024 0");
   ASSERT_NE(t, nullptr);
   ConcretePolyList list;
   // Squares 10..12 in x and 20..21 in y, the heights there (20..24 m) inside the box.
   Box3F box(Point3F(-1024 + 81, -1024 + 161, 0), Point3F(-1024 + 103, -1024 + 175, 100));
   ASSERT_TRUE(gServerContainer.buildPolyList(box, TerrainObjectType, &list));
   // Three squares by two, with two triangles each.
   EXPECT_EQ(list.mPolyList.size(), 2u * 3 * 2);
   // Three by two squares have 4 * 3 corners; without sharing, the 12 triangles would bring 36.
   EXPECT_EQ(list.mVertexList.size(), 4u * 3);   // shared corners, once each
   for (const auto& p : list.mPolyList) {
      EXPECT_EQ(p.object, t);
      // An upward normal for each triangle shows that their corners are wound the same way.
      EXPECT_GT(p.plane.normal.z, 0.0f);
      for (U32 i = 0; i < p.vertexCount; ++i)
         EXPECT_NEAR(p.plane.distToPlane(list.polyPoint(p, i)), 0.0f, 1e-3f);
   }
   // A box above all the ground there: nothing.
   ConcretePolyList above;
   // A fresh list, and the same footprint lifted to 200..300 m, where the ground reaches only 24
   // m.
   EXPECT_FALSE(gServerContainer.buildPolyList(Box3F(box.minExtents + Point3F(0, 0, 200), box.maxExtents + Point3F(0, 0, 200)),
                                               TerrainObjectType, &above));
}

TEST_F(TerrainBlockTest, aFallingBoxStopsWhereItsLowestCornerMeetsTheSlope) {
   // What a moving object does each tick: the polygons of the space it sweeps, then the sweep.
   std::string path = writeTerrain(mDir, "slope", "squareSize 8\nheightScale 0.25\n", ramp);
   TerrainBlock* t = makeBlock(path, "Terrain", "-1024 -1024 0");
   ASSERT_NE(t, nullptr);
   const Box3F box(Point3F(100, 200, 400), Point3F(101, 201, 402));
   const Point3F delta(0, 0, -400);
   SweepHit hit;
   ASSERT_TRUE(sweepThroughWorld(box, delta, TerrainObjectType, &hit));
   EXPECT_EQ(hit.object, t);
   // The ground rises towards +x and +y: the box's bottom meets it over its (101, 201) corner.
   F32 h;
   ASSERT_TRUE(t->getHeight(Point2F(101 + 1024, 201 + 1024), &h));
   // hit.t is the fraction of delta covered. The ground under that corner is 1125 * 0.125 + 1225 *
   // 0.0625 = 217.1875 m, so the bottom falls 182.8125 of 400 m and t is about 0.457.
   EXPECT_NEAR(box.minExtents.z + delta.z * hit.t, h, 1e-3f);
   EXPECT_NEAR(hit.normal.z, mNormalized(Point3F(-0.125f, -0.0625f, 1)).z, 1e-4f);
   // Moved there, it rests: a move along the ground's rise meets it at once, a move up does not.
   Box3F rest(box.minExtents + delta * hit.t, box.maxExtents + delta * hit.t);
   for (const Point3F& move : {Point3F(5, 0, 0), Point3F(0, 0, 5)}) {
      SweepHit again;
      bool met = sweepThroughWorld(rest, move, TerrainObjectType, &again);
      // Only the sideways move has z equal to 0, so it must meet the slope while the upward move
      // must leave contact freely.
      EXPECT_EQ(met, move.z == 0) << move.x << " " << move.z;
      if (met) {
         EXPECT_NEAR(again.t, 0.0f, 1e-3f);
      }
   }
}

TEST_F(TerrainBlockTest, theGhostLoadsTheSameGroundAndFollowsMoves) {
   std::string path = writeTerrain(mDir, "slope", "squareSize 8\nheightScale 0.25\n", ramp);
   TerrainBlock* t = makeBlock(path, "Terrain", "-1024 -1024 0");
   ASSERT_NE(t, nullptr);
   // The ghost is looked for only after the client has been brought up to date, and the same goes
   // for the move below.
   pump();
   TerrainBlock* ghost = ghostOf(t);
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->getFile(), t->getFile());   // one copy in the process
   RayInfo ri;
   // The first hit is kept as the reference, so the second ray measures how far the client's
   // ground rose: 10 m, as on the server.
   ASSERT_TRUE(gClientContainer.castRay(Point3F(0, 0, 500), Point3F(0, 0, -500), TerrainObjectType, &ri));
   EXPECT_EQ(ri.object, ghost);
   t->setPosition(Point3F(-1024, -1024, 10));
   pump();
   RayInfo moved;
   ASSERT_TRUE(gClientContainer.castRay(Point3F(0, 0, 500), Point3F(0, 0, -500), TerrainObjectType, &moved));
   EXPECT_NEAR(moved.point.z, ri.point.z + 10.0f, 1e-3f);
}

TEST_F(TerrainBlockTest, badFilesAreRefusedWithTheirReasonAndAddNothing) {
   writeHeightPng(mDir + "/small.png", 128, 128, [](U32, U32) { return U16(0); });
   writeHeightPng(mDir + "/large.png", 257, 300, [](U32, U32) { return U16(0); });
   std::string manyEmpty = "terrain 1\nheightMap good.png\nsquareSize 8\n";
   // One statement more than the 4096 allowed. The string has to stay alive and unchanged while
   // the table holds its c_str().
   for (S32 i = 0; i < 4097; ++i)
      manyEmpty += "empty 0 0 254 254\n";
   writeHeightPng(mDir + "/good.png", 256, 256, [](U32, U32) { return U16(0); });
   writeFile(mDir + "/notpng.png", "this is not an image");
   writeGray8Png(mDir + "/gray8.png");
   {
      // Half of a good image still opens like a PNG, so it must be refused for ending early and
      // not for its type.
      std::ifstream in(mDir + "/good.png", std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      writeFile(mDir + "/cut.png", bytes.substr(0, bytes.size() / 2));
   }
   // header is the whole text of the terrain file, and reason is a piece of the log message it
   // must cause. 256 samples make 255 squares, numbered 0..254, so "empty 255 0" is one too far
   // and "empty 250 0 10 1" would reach 259. The small image is readable but the wrong size for a
   // terrain, while the large one is already refused by the image reader.
   struct BadCase {
      const char* header;
      const char* reason;
   } cases[] = {
      {"", "the first statement must be \"terrain 1\""},
      {"terrain 2\nheightMap good.png\nsquareSize 8\n", "the first statement must be \"terrain 1\""},
      {"terrain 1\nsquareSize 8\n", "no heightMap"},
      {"terrain 1\nheightMap good.png\n", "no squareSize"},
      {"terrain 1\nheightMap good.png\nsquareSize 0\n", "squareSize must be a whole number"},
      {"terrain 1\nheightMap good.png\nsquareSize 8.5\n", "squareSize must be a whole number"},
      {"terrain 1\nheightMap good.png\nsquareSize 99999999999\n", "squareSize must be a whole number"},
      {"terrain 1\nheightMap good.png\nsquareSize 8\nheightScale nan\n", "heightScale must be a number"},
      {"terrain 1\nheightMap good.png\nsquareSize 8\nheightScale 0\n", "heightScale must be a number"},
      {"terrain 1\nheightMap good.png\nsquareSize 8\nempty 255 0\n", "empty squares must lie within 0..254"},
      {"terrain 1\nheightMap good.png\nsquareSize 8\nempty 250 0 10 1\n", "empty squares must lie within 0..254"},
      {"terrain 1\nheightMap good.png\nsquareSize 8\nempty -1 0\n", "empty squares must lie within 0..254"},
      {"terrain 1\nheightMap good.png\nsquareSize 8\nwater 3\n", "unknown statement \"water\""},
      {"terrain 1\nheightMap missing.png\nsquareSize 8\n", "cannot open"},
      {"terrain 1\nheightMap small.png\nsquareSize 8\n", "not 256 x 256"},
      {"terrain 1\nheightMap large.png\nsquareSize 8\n", "size 257x300 is outside 1..256"},
      {manyEmpty.c_str(), "more than 4096 empty statements"},
      {"terrain 1\nheightMap notpng.png\nsquareSize 8\n", "not a PNG file"},
      {"terrain 1\nheightMap cut.png\nsquareSize 8\n", "the file ends early"},
      {"terrain 1\nheightMap gray8.png\nsquareSize 8\n", "not a 16-bit grayscale PNG"},
   };
   U32 before = gServerContainer.getObjectCount();
   S32 n = 0;
   for (const BadCase& c : cases) {
      SCOPED_TRACE(c.header);
      // A new file name per case, so no case can be answered from another's file.
      std::string path = mDir + "/bad" + std::to_string(n++) + ".terrain";
      writeFile(path, c.header);
      // A new capture per case, so a reason logged earlier cannot satisfy this one.
      LogCapture log;
      EXPECT_EQ(makeBlock(path, "BadTerrain"), nullptr);
      EXPECT_TRUE(log.contains(c.reason)) << log.text();
      EXPECT_TRUE(log.contains("TerrainBlock::onAdd - unable to load terrain file")) << log.text();
      // The refused block must not stay behind in the collision container.
      EXPECT_EQ(gServerContainer.getObjectCount(), before);
   }
   LogCapture log;
   EXPECT_EQ(makeBlock(mDir + "/nothere.terrain", "BadTerrain"), nullptr);
   EXPECT_TRUE(log.contains("cannot open the file")) << log.text();
}

TEST(HeightMap, roundTripsSixteenBitSamplesAndRefusesOtherImages) {
   std::string dir = makeTempDir();
   // Width and height differ, so swapping them would show.
   HeightMap map(3, 2);
   map.set(0, 0, 0);
   map.set(1, 0, 65535);
   // 258 is 0x0102; with its bytes swapped it would come back as 513, which a value like 0 or
   // 65535 could not reveal.
   map.set(2, 1, 258);
   std::string error;
   ASSERT_TRUE(map.writePng(dir + "/m.png", &error)) << error;
   HeightMap back;
   ASSERT_TRUE(back.readPng(dir + "/m.png", &error)) << error;
   EXPECT_EQ(back.getWidth(), 3u);
   EXPECT_EQ(back.samples(), map.samples());
   // Other kinds of PNG are in the terrain table; here the signature and a cut header.
   U8 junk[16] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0};
   EXPECT_FALSE(back.readPngMemory(junk, sizeof(junk), &error));
   // Four bytes are fewer than the eight of a PNG signature, so the length has to be checked
   // before comparing.
   EXPECT_FALSE(back.readPngMemory(junk, 4, &error));
   EXPECT_EQ(error, "not a PNG file");
}

} // namespace
