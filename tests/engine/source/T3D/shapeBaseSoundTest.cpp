/*
 * Drives shape sounds from script on the server and checks what the client plays, down to the
 * positions OpenAL holds. A test makes a server shape, runs playAudio or stopAudio on it, pumps so
 * the state reaches the ghost, then inspects the ghost's voice for that slot. The fixture starts
 * the sound system before the game and destroys it after the game, so shapes and their sources end
 * while it still exists. The scripts share one generated tone file through several profiles, and
 * one profile names a file that is not written.
 */
#include "shapeTestSupport.h"

#include "T3D/gameFunctions.h"
#include "T3D/gameProcess.h"
#include "engine/source/sfx/sfxTestSupport.h"
#include "sfx/sfxSource.h"
#include "sfx/sfxSystem.h"

#include <AL/al.h>

namespace {
// Source 0 selects the listener here, so a voice that has no AL source would yield the listener's
// position, not an error.
Point3F alPosition(U32 source) {
   ALfloat p[3] = {};
   if (source)
      alGetSource3f(source, AL_POSITION, &p[0], &p[1], &p[2]);
   else
      alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
   return Point3F(p[0], p[1], p[2]);
}
} // namespace

class ShapeBaseSoundTest : public ShapeGameTest {
protected:
   void SetUp() override {
      ASSERT_TRUE(SFXSystem::init("loopback"));
      ShapeGameTest::SetUp();
      ASSERT_TRUE(writeToneFile(dir + "/hum.wav", 0.25f, 22050, 1));
      run("datablock SFXDescription(HumDesc) { is3D = true; isLooping = true; };"
          "datablock SFXDescription(BlipDesc) { is3D = true; };"
          "datablock SFXProfile(Hum) { filename = \"" + dir + "/hum.wav\"; description = HumDesc; };"
          "datablock SFXProfile(Blip) { filename = \"" + dir + "/hum.wav\"; description = BlipDesc; };"
          "datablock SFXProfile(Nothing) { filename = \"" + dir + "/none.ogg\"; description = BlipDesc; };");
   }
   void TearDown() override {
      ShapeGameTest::TearDown();
      SFXSystem::destroy();
   }
   // The pointer is borrowed from the ghost's slot and is null while the slot has no source. Look
   // it up again after a pump, since a stop clears the slot.
   SFXSource* voice(ShapeBase* ghost, U32 slot) { return ghost->getSound(slot).source.get(); }
};

TEST_F(ShapeBaseSoundTest, aSoundThreadPlaysOnTheGhostAndFollowsTheShape) {
   SpyShape* s = makeShape("Radio");
   pump();
   run("Radio.playAudio(1, Hum);");
   pump();
   SpyShape* g = ghostOf(s);
   ASSERT_NE(g, nullptr);
   ASSERT_NE(voice(g, 1), nullptr);
   EXPECT_EQ(s->getSound(1).source, nullptr);   // the server object is silent
   EXPECT_TRUE(voice(g, 1)->isPlaying());
   Point3F at = alPosition(voice(g, 1)->getALSource());
   EXPECT_NEAR(at.x, 1.0f, 1e-4f);
   EXPECT_NEAR(at.y, 2.0f, 1e-4f);
   EXPECT_NEAR(at.z, 3.0f, 1e-4f);

   run("Radio.setTransform(\"-5 7 2 0 0 1 0\");");
   pump();
   // The pump delivers the new transform; client processing time then passes before the AL
   // position is read again.
   ProcessList::getClient()->advanceTime(16);
   at = alPosition(voice(g, 1)->getALSource());
   EXPECT_NEAR(at.x, -5.0f, 1e-4f);
   EXPECT_NEAR(at.y, 7.0f, 1e-4f);

   run("Radio.stopAudio(1);");
   pump();
   EXPECT_EQ(voice(g, 1), nullptr);
}

TEST_F(ShapeBaseSoundTest, aNewGhostHearsASoundAlreadyPlaying) {
   SpyShape* s = makeShape("Radio");
   run("Radio.playAudio(0, Hum);");
   pump();
   GameConnection* second = connectAnotherClient();
   ASSERT_NE(second, nullptr);
   pump();
   pump();
   // The second client has its own ghost of the same shape, so it is looked up through that
   // client's connection instead of ghostOf.
   auto* g2 = dynamic_cast<ShapeBase*>(s->getClientObject(second->getRemoteConnection()));
   ASSERT_NE(g2, nullptr);
   ASSERT_NE(voice(g2, 0), nullptr);
   EXPECT_TRUE(voice(g2, 0)->isPlaying());
}

TEST_F(ShapeBaseSoundTest, badSoundArgumentsAreClearErrors) {
   SpyShape* s = makeShape("Radio");
   pump();
   LogCapture log;
   EXPECT_EQ(run("echo(Radio.playAudio(4, Hum));").back(), "0");
   EXPECT_EQ(run("echo(Radio.playAudio(0, ShipData));").back(), "0");
   EXPECT_EQ(run("echo(Radio.stopAudio(-1));").back(), "0");
   EXPECT_TRUE(log.contains("playAudio: sound slot 4 is out of range 0..3")) << log.text();
   EXPECT_TRUE(log.contains("stopAudio: sound slot -1 is out of range 0..3")) << log.text();
   EXPECT_TRUE(log.contains("playAudio: \"ShipData\" is no sound profile")) << log.text();
   // A profile whose file is missing: one error on the client, and the shape stays silent.
   EXPECT_EQ(run("echo(Radio.playAudio(2, Nothing));").back(), "1");
   // The call above returns 1 because slot and profile are valid. The missing file shows up when
   // the client tries to open it, so the error needs this pump.
   pump();
   EXPECT_EQ(voice(ghostOf(s), 2), nullptr);
   EXPECT_TRUE(log.contains("cannot open sound file")) << log.text();
}

TEST_F(ShapeBaseSoundTest, theListenerFollowsTheControlObject) {
   SpyShape* s = makeShape("Eye");
   run("Eye.setTransform(\"4 5 6 0 0 1 0\");");
   server->setControlObject(s);
   pump();
   pump();
   ASSERT_EQ(client->getControlObject(), ghostOf(s));
   clientProcess(16);
   Point3F at = alPosition(0);
   EXPECT_NEAR(at.x, 4.0f, 1e-4f);
   EXPECT_NEAR(at.y, 5.0f, 1e-4f);
   EXPECT_NEAR(at.z, 6.0f, 1e-4f);
   // Compares OpenAL's listener with the engine's own record of it, exactly, so the two cannot
   // drift apart.
   EXPECT_EQ(SFXSystem::getSingleton()->getListenerTransform().getPosition(), at);
}
