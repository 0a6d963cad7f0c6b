/*
 * Runs the sound system on the loopback device and checks it against the state OpenAL itself
 * reports. The fixture writes two short tones and declares datablocks for them; tests then create
 * sources from the profiles, start them and call update with milliseconds to move time on. Since a
 * tone lasts 200 ms, a test knows on which update it must have ended. Both createSource and
 * playOnce need the system to be up, which SoundTest::SetUp sees to.
 */
#include "sfxTestSupport.h"

#include "sfx/sfxProfile.h"
#include "sfx/sfxSource.h"
#include "sfx/sfxSystem.h"
#include "sim/sim.h"

#include <AL/al.h>

#include <cmath>

namespace {
// Asks OpenAL rather than the engine, so a value that the engine stored but did not pass on would
// show up as a mismatch.
Point3F alListenerPosition() {
   ALfloat p[3] = {};
   alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
   return Point3F(p[0], p[1], p[2]);
}
Point3F alSourcePosition(const SFXSource& s) {
   ALfloat p[3] = {};
   alGetSource3f(s.getALSource(), AL_POSITION, &p[0], &p[1], &p[2]);
   return Point3F(p[0], p[1], p[2]);
}
void expectNear(const Point3F& a, const Point3F& b) {
   EXPECT_NEAR(a.x, b.x, 1e-4f);
   EXPECT_NEAR(a.y, b.y, 1e-4f);
   EXPECT_NEAR(a.z, b.z, 1e-4f);
}
} // namespace

class SFXSystemTest : public SoundTest {
protected:
   void SetUp() override {
      // Has to come first, since it makes the directory the files go into and starts the system.
      SoundTest::SetUp();
      ASSERT_TRUE(writeToneFile(dir + "/short.wav", 0.2f, 22050, 1));
      ASSERT_TRUE(writeToneFile(dir + "/stereo.ogg", 0.2f, 22050, 2));
      run("datablock SFXDescription(Close3d) { is3D = true; referenceDistance = 2; maxDistance = 40; volume = 0.5; };"
          "datablock SFXDescription(Loop2d) { isLooping = true; };"
          "datablock SFXProfile(Beep) { filename = \"" + dir + "/short.wav\"; description = Close3d; };"
          "datablock SFXProfile(Music) { filename = \"" + dir + "/stereo.ogg\"; description = Loop2d; };"
          "datablock SFXProfile(Ghost) { filename = \"" + dir + "/missing.wav\"; description = Close3d; };");
   }
   SFXProfile* profile(const char* name) {
      SFXProfile* p = nullptr;
      Sim::findObject(name, p);
      return p;
   }
   // Looked up on each call instead of being kept, because one test destroys the system and starts
   // another, which would leave a stored pointer dangling.
   SFXSystem* sys() { return SFXSystem::getSingleton(); }
};

TEST_F(SFXSystemTest, listenerIsWhatOpenALReports) {
   MatrixF m(EulerF(0, 0, static_cast<F32>(M_PI / 2)), Point3F(3, -4, 5));
   sys()->setListenerTransform(m);
   sys()->setListenerVelocity(Point3F(1, 2, 3));
   expectNear(alListenerPosition(), Point3F(3, -4, 5));
   // OpenAL gives the orientation as six floats, the forward vector first and the up vector after
   // it.
   ALfloat o[6] = {};
   alGetListenerfv(AL_ORIENTATION, o);
   expectNear(Point3F(o[0], o[1], o[2]), m.getForwardVector());
   expectNear(Point3F(o[3], o[4], o[5]), m.getUpVector());
   ALfloat v[3] = {};
   alGetListener3f(AL_VELOCITY, &v[0], &v[1], &v[2]);
   expectNear(Point3F(v[0], v[1], v[2]), Point3F(1, 2, 3));
   // Moving the listener to (3, -4, 5) does not move the ear position, which is held apart from
   // the listener transform.
   EXPECT_EQ(sys()->getEarPosition(), Point3F(0, 0, 0));
}

TEST_F(SFXSystemTest, a3dSourcePlaysWhereItIsPutAndEndsOnTime) {
   // The caller owns the source, and it stays silent until play is called.
   std::unique_ptr<SFXSource> s = sys()->createSource(profile("Beep"));
   ASSERT_NE(s, nullptr);
   EXPECT_TRUE(s->is3D());
   EXPECT_EQ(s->getStatus(), SFXSource::Stopped);
   s->setTransform(MatrixF(EulerF(0, 0, 0), Point3F(10, 20, 1)));
   s->play();
   EXPECT_EQ(s->getStatus(), SFXSource::Playing);
   expectNear(alSourcePosition(*s), Point3F(10, 20, 1));
   ALfloat gain = 0, ref = 0, maxd = 0;
   alGetSourcef(s->getALSource(), AL_GAIN, &gain);
   alGetSourcef(s->getALSource(), AL_REFERENCE_DISTANCE, &ref);
   alGetSourcef(s->getALSource(), AL_MAX_DISTANCE, &maxd);
   // The three values come from the Close3d description: volume 0.5, referenceDistance 2 and
   // maxDistance 40.
   EXPECT_FLOAT_EQ(gain, 0.5f);
   EXPECT_FLOAT_EQ(ref, 2.0f);
   EXPECT_FLOAT_EQ(maxd, 40.0f);
   // The loopback device mixes the time that passes: 100 ms in, the 200 ms sound still plays.
   sys()->update(100);
   EXPECT_EQ(s->getStatus(), SFXSource::Playing);
   // 100 + 150 = 250 ms have now passed, more than the sound's 200, so the source must have
   // noticed its own end.
   sys()->update(150);
   EXPECT_EQ(s->getStatus(), SFXSource::Stopped);
}

