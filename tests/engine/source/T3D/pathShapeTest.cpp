/*
 * Drives PathShape objects on the server, mostly through script, and checks that the client's
 * ghost ends up with the same knots, position and state. The fixture creates a boat, pushes knots
 * onto it and ticks both process lists; pump() has to run before the client's copy is compared.
 * Path positions count in knot numbers that start at the window's base, so a position means little
 * without getNodeBase(). Two tests go round the connection: one compares packed bits with a layout
 * spelled out by hand, the other hands malformed bits straight to unpackUpdate. Marker paths and
 * triggers come last.
 */
#include "shapeTestSupport.h"

#include "T3D/gameProcess.h"
#include "T3D/pathShape.h"
#include "T3D/simPath.h"
#include "sim/sim.h"

#include <cmath>

namespace {
using Knot = CameraSpline::Knot;

// The wire order of one knot: position, rotation with w last, speed, then two bits of type and one
// of path. The layout test relies on this order, so a change to how knots are packed has to be
// made here too.
std::string knotBits(const Knot& k) {
   return bitsOfF32(k.mPosition.x) + bitsOfF32(k.mPosition.y) + bitsOfF32(k.mPosition.z) + bitsOfF32(k.mRotation.x) +
          bitsOfF32(k.mRotation.y) + bitsOfF32(k.mRotation.z) + bitsOfF32(k.mRotation.w) + bitsOfF32(k.mSpeed) +
          bitsOf(k.mType, 2) + bitsOf(k.mPath, 1);
}
} // namespace

class PathShapeTest : public ShapeGameTest {
protected:
   void SetUp() override {
      ShapeGameTest::SetUp();
      // onNode appends a space and the knot number to $nodes, so a list that starts empty reads "
      // 1 2 3", with a leading space.
      run("datablock PathShapeData(BoatData) { shapeFile = \"" + dir + "/ship.tshape\"; };"
          "function BoatData::onNode(%db, %obj, %node) { $nodes = $nodes SPC %node; }");
   }
   // Gives null when the script could not create the object, because the lookup by name then finds
   // nothing. The new boat already holds one knot, at its own position.
   PathShape* makeBoat(const char* name, const char* position = "0 0 0") {
      run(std::string("new PathShape(") + name + ") { dataBlock = BoatData; position = \"" + position + "\"; };");
      return dynamic_cast<PathShape*>(Sim::findObject(name));
   }
   // Unit-spaced knots along x from x = 1, speed 1, straight segments.
   void pushLine(const char* name, int count, int from = 1) {
      // The x values run from `from` to from + count - 1: a count of 40 from 11 gives 11 to 50.
      for (int i = 0; i < count; ++i)
         run(std::string(name) + ".pushBack(\"" + std::to_string(from + i) + " 0 0 0 0 1 0\", 1, \"Normal\", \"Linear\");");
   }
   // The client advances before pump(), so within a tick its ghost moves on what it knew from
   // earlier updates; the server's news arrives afterwards.
   void tick(int n = 1) {
      for (int i = 0; i < n; ++i) {
         ProcessList::getServer()->advanceTime(ProcessList::TickMs);
         ProcessList::getClient()->advanceTime(ProcessList::TickMs);
         pump();
      }
   }
   PathShape* ghost(PathShape* s) { return dynamic_cast<PathShape*>(s->getClientObject(server)); }
   // The sizes are asserted before the loop because it indexes both splines. A failed ASSERT
   // leaves only this helper, and the calling test goes on.
   void expectSameKnots(PathShape* s, PathShape* g) {
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->getNodeBase(), s->getNodeBase());
      ASSERT_EQ(g->getNodeCount(), s->getNodeCount());
      ASSERT_EQ(g->getSpline().size(), s->getSpline().size());
      for (S32 i = 0; i < s->getSpline().size(); ++i)
         EXPECT_TRUE(*g->getSpline().getKnot(i) == *s->getSpline().getKnot(i)) << "knot " << i;
   }
};

