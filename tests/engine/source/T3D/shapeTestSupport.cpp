/*
 * Builds the world the shape tests run in and turns network streams into text that can be
 * compared. Set-up writes the model and textures to a temporary directory, declares datablocks on
 * them by script, then joins a client to a server end. The recording classes note masks and moves
 * as the engine calls them. The bit helpers produce strings of '0' and '1' that tests join into an
 * expected stream and hand to bitsMatch.
 */
#include "shapeTestSupport.h"

#include "support/netCapture.h"

#include "gfx/bitmap/gBitmap.h"
#include "sim/sim.h"
#include "ts/tsShapeInstance.h"

#include <bit>

IMPLEMENT_CONOBJECT(SpyShape);
IMPLEMENT_CONOBJECT(MoveRecorder);

void MoveRecorder::processTick(const Move* m) {
   Parent::processTick(m);
   // A tick without a move still runs the parent but records nothing.
   if (m)
      (isServerObject() ? moves : clientMoves).push_back(*m);
}

U32 SpyShape::packUpdate(NetConnection* conn, U32 mask, BitStream* stream) {
   // One entry is added per call, so with two clients the masks for both connections share this
   // list.
   packedMasks.push_back(mask);
   return Parent::packUpdate(conn, mask, stream);
}

const char* const kShipShape = R"(tshape 1
node root -1 0 0 0
material base.hull
material base.sail
object Hull 0
object Antenna 0
object Flag 0
object Sail 0
mesh 0 0 -1 -1 0 1 1 1
mesh 1 0 0 0 1 0.1 0.1 2
mesh 2 0 0.1 0 1.5 0.6 0.05 1.9
mesh 3 1 -0.5 0 1 0.5 0.05 3
)";

void ShapeGameTest::SetUp() {
   EngineTest::SetUp();
   dir = makeTempDir();
   writeFile(dir + "/ship.tshape", kShipShape);
   writeTexture("base.hull.png", 90, 90, 90);
   writeTexture("paint.png", 255, 0, 0);
   writeTexture("stripes.png", 0, 255, 0);
   run("datablock StaticShapeData(ShipData) { shapeFile = \"" + dir + "/ship.tshape\"; };"
       "datablock StaticShapeData(InvShipData) { shapeFile = \"" + dir + "/ship.tshape\"; invertHiddenMeshes = true; };");
   client = new GameConnection;
   ASSERT_TRUE(client->registerObject());
   server = client->connectLocal();
   ASSERT_NE(server, nullptr);
}

void ShapeGameTest::TearDown() {
   // Iterates over a copy, so deletions that change the connection list cannot upset the loop.
   for (NetConnection* c : std::vector<NetConnection*>(NetConnection::getConnections()))
      if (c->isProperlyAdded() && !c->isRemoved())
         c->deleteObject();
   TSShapeInstance::clearBuiltMaterials();
   TSShape::purgeCache();
   EngineTest::TearDown();
}

SpyShape* ShapeGameTest::makeShape(const char* name, const char* dataBlock) {
   run(std::string("new SpyShape(") + name + ") { dataBlock = " + dataBlock + "; position = \"1 2 3\"; };");
   return dynamic_cast<SpyShape*>(Sim::findObject(name));
}

GameConnection* ShapeGameTest::connectAnotherClient() { return connectLocalClient(); }

std::vector<U32> ShapeGameTest::takeMasks(SpyShape* s) {
   std::vector<U32> m;
   // The swap leaves the shape's list empty, so the next call returns only later masks.
   m.swap(s->packedMasks);
   return m;
}

void ShapeGameTest::writeTexture(const char* name, U8 r, U8 g, U8 b) {
   GBitmap bmp(2, 2);
   for (S32 y = 0; y < 2; ++y)
      for (S32 x = 0; x < 2; ++x)
         bmp.setColor(x, y, ColorI(r, g, b));
   ASSERT_TRUE(bmp.writePNG((dir + "/" + name).c_str()));
}

std::string streamBits(const BitStream& s) {
   std::string out;
   const U8* data = s.getBuffer();
   // Bit 10, for example, is bit 2 of byte 1.
   for (U32 i = 0; i < s.getBitPosition(); ++i)
      out += ((data[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
   return out;
}

std::string bitsOf(U64 v, U32 count) {
   std::string out;
   // bitsOf(250, 8) gives "01011111"; count must not exceed 64, the width of v.
   for (U32 i = 0; i < count; ++i)
      out += ((v >> i) & 1) ? '1' : '0';
   return out;
}

std::string bitsOfF32(F32 f) {
   // Uses the float's raw bit pattern: 1.0f becomes 23 zeros, seven ones and two zeros.
   return bitsOf(std::bit_cast<U32>(f), 32);
}

std::string bitsOfU8(U8 v) {
   return bitsOf(v, 8);
}

std::string bitsOfString(const std::string& s) {
   // Only the low 8 bits of the length are kept, so s may hold at most 255 bytes.
   std::string out = bitsOf(s.size(), 8);
   for (unsigned char c : s)
      out += bitsOf(c, 8);
   return out;
}

std::string anyBits(U32 count) {
   return std::string(count, '?');
}

::testing::AssertionResult bitsMatch(const std::string& expected, const std::string& actual) {
   // The shared prefix is compared first, so a length difference is reported only when no bit
   // before it differs.
   size_t n = std::min(expected.size(), actual.size());
   for (size_t i = 0; i < n; ++i)
      if (expected[i] != '?' && expected[i] != actual[i]) {
         // Starts the excerpt up to 24 bits early: a mismatch at 30 starts it at 6, and the caret
         // is indented 14 + 24 columns, 14 being the label's width.
         size_t from = i < 24 ? 0 : i - 24;
         return ::testing::AssertionFailure() << "bit " << i << " differs\n  expected ..." << expected.substr(from, 48)
                                              << "\n  actual   ..." << actual.substr(from, 48) << "\n"
                                              << std::string(14 + (i - from), ' ') << "^";
      }
   if (expected.size() != actual.size())
      return ::testing::AssertionFailure() << "the stream has " << actual.size() << " bits, expected "
                                           << expected.size();
   return ::testing::AssertionSuccess();
}
