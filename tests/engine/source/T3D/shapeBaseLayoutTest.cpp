// The shape's update and datablock streams, bit for bit. Every expected sequence is written out
// here by hand from the stream's layout (write order, least significant bit first); bits that
// belong to the engine's own blocks are '?' and only their widths count.
#include "shapeTestSupport.h"

#include "sim/sim.h"

namespace {

struct Vitals {
   F32 gravity = -20.0f, health = 1, maxHealth = 1, stamina = 1, maxStamina = 1, store = 1, maxStore = 1;
   F32 targetZ = 0;
   U8 moveUp = 0, movingUpDown = 0, reachedTargetZ = 0;
   F32 needs = 1, maxNeeds = 1;
   U32 teamColor = 0;
};

// The vital block's 47 bytes in their order.
std::string vitalBits(const Vitals& v) {
   return bitsOfF32(v.gravity) + bitsOfF32(v.health) + bitsOfF32(v.maxHealth) + bitsOfF32(v.stamina) +
          bitsOfF32(v.maxStamina) + bitsOfF32(v.store) + bitsOfF32(v.maxStore) + bitsOfF32(v.targetZ) +
          bitsOfU8(v.moveUp) + bitsOfU8(v.movingUpDown) + bitsOfU8(v.reachedTargetZ) + bitsOfF32(v.needs) +
          bitsOfF32(v.maxNeeds) + bitsOf(v.teamColor, 32);
}

// A string handle the peer has not seen: the flag, the 16-bit id, the "text follows" flag, the text.
std::string newHandle(const NetStringHandle& h) {
   return "1" + bitsOf(h.getIndex(), 16) + "1" + bitsOfString(h.getString());
}
std::string knownHandle(const NetStringHandle& h) {
   return "1" + bitsOf(h.getIndex(), 16) + "0";
}

// What precedes the blocks of a dirty (not initial) update: the datablock flag, the initial flag,
// the any-data flag and the clear flags of the damage, thread, sound and image blocks.
const std::string kDirtyPrefix = std::string("0") + "0" + "1" + "0000";
// What follows the group: the clear mount flag and the StaticShape's clear position flag.
const std::string kDirtySuffix = std::string("0") + "0";

class ShapeLayoutTest : public ShapeGameTest {
protected:
   // Packs `mask` on a connection of its own, so the string handles it sends are new to it, as
   // into a packet whose notice is `notify` (when given).
   std::string pack(ShapeBase* s, U32 mask, U32* retMask = nullptr, NetConnection::PacketNotify* notify = nullptr) {
      BitStream out;
      scratch.setWritingNotify(notify);
      U32 r = s->packUpdate(&scratch, mask, &out);
      scratch.setWritingNotify(nullptr);
      if (retMask)
         *retMask = r;
      EXPECT_TRUE(out.isValid());
      return streamBits(out);
   }
   NetConnection scratch;
};

TEST_F(ShapeLayoutTest, aVitalStatsUpdateCarriesTheGroupFlagThreeClearFlagsAndTheVitalBlock) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   run("Ship.setGravity(-9.5); Ship.setMaxHealth(200); Ship.setHealth(50); Ship.setMaxStamina(10);"
       "Ship.setStamina(3.25); Ship.setStore(0.5); Ship.setMaxStore(7); Ship.setMoveToZPos(12.5, true);"
       "Ship.setNeeds(0.75); Ship.setMaxNeeds(2); Ship.setTeamColor(-3);");
   Vitals v;
   v.gravity = -9.5f, v.health = 50, v.maxHealth = 200, v.stamina = 3.25f, v.maxStamina = 10, v.store = 0.5f;
   v.maxStore = 7, v.targetZ = 12.5f, v.moveUp = 1, v.movingUpDown = 1, v.reachedTargetZ = 0, v.needs = 0.75f;
   v.maxNeeds = 2, v.teamColor = 0xFFFFFFFDu;   // -3 as 32 bits
   const std::string vital = vitalBits(v);
   ASSERT_EQ(vital.size(), 376u);

   const std::string expected = kDirtyPrefix + "1"   // group
                                + "000"              // cloak, name, shield
                                + "1" + vital        // vital block
                                + "0000"             // invincible, dynamic skin, mesh, skin
                                + kDirtySuffix;
   EXPECT_TRUE(bitsMatch(expected, pack(ship, ShapeBase::VitalStatsMask)));
}

