// Items: falling, bouncing, sticking and resting on the server; the flags and their stream bits;
// the spin on clients.
#include "playerTestSupport.h"
#include "shapeTestSupport.h"

#include "T3D/item.h"
#include "support/netCapture.h"
#include "sim/sim.h"

#include <cmath>

namespace {

constexpr F32 TwoPi = static_cast<F32>(2.0 * M_PI);

// Fixture for items on the server and their ghosts on a client. Tests of motion step the server's
// item directly through tick(), while tests of what clients see call frame() and then look up the
// ghost with getClientObject(server). Ball, Glue and Feather copy Coin's fields, so the four share
// one shape and differ only in the values set here.
class ItemTest : public PlayerWorldTest {
protected:
   void SetUp() override {
      PlayerWorldTest::SetUp();
      // The shape is on disk before the script below names it in shapeFile.
      writeFile(dir + "/coin.tshape",
                "tshape 1\nnode root -1 0 0 0\nobject Body 0\nmesh 0 -1 -0.25 -0.25 0 0.25 0.25 0.2\n");
      run("datablock ItemData(Coin) { shapeFile = \"" + dir + "/coin.tshape\"; };"
          "datablock ItemData(Ball : Coin) { elasticity = 0.6; friction = 0.2; };"
          "datablock ItemData(Glue : Coin) { sticky = true; };"
          "datablock ItemData(Feather : Coin) { gravityMod = 0.25; };");
   }
   // Builds the item through script, so the fields are set by name as a mission would set them.
   // The extra fields follow the position and need their own semicolons. The item is then found by
   // its name, which is why item names differ from the datablock names. The result is null if
   // nothing by that name is an Item. The text is cut at 511 characters.
   Item* makeItem(const char* name, const char* dataBlock, const Point3F& pos, const char* fields = "") {
      char buf[512];
      std::snprintf(buf, sizeof(buf), "new Item(%s) { dataBlock = %s; position = \"%g %g %g\"; %s };", name, dataBlock,
                    pos.x, pos.y, pos.z, fields);
      run(buf);
      return dynamic_cast<Item*>(Sim::findObject(name));
   }
   // Calls processTick with no move, so only this item advances, not its ghosts. The check before
   // each step ends the loop if a tick removed the item.
   void tick(Item* i, S32 n) {
      for (S32 k = 0; k < n && !i->isRemoved(); ++k)
         i->processTick(nullptr);
   }
};

TEST_F(ItemTest, itemsFallBounceOrStickAndComeToRest) {
   addFlatGround(0.0f);
   // Counts the calls over the whole test, so the check at the end covers all four rows together.
   run("function Glue::onStickyCollision(%this, %item) { $stuck = $stuck + 1; }");
   struct Row {
      const char* dataBlock;
      const char* fields;
      bool bounces;
      bool moves;
   } rows[] = {
      {"Coin", "", false, true},           // no elasticity: down and still
      {"Ball", "", true, true},            // up again a few times, then still
      {"Glue", "", false, true},           // stops where it first touches
      {"Coin", "static = true;", false, false},
   };
   S32 n = 0;
   for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.dataBlock) + " " + r.fields);
      Item* item = makeItem(("Drop" + std::to_string(n++)).c_str(), r.dataBlock, Point3F(0, 0, 5), r.fields);
      ASSERT_NE(item, nullptr);
      // A static item counts as at rest from the start, so the loop below does not run for it.
      EXPECT_EQ(item->isAtRest(), !r.moves);
      F32 lowest = 5.0f, highAfter = 0.0f;
      bool touched = false;
      S32 ticks = 0;
      // The count rises before each tick. An item that never rests leaves the loop with ticks at
      // 601, so the check for less than 600 catches a timeout as well.
      while (!item->isAtRest() && ticks++ < 600) {
         tick(item, 1);
         const F32 z = item->getPosition().z;
         if (z < 0.05f)
            touched = true;
         // The height is tracked only from the first time the item is below 0.05, so the drop from
         // 5 is not taken for a bounce. A ball has to rise above 0.5 again, while the others must
         // stay under 0.05.
         if (touched)
            highAfter = std::max(highAfter, z);
         lowest = std::min(lowest, z);
      }
      EXPECT_TRUE(item->isAtRest());
      EXPECT_LT(ticks, 600);
      if (!r.moves) {
         EXPECT_EQ(item->getPosition().z, 5.0f);
         continue;
      }
      EXPECT_NEAR(item->getPosition().z, 0.0f, 0.02f);
      // Compared exactly: resting means that the velocity is set to zero, not merely small.
      EXPECT_EQ(item->getVelocity(), Point3F(0, 0, 0));
      if (r.bounces)
         EXPECT_GT(highAfter, 0.5f);
      else
         EXPECT_LT(highAfter, 0.05f);
      // At rest it stays.
      const Point3F at = item->getPosition();
      tick(item, 60);
      EXPECT_EQ(item->getPosition(), at);
      // Every row drops at the same x and y, so this item goes before the next one falls.
      item->deleteObject();
   }
   // Only the Glue row adds to the count, and only once: the 60 further ticks at rest must not
   // call it again.
   EXPECT_EQ(runText("echo($stuck);"), "1");
}

