// The advanced camera against a flat terrain and a wall: each mode's place and aim on the client,
// obstruction and terrain following, the orbit globals, the console methods and the packets.
#include "playerTestSupport.h"
#include "shapeTestSupport.h"

#include "T3D/advancedCamera.h"
#include "sim/sim.h"

#include <cmath>

namespace {
void expectNear(const Point3F& a, const Point3F& b, F32 eps = 1e-3f) {
   EXPECT_NEAR(a.x, b.x, eps);
   EXPECT_NEAR(a.y, b.y, eps);
   EXPECT_NEAR(a.z, b.z, eps);
}
} // namespace

// Keeps one camera and one player at the origin on flat ground, both server objects found through
// the simulation. The tests steer them by script, then check either these objects or the client's
// copy, which controlGhost() brings up to date.
class AdvancedCameraTest : public PlayerWorldTest {
protected:
   void SetUp() override {
      PlayerWorldTest::SetUp();
      addFlatGround(0.0f);
      run("datablock AdvancedCameraData(FollowCam) {};"
          "new AdvancedCamera(Cam) { dataBlock = FollowCam; };");
      cam = dynamic_cast<AdvancedCamera*>(Sim::findObject("Cam"));
      ASSERT_NE(cam, nullptr);
      hero = makePlayer("Hero", Point3F(0, 0, 0));
      ASSERT_NE(hero, nullptr);
      // Blanks the one-shot orbit requests, so that none left over from another test moves this
      // one's camera.
      for (const char* g : {"azimuth", "declination", "zoomDistance"})
         Con::setVariable((std::string("$advCamera::") + g).c_str(), "");
   }
   // The camera becomes the client's control object and the packets go until the client has it.
   AdvancedCamera* controlGhost() {
      // The result is null while the client has no such copy, so callers assert on it. Calling it
      // again after a script change also gives that change its four frames to reach the client.
      server->setControlObject(cam);
      for (int i = 0; i < 4; ++i)
         frame();
      return dynamic_cast<AdvancedCamera*>(client->getControlObject());
   }
   // Frames of `dt` seconds on the client copy until it stands still (thirds per frame).
   void settle(AdvancedCamera* g, int frames = 80, F32 dt = 0.016f) {
      // The default 80 frames of 16 ms make 1.28 s. Only the client copy advances here; the server
      // object stays as it is.
      for (int i = 0; i < frames; ++i)
         g->advanceTime(dt);
   }
   AdvancedCamera* cam = nullptr;
   Player* hero = nullptr;
};

TEST_F(AdvancedCameraTest, eachModePlacesAndAimsTheCamera) {
   makePlayer("Goal", Point3F(10, 0, 0));
   // Sine and cosine of 45 degrees. Orbiting at distance 10 therefore puts the camera 7.07 out
   // from the player and 7.07 above the orbit centre at height 5, so at z = 12.07, and azimuth 90
   // places it on +y. In the target case the default offset 0 -2 2 turns to face the goal on +x,
   // which makes it -2 0 2.
   const F32 s = std::sqrt(0.5f);
   struct Case {
      const char* setup;
      Point3F place;
      bool aimsAtLookAt;   // at the player's look-at point (0 0 2), or (target) at 10 0 2
      bool aimsAtTarget;
   } cases[] = {
      {"Cam.setThirdPersonMode();", {0, -2, 2}, true, false},
      {"Cam.setGodViewMode();", {0, -10, 10}, true, false},
      {"Cam.setTargetObject(Goal); Cam.setThirdPersonTargetMode();", {-2, 0, 2}, false, true},
      {"Cam.setCameraPosition(\"6 6 3\"); Cam.setTrackMode();", {6, 6, 3}, true, false},
      {"$advCamera::azimuth = 90; $advCamera::declination = 45; Cam.setOrbitMode();", {0, 10 * s, 5 + 10 * s}, true,
       false},
      {"Cam.setThirdPersonOffset(\"1 -3 2\"); Cam.setThirdPersonMode();", {1, -3, 2}, true, false},
   };
   // Set before the loop because the track and target modes are refused without a player.
   run("Cam.setPlayerObject(Hero);");
   for (const Case& c : cases) {
      SCOPED_TRACE(c.setup);
      run(c.setup);
      AdvancedCamera* g = controlGhost();
      ASSERT_NE(g, nullptr);
      settle(g);
      expectNear(g->getPosition(), c.place, 2e-3f);
      // The look-at offset of 2 above the feet applies to the target as well as to the player.
      const Point3F look = c.aimsAtTarget ? Point3F(10, 0, 2) : Point3F(0, 0, 2);
      const Point3F want = look - g->getPosition();
      const Point3F fwd = g->getTransform().getForwardVector();
      // The dot product divided by the length is the cosine of the aiming error; a tolerance of
      // 1e-4 allows about 0.8 degrees.
      EXPECT_NEAR(fwd.dot(want) / want.len(), 1.0f, 1e-4f);
      EXPECT_NEAR(g->getTransform().getRightVector().z, 0.0f, 1e-5f);   // no roll
      // All cases share one camera, so the default offset and the empty target are restored before
      // the next one.
      run("Cam.setThirdPersonOffset(\"0 -2 2\"); Cam.clearTargetObject();");
   }
}

