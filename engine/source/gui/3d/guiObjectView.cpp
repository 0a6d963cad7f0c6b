#include "gui/3d/guiObjectView.h"

#include "console/console.h"
#include "gfx/gfx3D.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxTypes.h"
#include "math/mathUtils.h"
#include "platform/platform.h"
#include "sceneGraph/lightManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"
#include "ts/tsShapeInstance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

IMPLEMENT_CONOBJECT(GuiObjectView);

namespace {

constexpr F32 DegToRad = 3.1415927f / 180.0f;

bool boolArg(const char* s) {
   return strcasecmp(s, "true") == 0 || std::strtod(s, nullptr) != 0.0;
}

std::unique_ptr<TSShapeInstance> loadInstance(const char* name) {
   std::shared_ptr<TSShape> shape = name && *name ? TSShape::load(name) : nullptr;
   if (!shape)
      return nullptr;
   return std::make_unique<TSShapeInstance>(shape, true);
}

} // namespace

GuiObjectView::GuiObjectView() {
   std::fill(std::begin(mMountNodes), std::end(mMountNodes), -1);
   mCameraMatrix.setPosition(mCameraPos);
   updateLightDirection();
}

GuiObjectView::~GuiObjectView() = default;

void GuiObjectView::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Lighting");
   addField("azimuth", TypeF32, Offset(mAzimuth, GuiObjectView));
   addField("elevation", TypeF32, Offset(mElevation, GuiObjectView));
   addField("LightColor", TypeColorF, Offset(mLightColor, GuiObjectView));
   addField("Ambient", TypeColorF, Offset(mAmbient, GuiObjectView));
   endGroup("Lighting");
   addGroup("Camera");
   addField("LockOrbit", TypeBool, Offset(mLockOrbit, GuiObjectView));
   addField("OrbitDistance", TypeF32, Offset(mLockedOrbitDist, GuiObjectView));
   addField("LockXRotation", TypeBool, Offset(mLockXRotation, GuiObjectView));
   addField("LockedXRotation", TypeF32, Offset(mLockedXRotation, GuiObjectView));
   addField("LockZRotation", TypeBool, Offset(mLockZRotation, GuiObjectView));
   addField("LockedZRotation", TypeF32, Offset(mLockedZRotation, GuiObjectView));
   addField("modelRotX", TypeF32, Offset(mCameraRot.x, GuiObjectView));
   addField("modelRotY", TypeF32, Offset(mCameraRot.y, GuiObjectView));
   addField("modelRotZ", TypeF32, Offset(mCameraRot.z, GuiObjectView));
   endGroup("Camera");
}

void GuiObjectView::updateLightDirection() {
   // NaN clamps to the low end (std::clamp keeps it, and the light would go nowhere).
   const F32 a = std::isnan(mAzimuth) ? 0.0f : std::clamp(mAzimuth, 0.0f, 359.0f);
   const F32 e = std::isnan(mElevation) ? -360.0f : std::clamp(mElevation, -360.0f, 360.0f);
   const Point3F v = MathUtils::getVectorFromAngles(a * DegToRad, e * DegToRad);
   mLightDirection = Point3F(-v.x, -v.y, -v.z);
}

void GuiObjectView::onStaticModified(const char* slotName, const char* newValue) {
   Parent::onStaticModified(slotName, newValue);
   updateLightDirection();
}

bool GuiObjectView::onWake() {
   if (!Parent::onWake())
      return false;
   if (!mFakeSun)
      mFakeSun.reset(gClientSceneGraph->getLightManager()->createLightInfo());
   mFakeSun->mColor = ColorF(mLightColor.red, mLightColor.green, mLightColor.blue, 1.0f);
   mFakeSun->mAmbient = ColorF(mAmbient.red, mAmbient.green, mAmbient.blue, 1.0f);
   mFakeSun->mDirection = mLightDirection;
   return true;
}

// ---- mouse ----

void GuiObjectView::onMouseDown(const GuiEvent& event) {
   if (!mActive || !mVisible || !mAwake)
      return;
   mMouseState = 1;
   mLastMousePoint = event.mousePoint;
   mouseLock();
}