TEST_F(PathShapeTest, aShapeWithoutKnotsKeepsItsPlace) {
   PathShape* s = makeBoat("Boat", "5 6 7");
   ASSERT_NE(s, nullptr);
   EXPECT_EQ(s->getNodeCount(), 1);
   EXPECT_EQ(s->getSpline().getKnot(0)->mPosition, Point3F(5, 6, 7));
   // With a single knot there is no segment to travel, so even in the forward state the position
   // has to stay at 0.
   run("Boat.setState(forward);");
   tick(5);
   EXPECT_EQ(s->getPathPosition(), 0.0f);
   EXPECT_EQ(s->getPosition(), Point3F(5, 6, 7));
   // Script sees the mask as decimal text, 536870912, while the object's own type mask does not
   // carry that bit.
   EXPECT_EQ(std::string(Con::getVariable("$TypeMasks::PathShapeObjectType")), std::to_string(0x20000000));
   EXPECT_EQ(s->getTypeMask() & PathShape::PathShapeObjectType, 0u);
}

TEST_F(PathShapeTest, aTargetStopsTheShapeExactlyAfterOneOnNodePerKnot) {
   PathShape* s = makeBoat("Boat");
   pushLine("Boat", 4);   // knots at x = 0 (its place), 1, 2, 3, 4
   run("$nodes = \"\"; Boat.setTarget(3.0);");
   EXPECT_EQ(s->getState(), PathShape::Forward);
   pump();
   PathShape* g = ghost(s);
   ASSERT_NE(g, nullptr);
   std::vector<S32> clientNodes;
   F32 last = g->getPathPosition();
   // Three units at about 0.032 a tick take some 94 ticks; 200 is only a bound that keeps a shape
   // that fails to stop from hanging the test.
   for (int i = 0; i < 200 && s->getState() != PathShape::Stop; ++i) {
      tick();
      // The cast drops the fraction, so going from 0.99 to 1.02 counts as reaching knot 1 on the
      // client.
      if (static_cast<S32>(g->getPathPosition()) != static_cast<S32>(last))
         clientNodes.push_back(static_cast<S32>(g->getPathPosition()));
      last = g->getPathPosition();
   }
   // The loop ends on the server's state. After one more tick both sides must still stand at
   // exactly 3.0, with no overshoot.
   tick();
   EXPECT_EQ(s->getPathPosition(), 3.0f);
   EXPECT_FALSE(s->isTargetSet());
   EXPECT_EQ(std::string(Con::getVariable("$nodes")), " 1 2 3");
   EXPECT_EQ(g->getPathPosition(), 3.0f);
   EXPECT_EQ(g->getState(), PathShape::Stop);
   EXPECT_EQ(clientNodes, (std::vector<S32>{1, 2, 3}));
   EXPECT_NEAR(s->getPosition().x, 3.0f, 1e-5f);
   EXPECT_NEAR(g->getPosition().x, 3.0f, 1e-5f);
   // Back again: the same knots the other way.
   run("$nodes = \"\"; Boat.setTarget(0.5);");
   tick(200);
   EXPECT_EQ(s->getPathPosition(), 0.5f);
   // Going backward, the list follows the whole part of the position: from 3.0 down to 0.5 it
   // becomes 2, 1 and 0. Knot 0 is therefore named although the shape stops short of it.
   EXPECT_EQ(std::string(Con::getVariable("$nodes")), " 2 1 0");
}

