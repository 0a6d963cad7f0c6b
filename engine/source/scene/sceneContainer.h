// SceneContainer: the scene objects of one side (the server's or the client's) with box queries
// and segment ray casts. The server and client containers are kept apart, so a local game's
// ghosts never answer a server query.
//   std::vector<SceneObject*> hits;
//   gServerContainer.findObjects(box, PlayerObjectType, hits);
//   RayInfo ri;
//   if (gServerContainer.castRay(start, end, TerrainObjectType | InteriorObjectType, &ri)) ...
#pragma once

#include "math/mBox.h"

#include <functional>
#include <vector>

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
   void addObject(SceneObject* obj);
   void removeObject(SceneObject* obj);
   // The object moved or changed size.
   void checkBins(SceneObject* obj);

   // Every object of `mask` whose world box overlaps `box`, in insertion order.
   void findObjects(const Box3F& box, U32 mask, std::vector<SceneObject*>& out) const;
   void findObjects(const Box3F& box, U32 mask, const std::function<void(SceneObject*)>& callback) const;
   void findObjects(U32 mask, std::vector<SceneObject*>& out) const;
   // The closest hit of the segment start..end among objects of `mask`.
   bool castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info,
                const SceneObject* ignore = nullptr) const;
   U32 getObjectCount() const { return static_cast<U32>(mObjects.size()); }

private:
   std::vector<SceneObject*> mObjects;
};

extern SceneContainer gServerContainer;
extern SceneContainer gClientContainer;
