// Players over the local connection: the ghost update bit for bit, what watching clients see,
// and the controlling client's prediction of its own player against the server's, also when
// packets are lost and moves go again.
#include "playerTestSupport.h"
#include "shapeTestSupport.h"

#include "sim/sim.h"

#include <algorithm>
#include <cmath>
#include <map>

// A player that notes where each move left it, on whichever side it runs.
class TracedPlayer : public Player {
   typedef Player Parent;

public:
   void processTick(const Move* m) override {
      Parent::processTick(m);
      if (!m || getControllingClient() == nullptr)
         return;
      last[m->id] = getPosition();
      first.emplace(m->id, getPosition());
      ++ticks;
   }
   void setFalling(bool f) { mFalling = f; }
   void setRecovering(S32 ticks) {
      mState = ticks ? RecoverState : MoveState;
      mRecoverTicks = ticks;
   }
   std::map<U32, Point3F> first, last;
   U32 ticks = 0;
   DECLARE_CONOBJECT(TracedPlayer);
};
IMPLEMENT_CONOBJECT(TracedPlayer);

namespace {

// Loopback that loses every n-th packet.
class LossyLoopback : public NetTransport {
public:
   LossyLoopback(NetConnection* peer, U32 every) : mPeer(peer), mEvery(every) {}
   bool sendPacket(const std::vector<U8>& data, U32 bitCount) override {
      if (++mCount % mEvery == 0) {
         ++dropped;
         return true;
      }
      mPeer->receivePacket(data, bitCount);
      return true;
   }
   U32 dropped = 0;

private:
   NetConnection* mPeer;
   U32 mEvery;
   U32 mCount = 0;
};

class PlayerNetTest : public PlayerWorldTest {
protected:
   TracedPlayer* makeTraced(const char* name, const Point3F& pos) {
      char buf[256];
      std::snprintf(buf, sizeof(buf), "new TracedPlayer(%s) { dataBlock = Walker; position = \"%g %g %g\"; };", name,
                    pos.x, pos.y, pos.z);
      run(buf);
      return dynamic_cast<TracedPlayer*>(Sim::findObject(name));
   }
   template <class T> T* ghostOf(T* obj, NetConnection* conn = nullptr) {
      return dynamic_cast<T*>(obj->getClientObject(conn ? conn : server));
   }
   // The client's controls for one tick of a 10 s walk: run, turn, strafe, jump, stop.
   void steer(S32 tick) {
      const S32 phase = (tick / 40) % 6;
      Con::setVariable("mvForwardAction", phase == 5 ? "0" : "1");
      Con::setVariable("mvRightAction", phase == 2 ? "1" : "0");
      Con::setVariable("mvBackwardAction", phase == 4 ? "0.5" : "0");
      Con::setVariable("mvYaw", phase == 1 || phase == 3 ? "0.03" : "0");
      if (tick % 45 == 10) {
         const S32 n = Con::getIntVariable("mvTriggerCount2");
         Con::setIntVariable("mvTriggerCount2", n + 1);
      } else if (tick % 45 == 11) {
         const S32 n = Con::getIntVariable("mvTriggerCount2");
         Con::setIntVariable("mvTriggerCount2", n + 1);
      }
   }
   // The largest distance between the client's and the server's position after the same move.
   static F32 worstGap(const std::map<U32, Point3F>& client, const std::map<U32, Point3F>& serverSide, U32* compared) {
      F32 worst = 0.0f;
      *compared = 0;
      for (const auto& [id, pos] : serverSide) {
         auto it = client.find(id);
         if (it == client.end())
            continue;
         ++*compared;
         worst = std::max(worst, (it->second - pos).len());
      }
      return worst;
   }
   void buildCourse() {
      addFlatGround(0.0f);
      addInterior("Course", {boxBrush(Point3F(-40, 30, 0), Point3F(40, 31, 4)), boxBrush(Point3F(-3, 8, 0), Point3F(3, 14, 0.4f)),
                             rampBrush(Point3F(10, 0, 0), Point3F(20, 15, 4))});
   }
};

TEST_F(PlayerNetTest, theMoveBlockCarriesTheCollisionBitRightAfterTheFallingFlagAndBeforeTheState) {
   TracedPlayer* p = makeTraced("P", Point3F(1.5f, -2.0f, 3.25f));
   ASSERT_NE(p, nullptr);
   NetConnection scratch;
   struct Row {
      bool falling, collision;
      S32 recover;
   } rows[] = {{true, false, 0}, {false, true, 0}, {true, true, 12}, {false, false, 0}};
   for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.falling ? "falling" : "standing") + (r.collision ? ", colliding" : ", not colliding"));
      p->setCollisionEnabled(r.collision);
      p->setFalling(r.falling);
      p->setRecovering(r.recover);
      BitStream out;
      p->packUpdate(&scratch, Player::MoveMask, &out);
      const std::string state = r.recover ? bitsOf(Player::RecoverState, 3) + "1" + bitsOf(r.recover, 7)
                                          : bitsOf(Player::MoveState, 3) + "0";
      const std::string expected = std::string("000")   // GameBase's datablock flag, ShapeBase's initial and data flags
                                   + "0"                // not driven by this client
                                   + "1"                // the move block
                                   + (r.falling ? "1" : "0") + (r.collision ? "1" : "0") + state +
                                   bitsOfF32(1.5f) + bitsOfF32(-2.0f) + bitsOfF32(3.25f) + "0"   // not moving
                                   + anyBits(10 + 6 + 6)                                          // yaw, head
                                   + std::string(14, '0')                                         // the null move
                                   + "1";                                                         // may warp
      EXPECT_TRUE(bitsMatch(expected, streamBits(out)));
   }
   // Without the move bit the block is left out; a teleport says not to warp.
   BitStream none, jump;
   p->packUpdate(&scratch, 0, &none);
   EXPECT_TRUE(bitsMatch("000" "0" "0", streamBits(none)));
   p->packUpdate(&scratch, U32(Player::MoveMask) | ShapeBase::NoWarpMask, &jump);
   EXPECT_EQ(streamBits(jump).back(), '0');
}

