/*
 * Moves a free or orbiting camera from player moves and keeps its place in step between server and
 * client. Pitch and yaw in mRot are the source of the orientation: processTick changes them,
 * orbitPlace turns them into a place around a centre, and setPosition builds the matrix from them.
 * processTick also leaves the position and angle deltas that interpolateTick blends for rendering.
 * Ghost updates carry the place to clients that do not control the camera, while packet data gives
 * the controlling client the mode and orbit settings as well.
 */
#include "T3D/camera.h"

#include "T3D/gameConnection.h"
#include "T3D/gameProcess.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "scene/sceneContainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

IMPLEMENT_CONOBJECT(CameraData);
IMPLEMENT_CONOBJECT(Camera);

namespace {
constexpr F32 kTwoPi = 6.2831853f;
// Fly speed in world units a second at full move, unless $Camera::movementSpeed says otherwise.
constexpr F32 kDefaultMovementSpeed = 40.0f;

F32 movementSpeed() {
   const char* v = Con::getVariable("$Camera::movementSpeed");
   if (!*v)
      return kDefaultMovementSpeed;
   // An infinite or NaN setting falls back to the default, since the speed is multiplied straight
   // into the position.
   const F32 s = std::strtof(v, nullptr);
   return std::isfinite(s) ? s : kDefaultMovementSpeed;
}
// What an orbiting camera stays in front of.
constexpr U32 kOrbitBlockers = TerrainObjectType | InteriorObjectType | AtlasObjectType | StaticShapeObjectType;
constexpr F32 kOrbitWallGap = 0.2f;

bool isFinite(const Point3F& p) {
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Brings a yaw into one turn from 0 up to two pi: -0.1 becomes about 6.18, and a value that is not
// finite becomes 0.
F32 wrapYaw(F32 z) {
   if (!std::isfinite(z))
      return 0.0f;
   z = std::fmod(z, kTwoPi);
   return z < 0.0f ? z + kTwoPi : z;
}
} // namespace

// ---- CameraData ---------------------------------------------------------------------------------

void CameraData::packData(BitStream* s) {
   Parent::packData(s);
   s->writeF32(earOffset);
}

void CameraData::unpackData(BitStream* s) {
   Parent::unpackData(s);
   earOffset = s->readF32();
   // A bad offset from the stream is replaced here because setPosition hands it on to the ear
   // position.
   if (!std::isfinite(earOffset))
      earOffset = 0.0f;
}

void CameraData::initPersistFields() {
   Parent::initPersistFields();
   addField("earOffset", TypeF32, Offset(earOffset, CameraData));
}

// ---- Camera -------------------------------------------------------------------------------------

Camera::Camera() {
   mNetFlags |= Ghostable;
   mTypeMask |= CameraObjectType;
   mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
}

bool Camera::onNewDataBlock(GameBaseData* dptr) {
   // The cast also yields null for a null datablock, so both a missing and a wrong type end here,
   // before mDataBlock changes.
   auto* data = dynamic_cast<CameraData*>(dptr);
   if (!data) {
      Con::errorf("Camera: %s is no CameraData", dptr ? dptr->getIdString() : "none");
      return false;
   }
   if (!Parent::onNewDataBlock(dptr))
      return false;
   mDataBlock = data;
   scriptOnNewDataBlock();
   return true;
}

bool Camera::onAdd() {
   if (!Parent::onAdd())
      return false;
   // The angles from the transform the object was placed with.
   setTransform(getTransform());
   // With zero delta vectors, a frame drawn before the first tick shows the starting place instead
   // of a slide from elsewhere.
   mDeltaPos = getPosition();
   mDeltaRot = mRot;
   mDeltaPosVec = mDeltaRotVec = Point3F();
   scriptOnAdd();
   return true;
}

void Camera::onRemove() {
   scriptOnRemove();
   Parent::onRemove();
}

// The common end of the movement paths: it stores the angles and the matrix together so they
// cannot drift apart. Only rot.x (pitch) and rot.z (yaw) shape the matrix.
void Camera::setPosition(const Point3F& pos, const Point3F& rot) {
   if (!isFinite(pos) || !isFinite(rot))
      return;   // a NaN place would spread to everything that looks through the camera
   MatrixF xRot(EulerF(rot.x, 0.0f, 0.0f));
   MatrixF zRot(EulerF(0.0f, 0.0f, rot.z));
   // Pitch is applied first and yaw second, which keeps the horizon level; the other order would
   // tilt the view.
   MatrixF m = zRot * xRot;
   m.setPosition(pos);
   // The parent's version is called on purpose: this class's setTransform calls setPosition, so
   // using it here would recurse without end.
   Parent::setTransform(m);
   mRot = rot;
   if (mDataBlock)
      updateEarPosition(mDataBlock->earOffset);
}

void Camera::setTransform(const MatrixF& mat) {
   // The angles of the matrix's forward axis: a camera has no roll.
   Point3F fwd = mat.getForwardVector();
   Point3F rot;
   const F32 flat = std::sqrt(fwd.x * fwd.x + fwd.y * fwd.y);
   rot.x = std::atan2(fwd.z, flat);
   // A forward axis of (1, 0, 0) gives pitch 0 and yaw -pi/2. Looking straight up or down leaves
   // no horizontal direction to measure, so the yaw is set to 0.
   rot.z = flat > 1e-6f ? std::atan2(-fwd.x, fwd.y) : 0.0f;
   setPosition(mat.getPosition(), rot);
   if (isServerObject())
      setMaskBits(MoveMask);
}

void Camera::getCameraTransform(F32* pos, MatrixF* mat) {
   (void)pos;
   getEyeTransform(mat);
}

void Camera::setFlyMode() {
   mMode = FlyMode;
   mOrbitObject = nullptr;
   setMaskBits(MoveMask);
}

void Camera::setOrbitMode(GameBase* obj, const MatrixF& where, F32 minDist, F32 maxDist, F32 curDist) {
   if (!std::isfinite(minDist) || !std::isfinite(maxDist) || !std::isfinite(curDist)) {
      Con::errorf("Camera::setOrbitMode - the distances must be numbers");
      return;
   }
   mOrbitObject = obj;
   mOrbitPoint = where.getPosition();
   // Puts the limits in order before the current distance is clamped, as std::clamp needs low <=
   // high. Distances of -2, 8 and 20 become 0, 8 and 8; a minimum of 10 with a maximum of 5
   // becomes 5 and 5.
   mMinOrbitDist = std::max(0.0f, std::min(minDist, maxDist));
   mMaxOrbitDist = std::max(mMinOrbitDist, maxDist);
   mCurOrbitDist = std::clamp(curDist, mMinOrbitDist, mMaxOrbitDist);
   mMode = obj ? OrbitObjectMode : OrbitPointMode;
   Point3F fwd = where.getForwardVector();
   const F32 flat = std::sqrt(fwd.x * fwd.x + fwd.y * fwd.y);
   mRot.x = std::clamp(std::atan2(fwd.z, flat), -MaxPitch, MaxPitch);
   mRot.z = flat > 1e-6f ? std::atan2(-fwd.x, fwd.y) : 0.0f;
   Point3F pos;
   // orbitPlace reads the mode, the object, the distance and mRot, so all of them must be set
   // before this call.
   orbitPlace(&pos);
   setPosition(pos, mRot);
   setMaskBits(MoveMask);
}

// Works out where the camera stands from the current orbit state without changing it. Because
// mCurOrbitDist keeps the wanted distance, the camera moves back out by itself once a wall no
// longer blocks it. In object mode without an object, the stored orbit point serves as the centre.
void Camera::orbitPlace(Point3F* pos) {
   Point3F centre = mOrbitPoint;
   if (mMode == OrbitObjectMode && mOrbitObject)
      centre = mOrbitObject->getBoxCenter();
   MatrixF xRot(EulerF(mRot.x, 0.0f, 0.0f));
   MatrixF zRot(EulerF(0.0f, 0.0f, mRot.z));
   const Point3F fwd = (zRot * xRot).getForwardVector();
   Point3F want = centre - fwd * mCurOrbitDist;
   // In front of what stands between the centre and the wanted place.
   SceneContainer& c = isServerObject() ? gServerContainer : gClientContainer;
   RayInfo ri;
   // The followed object surrounds the start of the ray and would otherwise count as an obstacle
   // itself.
   const SceneObject* ignore = mMode == OrbitObjectMode ? static_cast<SceneObject*>(mOrbitObject) : nullptr;
   if (mCurOrbitDist > 0.0f && c.castRay(centre, want, kOrbitBlockers, &ri, ignore)) {
      // ri.t is the fraction of the ray at the hit: at distance 10 and t = 0.5 the camera stands
      // 10 * 0.5 - 0.2 = 4.8 from the centre. The floor of 0 stops a very near wall from pushing
      // it past the centre.
      const F32 dist = std::max(0.0f, ri.t * mCurOrbitDist - kOrbitWallGap);
      want = centre - fwd * dist;
   }
   *pos = want;
}

void Camera::processTick(const Move* move) {
   Parent::processTick(move);
   // Taken before the move is applied; the change test and the interpolation deltas below compare
   // against these.
   const Point3F startPos = getPosition();
   const Point3F startRot = mRot;
   if (move) {
      Point3F rot = mRot;
      rot.x = std::clamp(rot.x + move->pitch, -MaxPitch, MaxPitch);
      rot.z = wrapYaw(rot.z + move->yaw);
      Point3F pos = getPosition();
      if (mMode == OrbitObjectMode || mMode == OrbitPointMode) {
         // Must come before orbitPlace, which takes the viewing direction from mRot and not from
         // the local rot.
         mRot = rot;
         // Forward input shortens the distance, so moving forward zooms in, within the limits of
         // the orbit.
         mCurOrbitDist = std::clamp(mCurOrbitDist - move->y * movementSpeed() * ProcessList::TickSec, mMinOrbitDist,
                                    mMaxOrbitDist);
         orbitPlace(&pos);
      } else if (mMode == FlyMode) {
         MatrixF xRot(EulerF(rot.x, 0.0f, 0.0f));
         MatrixF zRot(EulerF(0.0f, 0.0f, rot.z));
         // Turns the move from the camera's own axes into world axes, so forward follows the view,
         // up and down included.
         const Point3F v = (zRot * xRot).mulV(Point3F(move->x, move->y, move->z));
         pos = pos + v * (movementSpeed() * ProcessList::TickSec);
      }
      if (mMode != StationaryMode)
         setPosition(pos, rot);
      if (isServerObject() && (getPosition() != startPos || mRot != startRot))
         setMaskBits(MoveMask);
   } else if ((mMode == OrbitObjectMode) && mOrbitObject) {
      // Following the object even without input.
      Point3F pos;
      orbitPlace(&pos);
      setPosition(pos, mRot);
   }
   mDeltaPos = getPosition();
   // The vector points back from the new place to the old one, so a delta of 1 draws the start of
   // the tick and 0 its end. For yaw, a step from 6.2 to 0.1 gives 6.1, which the wrap below turns
   // into about -0.18.
   mDeltaPosVec = startPos - mDeltaPos;
   mDeltaRot = mRot;
   mDeltaRotVec = startRot - mRot;
   // A yaw that wrapped is not turned the long way round between ticks.
   if (mDeltaRotVec.z > kTwoPi / 2)
      mDeltaRotVec.z -= kTwoPi;
   else if (mDeltaRotVec.z < -kTwoPi / 2)
      mDeltaRotVec.z += kTwoPi;
}

void Camera::interpolateTick(F32 delta) {
   Parent::interpolateTick(delta);
   // Blends the angles rather than the matrices and sets only the render transform; the position
   // and mRot used by the simulation stay as the tick left them.
   const Point3F rot = mDeltaRot + mDeltaRotVec * delta;
   MatrixF xRot(EulerF(rot.x, 0.0f, 0.0f));
   MatrixF zRot(EulerF(0.0f, 0.0f, rot.z));
   MatrixF m = zRot * xRot;
   m.setPosition(mDeltaPos + mDeltaPosVec * delta);
   setRenderTransform(m);
}

// ---- network ----------------------------------------------------------------------------------------

U32 Camera::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   U32 ret = Parent::packUpdate(conn, mask, s);
   // The controlling client runs the camera itself from its moves and the packet data.
   const bool own = getControllingClient() == conn && !(mask & InitialUpdateMask);
   // The flag is written in either case, because unpackUpdate always reads it. The five floats
   // after it must keep the same order there.
   if (s->writeFlag((mask & MoveMask) && !own)) {
      const Point3F p = getPosition();
      s->writeF32(p.x);
      s->writeF32(p.y);
      s->writeF32(p.z);
      s->writeF32(mRot.x);
      s->writeF32(mRot.z);
   }
   return ret;
}

