// Cameras and paths, each beside the bare work it stands on, in the same run:
// 1. 100 advanced cameras in orbit mode with terrain following, each following a shape placed
//    among 50 interiors on a rolling terrain: one client frame of all of them (orbit input, place,
//    the ground ray, the obstruction ray, the smoothed turn) against the same 200 segments cast
//    bare through the client's container.
// 2. A path shape's spline over 50 knots: one tick's step (advanceTime, then the knot's value with
//    its rotation) against a plain Catmull-Rom evaluation of the same knots at the same places.
// Goal: each within 2x of its bare work. Prints the times and the ratios.
#include "T3D/advancedCamera.h"
#include "T3D/cameraSpline.h"
#include "T3D/gameConnection.h"
#include "T3D/gameProcess.h"
#include "console/console.h"
#include "scene/sceneContainer.h"
#include "sim/sim.h"
#include "support/benchWorld.h"
#include "terrain/heightMap.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace benchWorld;

namespace {
constexpr U32 CameraCount = 100;
constexpr U32 InteriorCount = 50;
constexpr U32 Knots = 50;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
   return std::chrono::duration<double>(b - a).count();
}

Point3F catmullRom(const Point3F& p0, const Point3F& p1, const Point3F& p2, const Point3F& p3, F32 f) {
   const F32 f2 = f * f, f3 = f2 * f;
   return (p1 * 2.0f + (p2 - p0) * f + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * f2 +
           (p1 * 3.0f - p0 - p2 * 3.0f + p3) * f3) *
          0.5f;
}
} // namespace

