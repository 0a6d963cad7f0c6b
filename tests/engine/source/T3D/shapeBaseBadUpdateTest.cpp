// Shape updates that no server of ours writes: cut short, with counts or indexes past what the
// model or the update holds, naming strings or datablocks the client never got. Each drops the
// connection with a clear message; random and mutated packets never crash.
#include "shapeTestSupport.h"
#include "support/netCapture.h"

#include "sim/sim.h"
#include "support/netTestSupport.h"

#include <functional>
#include <random>

namespace {

using Packet = CapturedPacket;

class ShapeBadUpdateTest : public ShapeGameTest {
protected:
   // A client of its own with the ghost of `ship` made, and the ghost's index.
   GameConnection* freshClient(ShapeBase* ship, S32& index) {
      GameConnection* c = connectAnotherClient();
      if (!c)
         return nullptr;
      pump();
      index = c->getRemoteConnection()->getGhostIndex(ship);
      return c;
   }
   // A packet from the server to `to`: nothing in its own part, no events or datablocks, one
   // update of ghost `index` written by `body`, then the end of the ghosts (unless `body` says
   // the packet ends).
   static Packet updatePacket(NetConnection* to, S32 index, const std::function<bool(BitStream&)>& body) {
      BitStream s;
      beginServerPacket(s, to, true);
      s.writeFlag(true);
      s.writeInt(static_cast<U32>(index), NetConnection::GhostIdBitSize);
      s.writeFlag(false);   // not a removal
      s.writeFlag(false);   // not a new ghost
      if (body(s))
         s.writeFlag(false);
      return {s.copyBytes(), s.getBitPosition()};
   }
   static void deleteBoth(NetConnection* c) {
      NetConnection* peer = c->getRemoteConnection();
      c->deleteObject();
      if (peer)
         peer->deleteObject();
   }
};

// The start of a dirty update up to the group: datablock, initial, any-data flags, the engine's
// four clear blocks, the group flag and the clear cloak, name and shield flags.
void groupStart(BitStream& s) {
   s.writeFlag(false);
   s.writeFlag(false);
   s.writeFlag(true);
   for (int i = 0; i < 4; ++i)
      s.writeFlag(false);
   s.writeFlag(true);
   for (int i = 0; i < 3; ++i)
      s.writeFlag(false);
}

// Clear flags for the group's blocks before `block` (0 vital, 1 invincible, 2 dynamic skin,
// 3 mesh, 4 skin), then its set flag.
void openBlock(BitStream& s, int block) {
   groupStart(s);
   for (int i = 0; i < block; ++i)
      s.writeFlag(false);
   s.writeFlag(true);
}

TEST_F(ShapeBadUpdateTest, nonsenseInAnUpdateDropsTheConnectionWithItsReason) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   struct Case {
      const char* name;
      std::function<bool(BitStream&)> body;   // false: the packet ends right there
      std::string reason;
      S32 target = -1;                        // the ghost index the update names (-1: the ship's)
   };
   const Case cases[] = {
      {"vital block cut short",
       [](BitStream& s) {
          openBlock(s, 0);
          s.writeInt(0x12345, 20);
          return false;
       },
       "bad packet: read past the end of the stream"},
      {"dynamic skin count past the update",
       [](BitStream& s) {
          openBlock(s, 2);
          s.writeInt(1000, 10);
          return true;
       },
       "bad packet: a dynamic skin count larger than the update"},
      {"texture count past the update",
       [](BitStream& s) {
          openBlock(s, 2);
          s.writeInt(1, 10);
          s.writeString("base.hull");
          s.writeString("M");
          s.writeInt(1000, 10);
          for (int i = 0; i < 40; ++i)
             s.writeInt(0, 8);
          return true;
       },
       "bad packet: a texture count larger than the update"},
      {"texture name cut short",
       [](BitStream& s) {
          openBlock(s, 2);
          s.writeInt(1, 10);
          s.writeString("base.hull");
          s.writeString("M");
          s.writeInt(1, 10);
          s.writeInt(200, 8);   // 200 characters announced, 3 sent
          s.writeInt('a', 8);
          s.writeInt('b', 8);
          s.writeInt('c', 8);
          return false;
       },
       "bad packet: read past the end of the stream"},
      {"mesh name index the model lacks",
       [](BitStream& s) {
          openBlock(s, 3);
          s.writeInt(1, 7);
          s.writeInt(200, 8);
          return true;
       },
       "bad packet: a mesh name index the model lacks"},
      {"mesh list cut short",
       [](BitStream& s) {
          openBlock(s, 3);
          s.writeInt(100, 7);
          s.writeInt(1, 8);
          return false;
       },
       "bad packet: read past the end of the stream"},
      {"skin count past the update",
       [](BitStream& s) {
          openBlock(s, 4);
          s.writeU32(0xFFFFFFFFu);
          return true;
       },
       "bad packet: a skin count larger than the update"},
      {"skin tag that names no string",
       [](BitStream& s) {
          openBlock(s, 4);
          s.writeU32(1);
          s.writeFlag(true);
          s.writeInt(999, NetConnection::StringIdBitSize);
          s.writeFlag(false);   // "you know this one"
          s.writeFlag(false);
          return true;
       },
       "a string id that names no string (999)"},
      {"thread sequence the model lacks",
       [](BitStream& s) {
          s.writeFlag(false);
          s.writeFlag(false);
          s.writeFlag(true);
          s.writeFlag(false);   // damage
          s.writeFlag(true);    // threads
          s.writeFlag(true);    // thread 0
          s.writeFlag(true);
          s.writeInt(40, ShapeBase::ThreadSequenceBits);
          s.writeInt(1, 2);
          s.writeFlag(true);
          s.writeFlag(false);
          for (int i = 0; i < 3; ++i)
             s.writeFlag(false);
          return true;
       },
       "bad packet: a thread names a sequence the model lacks"},
      {"datablock the client does not have",
       [](BitStream& s) {
          s.writeFlag(true);
          s.writeRangedU32(DataBlockObjectIdLast, DataBlockObjectIdFirst, DataBlockObjectIdLast);
          return true;
       },
       "bad packet: a ghost names a datablock the client does not have"},
      {"shape scale that is not positive",
       [](BitStream& s) {
          s.writeFlag(false);
          s.writeFlag(false);
          s.writeFlag(false);   // no shape data
          s.writeFlag(true);    // position
          for (int i = 0; i < 16; ++i)
             s.writeF32(i % 5 == 0 ? 1.0f : 0.0f);
          s.writeF32(1);
          s.writeF32(0);
          s.writeF32(1);
          return true;
       },
       "bad packet: a shape scale that is not positive"},
      {"update of a ghost that does not exist", [](BitStream& s) {
          groupStart(s);
          return true;
       },
       "an update of ghost 77, which does not exist", 77},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      S32 index = -1;
      GameConnection* other = freshClient(ship, index);
      ASSERT_NE(other, nullptr);
      ASSERT_GE(index, 0);
      ASSERT_NE(other->resolveGhost(index), nullptr);
      Packet p = updatePacket(other, c.target >= 0 ? c.target : index, c.body);
      LogCapture log;
      other->receivePacket(p.bytes, p.bits);
      EXPECT_FALSE(other->isConnected());
      EXPECT_EQ(other->getLastError(), c.reason);
      EXPECT_TRUE(log.contains("NetConnection: " + c.reason)) << log.text();
      EXPECT_EQ(other->resolveGhost(index), nullptr);   // its ghosts are gone
      EXPECT_EQ(other->getGhostCount(), 0u);
      // Nothing more goes out on the dropped link; the server's shape and other clients go on.
      EXPECT_FALSE(other->getRemoteConnection()->checkPacketSend());
      deleteBoth(other);
      EXPECT_FALSE(ship->isRemoved());
   }
   run("Ship.setHealth(0.5);");
   pump();
   ASSERT_NE(ghostOf(ship), nullptr);
   EXPECT_EQ(ghostOf(ship)->health, 0.5f);
   EXPECT_TRUE(client->isConnected());
}

