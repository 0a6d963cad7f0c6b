/*
 * Places a terrain file's ground in the world as a scene object. Loading fills mFile and sets the
 * object box from its bounds; the ray and polygon queries then hand their work to that file in
 * terrain space, answering false while no file is held. The console methods read the same file for
 * scripts.
 */
#include "terrain/terrainBlock.h"

#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"

#include <cstdio>

IMPLEMENT_CONOBJECT(TerrainBlock);

TerrainBlock::TerrainBlock() {
   mTypeMask |= TerrainObjectType | StaticObjectType;
}

TerrainBlock::~TerrainBlock() = default;

Signal<void(TerrainBlock*)>& TerrainBlock::getAddedSignal() {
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
   // The overlap test runs first, so a box that misses leaves the list untouched. The list then
   // needs the block's transform before the file adds points, because the file adds them in
   // terrain space.
   if (!mFile || !getWorldBox().isOverlapped(box) || !polyList->setTransform(&mObjToWorld, mObjScale))
      return false;
   return mFile->buildPolyList(polyList, worldBoxToObject(box)) > 0;
}

ConsoleMethod(TerrainBlock, getTriangleCount, S32, 2, 2, "() Triangles of the ground (two a square with ground).") {
   return object->getFile() ? static_cast<S32>(object->getFile()->getTriangleCount()) : 0;
}

ConsoleMethod(TerrainBlock, getSquareSize, S32, 2, 2, "() Whole metres between height samples.") {
   return object->getSquareSize();
}

ConsoleMethod(TerrainBlock, getHeight, const char*, 3, 3, "(\"x y\") The ground's height at a terrain-space point, or \"\" where there is none.") {
   Point2F p;
   F32 h;
   // The empty string lets a script tell missing ground from ground at height 0, which prints as
   // "0".
   if (std::sscanf(argv[2], "%f %f", &p.x, &p.y) != 2 || !object->getHeight(p, &h))
      return "";
   char buf[32];
   std::snprintf(buf, sizeof(buf), "%g", h);
   return Con::getReturnString(buf);
}
