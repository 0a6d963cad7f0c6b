// SceneContainer: the scene objects of one side (the server's or the client's) with box queries,
// segment ray casts and the collision polygons in a box. The server and client containers are
// kept apart, so a local game's ghosts never answer a server query.
//
// Objects are filed in a grid of square bins over x and y (BinSize metres, BinCount a side),
// repeated across the world: an object lies in the bins its world box covers, taken modulo the
// grid, so a query reads only the bins under its box and a ray only the bins along its path,
// however large the world. An object as wide as the whole grid (a terrain) goes in one overflow
// list that every query reads.
//   std::vector<SceneObject*> hits;
//   gServerContainer.findObjects(box, PlayerObjectType, hits);
//   RayInfo ri;
//   if (gServerContainer.castRay(start, end, TerrainObjectType | InteriorObjectType, &ri)) ...
//   ConcretePolyList polys;
//   gServerContainer.buildPolyList(box, InteriorObjectType, &polys);
#pragma once

#include "math/mBox.h"

#include <functional>
#include <vector>

class AbstractPolyList;
class SceneObject;

struct RayInfo {
   SceneObject* object = nullptr;
   Point3F point;     // world space
   Point3F normal;    // world space, unit length
   F32 t = 0.0f;      // 0..1 along the segment
   U32 material = 0;
};

class SceneContainer {
public:
   static constexpr F32 BinSize = 16.0f;
   static constexpr S32 BinCount = 64;

   // Where an object is filed; kept in the object.
   struct BinRef {
      S32 minX = 0, maxX = -1, minY = 0, maxY = -1;   // bin columns and rows, before the wrap
      bool filed = false;
      bool overflow = false;
      U32 queryKey = 0;   // the last query that met the object (each is met once per query)
      U64 order = 0;      // when it was added: results come in this order
      U32 index = 0;      // in mObjects
   };

   SceneContainer();
   ~SceneContainer();
   SceneContainer(const SceneContainer&) = delete;
   SceneContainer& operator=(const SceneContainer&) = delete;

   void addObject(SceneObject* obj);
   void removeObject(SceneObject* obj);
   // The object moved or changed size.
   void checkBins(SceneObject* obj);

   // Every object of `mask` whose world box overlaps `box`, in the order they were added.
   void findObjects(const Box3F& box, U32 mask, std::vector<SceneObject*>& out) const;
   void findObjects(const Box3F& box, U32 mask, const std::function<void(SceneObject*)>& callback) const;
   void findObjects(U32 mask, std::vector<SceneObject*>& out) const;
   // The closest hit of the segment start..end among objects of `mask`. An object whose scale is
   // not positive on every axis is not tested (its object space does not exist).
   bool castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info,
                const SceneObject* ignore = nullptr) const;
   // The collision polygons of every object of `mask` whose world box overlaps `box` (world
   // space), each object setting the list's transform to its own. False when none were added.
   bool buildPolyList(const Box3F& box, U32 mask, AbstractPolyList* polyList) const;

   U32 getObjectCount() const { return static_cast<U32>(mObjects.size()); }
   // Rises whenever an object of StaticObjectType is added, removed, moved or resized, so a
   // cache of the static world's polygons (what a player collides with) knows when to refill.
   U32 getStaticRevision() const { return mStaticRevision; }
   // Objects in the overflow list (wider than the grid); for tests and statistics.
   U32 getOverflowCount() const { return static_cast<U32>(mOverflow.size()); }

private:
   std::vector<SceneObject*>& bin(S32 x, S32 y) const;
   void fileObject(SceneObject* obj);
   void unfileObject(SceneObject* obj);
   void noteStaticChange(const SceneObject* obj);
   static void sortByOrder(std::vector<SceneObject*>& out, size_t from);
   // A fresh key for one query (every object counts as unmet).
   U32 nextQueryKey() const;
   // Tests one object against the ray; updates `best` when it is hit closer.
   void castRayObject(SceneObject* o, const Point3F& start, const Point3F& end, U32 mask,
                      const SceneObject* ignore, RayInfo& best, bool& hit) const;

   std::vector<SceneObject*> mObjects;                // every object, unordered
   mutable std::vector<std::vector<SceneObject*>> mBins;   // BinCount * BinCount, row-major by x
   std::vector<SceneObject*> mOverflow;
   mutable U32 mQueryKey = 0;
   U64 mNextOrder = 0;
   U32 mStaticRevision = 0;
};

extern SceneContainer gServerContainer;
extern SceneContainer gClientContainer;
