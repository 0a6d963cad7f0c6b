/*
 * Checks Atlas terrain from height map to collision query. AtlasBuilder cuts a map into a quadtree
 * of stubs whose leaves may own collision chunks, AtlasTOC writes that to bytes and reads it back,
 * and AtlasInstance puts a loaded file into the world for rays and box queries. The maps are plane
 * ramps, so expected heights and normals follow from a formula. Small files made by hand, or with
 * a few bytes altered, show which check of the reader refuses them.
 */
#include "atlas/atlasBuilder.h"
#include "atlas/atlasInstance.h"
#include "collision/concretePolyList.h"
#include "sim/sim.h"
#include "terrain/heightMap.h"
#include "engine/source/worldTestSupport.h"

#include <cmath>
#include <cstring>
#include <set>

namespace {

// Height rises by 4 per sample in x and 2 in y, so every triangle lies in one plane and heights
// between samples are exact. The largest map here, 129 x 129, peaks at 4 * 128 + 2 * 128 = 768,
// well within a U16.
HeightMap rampMap(U32 w, U32 h) {
   HeightMap m(w, h);
   for (U32 y = 0; y < h; ++y)
      for (U32 x = 0; x < w; ++x)
         m.set(x, y, static_cast<U16>(4 * x + 2 * y));
   return m;
}

AtlasTOC build(const HeightMap& map, U32 chunkSquares, U32 depth, F32 square = 2.0f) {
   AtlasBuildParams p;
   p.squareSize = square;
   p.heightScale = 0.25f;
   p.chunkSquares = chunkSquares;
   p.collisionDepth = depth;
   AtlasTOC toc;
   std::string error;
   // The function returns a value, so a failed build can only be recorded here; the caller then
   // goes on with whatever toc holds.
   EXPECT_TRUE(AtlasBuilder::build(map, p, &toc, &error)) << error;
   return toc;
}

// What a collider walking the cells finds: each triangle once, however often it is listed.
std::set<U32> trianglesOfCells(const AtlasCollisionChunk& c) {
   std::set<U32> tris;
   for (U32 y = 0; y < c.getGridSize(); ++y)
      for (U32 x = 0; x < c.getGridSize(); ++x)
         for (const U16* e = c.getCell(x, y); *e != AtlasCollisionChunk::CellEnd; ++e)
            tris.insert(*e / 3u);
   return tris;
}

TEST(AtlasBuilder, cutsTheMapIntoAQuadtreeOfChunksWithCellLists) {
   // 129 samples make 128 squares, and 128 / 32 gives 4 leaves a side. Three tree levels hold 1, 4
   // and 16 stubs, and with 2 m squares the map is 256 m long.
   AtlasTOC toc = build(rampMap(129, 129), 32, 3);
   EXPECT_EQ(toc.treeDepth, 3u);
   EXPECT_EQ(toc.stubs.size(), 1u + 4 + 16);
   EXPECT_EQ(toc.chunks.size(), 16u);
   EXPECT_EQ(toc.getLeafCount(), 16u);
   EXPECT_EQ(toc.getTriangleCount(), 128u * 128 * 2);
   EXPECT_NEAR(toc.bounds.maxExtents.x, 256.0f, 1e-4f);
   for (const AtlasChunkStub& s : toc.stubs) {
      // Inner stubs hold no chunk, so just their children's levels are checked.
      if (!s.isLeaf()) {
         for (S32 c : s.children)
            EXPECT_EQ(toc.getStub(static_cast<U32>(c)).level, s.level + 1);
         continue;
      }
      const AtlasCollisionChunk* c = toc.getChunk(s);
      ASSERT_NE(c, nullptr);
      // A collision depth of d gives 2^(d-1) cells a side: 4 for depth 3.
      EXPECT_EQ(c->getGridSize(), 4u);
      // Cells of 8 x 8 squares on square lines: every triangle in exactly one cell.
      size_t listed = 0;
      for (U32 y = 0; y < 4; ++y)
         for (U32 x = 0; x < 4; ++x)
            for (const U16* e = c->getCell(x, y); *e != AtlasCollisionChunk::CellEnd; ++e)
               ++listed;
      // Each cell holds 8 * 8 * 2 = 128 triangles, and 16 cells make the chunk's 2048. An equal
      // total shows no triangle is listed twice, and the set below shows none is left out.
      EXPECT_EQ(listed, c->getTriangleCount());
      EXPECT_EQ(trianglesOfCells(*c).size(), c->getTriangleCount());
   }
}

TEST(AtlasBuilder, cellsThatCutSquaresListTheirTrianglesTwiceAndLeavesPastTheMapHoldNoChunk) {
   // 99 x 59 squares in chunks of 30: four leaves a side, the last row and column of leaves
   // beyond the map empty; 7.5 squares per cell, so the middle squares straddle two cells.
   AtlasTOC toc = build(rampMap(100, 60), 30, 3);
   // The tree has 4 x 4 leaves whatever the map covers. The 99 squares in x fill four columns (30,
   // 30, 30, 9) and the 59 in y two rows (30, 29), which leaves eight leaves without a chunk.
   EXPECT_EQ(toc.getLeafCount(), 16u);
   EXPECT_EQ(toc.chunks.size(), 8u);   // 4 columns (the 4th holds 9 squares) x 2 rows
   EXPECT_EQ(toc.getTriangleCount(), 99u * 59 * 2);
   U32 empty = 0;
   for (const AtlasChunkStub& s : toc.stubs)
      empty += s.isLeaf() && !toc.getChunk(s);
   EXPECT_EQ(empty, 8u);
   const AtlasCollisionChunk& c = toc.chunks[0];
   size_t listed = 0;
   for (U32 y = 0; y < 4; ++y)
      for (U32 x = 0; x < 4; ++x)
         for (const U16* e = c.getCell(x, y); *e != AtlasCollisionChunk::CellEnd; ++e)
            ++listed;
   // Cell borders fall at 7.5, 15 and 22.5 squares. Squares 7 and 22 are cut by a border and
   // listed on both sides, so the total exceeds the triangle count while the set still matches it.
   EXPECT_GT(listed, c.getTriangleCount());
   EXPECT_EQ(trianglesOfCells(c).size(), c.getTriangleCount());
}

TEST(AtlasTOC, writesAndReadsBackWhatItHolds) {
   AtlasTOC toc = build(rampMap(100, 60), 30, 3);
   std::vector<U8> bytes = toc.write();
   std::string error;
   std::shared_ptr<AtlasTOC> back = AtlasTOC::read(bytes.data(), bytes.size(), &error);
   ASSERT_NE(back, nullptr) << error;
   // Writing again must give the same bytes, so a stored value that reading loses or changes shows
   // up here.
   EXPECT_EQ(back->write(), bytes);
   ASSERT_EQ(back->chunks.size(), toc.chunks.size());
   // The cell tables are also compared in memory, as equal bytes would not show a table that
   // reading fills wrongly but write() does not store.
   EXPECT_EQ(back->chunks[3].cellData, toc.chunks[3].cellData);
   EXPECT_EQ(back->chunks[3].cellStart, toc.chunks[3].cellStart);
}

// A file of one leaf with one chunk: a square of two triangles, cell lists as given.
std::vector<U8> oneChunkFile(const std::vector<U16>& cells, U32 depth = 1) {
   AtlasTOC toc;
   toc.bounds = Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1));
   toc.stubs.resize(1);
   toc.stubs[0].bounds = toc.bounds;
   toc.stubs[0].chunk = 0;
   toc.chunks.resize(1);
   AtlasCollisionChunk& c = toc.chunks[0];
   c.colTreeDepth = depth;
   c.bounds = toc.bounds;
   c.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}};
   c.indices = {0, 1, 2, 0, 2, 3};
   c.cellData = cells;
   return toc.write();
}