TEST_F(SFXSystemTest, stereoLoopsAtTheListener) {
   std::unique_ptr<SFXSource> s = sys()->createSource(profile("Music"));
   ASSERT_NE(s, nullptr);
   EXPECT_FALSE(s->is3D());
   ALint relative = 0;
   alGetSourcei(s->getALSource(), AL_SOURCE_RELATIVE, &relative);
   EXPECT_EQ(relative, AL_TRUE);
   s->setTransform(MatrixF(EulerF(0, 0, 0), Point3F(50, 0, 0)));
   // The source is relative to the listener, so its position must stay at the origin whatever
   // transform it is given; (50, 0, 0) would otherwise shift it away from the listener.
   expectNear(alSourcePosition(*s), Point3F(0, 0, 0));
   s->play();
   // Five times the length of the sound, so only looping can keep it playing.
   sys()->update(1000);
   EXPECT_EQ(s->getStatus(), SFXSource::Playing);
   s->pause();
   EXPECT_EQ(s->getStatus(), SFXSource::Paused);
   s->stop();
   EXPECT_EQ(s->getStatus(), SFXSource::Stopped);
}

TEST_F(SFXSystemTest, aMissingFileIsOneClearErrorAndNoSource) {
   LogCapture log;
   EXPECT_EQ(sys()->createSource(profile("Ghost")), nullptr);
   EXPECT_EQ(sys()->createSource(profile("Ghost")), nullptr);
   EXPECT_FALSE(sys()->playOnce(profile("Ghost"), nullptr));
   // Two createSource calls and one playOnce fail on the same profile but log a single error
   // between them, so the failure is remembered and not reported again.
   EXPECT_EQ(log.count(Con::ConsoleLogLevel::Error), 1u) << log.text();
   EXPECT_TRUE(log.contains("cannot open sound file")) << log.text();
   EXPECT_EQ(sys()->createSource(nullptr), nullptr);
}

TEST_F(SFXSystemTest, playOnceIsKeptUntilItEnds) {
   MatrixF at(EulerF(0, 0, 0), Point3F(1, 1, 1));
   ASSERT_TRUE(sys()->playOnce(profile("Beep"), &at));
   ASSERT_TRUE(sys()->playOnce(profile("Beep"), nullptr));
   EXPECT_EQ(sys()->getPlayOnceCount(), 2u);
   sys()->update(100);
   EXPECT_EQ(sys()->getPlayOnceCount(), 2u);
   // 300 ms in total ends both sounds. The source count of 0 shows that their sources were given
   // up and not merely stopped.
   sys()->update(200);
   EXPECT_EQ(sys()->getPlayOnceCount(), 0u);
   EXPECT_EQ(sys()->getSourceCount(), 0u);
}

TEST_F(SFXSystemTest, sourcesOutlivingTheSystemFallSilent) {
   std::unique_ptr<SFXSource> s = sys()->createSource(profile("Beep"));
   ASSERT_NE(s, nullptr);
   s->play();
   // Destroying the system takes the OpenAL source away from s, whose handle becomes 0. The calls
   // that follow, including the destructor run by reset, must then do nothing instead of reaching
   // for a system that is gone.
   SFXSystem::destroy();
   EXPECT_EQ(s->getALSource(), 0u);
   EXPECT_EQ(s->getStatus(), SFXSource::Stopped);
   s->play();
   s->setTransform(MatrixF());
   s.reset();
   // A new system loads the profile's sound again.
   ASSERT_TRUE(SFXSystem::init("loopback"));
   // Declared as a local, so it is destroyed before TearDown takes the second system down.
   std::unique_ptr<SFXSource> again = sys()->createSource(profile("Beep"));
   ASSERT_NE(again, nullptr);
   again->play();
   EXPECT_TRUE(again->isPlaying());
}

TEST_F(SFXSystemTest, descriptionValuesOpenALWouldRefuseAreMended) {
   LogCapture log;
   run("datablock SFXDescription(Bad) { volume = -1; pitch = 0; maxDistance = \"nan\"; };");
   SFXDescription* d = nullptr;
   ASSERT_TRUE(Sim::findObject("Bad", d));
   // A negative volume is raised to 0, while a pitch of 0 must become something above 0 and a NaN
   // distance something finite.
   EXPECT_EQ(d->volume, 0.0f);
   EXPECT_GT(d->pitch, 0.0f);
   EXPECT_TRUE(std::isfinite(d->maxDistance));
   EXPECT_GE(log.count(Con::ConsoleLogLevel::Error), 2u) << log.text();
}