TEST_F(PathShapeTest, stateTargetAndResetRules) {
   PathShape* s = makeBoat("Boat");
   pushLine("Boat", 3);
   run("Boat.setPosition(1.5);");
   EXPECT_EQ(s->getPathPosition(), 1.5f);
   // A target equal to the present position leaves nothing to travel, so the shape stops and keeps
   // no target.
   run("Boat.setTarget(1.5);");
   EXPECT_EQ(s->getState(), PathShape::Stop);
   EXPECT_FALSE(s->isTargetSet());
   struct StateCase {
      const char* word;
      PathShape::State want;
   } states[] = {{"FORWARD", PathShape::Forward}, {"backward", PathShape::Backward}, {"sideways", PathShape::Stop},
                 {"", PathShape::Stop}};
   // Case does not matter, and an unknown or empty word means Stop.
   for (const StateCase& c : states) {
      run(std::string("Boat.setState(\"") + c.word + "\");");
      EXPECT_EQ(s->getState(), c.want) << c.word;
   }
   // Four knots give positions 0 to 3, so 99 is cut to 3 and -4 to 0.
   run("Boat.setPosition(99);");
   EXPECT_EQ(s->getPathPosition(), 3.0f);
   run("Boat.setPosition(-4);");
   EXPECT_EQ(s->getPathPosition(), 0.0f);
   run("Boat.setPosition(1.5); Boat.pushBack(\"9 0 0 0 0 1 0\", 4, \"Normal\", \"Linear\");");
   // Without an argument, reset leaves one knot at the shape's present place, x = 1.5, with speed
   // 1 rather than the 4 of the knot just pushed.
   run("Boat.reset();");
   EXPECT_EQ(s->getNodeCount(), 1);
   EXPECT_EQ(s->getNodeBase(), 0);
   EXPECT_EQ(s->getPathPosition(), 0.0f);
   EXPECT_EQ(s->getState(), PathShape::Forward);
   EXPECT_FLOAT_EQ(s->getSpline().getKnot(0)->mSpeed, 1.0f);
   EXPECT_NEAR(s->getSpline().getKnot(0)->mPosition.x, 1.5f, 1e-5f);
   // reset(0) yields neither speed 0 nor the default 1, but the 3 of the knot the shape stood on.
   run("Boat.pushBack(\"4 0 0 0 0 1 0\", 3, \"Normal\", \"Linear\"); Boat.setPosition(1); Boat.reset(0);");
   EXPECT_FLOAT_EQ(s->getSpline().getKnot(0)->mSpeed, 3.0f);
   run("Boat.setPosition(\"nan\");");
   EXPECT_EQ(s->getPathPosition(), 0.0f);
}

TEST_F(PathShapeTest, knotTextsAsScriptsWriteThem) {
   // Type and path words match in either case, other words fall back to Normal and Spline, and
   // missing numbers read as 0, so "1 2" is the point (1, 2, 0). Only a number that is not finite
   // makes the parse fail.
   struct KnotCase {
      const char* transform;
      const char* type;
      const char* path;
      bool ok;
      Point3F pos;
      Knot::Type wantType;
      Knot::Path wantPath;
   } cases[] = {
      {"1 2 3 0 0 1 0", "position only", "linear", true, {1, 2, 3}, Knot::POSITION_ONLY, Knot::LINEAR},
      {"1 2 3 0 0 1 0", "KINK", "Spline", true, {1, 2, 3}, Knot::KINK, Knot::SPLINE},
      {"1 2", "Normal", "anything", true, {1, 2, 0}, Knot::NORMAL, Knot::SPLINE},
      {"", "", "", true, {0, 0, 0}, Knot::NORMAL, Knot::SPLINE},
      {"nan 0 0 0 0 1 0", "Normal", "Linear", false, {}, Knot::NORMAL, Knot::LINEAR},
      {"0 0 0 0 0 1 inf", "Normal", "Linear", false, {}, Knot::NORMAL, Knot::LINEAR},
   };
   for (const KnotCase& c : cases) {
      SCOPED_TRACE(c.transform);
      Knot k;
      LogCapture log;
      ASSERT_EQ(PathShape::parseKnot(c.transform, "2", c.type, c.path, &k), c.ok);
      if (!c.ok) {
         EXPECT_TRUE(log.contains("not finite")) << log.text();
         // After a refusal the knot's contents are not checked; only the result and the log count.
         continue;
      }
      EXPECT_EQ(k.mPosition, c.pos);
      EXPECT_EQ(k.mType, c.wantType);
      EXPECT_EQ(k.mPath, c.wantPath);
      EXPECT_EQ(k.mSpeed, 2.0f);
   }
   Knot k;
   ASSERT_TRUE(PathShape::parseKnot("0 0 0 0 0 1 1.5707964", "1", "", "", &k));
   // The angle is in radians: a quarter turn about z takes +y to -x.
   Point3F fwd = k.mRotation.mulP(Point3F(0, 1, 0));
   EXPECT_NEAR(fwd.x, -1.0f, 1e-5f);
   // A zero axis is no turn, not a NaN.
   ASSERT_TRUE(PathShape::parseKnot("0 0 0 0 0 0 2", "1", "", "", &k));
   EXPECT_TRUE(k.mRotation.isIdentity());
}

