// The advanced camera's per-frame placement on the client: the orbit input from the $advCamera::
// globals, the wanted place for the mode, terrain following, obstruction, then a smoothed step
// towards the place while turning to the followed object.
#include "T3D/advancedCamera.h"

#include "T3D/gameConnection.h"
#include "T3D/player.h"
#include "console/console.h"
#include "math/mathUtils.h"
#include "scene/sceneContainer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr F32 kPi = 3.1415927f;
constexpr F32 kDegToRadOneShot = 0.017453292f;
constexpr F32 kTerrainDeadBand = 0.2f;
constexpr F32 kWallGap = 0.4f;
constexpr F32 kGroundRayBottom = -20000.0f;

F32 degToRad(F32 d) {
   return d * kPi / 180.0f;
}
F32 radToDeg(F32 r) {
   return r * 180.0f / kPi;
}

// A one-shot global: its number when set (and a number), and it is cleared by the caller.
bool readOneShot(const char* name, F32* out) {
   const char* v = Con::getVariable(name);
   if (!*v)
      return false;
   const F32 f = std::strtof(v, nullptr);
   if (!std::isfinite(f)) {
      Con::errorf("AdvancedCamera: %s = \"%s\" is not a number", name, v);
      return false;
   }
   *out = f;
   return true;
}

F32 readRate(const char* name) {
   const F32 f = std::strtof(Con::getVariable(name), nullptr);
   return std::isfinite(f) ? f : 0.0f;
}

bool isFinite(const Point3F& p) {
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
} // namespace

void AdvancedCamera::advanceTime(F32 dt) {
   Parent::advanceTime(dt);
   if (!isClientObject())
      return;
   updateOrbitInput(dt);
   Point3F p;
   if (!getWantedPosition(&p))
      p = getPosition();   // nothing to follow: the camera stays
   ShapeBase* player = playerShape();
   if (mFollowTerrain && player)
      p = followTerrain(p);
   if (mMode != TrackMode && player)
      p = avoidObstruction(p);
   setCameraTransform(p);
}

void AdvancedCamera::updateOrbitInput(F32 dt) {
   // The globals are the input of the camera the player looks through: another camera on this
   // client (a second view, a recording) neither takes nor clears them.
   GameConnection* toServer = GameConnection::getConnectionToServer();
   const bool ownInput = toServer && toServer->getControlObject() == this;
   F32 v;
   if (ownInput && readOneShot("$advCamera::azimuth", &v))
      mAzimuth = v * kDegToRadOneShot;
   if (ownInput && readOneShot("$advCamera::declination", &v))
      mDeclination = v * kDegToRadOneShot;
   if (ownInput && readOneShot("$advCamera::zoomDistance", &v))
      mZoomDistance = v;
   const F32 minDecl = mOrbitMinMaxDeclination.x, maxDecl = mOrbitMinMaxDeclination.y;
   const F32 minZoom = mOrbitMinMaxZoom.x, maxZoom = mOrbitMinMaxZoom.y;
   mDeclination = std::max(degToRad(minDecl), std::min(mDeclination, degToRad(maxDecl)));
   mZoomDistance = std::max(minZoom, std::min(mZoomDistance, maxZoom));
   if (!std::isfinite(dt) || dt < 0.0f)
      dt = 0.0f;
   if (ownInput) {
      Con::setVariable("$advCamera::azimuth", "");
      Con::setVariable("$advCamera::declination", "");
      Con::setVariable("$advCamera::zoomDistance", "");
      mYawRate += readRate("$advCamera::Yaw") * dt;
      mPitchRate += readRate("$advCamera::Pitch") * dt;
      mZoomRate += readRate("$advCamera::Zoom") * dt;
      Con::setVariable("$advCamera::Yaw", "0");
      Con::setVariable("$advCamera::Pitch", "0");
      Con::setVariable("$advCamera::Zoom", "0");
   }

   if (mPitchRate < 0.0f)
      mDeclination = degToRad(std::max(minDecl, radToDeg(mDeclination) + mPitchRate));
   else if (mPitchRate > 0.0f)
      mDeclination = degToRad(std::min(maxDecl, radToDeg(mDeclination) + mPitchRate));
   if (mYawRate > 0.0f) {
      F32 a = radToDeg(mAzimuth) + mYawRate;
      if (a >= 360.0f)
         a -= 360.0f;
      mAzimuth = a * 2.0f * kPi / 360.0f;
   } else if (mYawRate < 0.0f) {
      F32 a = radToDeg(mAzimuth) + mYawRate;
      if (a <= 0.0f)
         a += 360.0f;
      mAzimuth = a * 2.0f * kPi / 360.0f;
   }
   if (mZoomRate < 0.0f)
      mZoomDistance = std::max(minZoom, mZoomDistance + mZoomRate);
   else if (mZoomRate > 0.0f)
      mZoomDistance = std::min(maxZoom, mZoomDistance + mZoomRate);

   // The rates fade over the next frames; a damping outside [0, 1) would make them grow or flip,
   // so it counts as no carry-over.
   const F32 damping = (std::isfinite(mDamping) && mDamping >= 0.0f && mDamping < 1.0f) ? mDamping : 0.0f;
   const F32 f = std::pow(damping, 10.0f * dt);
   mYawRate *= f;
   mPitchRate *= f;
   mZoomRate *= f;
}

