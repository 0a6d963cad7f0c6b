// worldQueriesBench: what the world's collision queries cost. A scene of one terrain block
// (256 x 256 samples, 8 m squares), 50 interiors (a building of a dozen brushes each) and 1,000
// static shapes (TSStatic crates colliding as boxes of 12 triangles) is queried with 100,000 segment ray casts (the closest hit) and 100,000
// box queries (the polygons in a small box) through the server container; in the same run the
// same queries go to Bullet's collision world holding the same triangles (a
// btHeightfieldTerrainShape for the terrain, btBvhTriangleMeshShapes for the interiors and
// shapes). It prints queries per second both ways, their ratio (goal: at least Bullet's rate),
// and how often the two agree on what a ray hits.
//
//   worldQueriesBench [--rays N] [--boxes N] [--seed N]
#include "collision/concretePolyList.h"
#include "console/console.h"
#include "interior/interiorInstance.h"
#include "scene/sceneContainer.h"
#include "sim/sim.h"
#include "terrain/heightMap.h"
#include "terrain/terrainBlock.h"

#include "support/benchWorld.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace benchWorld;

// A steady clock does not jump when the system time is adjusted, so an interval measured with it
// is never negative.
typedef std::chrono::steady_clock Clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr U32 InteriorCount = 50;
constexpr U32 ShapeCount = 1000;

// The Bullet side of the comparison and the owner of all it needs. The raw pointers are freed by
// the destructor body; after it the unique_ptr members go in reverse order of declaration, so the
// world is destroyed before the broadphase, dispatcher and configuration it refers to. Keep that
// declaration order. The height samples live here because a Bullet heightfield shape keeps a
// pointer to its samples instead of copying them.
struct Scene {
   std::vector<btTriangleMesh*> meshes;
   std::vector<btCollisionShape*> shapes;
   std::vector<btCollisionObject*> objects;
   std::vector<F32> heights;
   std::unique_ptr<btDefaultCollisionConfiguration> config;
   std::unique_ptr<btCollisionDispatcher> dispatcher;
   std::unique_ptr<btDbvtBroadphase> broadphase;
   std::unique_ptr<btCollisionWorld> world;
   // Objects leave the world while it still exists, then the shapes go, and the meshes last,
   // because a triangle mesh shape refers to the mesh it was built from.
   ~Scene() {
      for (btCollisionObject* o : objects) {
         world->removeCollisionObject(o);
         delete o;
      }
      for (btCollisionShape* s : shapes)
         delete s;
      for (btTriangleMesh* m : meshes)
         delete m;
   }
   // Takes ownership of the new collision object but not of the shape. Many objects may share one
   // shape, so the caller puts each shape into `shapes` exactly once; a second entry would be
   // deleted twice.
   void add(btCollisionShape* shape, const btTransform& t) {
      auto* o = new btCollisionObject();
      o->setCollisionShape(shape);
      o->setWorldTransform(t);
      world->addCollisionObject(o);
      objects.push_back(o);
   }
};

// The triangles of a box, as the crates' collision detail has them.
btTriangleMesh* boxMesh(const Box3F& b) {
   auto* mesh = new btTriangleMesh();
   // Corner i of the box: bit 0 picks the x side, bit 1 the y side, bit 2 the z side. Corner 5
   // (binary 101) is max x, min y, max z.
   auto c = [&](S32 i) {
      return btVector3((i & 1) ? b.maxExtents.x : b.minExtents.x, (i & 2) ? b.maxExtents.y : b.minExtents.y,
                       (i & 4) ? b.maxExtents.z : b.minExtents.z);
   };
   // One row per face, its corners in order around the edge. Each quad is cut along the diagonal
   // from its first to its third corner: {0, 4, 6, 2} gives 0 4 6 and 0 6 2, the first two
   // triangles of the crate file written in main.
   static const S32 Faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
   for (const auto& f : Faces) {
      mesh->addTriangle(c(f[0]), c(f[1]), c(f[2]));
      mesh->addTriangle(c(f[0]), c(f[2]), c(f[3]));
   }
   return mesh;
}