void GuiObjectView::onMouseUp(const GuiEvent& event) {
   (void)event;
   mouseUnlock();
   mMouseState = 0;
}

void GuiObjectView::onMouseDragged(const GuiEvent& event) {
   if (mMouseState != 1)
      return;
   const Point2I d = event.mousePoint - mLastMousePoint;
   mCameraRot.x += static_cast<F32>(d.y) * 0.01f;
   mCameraRot.z += static_cast<F32>(d.x) * 0.01f;
   mLastMousePoint = event.mousePoint;
}

void GuiObjectView::onRightMouseDown(const GuiEvent& event) {
   mMouseState = 2;
   mLastMousePoint = event.mousePoint;
   mouseLock();
}

void GuiObjectView::onRightMouseUp(const GuiEvent& event) {
   onMouseUp(event);
}

void GuiObjectView::onRightMouseDragged(const GuiEvent& event) {
   if (mMouseState != 2)
      return;
   mOrbitDist += static_cast<F32>(event.mousePoint.y - mLastMousePoint.y) * 0.01f;
   mLastMousePoint = event.mousePoint;
}

void GuiObjectView::onMouseEnter(const GuiEvent& event) {
   (void)event;
   Con::executef(this, "onMouseEnter");
}

void GuiObjectView::onMouseLeave(const GuiEvent& event) {
   (void)event;
   Con::executef(this, "onMouseLeave");
}

// ---- camera and drawing ----

bool GuiObjectView::processCameraQuery(CameraQuery* query) {
   const F32 rx = mLockXRotation ? mLockedXRotation : mCameraRot.x;
   const F32 rz = mLockZRotation ? mLockedZRotation : mCameraRot.z;
   mCameraMatrix = MatrixF(EulerF(0.0f, 0.0f, rz)) * MatrixF(EulerF(rx, 0.0f, 0.0f));
   const F32 d = mLockOrbit ? mLockedOrbitDist : mOrbitDist;
   mCameraPos = mOrbitPos - mCameraMatrix.getForwardVector() * d;
   mCameraMatrix.setPosition(mCameraPos);
   query->farPlane = 2100.0f;
   query->nearPlane = 0.42f;
   query->fov = 45.0f;
   query->cameraMatrix = mCameraMatrix;
   return true;
}

MatrixF GuiObjectView::mountTransform(S32 i) const {
   const TSShapeInstance* mounted = mMountedModels[i].get();
   MatrixF point;
   const S32 node = mounted->getShape()->findNode("mountPoint");
   if (node >= 0)
      point = mounted->getNodeTransform(node);
   const Point3F o = point.getPosition() * -1.0f;
   MatrixF at = mModel->getNodeTransform(mMountNodes[i]);
   at.setPosition(at.mulP(o));
   return at;
}

void GuiObjectView::renderWorld(const RectI& updateRect) {
   (void)updateRect;
   if (!mModel)
      return;
   GFXRenderPass pass;
   pass.viewport = mSaveViewport;
   pass.projection = mSaveProjection;
   pass.worldToCamera = mSaveModelview;
   if (!mFakeSun)
      mFakeSun.reset(gClientSceneGraph->getLightManager()->createLightInfo());
   mFakeSun->mColor = ColorF(mLightColor.red, mLightColor.green, mLightColor.blue, 1.0f);
   mFakeSun->mAmbient = ColorF(mAmbient.red, mAmbient.green, mAmbient.blue, 1.0f);
   mFakeSun->mDirection = mLightDirection;
   LightManager* lm = gClientSceneGraph->getLightManager();
   lm->registerGlobalLight(mFakeSun.get());
   pass.light = lm->getActiveLight().toGFXLight();
   mModel->render(MatrixF(), pass.draws);
   for (S32 i = 0; i < MaxMounts; ++i)
      if (mMountedModels[i] && mMountNodes[i] >= 0)
         mMountedModels[i]->render(mountTransform(i), pass.draws);
   GFX->renderPass(pass);
   lm->resetLights();
   mLastRenderTime = Platform::getVirtualMilliseconds();
}

