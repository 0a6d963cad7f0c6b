// LightManager: the lights a 3D view is drawn with. The scene has a sun (a direction, its colour
// and the ambient light); a view with a light of its own (an object preview) makes a LightInfo
// through createLightInfo, sets it up and hands it over with registerGlobalLight for its frame,
// and resetLights goes back to the sun.
//   LightInfo* sun = gClientSceneGraph->getLightManager()->createLightInfo();   // caller owns
//   sun->mDirection = Point3F(0, 0, -1); sun->mColor = ColorF(1, 1, 1); sun->mAmbient = ColorF(0.5, 0.5, 0.5);
//   lm->registerGlobalLight(sun);  ... render ...  lm->resetLights();
#pragma once

#include "core/color.h"
#include "gfx/gfx3D.h"
#include "math/mPoint.h"

class LightInfo {
public:
   enum Type { Vector, Point, Ambient };
   Type mType = Vector;
   Point3F mDirection{0.0f, 0.0f, -1.0f};   // the way the light travels (unit)
   ColorF mColor{1.0f, 1.0f, 1.0f, 1.0f};
   ColorF mAmbient{0.3f, 0.3f, 0.3f, 1.0f};

   // What the drawing device needs of a sun (the direction made unit; zero gives straight down).
   GFXLight toGFXLight() const;
};

class LightManager {
public:
   LightManager();
   // A new light record; the caller owns it.
   LightInfo* createLightInfo() const { return new LightInfo(); }
   // The scene's own sun.
   LightInfo& getSun() { return mSun; }
   // `light` lights what is drawn until resetLights (nullptr: the sun again). Not owned.
   void registerGlobalLight(const LightInfo* light) { mSpecial = light; }
   void resetLights() { mSpecial = nullptr; }
   // The light drawing uses now.
   const LightInfo& getActiveLight() const { return mSpecial ? *mSpecial : mSun; }

private:
   LightInfo mSun;
   const LightInfo* mSpecial = nullptr;
};
