// TerrainBlock: the mission's legacy terrain, a TerrainFile (see terrainFile.h for the format)
// placed in the world. The object's origin is terrain space's origin (sample 0, 0), so a block
// of square size s at (-128 s, -128 s, 0) is centred on the world's origin. Both sides load the
// file named by "terrainFile": the server's object sends only its name and placement.
//   new TerrainBlock(Terrain) { terrainFile = "terrains/hills.terrain"; position = "-1024 -1024 0"; };
//   F32 h; if (terrain->getHeight(Point2F(x, y), &h)) ...     // terrain space
#pragma once

#include "core/tSignal.h"
#include "scene/sceneResourceObject.h"
#include "sceneGraph/sceneWorldMesh.h"
#include "terrain/terrainFile.h"

#include <memory>

class TerrainBlock : public SceneResourceObject {
   typedef SceneResourceObject Parent;

public:
   TerrainBlock();
   ~TerrainBlock() override;

   const TerrainFile* getFile() const { return mFile.get(); }
   // Whole metres between samples (the file's; 0 before it is loaded).
   S32 getSquareSize() const { return mFile ? mFile->getSquareSize() : 0; }
   // The ground at a terrain-space point (see TerrainFile); false off the block or over an
   // empty square.
   bool getHeight(const Point2F& pos, F32* height) const { return mFile && mFile->getHeight(pos, height); }
   bool getNormal(const Point2F& pos, Point3F* normal, bool normalize = true) const {
      return mFile && mFile->getNormal(pos, normal, normalize);
   }
   bool getHeightAndNormal(const Point2F& pos, F32* height, Point3F* normal) const {
      return getHeight(pos, height) && getNormal(pos, normal);
   }

   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box) override;
   // Drawn flat-shaded from its collision polygons.
   void prepRenderImage(SceneRenderState* state) override { mWorldMesh.prepRender(this, state, ColorF(0.42f, 0.55f, 0.3f)); }

   // Triggered at the end of every successful onAdd, once the block is in the scene and its
   // empty squares are known (server and client): the physics world builds its terrain
   // collider from here.
   static Signal<void(TerrainBlock*)>& getAddedSignal();

   static void initPersistFields();
   DECLARE_CONOBJECT(TerrainBlock);

protected:
   bool loadResource(const char* file) override;
   void unloadResource() override { mFile.reset(); }
   void onResourceAdded() override { getAddedSignal().trigger(this); }

private:
   std::shared_ptr<TerrainFile> mFile;
   SceneWorldMesh mWorldMesh;
};
