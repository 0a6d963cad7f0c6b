#include "atlas/atlasInstance.h"

#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"

IMPLEMENT_CONOBJECT(AtlasInstance);

AtlasInstance::AtlasInstance() {
   mTypeMask |= AtlasObjectType | StaticObjectType;
}

AtlasInstance::~AtlasInstance() = default;

Signal<void(AtlasInstance*)>& AtlasInstance::getAddedSignal() {
   static Signal<void(AtlasInstance*)> signal;
   return signal;
}

void AtlasInstance::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Media");
   addField("atlasFile", TypeFilename, Offset(mResourceName, AtlasInstance));
   endGroup("Media");
}

bool AtlasInstance::loadResource(const char* file) {
   mTOC = AtlasTOC::load(file);
   if (!mTOC) {
      Con::errorf("AtlasInstance::onAdd - unable to load Atlas file \"%s\"", file);
      return false;
   }
   setObjBox(mTOC->bounds);
   return true;
}

bool AtlasInstance::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
   F32 t;
   Point3F n;
   if (!mTOC || !mTOC->castRay(start, end, &t, &n))
      return false;
   setRayHit(info, start, end, t, n);
   return true;
}

bool AtlasInstance::buildPolyList(AbstractPolyList* polyList, const Box3F& box) {
   if (!mTOC || !getWorldBox().isOverlapped(box) || !polyList->setTransform(&mObjToWorld, mObjScale))
      return false;
   return mTOC->buildPolyList(polyList, worldBoxToObject(box)) > 0;
}

ConsoleMethod(AtlasInstance, getChunkCount, S32, 2, 2, "() Loaded collision chunks.") {
   return object->getGeomTOC() ? static_cast<S32>(object->getGeomTOC()->chunks.size()) : 0;
}

ConsoleMethod(AtlasInstance, getTriangleCount, S32, 2, 2, "() Triangles of the loaded collision chunks.") {
   return object->getGeomTOC() ? static_cast<S32>(object->getGeomTOC()->getTriangleCount()) : 0;
}