void GuiObjectView::advanceTime(F32 timeDelta) {
   if (mModel && mAnimThread)
      mModel->advanceTime(timeDelta, mAnimThread);
}

// ---- the model ----

void GuiObjectView::setModel(const char* shapeName) {
   mModel.reset();
   mAnimThread = nullptr;
   std::unique_ptr<TSShapeInstance> inst = loadInstance(shapeName);
   if (!inst) {
      Con::warnf("GuiObjectView: Failed to load model %s. Please check your model name and load a valid model.", shapeName);
      return;
   }
   mModel = std::move(inst);
   const TSShape* shape = mModel->getShape();
   mOrbitPos = shape->center;
   mMinOrbitDist = shape->radius;
   if (shape->radius > mMaxOrbitDist)
      mMaxOrbitDist = shape->radius + 10.0f;
   mLastRenderTime = Platform::getVirtualMilliseconds();
   for (S32 i = 0; i < MaxMounts; ++i) {
      char name[16];
      std::snprintf(name, sizeof(name), "mount%d", i);
      mMountNodes[i] = shape->findNode(name);
   }
   if (!shape->sequences.empty())
      mAnimThread = mModel->addThread();
   mHiddenMeshes.clear();
}

void GuiObjectView::setSeq(S32 index) {
   if (static_cast<U32>(index) > static_cast<U32>(MaxSequence)) {
      Con::warnf("GuiObjectView: The index %d is outside the permissible range. Please specify an animation index in the range [0, %d]",
                 index, MaxSequence);
      return;
   }
   if (!mModel)
      return;
   mAnimationSeq = index;
   if (mAnimThread && index < static_cast<S32>(mModel->getShape()->sequences.size()))
      mModel->setSequence(mAnimThread, index, 0.0f);
}

void GuiObjectView::setMount(const char* shapeName, S32 mountPoint) {
   // The range is checked before the slot is touched.
   if (mountPoint < 0 || mountPoint >= MaxMounts)
      return;
   mMountedModels[mountPoint].reset();
   std::unique_ptr<TSShapeInstance> inst = loadInstance(shapeName);
   if (!inst) {
      Con::warnf("GuiObjectView: Failed to load mounted object model %s. Please check your model name and load a valid model.",
                 shapeName);
      return;
   }
   mMountedModels[mountPoint] = std::move(inst);
}

void GuiObjectView::unMount(S32 mountPoint) {
   if (mountPoint >= 0 && mountPoint < MaxMounts)
      mMountedModels[mountPoint].reset();
}

void GuiObjectView::setOrbitDistance(F32 distance) {
   mOrbitDist = std::clamp(std::isnan(distance) ? mMinOrbitDist : distance, mMinOrbitDist,
                           std::max(mMinOrbitDist, mMaxOrbitDist));
}

void GuiObjectView::setSkinName(const char* skin, const char* oldSkin) {
   if (!mModel)
      return;
   std::string newName;
   if (skin[0] == '\x01') {
      // A tagged string: its text, when the id names one (an unknown id changes nothing).
      const char* text = NetStringTable::get().lookupString(static_cast<U32>(std::strtoul(skin + 1, nullptr, 10)));
      if (!text)
         return;
      newName = text;
   } else {
      NetStringTable::get().addString(skin);
      newName = skin;
   }
   const std::string old = oldSkin ? std::string(oldSkin) : mSkinName;
   mModel->reSkin(newName, old);
   mSkinName = newName;
}

// ---- mesh hiding ----

void GuiObjectView::applyHiddenMeshes() {
   if (!mModel)
      return;
   for (S32 i = 0; i < mModel->getNumMeshObjects(); ++i) {
      const bool hidden =
         std::find(mHiddenMeshes.begin(), mHiddenMeshes.end(), mModel->getMeshNameIndex(i)) != mHiddenMeshes.end();
      TSShapeInstance::MeshObjectInstance& m = mModel->getMeshObject(i);
      m.visibility = hidden ? 0.0f : 1.0f;
      m.forceHidden = hidden;
   }
}

