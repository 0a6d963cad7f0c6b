/*
 * Places a fixed shape in the scene, loaded by file name instead of through a datablock. onAdd
 * loads the shape, builds its instance and detail lists, and announces the object through a
 * signal; ray tests and polygon queries then work from those lists. On the network the name
 * travels with the transform, and a ghost must have received it before its own onAdd can load the
 * shape. Later updates only move or scale the ghost.
 */
#include "T3D/tsStatic.h"

#include "console/console.h"
#include "collision/abstractPolyList.h"
#include "console/consoleTypes.h"

#include <cmath>
#include <cstring>

IMPLEMENT_CONOBJECT(TSStatic);

namespace {
// Names travel as strings of at most this many characters (the bit stream's limit).
constexpr U32 kMaxShapeNameLength = 255;
} // namespace

TSStatic::TSStatic() {
   mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
   mNetFlags |= Ghostable;
}

TSStatic::~TSStatic() = default;

Signal<void(TSStatic*)>& TSStatic::getAddedSignal() {
   // Created on the first call, so code that subscribes during static initialization finds it
   // ready.
   static Signal<void(TSStatic*)> s;
   return s;
}

void TSStatic::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Media");
   addField("shapeName", TypeFilename, Offset(mShapeName, TSStatic));
   endGroup("Media");
}

bool TSStatic::onAdd() {
   // The shape comes first: an object whose shape cannot be had is not added at all.
   if (!mShapeName || !*mShapeName) {
      Con::errorf("TSStatic::onAdd: no shape name!");
      return false;
   }
   // Checked here because the name must fit in one network string: 255 characters pass, 256 are
   // refused.
   if (std::strlen(mShapeName) > kMaxShapeNameLength) {
      Con::errorf("TSStatic::onAdd: shape name longer than %u characters: %.40s...", kMaxShapeNameLength, mShapeName);
      return false;
   }
   std::shared_ptr<TSShape> shape = TSShape::load(mShapeName);
   if (!shape) {
      Con::errorf("TSStatic::onAdd: unable to load shape: %s", mShapeName);
      return false;
   }
   // The parent's onAdd comes after the shape has loaded, so a failed load has nothing to undo.
   if (!Parent::onAdd())
      return false;

   mShapeInstance = std::make_unique<TSShapeInstance>(shape, isClientObject());
   mCollisionDetails = shape->findNumberedDetails("Collision-");
   mLOSDetails = shape->findNumberedDetails("LOS-");
   if (mLOSDetails.empty())
      mLOSDetails = mCollisionDetails;
   // The -1 marks the end for loops over these lists. It is added after the fallback copy, so each
   // list gets just one: collision details {2, 3} and no "LOS-" details give {2, 3, -1} twice.
   mCollisionDetails.push_back(-1);
   mLOSDetails.push_back(-1);

   setObjBox(shape->bounds);
   setRenderTransform(getTransform());
   getAddedSignal().trigger(this);
   return true;
}

void TSStatic::onRemove() {
   Parent::onRemove();
   mShapeInstance.reset();
}

void TSStatic::onTransformChanged() {
   if (isServerObject())
      setMaskBits(TransformMask);
}

U32 TSStatic::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   U32 retMask = Parent::packUpdate(conn, mask, s);
   if (s->writeFlag(mask & TransformMask)) {
      writeTransform(s);
      // The shape goes with the first update; a ghost never changes its shape.
      s->writeString(mShapeName ? mShapeName : "");
   }
   return retMask;
}

void TSStatic::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (!s->isValid() || !s->readFlag())
      return;
   MatrixF m;
   Point3F scale;
   if (!readTransform(s, &m, &scale))
      return;
   std::string name = s->readString();
   if (!s->isValid())
      return;
   // Each transform update carries the name, and it has to be read to keep the stream in step, but
   // it is taken only before the ghost is added.
   if (!isProperlyAdded())
      mShapeName = StringTable->insert(name.c_str());
   setScale(scale);
   setTransform(m);
   // The render transform is set as well, so the ghost is drawn at its new place at once.
   setRenderTransform(m);
}

bool TSStatic::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
   TSShapeInstance::RayHit hit;
   if (!mShapeInstance || !mShapeInstance->castRay(start, end, mLOSDetails, &hit))
      return false;
   setRayHit(info, start, end, hit.t, hit.normal);
   return true;
}

bool TSStatic::buildPolyList(AbstractPolyList* list, const Box3F& box) {
   if (!mShapeInstance || !mWorldBox.isOverlapped(box) || !list->setTransform(&mObjToWorld, mObjScale))
      return false;
   list->setObject(this);
   const Box3F cull = worldBoxToObject(box);
   U32 added = 0;
   // A shape with no collision details has only the end mark, so nothing is added and the result
   // is false; the drawn meshes are not used instead.
   for (S32 d : mCollisionDetails) {
      if (d < 0)
         break;
      added += mShapeInstance->buildPolyList(list, d, &cull);
   }
   return added > 0;
}

ConsoleMethod(TSStatic, getTriangleCount, S32, 2, 2, "() Triangles of the shape's most detailed drawn level.") {
   TSShapeInstance* inst = object->getShapeInstance();
   if (!inst)
      return 0;
   const TSShape* shape = inst->getShape();
   return static_cast<S32>(shape->getTriangleCount(shape->findMostDetailed()));
}

ConsoleMethod(TSStatic, getCollisionMeshCount, S32, 2, 2, "() Meshes of the shape's collision details.") {
   TSShapeInstance* inst = object->getShapeInstance();
   if (!inst)
      return 0;
   const TSShape* shape = inst->getShape();
   S32 n = 0;
   for (S32 d : object->getCollisionDetails()) {
      if (d < 0)
         break;
      S32 first, count;
      shape->getDetailObjects(d, &first, &count);
      // An object of the detail may have no mesh at this level and is then not counted: objects 4
      // to 6 with meshes for 4 and 6 add 2.
      for (S32 i = first; i < first + count; ++i)
         n += shape->getMesh(i, shape->getObjectDetail(d)) ? 1 : 0;
   }
   return n;
}
