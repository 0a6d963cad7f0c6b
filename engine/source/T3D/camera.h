// Camera: the engine's free and orbit camera, a client's control or camera object. In fly mode the
// client's moves turn it (pitch and yaw) and move it along where it looks; in orbit mode it circles
// an object or a point at a distance the moves change, kept in front of walls. Its place is the
// position and the x (pitch) and z (yaw) angles; setPosition builds the transform from them.
// A camera may have an ear: a point `earOffset` ahead of it from which the game is heard
// (cameraEar.cpp).
//   %cam = new Camera() { dataBlock = Observer; };
//   %cam.setTransform("0 -10 5 0 0 1 0");
//   %client.setControlObject(%cam);
#pragma once

#include "T3D/shapeBase.h"

class CameraData : public ShapeBaseData {
   typedef ShapeBaseData Parent;

public:
   F32 earOffset = 0.0f;   // world units ahead of the camera along its forward axis

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   static void initPersistFields();
   DECLARE_CONOBJECT(CameraData);
};

class Camera : public ShapeBase {
   typedef ShapeBase Parent;

public:
   enum CameraMode : U32 { StationaryMode = 0, FreeRotateMode, FlyMode, OrbitObjectMode, OrbitPointMode, ModeCount };
   enum CameraMasks : U32 {
      MoveMask = Parent::NextFreeMask,   // the position and angles changed
      NextFreeMask = MoveMask << 1,
   };
   static constexpr F32 MaxPitch = 1.3962f;   // 80 degrees up or down

   Camera();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dptr) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;

   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void writePacketData(GameConnection* conn, BitStream* stream) override;
   void readPacketData(GameConnection* conn, BitStream* stream) override;

   // The place: the transform from `pos` and the angles `rot` (x pitch, z yaw), then the ear.
   void setPosition(const Point3F& pos, const Point3F& rot);
   void setTransform(const MatrixF& mat) override;
   const Point3F& getRotation() const { return mRot; }
   void getCameraTransform(F32* pos, MatrixF* mat) override;

   CameraMode getMode() const { return mMode; }
   void setFlyMode();
   // Orbit `obj` (or, without one, the point of `where`) between the distances; the camera starts
   // `curDist` away along the turn of `where`.
   void setOrbitMode(GameBase* obj, const MatrixF& where, F32 minDist, F32 maxDist, F32 curDist);

   // ---- ear (cameraEar.cpp) ----
   void updateEarPosition(F32 offset);
   const Point3F& getEarPosition() const { return mEarPosition; }

   DECLARE_CONOBJECT(Camera);

private:
   void orbitPlace(Point3F* pos);
   // Whether this camera is the local client's control object, or the server object of that ghost.
   bool isLocalControlCamera();

   CameraData* mDataBlock = nullptr;
   Point3F mRot;
   Point3F mEarPosition;
   CameraMode mMode = FlyMode;
   SimObjectPtr<GameBase> mOrbitObject;
   Point3F mOrbitPoint;
   F32 mMinOrbitDist = 0.0f;
   F32 mMaxOrbitDist = 0.0f;
   F32 mCurOrbitDist = 0.0f;
   // The last tick's move for interpolation: where it ended and the step back to the one before.
   Point3F mDeltaPos, mDeltaPosVec, mDeltaRot, mDeltaRotVec;
};
