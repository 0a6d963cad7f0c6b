/*
 * Places a loaded interior in the world and passes collision queries on to its detail level 0.
 * Until loadResource has succeeded there is no level, so ray casts and polygon requests return
 * false and the console counts are 0.
 */
#include "interior/interiorInstance.h"

#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"

IMPLEMENT_CONOBJECT(InteriorInstance);

InteriorInstance::InteriorInstance() {
   // Or-ed in, so the type bits set by the base class stay.
   mTypeMask |= InteriorObjectType | StaticObjectType;
}

InteriorInstance::~InteriorInstance() = default;

Signal<void(InteriorInstance*)>& InteriorInstance::getAddedSignal() {
   // Constructed on first use, so it can be connected to during static initialisation.
   static Signal<void(InteriorInstance*)> signal;
   return signal;
}

void InteriorInstance::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Media");
   // The path is kept in the inherited mResourceName.
   addField("interiorFile", TypeFilename, Offset(mResourceName, InteriorInstance));
   endGroup("Media");
}

bool InteriorInstance::loadResource(const char* file) {
   mResource = InteriorResource::load(file);
   if (!mResource) {
      Con::errorf("InteriorInstance::onAdd - unable to load interior \"%s\"", file);
      return false;
   }
   // Takes the box of the level that also answers the collision queries; the resource needs at
   // least one level here.
   setObjBox(mResource->getDetailLevel(0)->getBoundingBox());
   return true;
}

bool InteriorInstance::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
   const Interior* level = getDetailLevel(0);
   F32 t;
   Point3F n;
   if (!level || !level->castRay(start, end, &t, &n))
      return false;
   // The level's t is a fraction of the segment, so both ends go along with it.
   setRayHit(info, start, end, t, n);
   return true;
}

bool InteriorInstance::buildPolyList(AbstractPolyList* polyList, const Box3F& box) {
   const Interior* level = getDetailLevel(0);
   // The world box is checked first, so the list gets this object's transform only when the
   // interior may have something to add.
   if (!level || !getWorldBox().isOverlapped(box) || !polyList->setTransform(&mObjToWorld, mObjScale))
      return false;
   // The tree is in interior space, so the box is converted first. True means at least one polygon
   // was added.
   return level->buildPolyList(polyList, worldBoxToObject(box)) > 0;
}

ConsoleMethod(InteriorInstance, getHullCount, S32, 2, 2, "() Convex hulls of the collision detail level.") {
   const Interior* level = object->getDetailLevel(0);
   return level ? static_cast<S32>(level->getHullCount()) : 0;
}

ConsoleMethod(InteriorInstance, getTriangleCount, S32, 2, 2, "() Triangles of the collision detail level's surfaces.") {
   const Interior* level = object->getDetailLevel(0);
   return level ? static_cast<S32>(level->getTriangleCount()) : 0;
}

ConsoleMethod(InteriorInstance, getNumDetailLevels, S32, 2, 2, "() Detail levels of the interior.") {
   return object->getResource() ? static_cast<S32>(object->getResource()->getNumDetailLevels()) : 0;
}