TEST_F(PlayerNetTest, theDrivingClientGetsTheMoveBlockOnlyInItsFirstUpdate) {
   TracedPlayer* p = makeTraced("P", Point3F(1, 2, 3));
   ASSERT_NE(p, nullptr);
   server->setControlObject(p);
   BitStream initial, later;
   p->packUpdate(server, 0xFFFFFFFFu, &initial);
   p->packUpdate(server, Player::MoveMask, &later);
   // After ShapeBase's part: the driven flag, then nothing at all.
   EXPECT_TRUE(bitsMatch("000" "1", streamBits(later)));
   const std::string all = streamBits(initial);
   // In the first update the client does not know it drives the player yet: the block is there.
   BitStream reference;
   server->setControlObject(nullptr);
   p->packUpdate(server, 0xFFFFFFFFu, &reference);
   EXPECT_EQ(all, streamBits(reference));
}

TEST_F(PlayerNetTest, aWatchingClientSeesTheServersPlayerAndFollowsItAsItRuns) {
   buildCourse();
   TracedPlayer* p = makeTraced("P", Point3F(0, 0, 0.1f));
   ASSERT_NE(p, nullptr);
   frame();
   TracedPlayer* g = ghostOf(p);
   ASSERT_NE(g, nullptr);
   EXPECT_EQ(g->getPosition(), p->getPosition());
   run("P.setCollision(false);");
   // The server drives it itself (nobody controls it): the ghost runs the same moves it hears of
   // and is pulled back to the server's word with each update.
   F32 worst = 0.0f;
   for (S32 i = 0; i < 150; ++i) {
      Move m = walkMove(i > 80 ? 1.0f : 0.0f, 1, i == 40);
      m.clamp();
      p->processTick(&m);
      ProcessList::getClient()->advanceTime(ProcessList::TickMs);
      NetConnection::processAll();
      if (i > 5)
         worst = std::max(worst, (g->getPosition() - p->getPosition()).len());
   }
   EXPECT_LT(worst, 0.6f);
   // Left alone, the server's player stops and the ghost settles where it stands.
   for (S32 i = 0; i < 30; ++i)
      frame();
   EXPECT_LT((g->getPosition() - p->getPosition()).len(), 0.01f);
   EXPECT_NEAR(g->getRotation().z, p->getRotation().z, 0.01f);
   EXPECT_FALSE(g->isCollisionEnabled());
   EXPECT_TRUE(g->getTypeMask() & CorpseObjectType);
   // A teleport puts the ghost there at once.
   run("P.setTransform(\"50 50 0.1 0 0 1 0\");");
   NetConnection::processAll();
   EXPECT_EQ(g->getPosition(), p->getPosition());
}