TEST_F(AdvancedCameraTest, aWallPullsTheCameraInFrontOfItAndTrackModeIsNotPulled) {
   // A wall across y = -3 .. -2.5 between the player's look-at point and the place behind it.
   addInterior("Wall", {boxBrush(Point3F(-5, -3, 0), Point3F(5, -2.5f, 6))});
   run("Cam.setPlayerObject(Hero); Cam.setThirdPersonOffset(\"0 -6 2\"); Cam.setThirdPersonMode();");
   AdvancedCamera* g = controlGhost();
   ASSERT_NE(g, nullptr);
   settle(g);
   // The line from the look-at point at 0 0 2 back to the wanted place at 0 -6 2 meets the wall at
   // y = -2.5. The camera stops 0.4 before the hit, at y = -2.1.
   expectNear(g->getPosition(), Point3F(0, -2.1f, 2));
   // The same place behind the wall, now as a fixed position: the camera must reach it although
   // the wall hides the player.
   run("Cam.setCameraPosition(\"0 -6 2\"); Cam.setTrackMode();");
   g = controlGhost();
   settle(g);
   expectNear(g->getPosition(), Point3F(0, -6, 2));
}

TEST_F(AdvancedCameraTest, terrainFollowingKeepsTheCameraAboveTheGround) {
   // God view offsets placed in the player's frame height: the wanted height is 2 above ground.
   struct Case {
      const char* offset;
      // For the offset 0 -10 -3 the line from 0 0 2 drops 5 over a length of 11.18 and meets the
      // ground at 0 -4 0. Backing off 0.4 along it leaves the camera 0.4 * 5 / 11.18 = 0.18 above
      // the ground.
      F32 settledZ;
   } cases[] = {
      {"0 -10 0.5", 2.0f},    // slightly too low: raised, not lowered
      {"0 -10 -3", 0.18f},    // under the ground (no ground below it): the ground is the wall in front
      {"0 -10 2.1", 2.1f},    // within the dead band: unchanged
      {"0 -10 6", 4.0f},      // too high: brought down one step of maxTerrainDiff
   };
   run("Cam.setPlayerObject(Hero); Cam.setFollowTerrainMode(true); Cam.setGodViewMode();");
   for (const Case& c : cases) {
      SCOPED_TRACE(c.offset);
      run(std::string("Cam.setGodViewOffset(\"") + c.offset + "\");");
      AdvancedCamera* g = controlGhost();
      ASSERT_NE(g, nullptr);
      // Starts above any real height and keeps the lowest one seen, so a dip under the ground on
      // the way fails the test even when the final height is right.
      Point3F low(0, 0, 1e9f);
      for (int i = 0; i < 120; ++i) {
         g->advanceTime(0.016f);
         low.z = std::min(low.z, g->getPosition().z);
      }
      EXPECT_NEAR(g->getPosition().z, c.settledZ, 0.05f);
      EXPECT_TRUE(std::isfinite(g->getPosition().z));
      EXPECT_GT(low.z, 0.0f);
   }
}

