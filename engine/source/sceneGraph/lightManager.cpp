#include "sceneGraph/lightManager.h"

#include <cmath>

LightManager::LightManager() {
   // Late morning light from the south-east, bright enough that shapes keep their texture colours.
   mSun.mDirection = Point3F(-0.35f, 0.45f, -0.82f);
   const F32 len = mSun.mDirection.len();
   mSun.mDirection = Point3F(mSun.mDirection.x / len, mSun.mDirection.y / len, mSun.mDirection.z / len);
   mSun.mColor = ColorF(0.75f, 0.75f, 0.72f, 1.0f);
   mSun.mAmbient = ColorF(0.35f, 0.35f, 0.38f, 1.0f);
}

GFXLight LightInfo::toGFXLight() const {
   GFXLight l;
   const F32 len = mDirection.len();
   if (len > 0.0f && std::isfinite(len))
      l.sunDirection = Point3F(mDirection.x / len, mDirection.y / len, mDirection.z / len);
   l.sunColor = mColor;
   l.ambient = mAmbient;
   return l;
}
