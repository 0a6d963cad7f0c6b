/*
 * Checks where the camera puts the sound listener and how moves and orbit mode place the camera.
 * The tests place a server camera, make it the client's control object and pump packets, then read
 * the position back from the camera, its ghost or OpenAL. The ear also depends on two console
 * preferences, which outlive a single call, so a test sets them before it sets an offset. Sound is
 * up before the game fixture starts and goes down after it.
 */
#include "shapeTestSupport.h"

#include "T3D/camera.h"
#include "T3D/gameFunctions.h"
#include "engine/source/sfx/sfxTestSupport.h"
#include "sfx/sfxSystem.h"
#include "sim/sim.h"

#include <AL/al.h>

namespace {
// Asks OpenAL itself rather than the engine, so a test sees what reached the audio library.
Point3F alListener() {
   ALfloat p[3] = {};
   alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
   return Point3F(p[0], p[1], p[2]);
}
// Compares axis by axis, so a failure names the axis that is off, and leaves room for the rounding
// of rotated positions.
void expectNear(const Point3F& a, const Point3F& b) {
   EXPECT_NEAR(a.x, b.x, 1e-4f);
   EXPECT_NEAR(a.y, b.y, 1e-4f);
   EXPECT_NEAR(a.z, b.z, 1e-4f);
}
} // namespace

class CameraTest : public ShapeGameTest {
protected:
   void SetUp() override {
      // A failed init leaves SetUp at once, before the game fixture is built.
      ASSERT_TRUE(SFXSystem::init("loopback"));
      ShapeGameTest::SetUp();
      run("datablock CameraData(Observer) {};"
          "datablock CameraData(Listener) { earOffset = 2; };");
   }
   void TearDown() override {
      // The reverse order of SetUp: the game's objects go while the sound system still stands.
      ShapeGameTest::TearDown();
      SFXSystem::destroy();
   }
   // A camera at `transform`, the client's control object once the packets have gone.
   Camera* makeControlCamera(const char* name, const char* db, const char* transform) {
      run(std::string("new Camera(") + name + ") { dataBlock = " + db + "; };" + name + ".setTransform(\"" + transform +
          "\");");
      // Gives null both when no object has this name and when it is no Camera, so callers assert
      // the result before using it.
      auto* cam = dynamic_cast<Camera*>(Sim::findObject(name));
      if (!cam)
         return nullptr;
      server->setControlObject(cam);
      pump();
      pump();
      return cam;
   }
};

TEST_F(CameraTest, theEarMovesTheListenerOnlyWhereThePreferencesKeepOne) {
   struct Case {
      const char* dedicated;
      const char* master;
      F32 offset;
      Point3F listener;
   } cases[] = {
      {"", "", 5.0f, {0, 0, 0}},          // no ear kept: the listener stays at the camera
      {"", "true", 5.0f, {0, 0, 0}},      // the master controller is exactly "1"
      {"", "1", 5.0f, {0, 5, 0}},
      {"cam1", "", 5.0f, {0, 5, 0}},
      {"", "1", -2.5f, {0, -2.5f, 0}},
      {"", "1", 0.0f, {0, 0, 0}},         // 0 clears the ear
   };
   // At the origin and unturned the camera faces +y, so an ear offset of 5 is expected at (0, 5,
   // 0).
   Camera* cam = makeControlCamera("Cam", "Observer", "0 0 0 0 0 1 0");
   ASSERT_NE(cam, nullptr);
   // Without a control object on the client the cases that expect the origin could pass for the
   // wrong reason.
   ASSERT_NE(client->getControlObject(), nullptr);
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.dedicated) + "/" + c.master + "/" + std::to_string(c.offset));
      run("Cam.setEarOffset(0);");
      Con::setVariable("$pref::AutoExecute::DedicatedCamera", c.dedicated);
      Con::setVariable("$pref::AutoExecute::MasterController", c.master);
      run("Cam.setEarOffset(" + std::to_string(c.offset) + ");");
      clientProcess(16);
      expectNear(alListener(), c.listener);
      // The offset is cleared while the master controller is "1", a setting under which offsets
      // take effect, and the preference is emptied only after that. The other order could carry
      // one case's ear into the next.
      Con::setVariable("$pref::AutoExecute::DedicatedCamera", "");
      Con::setVariable("$pref::AutoExecute::MasterController", "1");
      run("Cam.setEarOffset(0);");
      Con::setVariable("$pref::AutoExecute::MasterController", "");
   }
   // getEarPosition reports the listener.
   Con::setVariable("$pref::AutoExecute::MasterController", "1");
   run("Cam.setEarOffset(1.5);");
   clientProcess(16);
   // Compared as text, which works because 1.5 has an exact binary form.
   EXPECT_EQ(runText("echo(Cam.getEarPosition());"), "0 1.5 0");
}

