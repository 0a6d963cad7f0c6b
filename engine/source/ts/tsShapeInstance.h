// TSShapeInstance: one object's use of a shared TSShape: the pose of its nodes (the default pose,
// or what its animation threads make of it), the detail level it shows, which mesh objects show,
// its own copy of the material list (skins rename it, dynamic skin layers replace its slots), and
// the render list of a frame. Threads play sequences: a position 0..1 along the sequence moved
// by time and a time scale; where several threads animate one node, the higher priority wins
// (the later thread when equal).
//   TSShapeInstance inst(TSShape::load("shapes/player.gltf"));
//   TSThread* t = inst.addThread();
//   inst.setSequence(t, inst.getShape()->findSequence("run"), 0.0f);
//   inst.advanceTime(0.032f);                          // every thread, one tick
//   const MatrixF& hand = inst.getNodeTransform(inst.getShape()->findNode("mount0"));
//   inst.reSkin("blue", "base");                       // slots "base.body" -> "blue.body"
#pragma once

#include "ts/dynamicSkinLayer.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"

#include <memory>
#include <string>
#include <vector>

class AbstractPolyList;
class TSShapeInstance;

// One animation playing on an instance; made and owned by the instance (addThread).
class TSThread {
public:
   S32 getSequence() const { return mSequence; }
   // 0..1 along the sequence.
   F32 getPos() const { return mPos; }
   // Seconds from the sequence's start.
   F32 getTime() const;
   F32 getTimeScale() const { return mTimeScale; }
   // A sequence that does not wrap has reached its end (or its start, running backwards).
   bool isAtEnd() const { return mAtEnd; }

private:
   friend class TSShapeInstance;
   explicit TSThread(const TSShape* shape) : mShape(shape) {}
   const TSShape* mShape;
   S32 mSequence = -1;
   F32 mPos = 0.0f;
   F32 mTimeScale = 1.0f;
   bool mAtEnd = false;
   U32 mOrder = 0;   // when it was added: the later of two equal priorities wins
};

class TSShapeInstance {
public:
   struct MeshObjectInstance {
      S32 objectIndex = 0;
      F32 visibility = 1.0f;
      bool forceHidden = false;   // left out of rendering whatever the visibility
   };
   // What a frame draws of the instance: one entry per shown mesh of the current detail. Draw
   // the mesh's indices and primitives over `verts` and `norms` (one per vertex of the mesh)
   // placed by `transform`: a rigid mesh's own vertices and its node's transform, a skinned
   // mesh's vertices as its bones pose them now, already in shape space.
   struct RenderItem {
      S32 objectIndex;
      S32 materialSlot;            // of the mesh's first primitive (each primitive names its own)
      Box3F bounds;                // shape space
      const TSMesh* mesh = nullptr;
      MatrixF transform;           // mesh space to shape space
      const Point3F* verts = nullptr;
      const Point3F* norms = nullptr;
   };
   // Where a segment first meets the instance's meshes.
   struct RayHit {
      F32 t = 0.0f;                // 0..1 along the segment
      Point3F normal;              // shape space, unit length, toward the segment's start
      S32 objectIndex = -1;
   };

   explicit TSShapeInstance(std::shared_ptr<TSShape> shape, bool loadMaterials = true);
   ~TSShapeInstance();
   TSShapeInstance(const TSShapeInstance&) = delete;
   TSShapeInstance& operator=(const TSShapeInstance&) = delete;

   const std::shared_ptr<TSShape>& getShapeResource() const { return mShape; }

   const TSShape* getShape() const { return mShape.get(); }
   TSMaterialList* getMaterialList() const { return mMaterialList.get(); }
   S32 getNumMeshObjects() const { return static_cast<S32>(mMeshObjects.size()); }
   MeshObjectInstance& getMeshObject(S32 i) { return mMeshObjects[i]; }
   const MeshObjectInstance& getMeshObject(S32 i) const { return mMeshObjects[i]; }
   // The name index of a mesh object's object.
   S32 getMeshNameIndex(S32 i) const { return mShape->objects[mMeshObjects[i].objectIndex].nameIndex; }

   // Renames every material slot that starts with `oldBase` to start with `newBase` instead (case
   // does not count; an empty prefix means "base") and maps the renamed slots again.
   void reSkin(const std::string& newBase, const std::string& oldBase);
   // Puts the layer's material into the slot named by its skin tag, building the blended
   // material from the script-chosen template when no material of that name exists.
   void applyDynamicSkinLayer(const DynamicSkinLayer& layer);