TEST_F(AdvancedCameraTest, orbitGlobalsAreOneShotsAndRatesThatFade) {
   run("Cam.setPlayerObject(Hero); Cam.setOrbitMode();");
   AdvancedCamera* g = controlGhost();
   ASSERT_NE(g, nullptr);
   run("$advCamera::azimuth = 355; $advCamera::declination = 5; $advCamera::zoomDistance = 5000;");
   // One update takes all three requests. Declination 5 is raised to the limit of 10 and distance
   // 5000 is cut to 1000, while azimuth 355 is taken as it is.
   g->updateOrbitInput(0.1f);
   EXPECT_NEAR(g->mAzimuth, 355.0f * 0.017453292f, 1e-5f);
   EXPECT_NEAR(g->mDeclination, 10.0f * 3.1415927f / 180.0f, 1e-5f);   // the default limits 10..100
   EXPECT_EQ(g->mZoomDistance, 1000.0f);
   // The requests are emptied once used; otherwise they would hold the camera in place on every
   // later frame.
   EXPECT_EQ(runText("echo($advCamera::azimuth @ \"|\" @ $advCamera::declination @ \"|\" @ $advCamera::zoomDistance);"),
             "||");
   // +10 degrees in one frame wraps 355 to 5; the damped rest follows on later frames.
   run("$advCamera::Yaw = 100;");
   g->updateOrbitInput(0.1f);
   EXPECT_NEAR(g->mAzimuth * 180.0f / 3.1415927f, 5.0f, 1e-3f);
   EXPECT_EQ(runText("echo($advCamera::Yaw);"), "0");
   // A quarter of the 10 degrees just turned, 2.5, is carried over. The next update of 0.1 s turns
   // by that whole amount, from 5 to 7.5, so the stored rate is not in degrees per second.
   const F32 rest = 10.0f * std::pow(0.25f, 1.0f);
   EXPECT_NEAR(g->mYawRate, rest, 1e-4f);
   const F32 before = g->mAzimuth;
   g->updateOrbitInput(0.1f);
   EXPECT_NEAR((g->mAzimuth - before) * 180.0f / 3.1415927f, rest, 1e-3f);
   // Back below zero: 5 - 10 wraps to 355.
   g->mYawRate = 0;
   // The carried rate was zeroed first, so the new request alone acts: -100 * 0.1 = -10 degrees.
   g->mAzimuth = 5.0f * 3.1415927f / 180.0f;
   run("$advCamera::Yaw = -100;");
   g->updateOrbitInput(0.1f);
   EXPECT_NEAR(g->mAzimuth * 180.0f / 3.1415927f, 355.0f, 1e-3f);
   // A damping outside [0, 1) carries nothing over (it would make the rates grow for ever).
   g->mDamping = 1.5f;
   g->mYawRate = 0;
   run("$advCamera::Yaw = 100;");
   g->updateOrbitInput(0.1f);
   EXPECT_EQ(g->mYawRate, 0.0f);
   // A camera the client does not look through leaves the globals to the one it does.
   run("new AdvancedCamera(Spare) { dataBlock = FollowCam; };");
   // Lets the new camera's copy reach the client before it is looked up.
   frame();
   auto* spare = dynamic_cast<AdvancedCamera*>(dynamic_cast<NetObject*>(Sim::findObject("Spare"))->getClientObject(server));
   ASSERT_NE(spare, nullptr);
   run("$advCamera::azimuth = 45;");
   spare->updateOrbitInput(0.1f);
   EXPECT_EQ(runText("echo($advCamera::azimuth);"), "45");
   // The refused damping left no yaw behind, so the azimuth lands on exactly 45.
   g->updateOrbitInput(0.1f);
   EXPECT_NEAR(g->mAzimuth, 45.0f * 0.017453292f, 1e-5f);
}

