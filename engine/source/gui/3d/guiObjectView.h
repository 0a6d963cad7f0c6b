// GuiObjectView: one model (a character, an item) in a small scene of its own, with up to 32
// models mounted on its "mount<i>" nodes, a light of its own, and a camera that orbits the model:
// a left drag turns it, a right drag zooms. Locks fix the orbit distance or a rotation.
//   new GuiObjectView(Preview) { extent = "256 256"; azimuth = 200; elevation = 30; };
//   Preview.setModel("art/shapes/hero.dts");  Preview.setSeq(1);  Preview.setMount("art/sword.dts", 0);
//   Preview.MeshOff("Helmet");  Preview.AddDynamicSkinLayerTexture("body", "art/tattoo", "heroSkin");
#pragma once

#include "core/iTickable.h"
#include "gui/3d/guiTSCtrl.h"
#include "ts/dynamicSkinLayer.h"

#include <memory>
#include <string>
#include <vector>

class LightInfo;
class TSShapeInstance;
class TSThread;

class GuiObjectView : public GuiTSCtrl, public virtual ITickable {
   typedef GuiTSCtrl Parent;

public:
   static constexpr S32 MaxMounts = 32;
   static constexpr S32 MaxSequence = 6;

   GuiObjectView();
   ~GuiObjectView() override;

   bool onWake() override;
   void onStaticModified(const char* slotName, const char* newValue) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   void onRightMouseDragged(const GuiEvent& event) override;
   bool processCameraQuery(CameraQuery* query) override;
   void renderWorld(const RectI& updateRect) override;

   void processTick() override {}
   void interpolateTick(F32) override {}
   void advanceTime(F32 timeDelta) override;

   void setModel(const char* shapeName);
   void setSeq(S32 index);
   void setMount(const char* shapeName, S32 mountPoint);
   void unMount(S32 mountPoint);
   void setOrbitDistance(F32 distance);
   void setSkinName(const char* skin, const char* oldSkin);
   void meshOffAll();
   void meshOnAll();
   void meshOff(const char* name);
   void meshOn(const char* name);
   // Names of the named meshes not listed as hidden (onlyVisible) or listed, each after a space.
   std::string getMeshList(bool onlyVisible) const;
   void printMeshList(bool hidden) const;
   bool addDynamicSkinLayerTexture(const char* skinTag, const char* texture, const char* materialName);
   bool resetDynamicSkin(const char* skinTag, const char* texture, const char* materialName);
   void updateDynamicSkins();

   TSShapeInstance* getModel() const { return mModel.get(); }
   TSShapeInstance* getMountedModel(S32 i) const { return i >= 0 && i < MaxMounts ? mMountedModels[i].get() : nullptr; }
   F32 getOrbitDistance() const { return mOrbitDist; }
   const Point3F& getCameraPos() const { return mCameraPos; }
   const Point3F& getLightDirection() const { return mLightDirection; }

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiObjectView);

private:
   void updateLightDirection();
   void applyHiddenMeshes();
   // The mounted model's place: its "mountPoint" node on the shown model's mount node.
   MatrixF mountTransform(S32 i) const;

   S32 mMouseState = 0;   // 0 none, 1 rotating, 2 zooming
   std::unique_ptr<TSShapeInstance> mModel;
   std::unique_ptr<TSShapeInstance> mMountedModels[MaxMounts];
   S32 mMountNodes[MaxMounts];
   std::string mSkinName;
   TSThread* mAnimThread = nullptr;
   U32 mLastRenderTime = 0;
   S32 mAnimationSeq = 0;
   Point2I mLastMousePoint;
   std::unique_ptr<LightInfo> mFakeSun;
   std::vector<S32> mHiddenMeshes;
   std::vector<DynamicSkinLayer> mDynamicSkinLayers;
   F32 mMaxOrbitDist = 5.0f;
   F32 mMinOrbitDist = 0.0f;
   F32 mOrbitDist = 5.0f;
   ColorF mLightColor{1.0f, 1.0f, 1.0f, 1.0f};
   ColorF mAmbient{0.5f, 0.5f, 0.5f, 1.0f};
   Point3F mLightDirection;
   F32 mAzimuth = 180.0f;
   F32 mElevation = 45.0f;
   bool mLockXRotation = false, mLockZRotation = false, mLockOrbit = false;
   F32 mLockedXRotation = 0.0f;
   F32 mLockedZRotation = 0.0f;
   F32 mLockedOrbitDist = 20.0f;
   Point3F mCameraPos{0.0f, 1.75f, 1.25f};
   MatrixF mCameraMatrix;
   Point3F mCameraRot{0.0f, 0.0f, 3.9f};
   Point3F mOrbitPos;
};