void Camera::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (!s->isValid() || !s->readFlag())
      return;
   Point3F p, r;
   p.x = s->readF32();
   p.y = s->readF32();
   p.z = s->readF32();
   r.x = s->readF32();
   r.z = s->readF32();
   // Checked before anything is applied, so a bad update leaves the last good place standing.
   if (!isFinite(p) || !isFinite(r)) {
      s->setError("a camera place that is not a number");
      return;
   }
   setPosition(p, r);
   // The camera jumps to the received place: zero vectors keep interpolateTick from blending with
   // the old one.
   mDeltaPos = p;
   mDeltaRot = r;
   mDeltaPosVec = mDeltaRotVec = Point3F();
}

void Camera::writePacketData(GameConnection* conn, BitStream* s) {
   Parent::writePacketData(conn, s);
   const Point3F p = getPosition();
   s->writeF32(p.x);
   s->writeF32(p.y);
   s->writeF32(p.z);
   s->writeF32(mRot.x);
   s->writeF32(mRot.z);
   s->writeRangedU32(mMode, 0, ModeCount - 1);
   if (mMode == OrbitObjectMode || mMode == OrbitPointMode) {
      s->writeF32(mMinOrbitDist);
      s->writeF32(mMaxOrbitDist);
      s->writeF32(mCurOrbitDist);
      s->writeF32(mOrbitPoint.x);
      s->writeF32(mOrbitPoint.y);
      s->writeF32(mOrbitPoint.z);
      // Without a ghost of the object on this connection no index is sent, and the client orbits
      // the point written above instead.
      S32 ghost = mOrbitObject ? conn->getGhostIndex(mOrbitObject) : -1;
      if (s->writeFlag(ghost >= 0))
         s->writeInt(static_cast<U32>(ghost), NetConnection::GhostIdBitSize);
   }
}