TEST_F(ShapeBadUpdateTest, aNewGhostOfAClassThatIsNoNetworkClassIsRefused) {
   for (const char* cls : {"Teapot", "SimGroup", "GameConnection"}) {
      SCOPED_TRACE(cls);
      GameConnection* other = connectAnotherClient();
      ASSERT_NE(other, nullptr);
      BitStream s;
      beginServerPacket(s, other, true);
      s.writeFlag(true);
      s.writeInt(3, NetConnection::GhostIdBitSize);
      s.writeFlag(false);
      s.writeFlag(true);   // new
      s.writeString(cls);
      s.writeFlag(false);
      LogCapture log;
      other->receivePacket(s.copyBytes(), s.getBitPosition());
      EXPECT_FALSE(other->isConnected());
      EXPECT_TRUE(log.contains(std::string("NetConnection: a ghost of class \"") + cls + "\", which is not a network class"))
         << log.text();
      deleteBoth(other);
   }
}

// ---- random input -----------------------------------------------------------------------------------

class ShapeFuzzTest : public ShapeBadUpdateTest {
protected:
   void SetUp() override {
      ShapeBadUpdateTest::SetUp();
      Con::setVariable("$pref::DynamicSkins::MaxBlendedTextures", "2");
      run("new CustomMaterial(Blend2) { texture[0] = \"" + dir + "/paint\"; };"
          "$pref::DynamicSkins::MaterialTemplate_2 = Blend2;");
      // Every block of the update has something to say.
      for (const char* name : {"A", "B"}) {
         ASSERT_NE(makeShape(name, name[0] == 'A' ? "ShipData" : "InvShipData"), nullptr);
         const std::string n = name;
         run(n + ".setMaxHealth(200); " + n + ".setHealth(50); " + n + ".setMoveToZPos(4, 1); " + n +
             ".setTeamColor(2);" + n + ".MeshOff(Flag); " + n + ".MeshOn(Sail); " + n + ".setShapeName(\"boat\");" + n +
             ".setSkinName(\"blue\", \"base\"); " + n + ".setSkinName(\"red\", \"blue\");" + n +
             ".ResetDynamicSkin(\"base.hull\", \"" + dir + "/paint\", \"Coat\"); " + n +
             ".AddDynamicSkinLayerTexture(\"base.hull\", \"" + dir + "/stripes\", \"Coat\");" + n + ".setCloaked(1);");
      }
      dynamic_cast<SpyShape*>(Sim::findObject("A"))->playAudio(1, Sim::findObject("ShipData")->getId());
   }
   // What a fresh client is sent first (datablocks, then every ghost's initial update), and
   // what it is sent after `change` runs on the server.
   void capture(Packet& first, Packet& later, const std::string& change) {
      GameConnection* c = connectAnotherClient();
      ASSERT_NE(c, nullptr);
      NetConnection* serverEnd = c->getRemoteConnection();
      std::vector<Packet> sent;
      serverEnd->setTransport(std::make_unique<CaptureTransport>(&sent));
      ASSERT_TRUE(serverEnd->checkPacketSend());
      // The client reads the first and acknowledges it, so the ghosts it made are updated next.
      c->receivePacket(sent[0].bytes, sent[0].bits);
      ASSERT_TRUE(c->checkPacketSend());
      run(change);
      ASSERT_TRUE(serverEnd->checkPacketSend());
      ASSERT_EQ(sent.size(), 2u);
      first = sent[0];
      later = sent[1];
      deleteBoth(c);
   }
   // Feeds `p` to a fresh client (after `before`, when given); returns whether it still stands.
   bool feed(const Packet& p, const Packet* before = nullptr, U32* ghosts = nullptr) {
      GameConnection* c = connectAnotherClient();
      EXPECT_NE(c, nullptr);
      if (!c)
         return false;
      if (before)
         c->receivePacket(before->bytes, before->bits);
      c->receivePacket(p.bytes, p.bits);
      bool ok = c->isConnected();
      if (ghosts)
         *ghosts = c->getGhostCount();
      // Whatever was made of it can be drawn and dumped without harm.
      for (SimObject* o : *c)
         if (auto* s = dynamic_cast<ShapeBase*>(o)) {
            std::vector<TSShapeInstance::RenderItem> items;
            s->prepRenderImage(items);
         }
      deleteBoth(c);
      return ok;
   }
};