TEST_F(AdvancedCameraTest, consoleMethodsAndReferences) {
   // Created before the first command, since the checks below search the messages logged from here
   // on.
   LogCapture log;
   // Scripts get this exact text: two groups parted by a comma, with a bare 0 in the middle of the
   // second.
   EXPECT_EQ(runText("echo(Cam.getCameraPosition());"), "0.000000 0.000000 0.000000, 0.000000 0 0.000000");
   // The method returns 1 even when the change is refused, so only the unchanged mode and the log
   // message show the refusal. back() takes the last output line, the echo.
   EXPECT_EQ(run("echo(Cam.setTrackMode());").back(), "1");
   EXPECT_EQ(cam->getMode(), AdvancedCamera::ThirdPersonMode);
   EXPECT_TRUE(log.contains("AdvancedCamera: missing player object prior to changing mode")) << log.text();
   // Static mode follows nothing and is accepted without a player.
   EXPECT_EQ(runText("echo(Cam.setStaticMode());"), "1");
   EXPECT_EQ(cam->getMode(), AdvancedCamera::StaticMode);
   EXPECT_EQ(run("echo(Cam.setPlayerObject(Nobody));").back(), "0");
   EXPECT_TRUE(log.contains("Object not found")) << log.text();
   run("Cam.setPlayerObject(Hero);");
   EXPECT_EQ(run("echo(Cam.setThirdPersonTargetMode());").back(), "1");
   EXPECT_TRUE(log.contains("AdvancedCamera: missing player and target object prior to changing mode"));
   EXPECT_EQ(cam->getMode(), AdvancedCamera::StaticMode);
   EXPECT_EQ(cam->getProcessAfter(), hero);
   Player* goal = makePlayer("Goal", Point3F(5, 0, 0));
   run("Cam.setTargetObject(Goal);");
   // The camera is processed after the object it depends on. There is room for one such object,
   // and a target takes the player's place.
   EXPECT_EQ(cam->getProcessAfter(), goal);
   // Any letter case of "true" and a nonzero number switch the option on; another word counts as
   // false.
   struct BoolCase {
      const char* arg;
      bool on;
   } bools[] = {{"TRUE", true}, {"tRuE", true}, {"2", true}, {"yes", false}, {"0", false}};
   for (const BoolCase& b : bools) {
      run(std::string("Cam.setFollowTerrainMode(") + b.arg + "); Cam.setVerticalFreedomMode(" + b.arg + ");");
      EXPECT_EQ(cam->mFollowTerrain, b.on) << b.arg;
      EXPECT_EQ(cam->mVerticalFreedom, b.on) << b.arg;
   }
   run("Cam.setLookAtOffset(\"1 2\"); Cam.setOrbitMinMaxZoom(\"3 30\"); Cam.setOrbitMinMaxDeclination(\"nan 20\");");
   // The missing third number becomes 0 and does not keep the old 2.
   EXPECT_EQ(runText("echo(Cam.getLookAtOffset());"), "1.000000 2.000000 0.000000");
   EXPECT_EQ(cam->mOrbitMinMaxZoom, Point2F(3, 30));
   // One number that is not finite voids the pair: the result is 0 0, not 0 20 and not the former
   // 10 100.
   EXPECT_EQ(cam->mOrbitMinMaxDeclination, Point2F(0, 0));
   // Each number prints with 39 digits before the point, about 140 characters for the three;
   // finding three words shows that the text holds them all.
   run("Cam.setGodViewOffset(\"1e38 -1e38 1e38\");");
   EXPECT_EQ(runText("echo(getWordCount(Cam.getGodViewOffset()));"), "3");
   // The datablock keeps its values.
   AdvancedCameraData* db = cam->getCameraData();
   // The camera's own offset is 1 2 0 by now, so the setters change a copy and other cameras of
   // this datablock are unaffected.
   EXPECT_EQ(db->lookAtOffset, Point3F(0, 0, 2));
   // Deleting the followed player empties the reference; the mode stays.
   run("Cam.setThirdPersonMode(); Hero.delete();");
   EXPECT_EQ(cam->getPlayerObject(), nullptr);
   EXPECT_EQ(cam->getMode(), AdvancedCamera::ThirdPersonMode);
   EXPECT_EQ(runText("echo(Cam.clearTargetObject());"), "1");
   EXPECT_EQ(cam->getTargetObject(), nullptr);
}