// The controlling client's prediction over 10 s of running, turning, strafing, jumping and
// stopping, as the local game runs it frame by frame: after every move the client's player is
// where the server's is after that move.
TEST_F(PlayerNetTest, thePredictedPlayerStaysWithTheServersOverTenSecondsOfMoves) {
   buildCourse();
   TracedPlayer* p = makeTraced("P", Point3F(0, 0, 0.1f));
   ASSERT_NE(p, nullptr);
   server->setControlObject(p);
   for (S32 i = 0; i < 5; ++i)
      frame();
   TracedPlayer* g = ghostOf(p);
   ASSERT_NE(g, nullptr);
   ASSERT_EQ(client->getControlObject(), g);
   for (S32 i = 0; i < 313; ++i) {
      steer(i);
      frame();
   }
   Con::setVariable("mvForwardAction", "0");
   for (S32 i = 0; i < 10; ++i)
      frame();
   U32 compared = 0;
   const F32 gapFirst = worstGap(g->first, p->last, &compared);
   EXPECT_GT(compared, 300u);
   // Same moves, same world, same code: the client is right the first time.
   EXPECT_LT(gapFirst, 0.01f) << gapFirst;
   EXPECT_LT(worstGap(g->last, p->last, &compared), 0.01f);
   // It went somewhere along the way, up the ramp and back.
   EXPECT_GT((p->getPosition() - Point3F(0, 0, 0)).len(), 20.0f);
   EXPECT_LT((g->getPosition() - p->getPosition()).len(), 0.01f);
}

TEST_F(PlayerNetTest, thePredictionHoldsWhenPacketsAreLostAndMovesGoAgain) {
   buildCourse();
   TracedPlayer* p = makeTraced("P", Point3F(0, 0, 0.1f));
   ASSERT_NE(p, nullptr);
   server->setControlObject(p);
   for (S32 i = 0; i < 5; ++i)
      frame();
   TracedPlayer* g = ghostOf(p);
   ASSERT_NE(g, nullptr);
   auto* toServer = new LossyLoopback(server, 4);
   auto* toClient = new LossyLoopback(client, 5);
   client->setTransport(std::unique_ptr<NetTransport>(toServer));
   server->setTransport(std::unique_ptr<NetTransport>(toClient));
   for (S32 i = 0; i < 313; ++i) {
      steer(i);
      frame();
   }
   Con::setVariable("mvForwardAction", "0");
   for (S32 i = 0; i < 30; ++i)
      frame();
   EXPECT_GT(toServer->dropped, 60u);
   EXPECT_GT(toClient->dropped, 50u);
   // Every move reached the server, once and in order.
   ASSERT_FALSE(p->last.empty());
   U32 expectId = p->last.begin()->first;
   for (const auto& [id, pos] : p->last)
      EXPECT_EQ(id, expectId++);
   EXPECT_EQ(p->ticks, p->last.size());
   EXPECT_GT(p->last.size(), 300u);
   U32 compared = 0;
   EXPECT_LT(worstGap(g->first, p->last, &compared), 0.05f);
   EXPECT_GT(compared, 300u);
   EXPECT_LT((g->getPosition() - p->getPosition()).len(), 0.01f);
}

TEST_F(PlayerNetTest, theControlPacketCarriesTheCollisionFlagAndTheSpeedsTheServerChanged) {
   buildCourse();
   TracedPlayer* p = makeTraced("P", Point3F(0, 0, 0.1f));
   server->setControlObject(p);
   for (S32 i = 0; i < 5; ++i)
      frame();
   TracedPlayer* g = ghostOf(p);
   ASSERT_NE(g, nullptr);
   // The driving client gets no move block after its first update: the collision flag comes
   // with the control-object packet, as soon as the server's player differs from the client's.
   run("P.setCollision(false);");
   for (S32 i = 0; i < 6; ++i)
      frame();
   EXPECT_FALSE(g->isCollisionEnabled());
   EXPECT_TRUE(g->getTypeMask() & CorpseObjectType);

   // A client with a datablock of its own (as across the network) gets the server's new speeds.
   run("datablock PlayerData(ClientCopy : Walker) {};");
   auto* copy = dynamic_cast<PlayerData*>(Sim::findObject("ClientCopy"));
   run("P.setSpeed(0, 12);");
   BitStream s;
   p->writePacketData(server, &s);
   TracedPlayer* other = makeTraced("Other", Point3F(40, 40, 0.1f));
   other->setDataBlock(copy);
   BitStream in(s.getBuffer(), s.getBitPosition());
   other->readPacketData(client, &in);
   ASSERT_TRUE(in.isValid());
   EXPECT_EQ(copy->maxForwardSpeed, 12.0f);
   EXPECT_EQ(copy->maxSideSpeed, 12.0f);
   EXPECT_EQ(other->getPosition(), p->getPosition());
   EXPECT_FALSE(other->isCollisionEnabled());
   // What the packet's reader refuses: a position that is no number.
   BitStream bad;
   p->writePacketData(server, &bad);
   std::vector<U8> bytes = bad.copyBytes();
   bytes[0] = bytes[1] = 0xFF;   // the x coordinate's low bits ...
   bytes[2] = 0xFF;
   bytes[3] = 0x7F;              // ... and its exponent: a NaN
   BitStream badIn(bytes.data(), bad.getBitPosition());
   const Point3F before = other->getPosition();
   other->readPacketData(client, &badIn);
   EXPECT_FALSE(badIn.isValid());
   EXPECT_EQ(other->getPosition(), before);
}

} // namespace