TEST_F(ShapeLayoutTest, aMeshUpdateCarriesASevenBitCountAndEightBitNameIndexes) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   run("Ship.MeshOff(flag); Ship.MeshOff(ANTENNA);");   // name indexes 3 and 2, in that order
   const std::string expected = kDirtyPrefix + "1"   // group
                                + "000000"           // cloak, name, shield, vital, invincible, dynamic skin
                                + "1" + bitsOf(2, 7) + bitsOf(3, 8) + bitsOf(2, 8)
                                + "0"                // skin
                                + kDirtySuffix;
   EXPECT_TRUE(bitsMatch(expected, pack(ship, ShapeBase::HideMeshMask)));
}

TEST_F(ShapeLayoutTest, aSkinUpdateCarriesThePairCountAndEveryPairOldestFirst) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   run("Ship.setSkinName(\"blue\", \"base\"); Ship.setSkinName(\"red\", \"blue\");");
   NetStringHandle blue("blue"), base("base"), red("red");
   const std::string head = kDirtyPrefix + "1"   // group
                            + "0000000"          // cloak, name, shield, vital, invincible, dynamic skin, mesh
                            + "1" + bitsOf(2, 32);
   // The first time a packet carries each text it is sent; within the packet "blue" is known by
   // its second use.
   const std::string first = head + newHandle(blue) + newHandle(base) + newHandle(red) + knownHandle(blue) + kDirtySuffix;
   NetConnection::PacketNotify lost;
   EXPECT_TRUE(bitsMatch(first, pack(ship, ShapeBase::SkinMask, nullptr, &lost)));
   // That packet was lost: the texts go again.
   scratch.packetDropped(&lost);
   NetConnection::PacketNotify arrived;
   EXPECT_TRUE(bitsMatch(first, pack(ship, ShapeBase::SkinMask, nullptr, &arrived)));
   // Once it arrived, they go by id.
   scratch.packetReceived(&arrived);
   const std::string again = head + knownHandle(blue) + knownHandle(base) + knownHandle(red) + knownHandle(blue) + kDirtySuffix;
   EXPECT_TRUE(bitsMatch(again, pack(ship, ShapeBase::SkinMask)));
}

TEST_F(ShapeLayoutTest, anInitialUpdateCarriesSoundThreadOneOnlyWithDynamicSkinRecords) {
   struct Case {
      const char* name;
      bool records;
      bool sound1Plays;
   };
   const Case cases[] = {
      {"no records, sound 1 playing", false, true},
      {"no records, no sound", false, false},
      {"records, sound 1 playing", true, true},
      {"records, sound 1 idle", true, false},
   };
   int n = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string name = "Ship" + std::to_string(n++);
      SpyShape* ship = makeShape(name.c_str());
      ASSERT_NE(ship, nullptr);
      if (c.sound1Plays) {
         ASSERT_TRUE(ship->playAudio(1, ship->getDataBlock()->getId()));
      }
      if (c.records)
         run(name + ".ResetDynamicSkin(\"base.hull\", \"coatBase\", \"Coat\");" + name +
             ".AddDynamicSkinLayerTexture(\"base.hull\", \"coatStripes\", \"Coat\");");

      std::string sound = "0";   // no sound bit left: the block's flag is clear
      if (c.records)
         sound = std::string("1") + "0"   // the block; sound 0 idle
                 + "1" + (c.sound1Plays ? anyBits(11) : anyBits(1))   // sound 1 and its state
                 + "00";                                               // sounds 2 and 3 idle
      std::string skins = "0";
      if (c.records)
         skins = "1" + bitsOf(1, 10) + bitsOfString("base.hull") + bitsOfString("Coat") + bitsOf(2, 10) +
                 bitsOfString("coatBase") + bitsOfString("coatStripes");

      const std::string expected = "1" + anyBits(10)            // datablock id
                                   + "1"                        // initial
                                   + "1"                        // any shape data
                                   + "1" + anyBits(8)           // damage
                                   + "0"                        // no thread has a sequence
                                   + sound
                                   + "0"                        // no image mounted
                                   + "1"                        // group
                                   + "1" + anyBits(8)           // cloak
                                   + "1" + anyBits(1)           // name: none
                                   + "1" + anyBits(22)          // shield
                                   + "1" + vitalBits(Vitals())  // vital block with the values of a new shape
                                   + "1" + anyBits(64)          // invincible
                                   + skins
                                   + "1" + bitsOf(0, 7)         // mesh list: empty
                                   + "1" + bitsOf(0, 32)        // skin history: empty
                                   + "1" + anyBits(1)           // mount: none
                                   + "1" + anyBits(19 * 32);    // StaticShape's transform and scale
      U32 retMask = 0;
      EXPECT_TRUE(bitsMatch(expected, pack(ship, 0xFFFFFFFFu, &retMask)));
      // A playing sound 1 that the initial update could not carry stays dirty for the next one.
      EXPECT_EQ((retMask & ShapeBase::DynamicSkinMask) != 0, c.sound1Plays && !c.records);
   }
}