void GuiObjectView::meshOffAll() {
   if (!mModel)
      return;
   mHiddenMeshes.clear();
   for (const TSShape::Object& o : mModel->getShape()->objects)
      if (o.nameIndex >= 0 && std::find(mHiddenMeshes.begin(), mHiddenMeshes.end(), o.nameIndex) == mHiddenMeshes.end())
         mHiddenMeshes.push_back(o.nameIndex);
   applyHiddenMeshes();
}

void GuiObjectView::meshOnAll() {
   mHiddenMeshes.clear();
   applyHiddenMeshes();
}

void GuiObjectView::meshOff(const char* name) {
   if (!mModel)
      return;
   const TSShape* shape = mModel->getShape();
   for (const TSShape::Object& o : shape->objects) {
      if (o.nameIndex < 0 || strcasecmp(shape->getName(o.nameIndex), name) != 0)
         continue;
      if (std::find(mHiddenMeshes.begin(), mHiddenMeshes.end(), o.nameIndex) == mHiddenMeshes.end())
         mHiddenMeshes.push_back(o.nameIndex);
      break;
   }
   applyHiddenMeshes();
}

void GuiObjectView::meshOn(const char* name) {
   if (!mModel)
      return;
   const TSShape* shape = mModel->getShape();
   for (auto it = mHiddenMeshes.begin(); it != mHiddenMeshes.end(); ++it)
      if (strcasecmp(shape->getName(*it), name) == 0) {
         mHiddenMeshes.erase(it);
         break;
      }
   applyHiddenMeshes();
}

std::string GuiObjectView::getMeshList(bool onlyVisible) const {
   std::string out;
   if (!mModel)
      return out;
   const TSShape* shape = mModel->getShape();
   for (const TSShape::Object& o : shape->objects) {
      if (o.nameIndex < 0)
         continue;
      const bool hidden = std::find(mHiddenMeshes.begin(), mHiddenMeshes.end(), o.nameIndex) != mHiddenMeshes.end();
      if (hidden != onlyVisible) {
         out += ' ';
         out += shape->getName(o.nameIndex);
      }
   }
   return out;
}

void GuiObjectView::printMeshList(bool hidden) const {
   if (!mModel)
      return;
   const TSShape* shape = mModel->getShape();
   for (const TSShape::Object& o : shape->objects) {
      if (o.nameIndex < 0)
         continue;
      const bool listed = std::find(mHiddenMeshes.begin(), mHiddenMeshes.end(), o.nameIndex) != mHiddenMeshes.end();
      if (listed == hidden)
         Con::errorf("nameIndex %3d: %s ", o.nameIndex, shape->getName(o.nameIndex));
   }
}

// ---- dynamic skin layers ----

bool GuiObjectView::addDynamicSkinLayerTexture(const char* skinTag, const char* texture, const char* materialName) {
   if (mDynamicSkinLayers.size() >= DynamicSkinLayers::MaxRecords) {
      Con::errorf("AddDynamicSkinLayerTexture(): Max number of textures reached! (%d)",
                  static_cast<S32>(mDynamicSkinLayers.size()));
      return false;
   }
   return DynamicSkinLayers::addTexture(mDynamicSkinLayers, skinTag, texture, materialName);
}

bool GuiObjectView::resetDynamicSkin(const char* skinTag, const char* texture, const char* materialName) {
   DynamicSkinLayers::reset(mDynamicSkinLayers, skinTag, texture, materialName);
   return true;
}

void GuiObjectView::updateDynamicSkins() {
   if (!mModel)
      return;
   for (const DynamicSkinLayer& layer : mDynamicSkinLayers)
      mModel->applyDynamicSkinLayer(layer);
}

// ---- script methods ----

ConsoleMethod(GuiObjectView, setModel, void, 3, 3,
              "(string shapeName)\nSets the model to be displayed in this control\n\n\\param shapeName Name of the model to display.\n") {
   object->setModel(argv[2]);
}