// Collects the triangles Bullet finds in a box, in world space.
struct TriangleGather : public btTriangleCallback {
   // Has to point to the transform of the object being searched before its triangles are walked;
   // bulletBoxQuery sets it anew for each object.
   const btTransform* xf = nullptr;
   std::vector<btVector3>* out = nullptr;
   // The corners arrive in the object's space. Three points are appended per triangle, so the
   // number of triangles is the size of `out` divided by 3.
   void processTriangle(btVector3* tri, int, int) override {
      for (int i = 0; i < 3; ++i)
         out->push_back((*xf)(tri[i]));
   }
};

// Collects the objects whose bounding boxes touch the query box. The cast holds because
// btCollisionWorld stores the collision object itself as the client pointer of its proxy.
struct BroadphaseGather : public btBroadphaseAabbCallback {
   std::vector<btCollisionObject*>* out = nullptr;
   bool process(const btBroadphaseProxy* proxy) override {
      out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
      return true;
   }
};

// Runs in two stages: the broadphase names the candidate objects, then each candidate's shape
// hands over the triangles near the box. The result can include triangles just outside the box,
// since no exact clipping follows. Both vectors belong to the caller, so their storage is reused
// from one query to the next.
void bulletBoxQuery(btCollisionWorld* world, const btVector3& lo, const btVector3& hi,
                    std::vector<btCollisionObject*>& hits, std::vector<btVector3>& tris) {
   hits.clear();
   tris.clear();
   BroadphaseGather bg;
   bg.out = &hits;
   world->getBroadphase()->aabbTest(lo, hi, bg);
   TriangleGather tg;
   tg.out = &tris;
   for (btCollisionObject* o : hits) {
      // The box in the object's space: the box around its corners there.
      const btTransform& xf = o->getWorldTransform();
      btTransform inv = xf.inverse();
      // Starts inside out, so that the first corner sets both ends.
      btVector3 llo(1e30f, 1e30f, 1e30f), lhi(-1e30f, -1e30f, -1e30f);
      for (int i = 0; i < 8; ++i) {
         // For a turned object the local box is larger than the query: a 2 x 2 m box seen from an
         // object turned 45 degrees about z becomes about 2.83 x 2.83 m.
         btVector3 c = inv(btVector3((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z()));
         llo.setMin(c);
         lhi.setMax(c);
      }
      tg.xf = &xf;
      // The cast needs a concave shape on every object. The heightfield, the triangle mesh and the
      // scaled mesh all are; adding a btBoxShape to the scene, for example, would break this.
      static_cast<btConcaveShape*>(o->getCollisionShape())->processAllTriangles(&tg, llo, lhi);
   }
}

} // namespace

