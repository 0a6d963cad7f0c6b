#include "terrain/terrainBlock.h"

#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"

IMPLEMENT_CONOBJECT(TerrainBlock);

TerrainBlock::TerrainBlock() {
   mTypeMask |= TerrainObjectType | StaticObjectType;
}

TerrainBlock::~TerrainBlock() = default;

Signal<void(TerrainBlock*)>& TerrainBlock::getAddSignal() {
   static Signal<void(TerrainBlock*)> signal;
   return signal;
}

void TerrainBlock::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Media");
   addField("terrainFile", TypeFilename, Offset(mResourceName, TerrainBlock));
   endGroup("Media");
}

bool TerrainBlock::loadResource(const char* file) {
   mFile = TerrainFile::load(file);
   if (!mFile) {
      Con::errorf("TerrainBlock::onAdd - unable to load terrain file \"%s\"", file);
      return false;
   }
   setObjBox(mFile->getBounds());
   return true;
}

bool TerrainBlock::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
   F32 t;
   Point3F n;
   if (!mFile || !mFile->castRay(start, end, &t, &n))
      return false;
   setRayHit(info, start, end, t, n);
   return true;
}

bool TerrainBlock::buildPolyList(AbstractPolyList* polyList, const Box3F& box) {
   if (!mFile || !getWorldBox().isOverlapped(box) || !polyList->setTransform(&mObjToWorld, mObjScale))
      return false;
   return mFile->buildPolyList(polyList, worldBoxToObject(box)) > 0;
}