bool AdvancedCamera::getWantedPosition(Point3F* out) {
   ShapeBase* player = playerShape();
   switch (mMode) {
      case TrackMode:
      case StaticMode:
         *out = mCameraPosition;
         return true;
      case GodViewMode:
         if (!player)
            return false;
         *out = player->getRenderTransform().getPosition() + mGodViewOffset;
         return true;
      case ThirdPersonMode: {
         if (!player)
            return false;
         const MatrixF& m = player->getRenderTransform();
         auto* walker = dynamic_cast<Player*>(player);
         if (mVerticalFreedom && walker) {
            MatrixF pitch(EulerF(walker->getHeadRotation().x, 0.0f, 0.0f));
            MatrixF mp = m * pitch;
            *out = mp.mulP(Point3F(0.0f, mThirdPersonOffset.y, 0.0f)) + Point3F(0.0f, 0.0f, mThirdPersonOffset.z);
         } else {
            *out = m.mulP(mThirdPersonOffset);
         }
         return true;
      }
      case ThirdPersonTargetMode: {
         ShapeBase* target = targetShape();
         if (!player || !mTargetObject)
            return false;
         (void)target;
         const Point3F toTarget = mTargetObject->getPosition() - player->getPosition();
         if (toTarget.len() <= 0.0f) {
            *out = player->getRenderTransform().mulP(mThirdPersonOffset);   // no direction to face
            return true;
         }
         const Point3F d = MathUtils::normalizeSafe(toTarget);
         const MatrixF& m = player->getRenderTransform();
         *out = m.getColumn(0) * mThirdPersonOffset.x + d * mThirdPersonOffset.y + m.getColumn(2) * mThirdPersonOffset.z +
                m.getPosition();
         return true;
      }
      case OrbitMode: {
         if (!player)
            return false;
         const Point3F c = player->getRenderTransform().mulP(mOrbitOffset);
         const F32 r = mZoomDistance, th = mDeclination, ph = mAzimuth;
         *out = c + Point3F(r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), r * std::cos(th));
         return true;
      }
      default:
         Con::errorf("process tick with no mode");
         return false;
   }
}

Point3F AdvancedCamera::followTerrain(const Point3F& p) {
   RayInfo ri;
   if (!gClientContainer.castRay(p, Point3F(p.x, p.y, kGroundRayBottom), BlockerMask, &ri))
      return p;
   const F32 h = p.z - ri.point.z;
   const F32 t = mThirdPersonOffset.z;
   const F32 m = mDataBlock ? mDataBlock->maxTerrainDiff : 2.0f;
   const F32 d = t - h;
   Point3F out = p;
   if (std::fabs(d) < kTerrainDeadBand)
      return out;
   // Steps of at most m towards the wanted height: a camera that is too low is raised (never
   // lowered further), and one that is too high comes down no further than that height.
   if (d < 0.0f)
      out.z = p.z - std::min(m, -d);
   else if (d < m)
      out.z = p.z + d;
   else if (m < h + t)
      out.z = p.z + m;
   else
      out.z = ri.point.z + t;
   return out;
}

Point3F AdvancedCamera::avoidObstruction(const Point3F& p) {
   ShapeBase* player = playerShape();
   if (!player)
      return p;
   const Point3F s = player->getRenderTransform().getPosition() + mLookAtOffset;
   RayInfo ri;
   if (!gClientContainer.castRay(s, p, BlockerMask, &ri))
      return p;
   const Point3F back = s - ri.point;
   if (back.len() <= 0.0f)
      return ri.point;   // the wall is at the look-at point itself
   return ri.point + MathUtils::normalizeSafe(back) * kWallGap;
}

bool AdvancedCamera::getLookAtPoint(Point3F* out) {
   GameBase* obj = nullptr;
   switch (mMode) {
      case ThirdPersonTargetMode:
         obj = mTargetObject;
         break;
      case TrackMode:
      case GodViewMode:
      case ThirdPersonMode:
      case OrbitMode:
         obj = mPlayerObject;
         break;
      default:
         break;
   }
   auto* shape = dynamic_cast<ShapeBase*>(obj);
   if (!shape)
      return false;
   *out = shape->getRenderTransform().mulP(mLookAtOffset);
   return true;
}

void AdvancedCamera::setCameraTransform(const Point3F& p) {
   if (!isFinite(p))
      return;
   const Point3F n = getPosition() * 0.6666666f + p * 0.33333334f;
   MatrixF rot;
   Point3F look;
   bool aimed = false;
   if (playerShape() && mMode != StaticMode && getLookAtPoint(&look)) {
      const Point3F toLook = look - n;
      if (toLook.len() > 0.0f) {
         const Point3F d = MathUtils::normalizeSafe(toLook);
         MathUtils::getAnglesFromVector(d, mRot.z, mRot.x);
         mRot.x = -mRot.x;
         rot = MathUtils::createOrientFromDir(d);
         aimed = true;
      }
   }
   if (!aimed) {
      // Static mode, nothing to look at, or standing on the look-at point: the last turn holds.
      MatrixF z(EulerF(0.0f, 0.0f, mRot.z));
      MatrixF x(EulerF(mRot.x, 0.0f, 0.0f));
      rot = z * x;
   }
   rot.setPosition(n);
   SceneObject::setTransform(rot);
}