TEST_F(AdvancedCameraTest, theControlPacketBitByBitAndBack) {
   run("Cam.setPlayerObject(Hero); Cam.setOrbitMode(); Cam.setFollowTerrainMode(1);");
   AdvancedCamera* g = controlGhost();
   ASSERT_NE(g, nullptr);
   BitStream out;
   cam->writePacketData(server, &out);
   BitStream base;
   // Written alone to learn its length; those leading bits belong to the parent class and may hold
   // anything.
   cam->ShapeBase::writePacketData(server, &base);
   const S32 heroGhost = server->getGhostIndex(hero);
   ASSERT_GE(heroGhost, 0);
   std::string want = anyBits(base.getBitPosition());
   auto pt = [](const Point3F& p) { return bitsOfF32(p.x) + bitsOfF32(p.y) + bitsOfF32(p.z); };
   // Six points make 18 floats, and the two limit pairs below add 4. With 3 mode bits, two option
   // flags, the player's flag and 12-bit index and the target's flag, the camera's own part is 723
   // bits.
   want += pt(cam->getPosition()) + pt(Point3F()) + pt(Point3F(0, 0, 2)) + pt(Point3F(0, -2, 2)) +
           pt(Point3F(0, -10, 10)) + pt(Point3F(0, 0, 5));
   want += bitsOfF32(1) + bitsOfF32(1000) + bitsOfF32(10) + bitsOfF32(100);
   want += bitsOf(AdvancedCamera::OrbitMode, 3) + "1" + "0";
   want += "1" + bitsOf(static_cast<U32>(heroGhost), 12) + "0";
   EXPECT_TRUE(bitsMatch(want, streamBits(out)));
   EXPECT_EQ(g->getPlayerObject(), hero->getClientObject(server));
   EXPECT_EQ(g->getMode(), AdvancedCamera::OrbitMode);
   EXPECT_TRUE(g->mFollowTerrain);
   // A ghost index that names nothing leaves no reference.
   BitStream bad;
   cam->ShapeBase::writePacketData(server, &bad);
   // Zeros stand in for the 22 floats, since only the references matter here. The fields must
   // still follow the writer's order and widths, or the reader would take the index from the wrong
   // bits.
   for (int i = 0; i < 18 + 4; ++i)
      bad.writeF32(0.0f);
   bad.writeRangedU32(2, 0, 5);
   bad.writeFlag(false);
   bad.writeFlag(false);
   bad.writeFlag(true);
   // 4000 fits in 12 bits (up to 4095) but no object has that index. The client must drop the
   // player it already had.
   bad.writeInt(4000, 12);
   bad.writeFlag(false);
   BitStream in(bad.getBuffer(), bad.getBitPosition());
   g->readPacketData(client, &in);
   EXPECT_TRUE(in.isValid());
   EXPECT_EQ(g->getPlayerObject(), nullptr);
}

TEST_F(AdvancedCameraTest, theUpdateToTheControllingClientIsOneFlag) {
   run("Cam.setPlayerObject(Hero);");
   // Called for its effect: the packing below depends on whether the connection controls this
   // camera.
   controlGhost();
   BitStream prefix, out;
   cam->ShapeBase::packUpdate(server, AdvancedCamera::CameraMoveMask, &prefix);
   cam->packUpdate(server, AdvancedCamera::CameraMoveMask, &out);
   // The control packet already carries the camera's state to this client, so the update adds a
   // single bit to the parent's part.
   EXPECT_EQ(out.getBitPosition(), prefix.getBitPosition() + 1);
   NetConnection other;
   BitStream watcher, watcherPrefix;
   cam->ShapeBase::packUpdate(&other, AdvancedCamera::CameraMoveMask, &watcherPrefix);
   cam->packUpdate(&other, AdvancedCamera::CameraMoveMask, &watcher);
   // A connection that does not control the camera gets two flags and 96 bits, the size of three
   // floats.
   EXPECT_EQ(watcher.getBitPosition(), watcherPrefix.getBitPosition() + 2 + 96);
}

TEST_F(AdvancedCameraTest, anotherDatablockClassIsRefused) {
   LogCapture log;
   run("datablock StaticShapeData(Crate) {}; new AdvancedCamera(Wrong) { dataBlock = Crate; };");
   // The object must not stay registered without a usable datablock.
   EXPECT_EQ(Sim::findObject("Wrong"), nullptr);
   EXPECT_TRUE(log.contains("is no AdvancedCameraData")) << log.text();
}