   // ---- detail ----
   // The detail level the render list uses (at first the shape's most detailed drawn one).
   void setCurrentDetail(S32 detail) { mCurrentDetail = detail; }
   S32 getCurrentDetail() const { return mCurrentDetail; }

   // ---- animation ----
   TSThread* addThread();
   void destroyThread(TSThread* thread);
   S32 getThreadCount() const { return static_cast<S32>(mThreads.size()); }
   TSThread* getThread(S32 i) const { return mThreads[i].get(); }
   // Plays `sequence` (-1: none) from `pos`; false when the shape has no such sequence.
   bool setSequence(TSThread* thread, S32 sequence, F32 pos);
   void setPos(TSThread* thread, F32 pos);
   // A negative scale plays backwards; 0 holds the pose.
   void setTimeScale(TSThread* thread, F32 scale);
   // Moves a thread (or every thread) on by `seconds` times its time scale.
   void advanceTime(F32 seconds, TSThread* thread);
   void advanceTime(F32 seconds);
   // Every node's transform in shape space, in the pose the threads make now.
   const std::vector<MatrixF>& getNodeTransforms() const;
   const MatrixF& getNodeTransform(S32 node) const;

   // ---- queries ----
   // The meshes a frame draws: visible (visibility above 0) and not forced hidden.
   void prepRender(std::vector<RenderItem>& out) const;
   // The nearest hit of the segment start..end (shape space) on the meshes of detail `detail`,
   // each where its node is now. Visibility does not count: hidden meshes still collide.
   bool castRay(const Point3F& start, const Point3F& end, S32 detail, RayHit* hit) const;
   // The nearest hit over several details, the list read up to an end marker -1.
   bool castRay(const Point3F& start, const Point3F& end, const std::vector<S32>& details, RayHit* hit) const;
   // Adds the triangles of detail `detail` to `list`, each mesh where its node is now: the
   // list's transform (the object's, as set by the caller) is followed by each node's transform
   // while its mesh adds, then restored. With `cull` (shape space) only triangles that may meet
   // it are added. With `onlyObject` (0 or more) only that object's mesh is added (a collider
   // made of one convex piece per object). Returns the triangles added.
   U32 buildPolyList(AbstractPolyList* list, S32 detail, const Box3F* cull, S32 onlyObject = -1) const;

   // ---- drawing (tsShapeInstanceRender.cpp) ----
   // Adds a draw for every primitive of `items` (what prepRender gave), placed in the world by
   // `objToWorld` (scale included) and dressed with its material slot's texture.
   void render(const std::vector<RenderItem>& items, const MatrixF& objToWorld, std::vector<GFXDrawMesh>& out,
               const ColorF& color = ColorF(1.0f, 1.0f, 1.0f, 1.0f)) const;
   // prepRender and render in one.
   void render(const MatrixF& objToWorld, std::vector<GFXDrawMesh>& out) const;

   // The structure of the instance as text, lines ended by "\r\n".
   std::string dump() const;

   // The blended materials built for dynamic skins, one per material name, kept for reuse.
   static CustomMaterial* findBuiltMaterial(const char* name);
   static void clearBuiltMaterials();

private:
   std::shared_ptr<TSShape> mShape;
   std::unique_ptr<TSMaterialList> mMaterialList;
   std::vector<MeshObjectInstance> mMeshObjects;
   S32 mCurrentDetail = 0;
   std::vector<std::unique_ptr<TSThread>> mThreads;
   U32 mNextThreadOrder = 0;
   // The pose, worked out when asked for after a thread changed.
   mutable std::vector<MatrixF> mNodeTransforms;
   mutable bool mNodesDirty = true;
   void animate() const;
   // Skinned meshes in the pose of now, by the shape's mesh index, made when first asked for.
   struct PosedMesh {
      std::vector<Point3F> verts, norms;
      Box3F bounds;
      bool valid = false;
   };
   mutable std::vector<PosedMesh> mPosed;
   // Skinned meshes as drawn, by the shape's mesh index, refilled from the pose every frame.
   mutable std::vector<std::unique_ptr<GFXMeshBuffer>> mSkinBuffers;
   const PosedMesh& posed(const TSMesh* mesh) const;
};