TEST(AtlasTOC, aTriangleListedTwiceInACellIsReadAsTheFileSays) {
   // The one cell names triangle 1, then 0, then 1 again; the order and the repeat must both
   // survive reading.
   std::vector<U8> bytes = oneChunkFile({3, 0, 3, 0xFFFF});
   std::string error;
   std::shared_ptr<AtlasTOC> toc = AtlasTOC::read(bytes.data(), bytes.size(), &error);
   ASSERT_NE(toc, nullptr) << error;
   const U16* cell = toc->chunks[0].getCell(0, 0);
   EXPECT_EQ(cell[0], 3);
   EXPECT_EQ(cell[1], 0);
   EXPECT_EQ(cell[2], 3);
   EXPECT_EQ(cell[3], 0xFFFF);
   EXPECT_EQ(trianglesOfCells(toc->chunks[0]).size(), 2u);
   // Queries meet each triangle once.
   ConcretePolyList list;
   MatrixF id;
   list.setTransform(&id, Point3F(1, 1, 1));
   // Three entries, but two polygons: the query has to skip a triangle it has already added.
   EXPECT_EQ(toc->buildPolyList(&list, toc->bounds), 2u);
}

TEST(AtlasTOC, refusesFilesThatBreakTheFormatWithoutTrustingTheirCounts) {
   const std::vector<U8> good = oneChunkFile({0, 3, 0xFFFF});
   std::string error;
   // The unaltered file must load, or the refusals below would prove nothing about the altered
   // bytes.
   ASSERT_NE(AtlasTOC::read(good.data(), good.size(), &error), nullptr) << error;
   // Every cut of a good file is refused.
   for (size_t n = 0; n < good.size(); ++n)
      ASSERT_EQ(AtlasTOC::read(good.data(), n, &error), nullptr) << "cut at " << n;

   // Overwrites four bytes in a fresh copy of the good file, so the cases do not affect each
   // other. The position must leave four bytes before the end.
   auto patched = [&](size_t at, U32 value) {
      std::vector<U8> b = good;
      std::memcpy(&b[at], &value, 4);
      return b;
   };
   // Byte positions in the written file: magic, version and a box of six floats take 32 bytes;
   // depth, stub count and chunk count bring it to 44, where the one stub starts; its 48 bytes put
   // the chunk at 92. Within the chunk, vertices start at 40 and take 4 * 12 = 48 bytes, with the
   // indices after them. A change to the format must be followed here.
   const size_t header = 4 + 4 + 24, stub = header + 12, chunk = stub + 48;
   // The huge counts also probe the size arithmetic: 0x40000000 vertices of 12 bytes come to 0 in
   // 32 bits, which would pass a careless comparison with the file's length.
   struct Case {
      const char* what;
      std::vector<U8> bytes;
      const char* reason;
   } cases[] = {
      {"magic", patched(0, 0x21212121), "not an Atlas file"},
      {"version", patched(4, 2), "version 2, not 1"},
      {"depth", patched(header, 13), "outside 1..12"},
      {"a huge stub count", patched(header + 4, 0xFFFFFFFF), "the stub count does not match the file"},
      {"a huge chunk count", patched(header + 8, 0x10000000), "the chunk count does not match the file"},
      {"three children", patched(stub + 28, 0), "child 0 is outside the stubs after it"},
      {"a chunk that is not there", patched(stub + 44, 1), "chunk 1 does not exist"},
      {"a collision depth of 9", patched(chunk, 9), "collision tree depth 9 is outside 1..8"},
      {"a huge vertex count", patched(chunk + 4, 0x40000000), "its counts do not match the file"},
      {"indices that are not triangles", patched(chunk + 8, 5), "are not whole triangles"},
      {"a vertex that is not a number", patched(chunk + 40, 0x7fc00000), "a vertex is not a finite point"},
      {"an index past the vertices", [&] { auto b = good; b[chunk + 40 + 48] = 9; return b; }(), "an index names no vertex"},
      {"a position inside a triangle", oneChunkFile({1, 0xFFFF}), "lists position 1, which begins no triangle"},
      {"a position past the indices", oneChunkFile({6, 0xFFFF}), "lists position 6, which begins no triangle"},
      {"no end marker", oneChunkFile({0, 3}), "has no end marker"},
      {"data past the last cell", oneChunkFile({0, 0xFFFF, 3}), "cell data goes on past the last cell"},
      {"four cells, one list", oneChunkFile({0, 0xFFFF}, 2), "its counts do not match the file"},
      {"trailing bytes", [&] { auto b = good; b.push_back(0); return b; }(), "bytes after the last chunk"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Cleared so that the message of an earlier case cannot satisfy this one. The reason is
      // matched as well, because a refusal by some other check would hide that the intended one
      // does not work.
      error.clear();
      EXPECT_EQ(AtlasTOC::read(c.bytes.data(), c.bytes.size(), &error), nullptr);
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
   }
}

TEST(AtlasTOC, treesMustBeTrees) {
   // Makes a valid tree, a root with stubs 1 to 4 as its children one level down, and lets edit
   // break one rule before it is written.
   auto tree = [](auto edit) {
      AtlasTOC toc;
      toc.treeDepth = 2;
      toc.bounds = Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1));
      toc.stubs.resize(5);
      for (S32 i = 0; i < 5; ++i) {
         toc.stubs[i].bounds = toc.bounds;
         toc.stubs[i].level = i ? 1 : 0;
      }
      for (S32 k = 0; k < 4; ++k)
         toc.stubs[0].children[k] = k + 1;
      edit(toc);
      return toc.write();
   };
   struct Case {
      const char* what;
      std::vector<U8> bytes;
      const char* reason;
   } cases[] = {
      {"a stub with two parents", tree([](AtlasTOC& t) { t.stubs[0].children[3] = 1; }), "has two parents"},
      {"a child before its parent", tree([](AtlasTOC& t) { t.stubs[2].children[0] = 1; t.stubs[2].children[1] = 2; t.stubs[2].children[2] = 3; t.stubs[2].children[3] = 4; }), "outside the stubs after it"},
      {"a level skipped", tree([](AtlasTOC& t) { t.stubs[4].level = 0; }), "not one level below its parent"},
      {"an inner stub with a chunk", tree([](AtlasTOC& t) { t.stubs[0].chunk = 0; }), "an inner stub holds a chunk"},
   };
   std::string error;
   // The tree without edits must load. It is built twice, once for the pointer and once for the
   // size; both have the same length and live until the whole check is done.
   ASSERT_NE(AtlasTOC::read(tree([](AtlasTOC&) {}).data(), tree([](AtlasTOC&) {}).size(), &error), nullptr) << error;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      error.clear();
      EXPECT_EQ(AtlasTOC::read(c.bytes.data(), c.bytes.size(), &error), nullptr);
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
   }
}