TEST_F(ItemTest, theShapesGravityTimesGravityModPullsTheItemAndFrictionSlowsItAlongTheGround) {
   addFlatGround(0.0f);
   // The three start 50 up and fall only about 4 units in 20 ticks, so the ground plays no part in
   // the speeds.
   Item* plain = makeItem("Plain", "Coin", Point3F(0, 0, 50));
   Item* feather = makeItem("Light", "Feather", Point3F(5, 0, 50));
   Item* slow = makeItem("Slow", "Coin", Point3F(10, 0, 50));
   run("Slow.setGravity(-5);");
   tick(plain, 20);
   tick(feather, 20);
   tick(slow, 20);
   // v after 20 ticks: gravity x gravityMod x 0.64 s.
   EXPECT_NEAR(plain->getVelocity().z, -20.0f * 0.64f, 1e-3f);
   // Both ways of weakening gravity give the same speed, -3.2: for this one -20 x 0.25 x 0.64, for
   // the next -5 x 0.64 with the datablock's gravityMod left alone.
   EXPECT_NEAR(feather->getVelocity().z, -5.0f * 0.64f, 1e-3f);
   EXPECT_NEAR(slow->getVelocity().z, -5.0f * 0.64f, 1e-3f);

   // Thrown along the ground, a rough item stops sooner than a smooth one.
   run("datablock ItemData(Rough : Coin) { friction = 0.8; elasticity = 0.2; };"
       "datablock ItemData(Smooth : Coin) { friction = 0.05; elasticity = 0.2; };");
   Item* rough = makeItem("RoughI", "Rough", Point3F(0, 20, 0.3f));
   Item* smooth = makeItem("SmoothI", "Smooth", Point3F(0, 40, 0.3f));
   for (Item* i : {rough, smooth}) {
      // The small downward part brings the item onto the ground soon, so that friction has most of
      // the 300 ticks (9.6 s) to act.
      i->setVelocity(Point3F(10, 0, -2));
      tick(i, 300);
   }
   EXPECT_TRUE(rough->isAtRest());
   EXPECT_LT(rough->getPosition().x, smooth->getPosition().x);
   // Smooth may or may not have stopped by now. Either way its velocity must read as zero exactly
   // when it says it is at rest.
   EXPECT_EQ(runText("echo(SmoothI.getVelocity());") == "0 0 0", smooth->isAtRest());
}

TEST_F(ItemTest, theFourFlagsDefaultToFalseAndIsRotatingReadsBothSpins) {
   Item* plain = makeItem("Plain", "Coin", Point3F(0, 0, 1));
   ASSERT_NE(plain, nullptr);
   EXPECT_EQ(runText("echo(Plain.collideable SPC Plain.static SPC Plain.rotate SPC Plain.rotate2);"), "0 0 0 0");
   // The fields in their order, in the "Misc" group.
   std::vector<std::string> order;
   // A null name has to be skipped first, since a std::string cannot be made from one. The four
   // names are gathered as the list gives them, so their relative order is checked and other
   // fields may lie between them.
   for (const AbstractClassRep::Field& f : plain->getFieldList())
      if (f.pFieldname && (std::string(f.pFieldname) == "collideable" || std::string(f.pFieldname) == "static" ||
                           std::string(f.pFieldname) == "rotate" || std::string(f.pFieldname) == "rotate2"))
         order.push_back(f.pFieldname);
   EXPECT_EQ(order, (std::vector<std::string>{"collideable", "static", "rotate", "rotate2"}));
   struct Row {
      const char* fields;
      const char* rotating;
   } rows[] = {{"", "0"}, {"rotate = true;", "1"}, {"rotate2 = true;", "1"}, {"rotate = 1; rotate2 = 1;", "1"}};
   S32 n = 0;
   for (const Row& r : rows) {
      const std::string name = "Spin" + std::to_string(n++);
      ASSERT_NE(makeItem(name.c_str(), "Coin", Point3F(0, 0, 1), r.fields), nullptr);
      EXPECT_EQ(runText("echo(" + name + ".isRotating());"), r.rotating) << r.fields;
   }
   // The capture has to exist before the call for the message to land in it.
   LogCapture log;
   run("Plain.isRotating(1);");
   EXPECT_TRUE(log.contains("Item::isRotating: wrong number of arguments. Usage: ()Is the object still rotating?"));
}