TEST_F(PathShapeTest, theWindowHoldsFiftyKnotsAndClientsKeepTheServersKnots) {
   PathShape* s = makeBoat("Boat");
   pushLine("Boat", 10);
   run("Boat.setPosition(0.5);");
   pump();
   expectSameKnots(s, ghost(s));
   pushLine("Boat", 40, 11);   // 51 knots pushed in all, with the shape's own
   // The boat's own knot plus 50 pushed make 51, so the oldest is dropped and the base rises from
   // 0 to 1. The shape stood at 0.5, now before the window, and is moved up to 1.0.
   EXPECT_EQ(s->getNodeCount(), 50);
   EXPECT_EQ(s->getNodeBase(), 1);
   EXPECT_EQ(s->getPathPosition(), 1.0f);
   pump();
   expectSameKnots(s, ghost(s));
   EXPECT_EQ(ghost(s)->getPathPosition(), 1.0f);

   // At the front: the 50th knot goes, the base falls below 0.
   run("Boat.pushFront(\"-1 0 0 0 0 1 0\", 1, \"Normal\", \"Linear\");"
       "Boat.pushFront(\"-2 0 0 0 0 1 0\", 1, \"Normal\", \"Linear\");");
   // Each push onto the full window lowers the base by one, from 1 to 0 to -1, and drops a knot at
   // the far end, which keeps the count at 50.
   EXPECT_EQ(s->getNodeBase(), -1);
   EXPECT_EQ(s->getNodeCount(), 50);
   EXPECT_EQ(s->getSpline().getKnot(0)->mPosition.x, -2.0f);
   pump();
   expectSameKnots(s, ghost(s));

   // popFront: the shape stays on the knot it was on, and clients hear of it.
   run("Boat.setPosition(2.5);");
   // Taken before the pops: knots keep their numbers when earlier ones go, so 2.5 must name the
   // same place afterwards.
   const Point3F before = s->getPathTransform(2.5f).getPosition();
   run("Boat.popFront(); Boat.popFront();");
   EXPECT_EQ(s->getNodeCount(), 48);
   EXPECT_EQ(s->getNodeBase(), 1);
   EXPECT_EQ(s->getPathTransform(2.5f).getPosition(), before);
   pump();
   expectSameKnots(s, ghost(s));
   EXPECT_EQ(ghost(s)->getPathPosition(), 2.5f);
   // Popping past the shape takes it along to the new first knot.
   for (int i = 0; i < 3; ++i)
      run("Boat.popFront();");
   // Three more pops raise the base from 1 to 4, past the shape at 2.5.
   EXPECT_EQ(s->getNodeBase(), 4);
   EXPECT_EQ(s->getPathPosition(), 4.0f);
   pump();
   expectSameKnots(s, ghost(s));
}

TEST_F(PathShapeTest, popFrontKeepsTheLastKnot) {
   PathShape* s = makeBoat("Boat");
   run("Boat.popFront(); Boat.popFront();");
   EXPECT_EQ(s->getNodeCount(), 1);
   EXPECT_EQ(s->getSpline().size(), 1);
}

