// The world the collision benchmarks build: a rolling height-map terrain of 256 x 256 samples
// (8 m squares, 131 m of height range) and a small building made of brushes, written as the
// engine's files, plus the conversions that put the same geometry into Bullet.
#pragma once

#include "interior/interior.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "terrain/heightMap.h"
#include "terrain/terrainFile.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace benchWorld {

constexpr F32 SquareSize = 8.0f;
constexpr F32 HeightScale = 0.002f;   // 65535 units: 131 m
constexpr F32 TerrainOrigin = -1020.0f;
constexpr unsigned TerrainSide = 256;

inline U16 terrainSample(U32 x, U32 y) {
   double h = 20000 + 9000 * std::sin(x * 0.05) * std::cos(y * 0.045) + 3000 * std::sin(x * 0.21 + y * 0.13);
   return static_cast<U16>(std::clamp(h, 0.0, 65535.0));
}

inline F32 groundAt(F32 wx, F32 wy) {
   // Close enough to place things on: the nearest sample.
   U32 x = static_cast<U32>(std::clamp((wx - TerrainOrigin) / SquareSize, 0.0f, 255.0f));
   U32 y = static_cast<U32>(std::clamp((wy - TerrainOrigin) / SquareSize, 0.0f, 255.0f));
   return terrainSample(x, y) * HeightScale;
}

// One brush face: the plane through `p` facing `n`, three points clockwise from outside.
inline void face(std::ostream& out, const Point3F& n, const Point3F& p) {
   Point3F axis = std::fabs(n.z) < 0.9f ? Point3F(0, 0, 1) : Point3F(1, 0, 0);
   Point3F u = mNormalized(n.cross(axis)) * 4.0f;
   Point3F v = mNormalized(n).cross(u);
   for (const Point3F& q : {p, p + v, p + u})
      out << "( " << q.x << " " << q.y << " " << q.z << " ) ";
   out << "stone\n";
}

inline void box(std::ostream& out, const Point3F& a, const Point3F& b) {
   out << "{\n";
   face(out, Point3F(-1, 0, 0), a);
   face(out, Point3F(1, 0, 0), b);
   face(out, Point3F(0, -1, 0), a);
   face(out, Point3F(0, 1, 0), b);
   face(out, Point3F(0, 0, -1), a);
   face(out, Point3F(0, 0, 1), b);
   out << "}\n";
}

// A small building: a floor, four walls with a door gap, a roof, two pillars, a ramp.
inline std::string buildingText() {
   std::ostringstream out;
   out << "{\n\"classname\" \"worldspawn\"\n";
   box(out, Point3F(-10, -8, -1), Point3F(10, 8, 0));
   box(out, Point3F(-10, -8, 0), Point3F(-9.5f, 8, 6));
   box(out, Point3F(9.5f, -8, 0), Point3F(10, 8, 6));
   box(out, Point3F(-9.5f, 7.5f, 0), Point3F(9.5f, 8, 6));
   box(out, Point3F(-9.5f, -8, 0), Point3F(-2, -7.5f, 6));
   box(out, Point3F(2, -8, 0), Point3F(9.5f, -7.5f, 6));
   box(out, Point3F(-2, -8, 3), Point3F(2, -7.5f, 6));
   box(out, Point3F(-10, -8, 6), Point3F(10, 8, 6.5f));
   box(out, Point3F(-5, -2, 0), Point3F(-4, -1, 6));
   box(out, Point3F(4, 1, 0), Point3F(5, 2, 6));
   out << "{\n";
   face(out, Point3F(-1, 0, 0), Point3F(-8, 0, 0));
   face(out, Point3F(1, 0, 0), Point3F(-6, 0, 0));
   face(out, Point3F(0, 1, 0), Point3F(0, 6, 0));
   face(out, Point3F(0, 0, -1), Point3F(0, 0, 0));
   face(out, Point3F(0, -1, 1), Point3F(0, 0, 0));
   out << "}\n}\n";
   return out.str();
}

inline btVector3 bt(const Point3F& p) { return btVector3(p.x, p.y, p.z); }

inline btTransform btFrom(const MatrixF& m) {
   btMatrix3x3 basis(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2));
   return btTransform(basis, bt(m.getPosition()));
}

// Bullet's height field of the terrain file `f` placed at `origin` (its first sample's corner):
// the same samples, split along the same diagonal, (x, y) to (x + 1, y + 1). `heights` holds the
// samples for as long as the shape lives; `at` gets where the shape goes (Bullet centres it).
inline btHeightfieldTerrainShape* terrainShape(const TerrainFile* f, F32 originX, F32 originY,
                                               std::vector<F32>& heights, btTransform* at) {
   heights.resize(TerrainSide * TerrainSide);
   for (U32 y = 0; y < TerrainSide; ++y)
      for (U32 x = 0; x < TerrainSide; ++x)
         heights[y * TerrainSide + x] = f->getSample(x, y);
   F32 lo = f->getBounds().minExtents.z, hi = f->getBounds().maxExtents.z;
   auto* hf = new btHeightfieldTerrainShape(TerrainSide, TerrainSide, heights.data(), 1.0f, lo, hi, 2, PHY_FLOAT, true);
   hf->setLocalScaling(btVector3(SquareSize, SquareSize, 1));
   const F32 half = (TerrainSide - 1) * SquareSize / 2;
   *at = btTransform(btMatrix3x3::getIdentity(), btVector3(originX + half, originY + half, (lo + hi) / 2));
   return hf;
}

// The triangles of an interior's detail level (its drawn and its null surfaces), in its space.
inline btTriangleMesh* interiorMesh(const Interior* level) {
   auto* mesh = new btTriangleMesh();
   auto addSurfaces = [&](U32 count, bool nulls) {
      for (U32 s = 0; s < count; ++s) {
         const Interior::Surface& surf = nulls ? level->getNullSurface(s) : level->getSurface(s);
         auto p = [&](U32 k) { return bt(level->getPoint(level->getWindingIndex(surf.windingStart + k))); };
         for (U32 k = 1; k + 1 < surf.windingCount; ++k)
            mesh->addTriangle(p(0), p(k), p(k + 1));
      }
   };
   addSurfaces(level->getSurfaceCount(), false);
   addSurfaces(level->getNullSurfaceCount(), true);
   return mesh;
}

// Writes the terrain ("ground.png" and "ground.terrain") and the building ("building.brushes")
// into `dir`; false with the reason in `error`.
inline bool writeWorldFiles(const std::string& dir, std::string* error) {
   HeightMap map(TerrainSide, TerrainSide);
   for (U32 y = 0; y < TerrainSide; ++y)
      for (U32 x = 0; x < TerrainSide; ++x)
         map.set(x, y, terrainSample(x, y));
   if (!map.writePng(dir + "/ground.png", error))
      return false;
   std::ofstream(dir + "/ground.terrain") << "terrain 1\nheightMap ground.png\nsquareSize 8\nheightScale " << HeightScale
                                          << "\n";
   std::ofstream(dir + "/building.brushes") << buildingText();
   return true;
}

} // namespace benchWorld
