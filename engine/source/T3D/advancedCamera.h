// AdvancedCamera: a camera object that follows a player (and, in one mode, also a target) in one of
// six modes: track (stays where it is put and turns to the player), god view (a fixed offset in
// world axes), third person (an offset in the player's frame), third person towards a target,
// orbit (around the player, steered by the $advCamera:: globals) and static. The server holds the
// settings; the controlling client places the camera itself every frame (advancedCameraModes.cpp),
// pulled in front of walls and kept above the ground.
//   %cam = new AdvancedCamera() { dataBlock = FollowCam; };
//   %cam.setPlayerObject(%player);
//   %cam.setOrbitMode();
//   %client.setControlObject(%cam);
#pragma once

#include "T3D/shapeBase.h"

class AdvancedCameraData : public ShapeBaseData {
   typedef ShapeBaseData Parent;

public:
   // ORDER: the constructor, the fields and the pack follow this order.
   Point3F lookAtOffset{0.0f, 0.0f, 2.0f};
   Point3F thirdPersonOffset{0.0f, -2.0f, 2.0f};
   Point3F godViewOffset{0.0f, -10.0f, 10.0f};
   F32 maxTerrainDiff = 2.0f;
   Point3F orbitOffset{0.0f, 0.0f, 5.0f};
   Point2F orbitMinMaxZoom{1.0f, 1000.0f};
   Point2F orbitMinMaxDeclination{10.0f, 100.0f};
   F32 damping = 0.25f;

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   static void initPersistFields();
   DECLARE_CONOBJECT(AdvancedCameraData);
};

class AdvancedCamera : public ShapeBase {
   typedef ShapeBase Parent;

public:
   enum Mode : S32 { TrackMode = 0, GodViewMode, ThirdPersonMode, ThirdPersonTargetMode, OrbitMode, StaticMode };
   enum AdvancedCameraMasks : U32 {
      CameraMoveMask = Parent::NextFreeMask,   // 0x10000000
      NextFreeMask = CameraMoveMask << 1,
   };
   // What the camera is kept above and in front of.
   static constexpr U32 BlockerMask = 12;   // TerrainObjectType | InteriorObjectType

   AdvancedCamera();
   ~AdvancedCamera() override;

   bool onAdd() override;
   void onRemove() override;
   void onDeleteNotify(SimObject* obj) override;
   void onCameraScopeQuery(NetConnection* conn) override;
   void onEditorEnable();
   void onEditorDisable();
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool onNewDataBlock(GameBaseData* dptr) override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 dt) override;
   void writePacketData(GameConnection* conn, BitStream* stream) override;
   void readPacketData(GameConnection* conn, BitStream* stream) override;
   void getCameraTransform(F32* pos, MatrixF* mat) override;

   // ---- references ----
   void setPlayerObject(GameBase* obj);
   void setTargetObject(GameBase* obj);
   GameBase* getPlayerObject() const { return mPlayerObject; }
   GameBase* getTargetObject() const { return mTargetObject; }
   // Mode setters: false (with the console error) when the objects the mode needs are missing.
   bool setMode(Mode mode);
   S32 getMode() const { return mMode; }

   // ---- per frame (advancedCameraModes.cpp) ----
   void updateOrbitInput(F32 dt);
   // The wanted place for the mode; false when the mode cannot say (missing objects, bad mode).
   bool getWantedPosition(Point3F* out);
   Point3F followTerrain(const Point3F& p);
   Point3F avoidObstruction(const Point3F& p);
   bool getLookAtPoint(Point3F* out);
   void setCameraTransform(const Point3F& p);

   // Working copies and state, public for the console methods and tests.
   bool mFollowTerrain = false;
   bool mVerticalFreedom = false;
   Point3F mCameraPosition;
   Point3F mRot;
   Point3F mLookAtOffset, mThirdPersonOffset, mGodViewOffset, mOrbitOffset;
   Point2F mOrbitMinMaxZoom, mOrbitMinMaxDeclination;
   F32 mDamping = 0.6f;
   F32 mZoomDistance = 10.0f;
   F32 mDeclination = 0.7853982f;
   F32 mAzimuth = 1.5707964f;
   F32 mYawRate = 0.0f, mPitchRate = 0.0f, mZoomRate = 0.0f;

   AdvancedCameraData* getCameraData() const { return mDataBlock; }
   DECLARE_CONOBJECT(AdvancedCamera);

private:
   // The reference steps shared by the setters and the packet reader.
   void setReference(SimObjectPtr<GameBase>& slot, GameBase* obj);
   void clearReference(SimObjectPtr<GameBase>& slot);
   ShapeBase* playerShape() const;
   ShapeBase* targetShape() const;

   AdvancedCameraData* mDataBlock = nullptr;
   SimObjectPtr<GameBase> mPlayerObject;
   SimObjectPtr<GameBase> mTargetObject;
   S32 mMode = ThirdPersonMode;
};