TEST_F(PathShapeTest, theClientInterpolatesBetweenTicks) {
   PathShape* s = makeBoat("Boat");
   pushLine("Boat", 3);
   run("Boat.setState(forward);");
   pump();
   // Ten ticks are about 0.32 of path, still inside the first segment.
   tick(10);
   PathShape* g = ghost(s);
   ASSERT_NE(g, nullptr);
   // The first segment curves (the shape's own knot is a spline knot), so positions are compared
   // as places: a tick at speed 1 is 0.032 units of path.
   const F32 nowX = g->getPathTransform(g->getPathPosition()).getPosition().x;
   g->interpolateTick(0.0f);
   const F32 renderNow = g->getRenderTransform().getPosition().x;
   EXPECT_NEAR(renderNow, nowX, 1e-5f);
   // The argument counts back from the current tick: 0 renders the present place, 1 the place one
   // tick earlier, and 0.5 halfway, 0.016 behind.
   g->interpolateTick(1.0f);
   EXPECT_NEAR(renderNow - g->getRenderTransform().getPosition().x, 0.032f, 1e-3f);
   g->interpolateTick(0.5f);
   EXPECT_NEAR(renderNow - g->getRenderTransform().getPosition().x, 0.016f, 1e-3f);
}

TEST_F(PathShapeTest, anotherDatablockClassIsRefused) {
   LogCapture log;
   run("new PathShape(Wrong) { dataBlock = ShipData; };");
   EXPECT_EQ(Sim::findObject("Wrong"), nullptr);
   EXPECT_TRUE(log.contains("is no PathShapeData")) << log.text();
}

TEST_F(PathShapeTest, theUpdateLayoutOfAPathChange) {
   PathShape* s = makeBoat("Boat", "1 2 3");
   run("Boat.pushBack(\"4 5 6 0 0 1 0\", 2, \"Kink\", \"Linear\"); Boat.setTarget(1);");
   NetConnection scratch;
   // What StaticShape and ShapeBase write for a mask with none of their bits.
   SpyShape* plain = makeShape("Plain");
   BitStream prefix;
   // Only the length of this stream is used: it says how many leading bits of the boat's update
   // belong to the parent classes, and those are matched as anything.
   plain->packUpdate(&scratch, PathShape::StateMask, &prefix);
   BitStream out;
   // A result of 0 means no mask bits are left to send later.
   EXPECT_EQ(s->packUpdate(&scratch, PathShape::StateMask, &out), 0u);
   std::string want = anyBits(prefix.getBitPosition());
   want += "1" + bitsOf(PathShape::Forward, 3);   // state
   want += "1" + bitsOfF32(0.0f);                  // position
   // The first flag says the target part is present, the second that a target is set; its value
   // follows.
   want += "1" "1" + bitsOfF32(1.0f);              // target set, 1.0
   want += "1" + bitsOf(0, 32) + bitsOf(2, 32);    // base 0, two knots
   want += knotBits(*s->getSpline().getKnot(0)) + knotBits(*s->getSpline().getKnot(1));
   want += "0";                                    // not the controlling client
   EXPECT_TRUE(bitsMatch(want, streamBits(out)));
   EXPECT_EQ(s->getSpline().getKnot(1)->mType, Knot::KINK);

   // A state-only mask still carries the whole window (every path mask holds its bit) ...
   BitStream window;
   // Equal length shows that the window bit alone brings the state, position and target parts
   // along.
   s->packUpdate(&scratch, PathShape::WindowMask, &window);
   EXPECT_EQ(window.getBitPosition(), out.getBitPosition());
   // ... and none of them is the engine's initial-update or datablock bit.
   EXPECT_EQ(PathShape::StateMask & (GameBase::InitialUpdateMask | GameBase::DataBlockMask), 0u);
}