TEST_F(ShapeLayoutTest, theDataBlockSendsInvertHiddenMeshesBetweenTheCrcAndTheShadowSettings) {
   run("datablock StaticShapeData(ShadowShip) { category = \"Ships\"; shapeFile = \"" + dir + "/ship.tshape\";"
       "  invertHiddenMeshes = true; computeCRC = true; shadowEnable = true; shadowSize = 256;"
       "  shadowMaxVisibleDistance = 40; shadowProjectionDistance = 5; shadowSphereAdjust = 2; };"
       "datablock StaticShapeData(PlainShip) { category = \"Ships\"; shapeFile = \"" + dir + "/ship.tshape\";"
       "  shadowEnable = true; shadowSize = 64; };");
   auto* shadow = dynamic_cast<ShapeBaseData*>(Sim::findObject("ShadowShip"));
   auto* plain = dynamic_cast<ShapeBaseData*>(Sim::findObject("PlainShip"));
   ASSERT_NE(shadow, nullptr);
   ASSERT_NE(plain, nullptr);
   shadow->mCRC = 0xCAFEF00Du;

   struct Case {
      ShapeBaseData* db;
      std::string crcAndFlag;
   };
   const Case cases[] = {
      {shadow, "1" + bitsOf(0xCAFEF00Du, 32) + "1"},   // the CRC flag, the CRC, the set invert flag
      {plain, std::string("0") + "0"},                  // no CRC, a clear invert flag
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.db->getName());
      BitStream out;
      c.db->packData(&out);
      ASSERT_TRUE(out.isValid());
      const std::string prefix = bitsOfString("Ships") + bitsOfString(dir + "/ship.tshape") + c.crcAndFlag +
                                 "1" + bitsOf(static_cast<U32>(c.db->shadowSize), 13);   // shadowEnable, shadowSize
      const std::string bits = streamBits(out);
      EXPECT_TRUE(bitsMatch(prefix, bits.substr(0, prefix.size())));

      ShapeBaseData copy;
      BitStream in(out.getBuffer(), out.getBitPosition());
      copy.unpackData(&in);
      ASSERT_TRUE(in.isValid());
      EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
      EXPECT_EQ(copy.invertHiddenMeshes, c.db->invertHiddenMeshes);
      EXPECT_EQ(copy.computeCRC, c.db->computeCRC);
      EXPECT_EQ(copy.shadowEnable, c.db->shadowEnable);
      EXPECT_EQ(copy.shadowSize, c.db->shadowSize);
      EXPECT_EQ(copy.shadowMaxVisibleDistance, c.db->shadowMaxVisibleDistance);
      EXPECT_EQ(copy.shadowProjectionDistance, c.db->shadowProjectionDistance);
      EXPECT_EQ(copy.shadowSphereAdjust, c.db->shadowSphereAdjust);
   }

   // Over a connection: a client that connects now receives the datablock with the flag set.
   GameConnection* other = connectAnotherClient();
   ASSERT_NE(other, nullptr);
   pump();
   auto* received = dynamic_cast<ShapeBaseData*>(other->findReceivedDataBlock(shadow->getId()));
   ASSERT_NE(received, nullptr);
   ASSERT_NE(received, shadow);   // the copy that came over the wire
   EXPECT_TRUE(received->packed);
   EXPECT_TRUE(received->invertHiddenMeshes);
   EXPECT_TRUE(received->shadowEnable);
   EXPECT_EQ(received->shadowSize, 256);
   EXPECT_EQ(received->shadowMaxVisibleDistance, 40.0f);
   EXPECT_EQ(received->shadowProjectionDistance, 5.0f);
   EXPECT_EQ(received->shadowSphereAdjust, 2.0f);
   EXPECT_EQ(received->mCRC, 0xCAFEF00Du);
}

} // namespace