int main(int argc, char** argv) {
   U32 frames = 2000, steps = 2000000;
   for (int i = 1; i + 1 < argc; i += 2) {
      if (!std::strcmp(argv[i], "--frames"))
         frames = static_cast<U32>(std::atoi(argv[i + 1]));
      else if (!std::strcmp(argv[i], "--steps"))
         steps = static_cast<U32>(std::atoi(argv[i + 1]));
   }
   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();

   std::string dir = (std::filesystem::temp_directory_path() / ("camerasBench." + std::to_string(getpid()))).string();
   std::filesystem::create_directories(dir);
   std::string error;
   if (!writeWorldFiles(dir, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
   }
   std::ofstream(dir + "/box.tshape") << "tshape 1\nnode root -1 0 0 0\nobject Body 0\ndetail high 64\n"
                                         "mesh Body -1 -1 -1 0 1 1 2\n";

   std::mt19937 rng(11);
   std::uniform_real_distribution<F32> place(-300.0f, 300.0f), turn(0, 6.2831f), near(-12.0f, 12.0f);
   std::ostringstream script;
   script << "new TerrainBlock(Terrain) { terrainFile = \"" << dir << "/ground.terrain\"; position = \"" << TerrainOrigin
          << " " << TerrainOrigin << " 0\"; };\n";
   std::vector<Point3F> sites;
   for (U32 i = 0; i < InteriorCount; ++i) {
      F32 x = place(rng), y = place(rng);
      sites.emplace_back(x, y, groundAt(x, y));
      script << "new InteriorInstance() { interiorFile = \"" << dir << "/building.brushes\"; position = \"" << x << " "
             << y << " " << groundAt(x, y) << "\"; rotation = \"0 0 1 " << turn(rng) * 57.2958f << "\"; };\n";
   }
   script << "datablock StaticShapeData(Target) { shapeFile = \"" << dir << "/box.tshape\"; };\n"
          << "datablock AdvancedCameraData(OrbitCam) { orbitMinMaxZoom = \"1 40\"; };\n";
   for (U32 i = 0; i < CameraCount; ++i) {
      // Each shape stands beside a building, so the orbit often looks through a wall.
      const Point3F& s = sites[i % InteriorCount];
      F32 x = s.x + near(rng), y = s.y + near(rng);
      script << "new StaticShape(T" << i << ") { dataBlock = Target; position = \"" << x << " " << y << " "
             << groundAt(x, y) << "\"; };\n"
             << "new AdvancedCamera(C" << i << ") { dataBlock = OrbitCam; };\n"
             << "C" << i << ".setPlayerObject(T" << i << "); C" << i << ".setOrbitMode(); C" << i
             << ".setFollowTerrainMode(true);\n";
   }
   script << "new GameConnection(ServerConnection); ServerConnection.connectLocal();\n";
   Con::evaluate(script.str().c_str(), false, "camerasBench.cs");
   // Until every object has its ghost (the initial updates take many packets).
   for (int i = 0; i < 2000; ++i)
      NetConnection::processAll();
   std::vector<AdvancedCamera*> cams;
   GameConnection* server = GameConnection::getLocalClientConnection();
   for (U32 i = 0; i < CameraCount; ++i) {
      auto* c = dynamic_cast<AdvancedCamera*>(Sim::findObject(("C" + std::to_string(i)).c_str()));
      auto* g = c && server ? dynamic_cast<AdvancedCamera*>(c->getClientObject(server)) : nullptr;
      if (!g) {
         std::fprintf(stderr, "camerasBench: camera %u has no ghost\n", i);
         return 1;
      }
      // The ghosts take their settings as their controlling client would.
      BitStream s;
      c->writePacketData(server, &s);
      BitStream in(s.getBuffer(), s.getBitPosition());
      g->readPacketData(GameConnection::getConnectionToServer(), &in);
      g->mZoomDistance = 10.0f + static_cast<F32>(i % 20);
      cams.push_back(g);
   }
   for (AdvancedCamera* g : cams)
      if (!g->getPlayerObject()) {
         std::fprintf(stderr, "camerasBench: a ghost camera follows nothing\n");
         return 1;
      }

   // ---- 1. camera frames against their rays -------------------------------------------------
   const F32 dt = 0.016f;
   for (AdvancedCamera* g : cams)   // settle first
      for (int k = 0; k < 30; ++k)
         g->advanceTime(dt);
   auto t0 = std::chrono::steady_clock::now();
   for (U32 f = 0; f < frames; ++f)
      for (AdvancedCamera* g : cams) {
         g->mAzimuth += 0.01f;   // keep them moving round their shapes
         g->advanceTime(dt);
      }
   auto t1 = std::chrono::steady_clock::now();
   // The same segments bare: down from each wanted place, and from the look-at point to it.
   std::vector<std::pair<Point3F, Point3F>> segments;
   for (AdvancedCamera* g : cams) {
      Point3F p;
      g->getWantedPosition(&p);
      segments.emplace_back(p, Point3F(p.x, p.y, -20000.0f));
      const Point3F s = g->getPlayerObject()->getRenderTransform().getPosition() + g->mLookAtOffset;
      segments.emplace_back(s, p);
   }
   U32 hits = 0;
   auto t2 = std::chrono::steady_clock::now();
   for (U32 f = 0; f < frames; ++f)
      for (const auto& [a, b] : segments) {
         RayInfo ri;
         hits += gClientContainer.castRay(a, b, AdvancedCamera::BlockerMask, &ri);
      }
   auto t3 = std::chrono::steady_clock::now();
   const double camTime = seconds(t0, t1), rayTime = seconds(t2, t3);

   // ---- 2. knot steps against plain Catmull-Rom -----------------------------------------------
   CameraSpline spline;
   std::vector<Point3F> pts;
   for (U32 i = 0; i < Knots; ++i) {
      Point3F p(std::cos(i * 0.4f) * 30.0f, std::sin(i * 0.4f) * 30.0f, static_cast<F32>(i % 7));
      pts.push_back(p);
      spline.push_back(CameraSpline::Knot(p, QuatF(Point3F(0, 0, 1), i * 0.3f), 6.0f));
   }
   F32 t = 0.0f;
   F32 sink = 0.0f;
   std::vector<F32> params;
   params.reserve(steps);
   auto t4 = std::chrono::steady_clock::now();
   for (U32 i = 0; i < steps; ++i) {
      t = spline.advanceTime(t, 32);
      if (t >= Knots - 1)
         t = 0.0f;
      CameraSpline::Knot k;
      spline.value(t, &k);
      sink += k.mPosition.x + k.mRotation.w;
      params.push_back(t);
   }
   auto t5 = std::chrono::steady_clock::now();
   for (F32 p : params) {
      const S32 i = std::min(static_cast<S32>(p), static_cast<S32>(Knots) - 2);
      const F32 f = p - static_cast<F32>(i);
      const Point3F q = catmullRom(pts[std::max(i - 1, 0)], pts[i], pts[i + 1], pts[std::min<S32>(i + 2, Knots - 1)], f);
      sink += q.x;
   }
   auto t6 = std::chrono::steady_clock::now();
   // The evaluation alone (what a tick's transform and every interpolated frame ask), with and
   // without the rotation.
   for (F32 p : params) {
      CameraSpline::Knot k;
      spline.value(p, &k, true);
      sink += k.mPosition.x;
   }
   auto t7 = std::chrono::steady_clock::now();
   for (F32 p : params) {
      CameraSpline::Knot k;
      spline.value(p, &k);
      sink += k.mPosition.x + k.mRotation.w;
   }
   auto t8 = std::chrono::steady_clock::now();
   const double stepTime = seconds(t4, t5), crTime = seconds(t5, t6), posTime = seconds(t6, t7), fullTime = seconds(t7, t8);

   std::printf("camerasBench: %u cameras x %u frames among %u interiors: %.3f s; the same %zu rays bare: %.3f s "
               "(%u hits); ratio %.2f\n",
               CameraCount, frames, InteriorCount, camTime, segments.size(), rayTime, hits, camTime / rayTime);
   std::printf("camerasBench: plain Catmull-Rom at %u places over %u knots: %.4f s\n", steps, Knots, crTime);
   std::printf("camerasBench:   the spline's position there: %.4f s, ratio %.2f\n", posTime, posTime / crTime);
   std::printf("camerasBench:   with the rotation: %.4f s, ratio %.2f\n", fullTime, fullTime / crTime);
   std::printf("camerasBench:   a whole tick's step (arc-length travel, then the knot): %.4f s, ratio %.2f (%g)\n",
               stepTime, stepTime / crTime, static_cast<double>(sink));
   std::filesystem::remove_all(dir);
   return 0;
}