class AtlasInstanceTest : public WorldTest {
protected:
   AtlasInstance* make(const std::string& file, const char* pos = "0 0 0") {
      run("new AtlasInstance(AtlasTerrain) { atlasFile = \"" + file + "\"; position = \"" + pos + "\"; };");
      // The object is looked up by name after the script has run, so one that failed to be added
      // comes back as null.
      return dynamic_cast<AtlasInstance*>(Sim::findObject("AtlasTerrain"));
   }
};

TEST_F(AtlasInstanceTest, raysAndBoxQueriesMeetTheChunks) {
   AtlasTOC toc = build(rampMap(100, 60), 30, 3);
   std::string path = mDir + "/ramp.atlas";
   std::string error;
   ASSERT_TRUE(toc.writeFile(path, &error)) << error;
   AtlasInstance* a = make(path, "100 0 -5");
   ASSERT_NE(a, nullptr);
   ASSERT_NE(a->getGeomTOC(), nullptr);
   EXPECT_EQ(a->getGeomTOC()->chunks.size(), 8u);
   // 99 * 59 squares of two triangles each make 11682.
   EXPECT_EQ(runText("echo(AtlasTerrain.getChunkCount() SPC AtlasTerrain.getTriangleCount());"), "8 11682");
   // The ramp: (4 x + 2 y) * 0.25 m at sample (x, y), 2 m apart.
   auto height = [](F32 x, F32 y) { return (4.0f * x / 2.0f + 2.0f * y / 2.0f) * 0.25f; };
   // The ramp climbs 0.5 m per metre in x and 0.25 in y, and the upward normal leans the other
   // way. It is the same for the ray from below.
   const Point3F want = mNormalized(Point3F(-0.5f, -0.25f, 1.0f));
   struct RayCase {
      const char* what;
      Point3F a, b;
   } cases[] = {
      {"straight down", {100 + 37.3f, 41.1f, 500}, {100 + 37.3f, 41.1f, -500}},
      {"across chunks", {100 + 1, 1, 200}, {100 + 190, 110, -100}},
      {"on a chunk's edge", {100 + 60, 30, 500}, {100 + 60, 30, -500}},
      {"from below", {100 + 150, 90, -100}, {100 + 160, 95, 300}},
   };
   for (const RayCase& c : cases) {
      SCOPED_TRACE(c.what);
      RayInfo ri;
      ASSERT_TRUE(gServerContainer.castRay(c.a, c.b, AtlasObjectType, &ri));
      EXPECT_EQ(ri.object, a);
      EXPECT_NEAR(ri.point.z, height(ri.point.x - 100, ri.point.y) - 5, 2e-3f);
      EXPECT_NEAR(ri.normal.x, want.x, 1e-4f);
      EXPECT_NEAR(ri.normal.y, want.y, 1e-4f);
   }
   RayInfo ri;
   EXPECT_FALSE(gServerContainer.castRay(Point3F(100 + 150, 150, 500), Point3F(100 + 150, 150, -500),
                                         AtlasObjectType, &ri));   // beyond the map's 59 squares in y
   ConcretePolyList list;
   // In the object's own metres the box spans 55 to 65 in x and 10.5 to 13.5 in y, or squares 27.5
   // to 32.5 and 5.25 to 6.75. Chunks meet at square 30, so both must add their share.
   ASSERT_TRUE(gServerContainer.buildPolyList(Box3F(Point3F(100 + 55, 10.5f, -100), Point3F(100 + 65, 13.5f, 100)),
                                              AtlasObjectType, &list));
   // Squares 27..32 x 5..6, across two chunks.
   EXPECT_EQ(list.mPolyList.size(), 2u * 6 * 2);
   for (const auto& p : list.mPolyList)
      for (U32 i = 0; i < p.vertexCount; ++i)
         EXPECT_NEAR(list.polyPoint(p, i).z, height(list.polyPoint(p, i).x - 100, list.polyPoint(p, i).y) - 5, 1e-3f);
   // The client's copy exists only after the network has run; the same ray must then hit that copy
   // in the client's container.
   pump();
   AtlasInstance* ghost = ghostOf(a);
   ASSERT_NE(ghost, nullptr);
   ASSERT_TRUE(gClientContainer.castRay(cases[0].a, cases[0].b, AtlasObjectType, &ri));
   EXPECT_EQ(ri.object, ghost);
}