ConsoleMethod(GuiObjectView, setSeq, void, 3, 3,
              "(int index)\nSets the animation to play for the viewed object.\n\n\\param index The index of the animation to play.") {
   object->setSeq(static_cast<S32>(std::strtol(argv[2], nullptr, 10)));
}

ConsoleMethod(GuiObjectView, setMount, void, 4, 4,
              "(string shapeName, int mountPoint)\nMounts the given model to the specified mount point of the primary model "
              "displayed in this control.\n\n\\param shapeName Name of the model to mount.\\param mountPoint Index of the "
              "mount point to be mounted to. Corresponds to \"mountPointN\" in your shape where N is the number passed here.") {
   object->setMount(argv[2], static_cast<S32>(std::strtol(argv[3], nullptr, 10)));
}

ConsoleMethod(GuiObjectView, setOrbitDistance, void, 3, 3,
              "(float distance)\nSets the distance at which the camera orbits the object. Clamped to the acceptable range "
              "defined in the class by min and max orbit distances.\n\n\\param distance The distance to set the orbit to "
              "(will be clamped).") {
   object->setOrbitDistance(static_cast<F32>(std::strtod(argv[2], nullptr)));
}

ConsoleMethod(GuiObjectView, unMount, void, 3, 3, "(mountpoint)") {
   object->unMount(static_cast<S32>(std::strtol(argv[2], nullptr, 10)));
}

ConsoleMethod(GuiObjectView, setSkinName, void, 3, 4, "ObjectView.setSkinName(skin, oldSkin)") {
   object->setSkinName(argv[2], argc > 3 ? argv[3] : nullptr);
}

ConsoleMethod(GuiObjectView, rotate, void, 5, 5, "ObjectView.rotate(posX, posY, posZ)") {
   object->setDataField(StringTable->insert("modelRotX"), nullptr, argv[2]);
   object->setDataField(StringTable->insert("modelRotY"), nullptr, argv[3]);
   object->setDataField(StringTable->insert("modelRotZ"), nullptr, argv[4]);
}

ConsoleMethod(GuiObjectView, MeshOffAll, void, 2, 2, "() Hide all meshes") {
   object->meshOffAll();
}

ConsoleMethod(GuiObjectView, MeshOnAll, void, 2, 2, "() Show all meshes") {
   object->meshOnAll();
}

ConsoleMethod(GuiObjectView, MeshOff, void, 3, 3, "(string meshname)") {
   object->meshOff(argv[2]);
}

ConsoleMethod(GuiObjectView, MeshOn, void, 3, 3, "(string meshname)") {
   object->meshOn(argv[2]);
}

ConsoleMethod(GuiObjectView, MeshOffList, void, 2, 2, "() List all not visible meshes") {
   object->printMeshList(true);
}

ConsoleMethod(GuiObjectView, MeshOnList, void, 2, 2, "List all visible meshes") {
   object->printMeshList(false);
}

ConsoleMethod(GuiObjectView, getMeshList, const char*, 3, 3, "(bool onlyVisibles) Get a list of meshes") {
   // The whole list, however long (not cut at a fixed buffer size).
   const std::string list = object->getMeshList(boolArg(argv[2]));
   char* buf = Con::getReturnBuffer(static_cast<U32>(list.size() + 1));
   std::memcpy(buf, list.c_str(), list.size() + 1);
   return buf;
}

ConsoleMethod(GuiObjectView, ResetDynamicSkin, bool, 5, 5, "(string skinTag, string texture, string materialName)") {
   return object->resetDynamicSkin(argv[2], argv[3], argv[4]);
}

ConsoleMethod(GuiObjectView, AddDynamicSkinLayerTexture, bool, 5, 5, "(string skinTag, string texture, string materialName)") {
   return object->addDynamicSkinLayerTexture(argv[2], argv[3], argv[4]);
}

ConsoleMethod(GuiObjectView, UpdateDynamicSkins, void, 2, 2, "") {
   object->updateDynamicSkins();
}