void Camera::readPacketData(GameConnection* conn, BitStream* s) {
   Parent::readPacketData(conn, s);
   // Everything is read into locals in the order writePacketData wrote it, and the members change
   // only after the whole block has proved valid and finite.
   Point3F p, r;
   p.x = s->readF32();
   p.y = s->readF32();
   p.z = s->readF32();
   r.x = s->readF32();
   r.z = s->readF32();
   const U32 mode = s->readRangedU32(0, ModeCount - 1);
   F32 minD = 0, maxD = 0, curD = 0;
   Point3F point;
   GameBase* orbit = nullptr;
   if (mode == OrbitObjectMode || mode == OrbitPointMode) {
      minD = s->readF32();
      maxD = s->readF32();
      curD = s->readF32();
      point.x = s->readF32();
      point.y = s->readF32();
      point.z = s->readF32();
      // A ghost that is missing or is not a GameBase leaves orbit null.
      if (s->readFlag())
         orbit = dynamic_cast<GameBase*>(conn->resolveGhost(static_cast<S32>(s->readInt(NetConnection::GhostIdBitSize))));
   }
   if (!s->isValid())
      return;
   if (!isFinite(p) || !isFinite(r) || !std::isfinite(minD) || !std::isfinite(maxD) || !std::isfinite(curD) ||
       !isFinite(point)) {
      s->setError("camera packet data that is not a number");
      return;
   }
   mMode = static_cast<CameraMode>(mode);
   mMinOrbitDist = minD;
   mMaxOrbitDist = maxD;
   mCurOrbitDist = curD;
   mOrbitPoint = point;
   mOrbitObject = orbit;
   setPosition(p, r);
   mDeltaPos = p;
   mDeltaRot = r;
   mDeltaPosVec = mDeltaRotVec = Point3F();
}

