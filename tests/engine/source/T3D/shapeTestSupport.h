// The game set-up the shape tests share: a ship model on disk with textures, its datablocks, and
// the local game (a client GameConnection connected to a server end in this process), plus a shape
// class that records the dirty mask of every update it packs.
#pragma once

#include "T3D/gameBase.h"
#include "T3D/gameConnection.h"
#include "T3D/staticShape.h"
#include "support/engineTestSupport.h"

#include <string>
#include <vector>

// A StaticShape that remembers the mask of each update it packs, so a test sees which blocks the
// next packet carries.
class SpyShape : public StaticShape {
   typedef StaticShape Parent;

public:
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   std::vector<U32> packedMasks;

   DECLARE_CONOBJECT(SpyShape);
};

// A game object that keeps every move it runs: `moves` on the server, `clientMoves` on a ghost.
class MoveRecorder : public GameBase {
   typedef GameBase Parent;

public:
   MoveRecorder() { mNetFlags |= Ghostable; }
   std::vector<Move> moves;
   std::vector<Move> clientMoves;
   void processTick(const Move* m) override;
   DECLARE_CONOBJECT(MoveRecorder);
};

// The ship: names root(0) Hull(1) Antenna(2) Flag(3) Sail(4); material slots "base.hull" and
// "base.sail"; four mesh objects in that order.
extern const char* const kShipShape;

class ShapeGameTest : public EngineTest {
protected:
   void SetUp() override;
   void TearDown() override;

   // A server shape of the given class made by script, named `name`.
   SpyShape* makeShape(const char* name, const char* dataBlock = "ShipData");
   // The client's ghost of a server shape (after a pump), or nullptr.
   SpyShape* ghostOf(ShapeBase* s) const { return dynamic_cast<SpyShape*>(s->getClientObject(server)); }
   // One network round: every connection sends, the loopback client reads at once.
   void pump() { NetConnection::processAll(); }
   // A second client of the same server objects (a ghost made now gets an initial update).
   GameConnection* connectAnotherClient();
   // The masks `s` packed since the last call.
   std::vector<U32> takeMasks(SpyShape* s);
   void writeTexture(const char* name, U8 r, U8 g, U8 b);

   std::string dir;
   GameConnection* client = nullptr;
   GameConnection* server = nullptr;
};

// Bits of a packed stream, '0'/'1' in write order (least significant bit of byte 0 first).
std::string streamBits(const BitStream& s);
// `v` as `count` bits, least significant first, as writeInt lays them down.
std::string bitsOf(U64 v, U32 count);
std::string bitsOfF32(F32 f);
std::string bitsOfU8(U8 v);
// A string as the stream carries it: its length in 8 bits, then its bytes.
std::string bitsOfString(const std::string& s);
// `count` bits whose values belong to the engine's own blocks and are not checked.
std::string anyBits(U32 count);
// Compares `actual` with `expected` ('?' matches either bit); on a mismatch the message names the
// first differing bit and shows the bits around it.
::testing::AssertionResult bitsMatch(const std::string& expected, const std::string& actual);