int main(int argc, char** argv) {
   U32 rayCount = 100000, boxCount = 100000, seed = 7;
   // Options come in pairs of name and value. An unknown name is skipped together with its value,
   // and a last name without a value is ignored.
   for (int i = 1; i + 1 < argc; i += 2) {
      if (!std::strcmp(argv[i], "--rays"))
         rayCount = static_cast<U32>(std::atoi(argv[i + 1]));
      else if (!std::strcmp(argv[i], "--boxes"))
         boxCount = static_cast<U32>(std::atoi(argv[i + 1]));
      else if (!std::strcmp(argv[i], "--seed"))
         seed = static_cast<U32>(std::atoi(argv[i + 1]));
   }
   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();

   // ---- the scene, ours --------------------------------------------------------------------
   std::string dir = (std::filesystem::temp_directory_path() / ("worldQueries." + std::to_string(getpid()))).string();
   // The process id in the name keeps runs at the same time apart, which matters because the whole
   // directory is removed at the end.
   std::filesystem::create_directories(dir);
   std::string error;
   if (!writeWorldFiles(dir, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
   }
   // A crate drawn as a box and colliding as the same box's 12 triangles.
   std::ofstream(dir + "/crate.tshape") << "tshape 1\nnode root -1 0 0 0\nobject Body 0\nobject Hull 0\n"
                                           "detail high 64\ndetail Collision-1 -1\nmesh Body -1 -1 -1 0 1 1 2\n"
                                           "trimesh Hull Collision-1 -1\n"
                                           "v -1 -1 0\nv 1 -1 0\nv -1 1 0\nv 1 1 0\nv -1 -1 2\nv 1 -1 2\nv -1 1 2\nv 1 1 2\n"
                                           "t 0 4 6\nt 0 6 2\nt 1 3 7\nt 1 7 5\nt 0 1 5\nt 0 5 4\n"
                                           "t 2 6 7\nt 2 7 3\nt 0 2 3\nt 0 3 1\nt 4 5 7\nt 4 7 6\n";

   // One generator feeds the scene, then the rays, then the boxes. The same build with the same
   // seed and counts repeats the run; another --rays value leaves the scene alone but changes the
   // boxes, which are drawn later.
   std::mt19937 rng(seed);
   // Positions keep 40 m away from the terrain's edges. The range is mirrored around 0, so it
   // relies on a negative TerrainOrigin and a terrain centred on the world's origin.
   std::uniform_real_distribution<F32> place(TerrainOrigin + 40, -TerrainOrigin - 40), turn(0, 6.2831f);
   std::ostringstream script;
   script << "new TerrainBlock(Terrain) { terrainFile = \"" << dir << "/ground.terrain\"; position = \"" << TerrainOrigin
          << " " << TerrainOrigin << " 0\"; };\n";
   for (U32 i = 0; i < InteriorCount; ++i) {
      F32 x = place(rng), y = place(rng);
      // The angle is drawn in radians and written in degrees: 3.1416 * 57.2958 is about 180.
      script << "new InteriorInstance() { interiorFile = \"" << dir << "/building.brushes\"; position = \"" << x << " "
             << y << " " << groundAt(x, y) << "\"; rotation = \"0 0 1 " << turn(rng) * 57.2958f << "\"; };\n";
   }
   // The crate is 2 m along each side, so these factors give sides of 1 to 4 m, drawn separately
   // for each axis.
   std::uniform_real_distribution<F32> size(0.5f, 2.0f);
   for (U32 i = 0; i < ShapeCount; ++i) {
      F32 x = place(rng), y = place(rng);
      script << "new TSStatic() { shapeName = \"" << dir << "/crate.tshape\"; position = \"" << x << " " << y << " " << groundAt(x, y)
             << "\"; rotation = \"0 0 1 " << turn(rng) * 57.2958f << "\"; scale = \"" << size(rng) << " " << size(rng)
             << " " << size(rng) << "\"; };\n";
   }
   Con::evaluate(script.str().c_str(), false, "worldQueries.cs");
   // A script line that fails would leave a smaller scene and flattering rates, so the run stops
   // unless all 1 + 50 + 1,000 = 1,051 objects are there.
   if (gServerContainer.getObjectCount() != 1 + InteriorCount + ShapeCount) {
      std::fprintf(stderr, "worldQueriesBench: the scene has %u objects, not %u\n", gServerContainer.getObjectCount(),
                   1 + InteriorCount + ShapeCount);
      return 1;
   }

   // ---- the same triangles in Bullet ---------------------------------------------------------
   Scene bs;
   bs.config = std::make_unique<btDefaultCollisionConfiguration>();
   bs.dispatcher = std::make_unique<btCollisionDispatcher>(bs.config.get());
   bs.broadphase = std::make_unique<btDbvtBroadphase>();
   bs.world = std::make_unique<btCollisionWorld>(bs.dispatcher.get(), bs.broadphase.get(), bs.config.get());
   U64 ourTriangles = 0;
   // Each of these is built for the first object of its kind and then shared, so there is one
   // triangle tree for all interiors and one for all crates.
   btBvhTriangleMeshShape* buildingShape = nullptr;
   btBvhTriangleMeshShape* crateShape = nullptr;
   std::vector<SceneObject*> all;
   // Bullet's scene is built from the live objects and not from the script's text, so both sides
   // use the same transforms and scales.
   gServerContainer.findObjects(~0u, all);
   for (SceneObject* o : all) {
      if (auto* t = dynamic_cast<TerrainBlock*>(o)) {
         const TerrainFile* f = t->getFile();
         btTransform at;
         btHeightfieldTerrainShape* hf = terrainShape(f, TerrainOrigin, TerrainOrigin, bs.heights, &at);
         bs.shapes.push_back(hf);
         bs.add(hf, at);
         ourTriangles += f->getTriangleCount();
      } else if (auto* in = dynamic_cast<InteriorInstance*>(o)) {
         const Interior* level = in->getDetailLevel(0);
         // The first interior's triangles can stand for all of them because every interior was
         // created from the same file.
         if (!buildingShape) {
            btTriangleMesh* mesh = interiorMesh(level);
            bs.meshes.push_back(mesh);
            buildingShape = new btBvhTriangleMeshShape(mesh, true);
            bs.shapes.push_back(buildingShape);
         }
         bs.add(buildingShape, btFrom(in->getTransform()));
         ourTriangles += level->getTriangleCount();
      } else {
         if (!crateShape) {
            // Must stay the same box as the one written to crate.tshape, or the two sides would be
            // querying different triangles.
            btTriangleMesh* mesh = boxMesh(Box3F(Point3F(-1, -1, 0), Point3F(1, 1, 2)));
            bs.meshes.push_back(mesh);
            crateShape = new btBvhTriangleMeshShape(mesh, true);
            bs.shapes.push_back(crateShape);
         }
         // A Bullet object's transform is rigid, so each crate's scale goes into a thin wrapper
         // around the shared shape, which avoids a tree per crate.
         auto* scaled = new btScaledBvhTriangleMeshShape(crateShape, bt(o->getScale()));
         bs.shapes.push_back(scaled);
         bs.add(scaled, btFrom(o->getTransform()));
         ourTriangles += 12;
      }
   }
   // Brings the bounding boxes and broadphase up to date before any clock starts.
   bs.world->updateAabbs();
   bs.broadphase->calculateOverlappingPairs(bs.dispatcher.get());

   // ---- the queries ----------------------------------------------------------------------------
   struct Segment {
      Point3F a, b;
   };
   std::vector<Segment> rays(rayCount);
   // Rays start 20 to 200 m up. A slanting one drops 250 m, so from 200 it ends at -50, and moves
   // up to 300 m along x and y, which can carry it past the terrain's edge.
   std::uniform_real_distribution<F32> high(20, 200), len(-300, 300), unit(0, 1);
   for (U32 i = 0; i < rayCount; ++i) {
      Point3F a(place(rng), place(rng), high(rng));
      // Half straight down, half slanting across the ground.
      rays[i] = {a, unit(rng) < 0.5f ? Point3F(a.x, a.y, -20) : Point3F(a.x + len(rng), a.y + len(rng), a.z - 250)};
   }
   std::vector<Box3F> boxes(boxCount);
   std::uniform_real_distribution<F32> extent(1, 6);
   for (U32 i = 0; i < boxCount; ++i) {
      Point3F c(place(rng), place(rng), 0);
      // The centre lies 0.5 to 3 m above the ground and the box is 1 to 6 m high. With a lift of
      // 0.5 and a height of 6 it reaches 2.5 m below the ground at its centre; with 3 and 1 it
      // hangs 2.5 m above.
      c.z = groundAt(c.x, c.y) + extent(rng) * 0.5f;
      Point3F e(extent(rng), extent(rng), extent(rng));
      boxes[i] = Box3F(c - e * 0.5f, c + e * 0.5f);
   }

   // The result arrays are sized before the clock starts, so allocating them is not part of the
   // measured time.
   std::vector<RayInfo> ours(rayCount);
   std::vector<char> ourHit(rayCount);
   Clock::time_point t0 = Clock::now();
   for (U32 i = 0; i < rayCount; ++i)
      ourHit[i] = gServerContainer.castRay(rays[i].a, rays[i].b, ~0u, &ours[i]);
   double ourRayTime = seconds(Clock::now() - t0);

   std::vector<btVector3> theirPoint(rayCount);
   std::vector<char> theirHit(rayCount);
   t0 = Clock::now();
   for (U32 i = 0; i < rayCount; ++i) {
      btCollisionWorld::ClosestRayResultCallback cb(bt(rays[i].a), bt(rays[i].b));
      bs.world->rayTest(bt(rays[i].a), bt(rays[i].b), cb);
      theirHit[i] = cb.hasHit();
      // On a miss the callback leaves this point unset, so it means something only where theirHit
      // is set; the agreement check reads it only then.
      theirPoint[i] = cb.m_hitPointWorld;
   }
   double theirRayTime = seconds(Clock::now() - t0);

   U64 ourPolys = 0;
   ConcretePolyList list;
   t0 = Clock::now();
   for (U32 i = 0; i < boxCount; ++i) {
      list.clear();
      gServerContainer.buildPolyList(boxes[i], ~0u, &list);
      ourPolys += list.mPolyList.size();
   }
   double ourBoxTime = seconds(Clock::now() - t0);

   U64 theirTris = 0;
   std::vector<btCollisionObject*> hits;
   std::vector<btVector3> tris;
   t0 = Clock::now();
   for (U32 i = 0; i < boxCount; ++i) {
      bulletBoxQuery(bs.world.get(), bt(boxes[i].minExtents), bt(boxes[i].maxExtents), hits, tris);
      theirTris += tris.size() / 3;
   }
   double theirBoxTime = seconds(Clock::now() - t0);

   // Agreement: both hit or both miss, and where both hit, the same point within 5 cm.
   U32 agree = 0, hitsBoth = 0, ourHits = 0, theirHits = 0;
   // With 10 rays of which 3 miss on both sides, 6 hit on both with 5 of these points close
   // enough, and 1 hits on one side only, agree ends at 8, printed as 80%.
   for (U32 i = 0; i < rayCount; ++i) {
      ourHits += ourHit[i];
      theirHits += theirHit[i];
      if (ourHit[i] != theirHit[i])
         continue;
      if (!ourHit[i]) {
         ++agree;
         continue;
      }
      ++hitsBoth;
      if ((bt(ours[i].point) - theirPoint[i]).length() < 0.05f)
         ++agree;
   }

   std::printf("worldQueriesBench: terrain + %u interiors + %u static shapes, %llu triangles\n", InteriorCount,
               ShapeCount, static_cast<unsigned long long>(ourTriangles));
   // The ratio divides Bullet's time by ours, which equals our rate over Bullet's: 0.5 s against
   // 1.0 s prints 2.00.
   std::printf("  ray casts   %8u   ours %10.0f/s   Bullet %10.0f/s   ratio %.2f   (hits %u / %u)\n", rayCount,
               rayCount / ourRayTime, rayCount / theirRayTime, theirRayTime / ourRayTime, ourHits, theirHits);
   std::printf("  box queries %8u   ours %10.0f/s   Bullet %10.0f/s   ratio %.2f   (polygons %llu, triangles %llu)\n",
               boxCount, boxCount / ourBoxTime, boxCount / theirBoxTime, theirBoxTime / ourBoxTime,
               static_cast<unsigned long long>(ourPolys), static_cast<unsigned long long>(theirTris));
   // The lower bound of 1 keeps a run with --rays 0 from dividing by zero; it prints 0.00%.
   std::printf("  rays agreeing (same hit or miss, points within 5 cm): %.2f%%\n", 100.0 * agree / std::max(1u, rayCount));
   std::printf("  goal: ratio of at least 1 (our rate over Bullet's) for both\n");

   Sim::shutdown();
   Con::shutdown();
   std::filesystem::remove_all(dir);
   return 0;
}