TEST_F(ItemTest, theInitialUpdateCarriesRotateRotate2StaticAndCollideableInThatOrder) {
   struct Row {
      const char* fields;
      const char* flags;   // rotate, rotate2, static, collideable
   } rows[] = {
      {"", "0000"},
      {"rotate = true;", "1000"},
      {"rotate2 = true;", "0100"},
      {"static = true;", "0010"},
      {"collideable = true;", "0001"},
      {"rotate2 = 1; collideable = 1; static = 1;", "0111"},
   };
   // Never connected; it only fills the connection argument of packUpdate.
   NetConnection scratch;
   S32 n = 0;
   for (const Row& r : rows) {
      SCOPED_TRACE(r.fields);
      const std::string name = "Flagged" + std::to_string(n++);
      Item* item = makeItem(name.c_str(), "Coin", Point3F(1, 2, 3), r.fields);
      ASSERT_NE(item, nullptr);
      // Past ShapeBase's part (measured from a plain item's update of the same mask), the flag
      // block: its flag, the four flags, the scale flag.
      BitStream out;
      item->packUpdate(&scratch, Item::FlagsMask, &out);
      const std::string bits = streamBits(out);
      // For rotate alone the pattern is 000 1 1000 0000. The last row names its fields in another
      // order than the stream, so the bits must follow the stream's order and not the script's.
      EXPECT_TRUE(bitsMatch(std::string("000") + "1" + r.flags + "0" + "0" + "0" + "0", bits));
      BitStream initial;
      item->packUpdate(&scratch, 0xFFFFFFFFu, &initial);
      const std::string all = streamBits(initial);
      // In the first update the same five bits follow ShapeBase's initial part.
      const std::string tail = "1" + std::string(r.flags) + "0";
      // The six bits, 1 0111 0 for the last row, are looked for anywhere in the stream, so the
      // length of the part before them need not be known.
      EXPECT_NE(all.find(tail), std::string::npos);
   }
}

TEST_F(ItemTest, flagsReachTheClientsWithTheFirstUpdateAndWhenAScriptChangesThem) {
   Item* item = makeItem("Gem", "Coin", Point3F(0, 0, 1), "collideable = true; rotate2 = true; static = true;");
   ASSERT_NE(item, nullptr);
   frame();
   auto* ghost = dynamic_cast<Item*>(item->getClientObject(server));
   ASSERT_NE(ghost, nullptr);
   EXPECT_TRUE(ghost->isCollideable());
   EXPECT_TRUE(ghost->isRotating());
   EXPECT_TRUE(ghost->isStatic());
   // A later change reaches the client that already has the item.
   run("Gem.collideable = false; Gem.rotate2 = false; Gem.rotate = true;");
   frame();
   EXPECT_FALSE(ghost->isCollideable());
   // Still true, because rotate came on as rotate2 went off and either one counts as rotating.
   EXPECT_TRUE(ghost->isRotating());
   // A second client gets them in its first update.
   GameConnection* second = connectLocalClient();
   ASSERT_NE(second, nullptr);
   NetConnection::processAll();
   NetConnection::processAll();
   // Ghosts are looked up by the server's end of a connection, so the second client's remote end
   // is passed here.
   auto* ghost2 = dynamic_cast<Item*>(item->getClientObject(second->getRemoteConnection()));
   ASSERT_NE(ghost2, nullptr);
   EXPECT_FALSE(ghost2->isCollideable());
   EXPECT_TRUE(ghost2->isStatic());
}