TEST_F(ShapeFuzzTest, theCapturedPacketsAreReadWhole) {
   Packet first, later;
   capture(first, later, "A.setHealth(3); B.MeshOnAll(); B.updateMeshes(); A.UpdateDynamicSkins();");
   U32 ghosts = 0;
   EXPECT_TRUE(feed(first, nullptr, &ghosts));
   EXPECT_EQ(ghosts, 2u);
   EXPECT_TRUE(feed(later, &first, &ghosts));
   EXPECT_EQ(ghosts, 2u);
}

TEST_F(ShapeFuzzTest, randomBytesNeverCrash) {
   std::mt19937 rng(20240607u);
   int dropped = 0;
   for (int i = 0; i < 1500; ++i) {
      // A header the fresh client accepts (its first packet), then random bits: the streams
      // read nonsense. Every fourth packet is random from its first byte.
      BitStream s;
      if (i % 4) {
         s.writeU8(NetConnection::DataPacket);
         s.writeInt(1, 16);
         s.writeInt(0, 16);
         s.writeU32(0);
      }
      const U32 n = rng() % 96;
      for (U32 b = 0; b < n; ++b)
         s.writeU8(static_cast<U8>(rng()));
      Packet p{s.copyBytes(), 0};
      p.bits = p.bytes.empty() ? 0 : static_cast<U32>(rng() % (p.bytes.size() * 8 + 1));
      LogCapture quiet;
      dropped += feed(p) ? 0 : 1;
   }
   EXPECT_GT(dropped, 100);
}

TEST_F(ShapeFuzzTest, mutatedUpdatesNeverCrash) {
   Packet first, later;
   capture(first, later,
           "A.setHealth(3); A.setSkinName(\"green\", \"red\"); B.MeshOnAll(); B.updateMeshes(); A.UpdateDynamicSkins();"
           "B.setTeamColor(4);");
   std::mt19937 rng(77u);
   int dropped = 0;
   for (int i = 0; i < 1500; ++i) {
      const bool mutateFirst = i % 2 == 0;
      Packet p = mutateFirst ? first : later;
      // A few flipped bits, sometimes a packet cut short too.
      for (U32 flips = 1 + rng() % 3; flips > 0; --flips) {
         U32 bit = rng() % p.bits;
         p.bytes[bit >> 3] = static_cast<U8>(p.bytes[bit >> 3] ^ (1u << (bit & 7)));
      }
      if (rng() % 4 == 0)
         p.bits = rng() % p.bits;
      LogCapture quiet;
      dropped += (mutateFirst ? feed(p) : feed(p, &first)) ? 0 : 1;
   }
   EXPECT_GT(dropped, 0);
}

} // namespace