TEST_F(PathShapeTest, badWindowsFromAPeerDropTheUpdate) {
   PathShape* s = makeBoat("Boat");
   pushLine("Boat", 2);
   NetConnection scratch;
   struct BadCase {
      const char* what;
      U32 count;
      U32 type;
      F32 x;
   } cases[] = {{"no knots", 0, 0, 0}, {"51 knots", 51, 0, 0}, {"type 3", 1, 3, 0}, {"NaN", 1, 0, NAN}};
   for (const BadCase& c : cases) {
      SCOPED_TRACE(c.what);
      BitStream out;
      // From here the stream is built by hand: state, position and target flags off, window flag
      // on, then base, count and knots.
      s->StaticShape::packUpdate(&scratch, 0, &out);   // the parents' part, clear
      out.writeFlag(false);
      out.writeFlag(false);
      out.writeFlag(false);
      out.writeFlag(true);
      out.writeInt(0, 32);
      out.writeInt(c.count, 32);
      // At most one knot is written, so the 51 case has a single knot behind its count.
      for (U32 i = 0; i < std::min(c.count, 1u); ++i) {
         // Field 0 is x, and field 6 is the rotation's w, set to 1 so that the rotation is the
         // identity and only the case's own value is bad.
         for (int f = 0; f < 8; ++f)
            out.writeF32(f == 0 ? c.x : f == 6 ? 1.0f : 0.0f);
         out.writeInt(c.type, 2);
         out.writeInt(1, 1);
      }
      out.writeFlag(false);
      BitStream in(out.getBuffer(), out.getBitPosition());
      PathShape* g = ghost(s);
      pump();
      g = ghost(s);
      ASSERT_NE(g, nullptr);
      // The ghost holds three knots, a number none of the bad counts equals, so a window applied
      // in spite of the error would show.
      const S32 knotsBefore = g->getNodeCount();
      // Called directly, so the malformed bits reach the ghost without passing through the
      // connection's own update handling.
      g->PathShape::unpackUpdate(client, &in);
      EXPECT_FALSE(in.isValid());
      EXPECT_EQ(g->getNodeCount(), knotsBefore);
   }
}

TEST_F(PathShapeTest, markersLayOutAPathInTheirOrder) {
   run("new Path(Loop) { isLooping = false;"
       "  new Marker(M2) { position = \"2 0 0\"; seqNum = 2; type = \"Kink\"; smoothingType = \"Linear\"; };"
       "  new Marker(M0) { position = \"0 0 0\"; seqNum = 0; };"
       "  new Marker(M1) { position = \"1 0 0\"; seqNum = 1; type = \"Position Only\"; };"
       "};");
   Path* p = dynamic_cast<Path*>(Sim::findObject("Loop"));
   ASSERT_NE(p, nullptr);
   EXPECT_FALSE(p->mIsLooping);
   // The markers were created as M2, M0, M1; getMarkers has to order them by seqNum.
   std::vector<Marker*> m = p->getMarkers();
   ASSERT_EQ(m.size(), 3u);
   EXPECT_STREQ(m[0]->getName(), "M0");
   EXPECT_STREQ(m[2]->getName(), "M2");
   Knot k = m[2]->toKnot(3.0f);
   EXPECT_EQ(k.mPosition, Point3F(2, 0, 0));
   EXPECT_EQ(k.mType, Knot::KINK);
   EXPECT_EQ(k.mPath, Knot::LINEAR);
   EXPECT_EQ(k.mSpeed, 3.0f);
   EXPECT_EQ(m[1]->toKnot(1.0f).mType, Knot::POSITION_ONLY);
   EXPECT_EQ(m[0]->toKnot(1.0f).mPath, Knot::SPLINE);
   // M1 was given no smoothingType and reads back as the default, Spline.
   EXPECT_EQ(runText("echo(M2.type SPC M1.smoothingType);"), "Kink Spline");
}

TEST_F(PathShapeTest, aTriggerHearsAtOnceThatTheShapeEntered) {
   // The polyhedron is a corner and three edge vectors, so the gate spans x from 2.5 to 3.5 and
   // the target at 3 lies inside it.
   run("datablock TriggerData(Dock) { tickPeriodMS = 100; };"
       "function Dock::onEnterTrigger(%this, %trigger, %obj) { $entered = $entered SPC %obj.getName(); }"
       "new Trigger(Gate) { dataBlock = Dock; position = \"2.5 -1 -1\"; polyhedron = \"0 0 0 1 0 0 0 2 0 0 0 2\"; };");
   PathShape* s = makeBoat("Boat");
   pushLine("Boat", 4);
   run("$entered = \"\"; Boat.setTarget(3);");
   // Only the shape's own ticks run: the trigger learns of it from the shape, not its own search.
   for (int i = 0; i < 200 && s->getState() != PathShape::Stop; ++i)
      s->processTick(nullptr);
   // One name only: the shape spends several ticks inside the gate, but entering is reported once.
   EXPECT_EQ(std::string(Con::getVariable("$entered")), " Boat");
}