TEST_F(ItemTest, onClientsRotateSpinsAboutZAndRotate2TumblesAboutXAtHalfTheRate) {
   makeItem("Z", "Coin", Point3F(0, 0, 1), "static = true; rotate = true;");
   makeItem("Tumble", "Coin", Point3F(3, 0, 1), "static = true; rotate2 = true;");
   makeItem("Both", "Coin", Point3F(6, 0, 1), "static = true; rotate = true; rotate2 = true;");
   makeItem("Still", "Coin", Point3F(9, 0, 1), "static = true;");
   frame();
   auto ghost = [&](const char* name) {
      return dynamic_cast<Item*>(dynamic_cast<Item*>(Sim::findObject(name))->getClientObject(server));
   };
   Item *z = ghost("Z"), *t = ghost("Tumble"), *b = ghost("Both"), *s = ghost("Still");
   ASSERT_TRUE(z && t && b && s);
   // 1.5 s of frames: a quarter turn about z (one turn takes 6 s), an eighth about x.
   for (S32 i = 0; i < 90; ++i)
      for (Item* g : {z, t, b, s})
         g->advanceTime(1.0f / 60.0f);
   EXPECT_NEAR(z->getSpinAngles().z, TwoPi / 4, 1e-4f);
   EXPECT_NEAR(z->getSpinAngles().x, 0.0f, 1e-6f);
   // rotate2 turns about z as fast as rotate does and adds the tumble about x: 1.5 s is 1.5/6 of a
   // turn about z and 1.5/12 about x.
   EXPECT_NEAR(t->getSpinAngles().z, TwoPi / 4, 1e-4f);
   EXPECT_NEAR(t->getSpinAngles().x, TwoPi / 8, 1e-4f);
   // With both, only about z.
   EXPECT_NEAR(b->getSpinAngles().x, 0.0f, 1e-6f);
   EXPECT_EQ(s->getSpinAngles(), Point3F(0, 0, 0));
   // The drawn transform turns; the item itself (what collides, what the server has) does not.
   const MatrixF& r = t->getRenderTransform();
   // Turning about z does not change the height of the up vector, so only the eighth turn about x
   // shows: cos 45 degrees, about 0.707.
   EXPECT_NEAR(r.getUpVector().z, std::cos(TwoPi / 8), 1e-4f);
   EXPECT_EQ(t->getTransform().getUpVector(), Point3F(0, 0, 1));
   EXPECT_EQ(r.getPosition(), t->getPosition());
   // Spinning for hours stays a true rotation at the right angle.
   for (S32 i = 0; i < 60 * 60 * 60; ++i)
      t->advanceTime(1.0f / 60.0f);
   const MatrixF& late = t->getRenderTransform();
   for (S32 c = 0; c < 3; ++c)
      EXPECT_NEAR(late.getColumn(c).len(), 1.0f, 1e-5f);
   EXPECT_NEAR(late.getColumn(0).dot(late.getColumn(1)), 0.0f, 1e-5f);
   // The angle has to be wrapped into one turn. The 216000 frames are an hour, about 600 turns,
   // and an unwrapped sum would reach some 3771 radians, where a 32-bit float rounds to about
   // 0.00024 against a step of 0.0175.
   EXPECT_GE(t->getSpinAngles().z, 0.0f);
   EXPECT_LT(t->getSpinAngles().z, TwoPi);
}

TEST_F(ItemTest, clientsSeeTheItemFallAndRestWhereTheServersDoes) {
   addFlatGround(0.0f);
   Item* item = makeItem("Falling", "Ball", Point3F(0, 0, 6));
   ASSERT_NE(item, nullptr);
   frame();
   auto* ghost = dynamic_cast<Item*>(item->getClientObject(server));
   ASSERT_NE(ghost, nullptr);
   // Runs until both ends rest, or for 300 frames at most; the two checks after it fail if the
   // frames ran out.
   for (S32 i = 0; i < 300 && !(item->isAtRest() && ghost->isAtRest()); ++i)
      frame();
   EXPECT_TRUE(item->isAtRest());
   EXPECT_TRUE(ghost->isAtRest());
   EXPECT_LT((ghost->getPosition() - item->getPosition()).len(), 1e-4f);
   // Thrown: the thrower is passed through for a while.
   Player* p = makePlayer("Thrower", Point3F(0, 3, 0.1f));
   ASSERT_NE(p, nullptr);
   // The throw goes along y, straight at the player standing at y = 3. The ghost was at rest, so
   // it must also learn from the server that the item moves again.
   run("Falling.setCollisionTimeout(Thrower); Falling.setVelocity(\"0 10 3\");");
   frame();
   EXPECT_FALSE(ghost->isAtRest());
   LogCapture log;
   // Neither bad call may pass silently: one names no object and the other has two numbers where
   // three are needed.
   run("Falling.setCollisionTimeout(NoSuch); Falling.setVelocity(\"1 2\");");
   EXPECT_TRUE(log.contains("Item::setCollisionTimeout - \"NoSuch\" names no shape"));
   EXPECT_TRUE(log.contains("Item::setVelocity - \"1 2\" is no velocity (x y z)"));
}

} // namespace