TEST_F(AtlasInstanceTest, aFileThatCannotBeReadAddsNothing) {
   writeFile(mDir + "/bad.atlas", "TATL this is not one");
   U32 before = gServerContainer.getObjectCount();
   // Covers a file with the wrong content, a path with no file and an empty name; each must log
   // its reason and leave the server's container as it was.
   for (std::string file : {mDir + "/bad.atlas", mDir + "/missing.atlas", std::string()}) {
      SCOPED_TRACE(file);
      LogCapture log;
      EXPECT_EQ(make(file), nullptr);
      EXPECT_TRUE(log.contains("AtlasInstance::onAdd - unable to load Atlas file")) << log.text();
      EXPECT_TRUE(log.contains("AtlasTOC: ")) << log.text();
      EXPECT_EQ(gServerContainer.getObjectCount(), before);
   }
}

TEST(AtlasBuildTool, buildsAFileTheEngineLoads) {
   std::string dir = makeTempDir();
   HeightMap m = rampMap(65, 65);
   std::string error;
   ASSERT_TRUE(m.writePng(dir + "/hills.png", &error)) << error;
   std::string cmd = std::string(TAMBERLOCK_ATLAS_BUILD) + " " + dir + "/hills.png " + dir +
                     "/hills.atlas --square-size 4 --chunk-squares 16 --collision-depth 2 > " + dir + "/out.txt";
   // Runs the separate build program through the shell. 65 samples make 64 squares, so chunks of
   // 16 give 4 x 4 = 16, and 64 * 64 * 2 = 8192 triangles.
   ASSERT_EQ(std::system(cmd.c_str()), 0);
   EXPECT_NE(readFile(dir + "/out.txt").find("16 collision chunks, 8192 triangles"), std::string::npos)
      << readFile(dir + "/out.txt");
   std::shared_ptr<AtlasTOC> toc = AtlasTOC::load((dir + "/hills.atlas").c_str());
   ASSERT_NE(toc, nullptr);
   EXPECT_NEAR(toc->bounds.maxExtents.x, 256.0f, 1e-4f);
   // Bad arguments: a clear reason, no file.
   std::string bad = std::string(TAMBERLOCK_ATLAS_BUILD) + " " + dir + "/hills.png " + dir +
                     "/no.atlas --chunk-squares 500 2> " + dir + "/err.txt";
   EXPECT_NE(std::system(bad.c_str()), 0);
   // Cell entries are 16-bit index positions with 0xFFFF as the end mark. At 104 squares a side a
   // chunk has 104 * 104 * 6 = 64896 positions, which fit below it; 105 would need 66150.
   EXPECT_NE(readFile(dir + "/err.txt").find("chunks must be 1 to 104 squares a side"), std::string::npos);
   AtlasTOC::purgeCache();
}

} // namespace
