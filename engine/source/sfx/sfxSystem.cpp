#include "sfx/sfxSystem.h"

#include "console/console.h"
#include "sfx/sfxProfile.h"
#include "sfx/sfxSource.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

SFXSystem* SFXSystem::smSingleton = nullptr;

namespace {
// The loopback device's mix is rendered in pieces of this many frames; a long pause mixes at most
// MaxMixMs at once (what was missed beyond that is not worth the time).
constexpr U32 kMixFrames = 4096;
constexpr U32 kMaxMixMs = 1000;

LPALCLOOPBACKOPENDEVICESOFT pLoopbackOpen = nullptr;
LPALCISRENDERFORMATSUPPORTEDSOFT pFormatSupported = nullptr;
LPALCRENDERSAMPLESSOFT pRenderSamples = nullptr;

bool loadLoopbackEntries() {
   if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
      return false;
   pLoopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
   pFormatSupported =
      reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
   pRenderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
   return pLoopbackOpen && pFormatSupported && pRenderSamples;
}
} // namespace

struct SFXSystem::Device {
   ALCdevice* device = nullptr;
   ALCcontext* context = nullptr;
   ~Device() {
      alcMakeContextCurrent(nullptr);
      if (context)
         alcDestroyContext(context);
      if (device)
         alcCloseDevice(device);
   }
};

bool SFXSystem::init(const char* deviceName) {
   if (smSingleton)
      return true;
   auto* sys = new SFXSystem();
   if (!sys->open(deviceName ? deviceName : "")) {
      delete sys;
      return false;
   }
   smSingleton = sys;
   return true;
}

void SFXSystem::destroy() {
   delete smSingleton;
}

bool SFXSystem::open(const char* deviceName) {
   mDevice = std::make_unique<Device>();
   // Mixing into memory needs no output: OpenAL would otherwise try every sound server it knows
   // when it starts (and leave their client threads behind), so it is told to start only its
   // silent one. Someone who set the variable keeps their choice.
   if (std::strcmp(deviceName, "loopback") == 0)
      ::setenv("ALSOFT_DRIVERS", "null", 0);
   if (std::strcmp(deviceName, "loopback") != 0) {
      mDevice->device = alcOpenDevice(*deviceName ? deviceName : nullptr);
      if (mDevice->device) {
         mDevice->context = alcCreateContext(mDevice->device, nullptr);
         if (mDevice->context && alcMakeContextCurrent(mDevice->context)) {
            const ALCchar* name = alcGetString(mDevice->device, ALC_DEVICE_SPECIFIER);
            mDeviceName = name ? name : "";
            Con::printf("SFX: sound on \"%s\"", mDeviceName.c_str());
            applyListener();
            return true;
         }
         mDevice = std::make_unique<Device>();
      }
      Con::warnf("SFX: no sound device opened%s%s%s; sound is mixed without output", *deviceName ? " (\"" : "",
                 deviceName, *deviceName ? "\")" : "");
   }
   if (!loadLoopbackEntries()) {
      Con::errorf("SFX: OpenAL has no loopback device; the game runs without sound");
      return false;
   }
   mDevice->device = pLoopbackOpen(nullptr);
   const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                           ALC_FREQUENCY, static_cast<ALCint>(LoopbackRate), 0};
   if (!mDevice->device || !pFormatSupported(mDevice->device, LoopbackRate, ALC_STEREO_SOFT, ALC_SHORT_SOFT) ||
       !(mDevice->context = alcCreateContext(mDevice->device, attrs)) || !alcMakeContextCurrent(mDevice->context)) {
      Con::errorf("SFX: the loopback device did not open; the game runs without sound");
      mDevice.reset();
      return false;
   }
   mLoopback = true;
   mDeviceName = "loopback";
   mMixScratch.resize(kMixFrames * 2);
   applyListener();
   return true;
}

SFXSystem::~SFXSystem() {
   // Voices and sounds that outlive us fall silent; their OpenAL names go with the context.
   mPlayOnce.clear();
   for (SFXSource* s : mSources)
      s->release();
   mSources.clear();
   for (SFXBuffer* b : mBuffers)
      b->release();
   mBuffers.clear();
   mDevice.reset();
   if (smSingleton == this)
      smSingleton = nullptr;
}

void SFXSystem::setListenerTransform(const MatrixF& mat) {
   mListenerTransform = mat;
   applyListener();
}

void SFXSystem::setListenerVelocity(const Point3F& vel) {
   mListenerVelocity = vel;
   applyListener();
}

void SFXSystem::applyListener() {
   // The engine's axes go to OpenAL unchanged: both are right-handed, and the orientation names
   // forward (the matrix's y column) and up (its z column) explicitly.
   Point3F p = mListenerTransform.getPosition();
   Point3F f = mListenerTransform.getForwardVector();
   Point3F u = mListenerTransform.getUpVector();
   const ALfloat orientation[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
   alListener3f(AL_POSITION, p.x, p.y, p.z);
   alListener3f(AL_VELOCITY, mListenerVelocity.x, mListenerVelocity.y, mListenerVelocity.z);
   alListenerfv(AL_ORIENTATION, orientation);
}

std::unique_ptr<SFXSource> SFXSystem::createSource(SFXProfile* profile) {
   if (!profile)
      return nullptr;
   std::shared_ptr<SFXBuffer> buffer = profile->getBuffer();
   if (!buffer)
      return nullptr;
   std::unique_ptr<SFXSource> s(new SFXSource(profile, std::move(buffer)));
   if (!s->mSource) {
      Con::errorf("SFX: no voice left for \"%s\"", profile->getName() ? profile->getName() : "");
      return nullptr;
   }
   mSources.push_back(s.get());
   return s;
}

bool SFXSystem::playOnce(SFXProfile* profile, const MatrixF* transform) {
   std::unique_ptr<SFXSource> s = createSource(profile);
   if (!s)
      return false;
   if (transform)
      s->setTransform(*transform);
   s->play();
   mPlayOnce.push_back(std::move(s));
   return true;
}

void SFXSystem::update(U32 elapsedMs) {
   if (mLoopback && mDevice && elapsedMs) {
      U64 frames = static_cast<U64>(std::min(elapsedMs, kMaxMixMs)) * LoopbackRate / 1000;
      while (frames) {
         U32 n = static_cast<U32>(std::min<U64>(frames, kMixFrames));
         pRenderSamples(mDevice->device, mMixScratch.data(), static_cast<ALCsizei>(n));
         frames -= n;
      }
   }
   std::erase_if(mPlayOnce, [](const std::unique_ptr<SFXSource>& s) { return s->getStatus() == SFXSource::Stopped; });
}