TEST_F(CameraTest, theDatablocksOffsetPlacesTheEarWheneverTheCameraIsPlaced) {
   Con::setVariable("$pref::AutoExecute::MasterController", "1");
   // Turned a quarter about z: forward is -x.
   Camera* cam = makeControlCamera("Cam", "Listener", "10 0 3 0 0 1 90");
   ASSERT_NE(cam, nullptr);
   run("Cam.setTransform(\"10 0 3 0 0 1 90\");");
   // Forward is -x, so the datablock's offset of 2 gives 10 - 2 = 8 on x.
   expectNear(cam->getEarPosition(), Point3F(8, 0, 3));
   clientProcess(16);
   expectNear(alListener(), Point3F(8, 0, 3));
   // A one-shot offset lasts until the camera is placed again.
   run("Cam.setEarOffset(4);");
   // The 4 replaces the datablock's 2 and does not add to it: 10 - 4 = 6.
   expectNear(cam->getEarPosition(), Point3F(6, 0, 3));
   run("Cam.setTransform(\"0 0 0 0 0 1 0\");");
   // Facing +y again, with the datablock's 2 back in force and nothing left of the 4.
   expectNear(cam->getEarPosition(), Point3F(0, 2, 0));
   // Without its argument the ear goes back to the camera.
   run("Cam.setEarOffset();");
   expectNear(cam->getEarPosition(), Point3F(0, 0, 0));
   // Clients hold the server's offset.
   CameraData* db = nullptr;
   ASSERT_TRUE(Sim::findObject("Listener", db));
   BitStream out;
   db->packData(&out);
   // The reader gets just the bits that were written, so unpacking more than was packed makes the
   // stream invalid.
   BitStream in(out.getBuffer(), out.getBitPosition());
   CameraData copy;
   copy.unpackData(&in);
   EXPECT_TRUE(in.isValid());
   EXPECT_EQ(copy.earOffset, 2.0f);
}

TEST_F(CameraTest, aCameraNoOneHereLooksThroughLeavesTheListenerAlone) {
   Con::setVariable("$pref::AutoExecute::MasterController", "1");
   Camera* eye = makeControlCamera("Eye", "Observer", "0 0 0 0 0 1 0");
   ASSERT_NE(eye, nullptr);
   run("new Camera(Other) { dataBlock = Listener; }; Other.setTransform(\"50 50 0 0 0 1 0\");");
   auto* other = dynamic_cast<Camera*>(Sim::findObject("Other"));
   ASSERT_NE(other, nullptr);
   pump();
   EXPECT_EQ(SFXSystem::getSingleton()->getEarPosition(), Point3F(0, 0, 0));
   // Other still works out an ear of its own, 50 + 2 = 52 on y, though the listener stays with
   // Eye.
   expectNear(other->getEarPosition(), Point3F(50, 52, 0));
   // The ear is a camera's: a shape as the control object hears from its own place.
   run("Eye.setEarOffset(3);");
   SpyShape* ship = makeShape("Ship");
   server->setControlObject(ship);
   pump();
   pump();
   clientProcess(16);
   // Eye's offset, which would put the ear at (0, 3, 0), must not carry over to the ship.
   expectNear(alListener(), Point3F(1, 2, 3));
}

TEST_F(CameraTest, movesFlyAndTurnTheCameraWithinItsLimits) {
   Camera* cam = makeControlCamera("Cam", "Observer", "0 0 10 0 0 1 0");
   ASSERT_NE(cam, nullptr);
   Move m;
   m.y = 1.0f;
   cam->processTick(&m);
   // One tick of full forward movement covers 40 * 0.032 = 1.28 along y and leaves the height
   // alone.
   expectNear(cam->getPosition(), Point3F(0, 40.0f * 0.032f, 10));
   Move up;
   up.pitch = 10.0f;
   cam->processTick(&up);
   // A pitch far past the limit is held at the limit, not wrapped round.
   EXPECT_FLOAT_EQ(cam->getRotation().x, Camera::MaxPitch);
   Move turn;
   turn.yaw = -1.0f;
   cam->processTick(&turn);
   // The heading is kept from 0 up to but not including a full turn, even after a negative yaw.
   EXPECT_GE(cam->getRotation().z, 0.0f);
   EXPECT_LT(cam->getRotation().z, 6.2831853f);
   // A place that is not a number is not taken.
   const Point3F before = cam->getPosition();
   run("Cam.setTransform(\"nan 0 0 0 0 1 0\");");
   // Compared exactly, as a refused place must not change any part of the old one.
   EXPECT_EQ(cam->getPosition(), before);
   // Other clients' ghosts follow the server's camera (its own client runs it from its moves).
   run("new Camera(Drone) { dataBlock = Observer; };");
   auto* drone = dynamic_cast<Camera*>(Sim::findObject("Drone"));
   ASSERT_NE(drone, nullptr);
   pump();
   drone->processTick(&m);
   drone->processTick(&up);
   pump();
   auto* ghost = dynamic_cast<Camera*>(drone->getClientObject(server));
   ASSERT_NE(ghost, nullptr);
   expectNear(ghost->getPosition(), drone->getPosition());
   EXPECT_FLOAT_EQ(ghost->getRotation().x, Camera::MaxPitch);
}

TEST_F(CameraTest, orbitModeCirclesItsObjectAtTheGivenDistance) {
   Camera* cam = makeControlCamera("Cam", "Observer", "0 0 0 0 0 1 0");
   ASSERT_NE(cam, nullptr);
   SpyShape* ship = makeShape("Ship");
   run("Cam.setOrbitMode(Ship, \"0 0 0 0 0 1 0\", 2, 20, 8);");
   EXPECT_EQ(cam->getMode(), Camera::OrbitObjectMode);
   const Point3F centre = ship->getBoxCenter();
   // The last argument, 8, is the starting distance, measured from the centre of the ship's box
   // and not from its position.
   EXPECT_NEAR((cam->getPosition() - centre).len(), 8.0f, 1e-3f);
   Move closer;
   closer.y = 1.0f;
   for (int i = 0; i < 50; ++i)
      cam->processTick(&closer);
   // Fifty forward moves pull the camera in until the nearest distance, 2, stops it.
   EXPECT_NEAR((cam->getPosition() - centre).len(), 2.0f, 1e-3f);
   LogCapture log;
   run("Cam.setOrbitMode(Nobody, \"0 0 0 0 0 1 0\", 2, 20, 8);");
   EXPECT_TRUE(log.contains("is no game object")) << log.text();
   // The failed call must leave the earlier orbit in force.
   EXPECT_EQ(cam->getMode(), Camera::OrbitObjectMode);
}