// ---- script ---------------------------------------------------------------------------------------

ConsoleMethod(Camera, getPosition, const char*, 2, 2, "() The camera's position.") {
   const Point3F p = object->getPosition();
   char buf[256];
   std::snprintf(buf, sizeof(buf), "%g %g %g", p.x, p.y, p.z);
   return Con::getReturnString(buf);
}

ConsoleMethod(Camera, setFlyMode, void, 2, 2, "() The camera flies where the moves take it.") {
   object->setFlyMode();
}

ConsoleMethod(Camera, setOrbitMode, void, 7, 7,
              "(GameBase orbitObject, transform mat, float minDistance, float maxDistance, float curDistance)") {
   GameBase* obj = nullptr;
   // An empty name is allowed and selects orbiting around the point in the transform; a name that
   // finds nothing is an error.
   if (*argv[2] && !Sim::findObject(argv[2], obj)) {
      Con::errorf("Camera::setOrbitMode - \"%s\" is no game object", argv[2]);
      return;
   }
   // Numbers absent from the text keep these defaults, so "10 0 5" gives a place with an angle of
   // 0 about the z axis.
   F32 v[7] = {0, 0, 0, 0, 0, 1, 0};
   std::sscanf(argv[3], "%g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
   MatrixF where;
   // An axis of zero length has no direction to turn about, so the rotation is then left as
   // constructed.
   if (std::isfinite(v[6]) && Point3F(v[3], v[4], v[5]).len() > 0.0f)
      where.setAxisAngle(Point3F(v[3], v[4], v[5]), v[6]);
   where.setPosition(Point3F(v[0], v[1], v[2]));
   object->setOrbitMode(obj, where, std::strtof(argv[4], nullptr), std::strtof(argv[5], nullptr),
                        std::strtof(argv[6], nullptr));
}
