/*
 * Renders a 3D pass on the CPU. Shares of the draws are first transformed, lit, clipped and turned
 * into screen triangles in parallel; the calling thread then files the triangles under the
 * horizontal bands they may touch, and the bands are filled in parallel. Draw order survives every
 * step, because equal depths keep the earlier pixel. The bands point into the triangle lists, so
 * the lists must stay unchanged until the fill ends. runParallel returns when its last job is
 * done, which lets each step read the results of the one before.
 */
#include "gfx/soft/gfxSoftwareRaster.h"

#include "gfx/gfxTextureHandle.h"

#include <algorithm>
#include <cmath>

namespace {

// Far enough outside the view that no triangle is clipped at its sides in practice, near enough
// that every coordinate fits the fixed-point grid.
constexpr F32 GuardBand = 4.0f;
constexpr S32 SubPixelBits = 8;
constexpr F32 SubPixelScale = 1 << SubPixelBits;
// Bands are shared out by an atomic-free counter under the pool's lock; more bands than threads
// keep every thread busy when the picture's work is uneven.
constexpr U32 BandsPerThread = 4;
constexpr U32 MaxThreads = 16;

struct ClipVert {
   F32 c[4];      // clip space x, y, z, w
   F32 attr[5];   // u, v, r, g, b
};

ClipVert lerp(const ClipVert& a, const ClipVert& b, F32 t) {
   ClipVert r;
   for (int i = 0; i < 4; ++i)
      r.c[i] = a.c[i] + (b.c[i] - a.c[i]) * t;
   for (int i = 0; i < 5; ++i)
      r.attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
   return r;
}

// Distance of a vertex to clip plane `p` (inside when >= 0).
F32 planeDist(const ClipVert& v, int p) {
   const F32 x = v.c[0], y = v.c[1], z = v.c[2], w = v.c[3];
   switch (p) {
   case 0: return z + w;               // near
   case 1: return w - z;               // far
   // x may reach 4w to either side, so in a viewport 1000 wide at 0 a kept vertex lands between
   // -1500 and 2500.
   case 2: return GuardBand * w - x;
   case 3: return GuardBand * w + x;
   case 4: return GuardBand * w - y;
   default: return GuardBand * w + y;
   }
}

// Clips a polygon against every plane; returns the vertex count left (0 when all is outside).
int clipPolygon(ClipVert* poly, int n, ClipVert* scratch) {
   // The two buffers swap roles after each plane that cuts, so the result may end up in scratch
   // and is then copied back. A convex polygon gains at most one vertex per plane: 3 + 6 = 9,
   // which fits the caller's arrays of 12.
   ClipVert* in = poly;
   ClipVert* out = scratch;
   for (int p = 0; p < 6 && n > 0; ++p) {
      bool allIn = true;
      for (int i = 0; i < n; ++i)
         if (planeDist(in[i], p) < 0.0f) {
            allIn = false;
            break;
         }
      if (allIn)
         continue;
      int m = 0;
      for (int i = 0; i < n; ++i) {
         const ClipVert& a = in[i];
         const ClipVert& b = in[(i + 1) % n];
         const F32 da = planeDist(a, p), db = planeDist(b, p);
         if (da >= 0.0f)
            out[m++] = a;
         // The edge crosses the plane, so da and db differ in sign and the divisor is not zero: da
         // = 3 and db = -1 cut at t = 0.75.
         if ((da >= 0.0f) != (db >= 0.0f))
            out[m++] = lerp(a, b, da / (da - db));
      }
      n = m;
      std::swap(in, out);
   }
   if (in != poly)
      std::copy(in, in + n, poly);
   return n;
}

} // namespace

// ---- the worker pool ----------------------------------------------------------------------------

GFXSoftwareRaster::GFXSoftwareRaster() {
   U32 n = std::thread::hardware_concurrency();
   // hardware_concurrency may return 0, which becomes 1. The calling thread works too, so 8 gives
   // 7 workers and 1 gives none.
   n = std::clamp<U32>(n, 1, MaxThreads);
   for (U32 i = 1; i < n; ++i)
      mThreads.emplace_back([this] { workerLoop(); });
}

GFXSoftwareRaster::~GFXSoftwareRaster() {
   {
      std::lock_guard<std::mutex> lock(mMutex);
      mStop = true;
   }
   mWake.notify_all();
   for (std::thread& t : mThreads)
      t.join();
}

void GFXSoftwareRaster::workerLoop() {
   U64 seen = 0;
   std::unique_lock<std::mutex> lock(mMutex);
   for (;;) {
      // The round number tells a new batch from one already worked on. A worker that wakes after
      // the batch is over finds mJobCount 0 and goes back to sleep.
      mWake.wait(lock, [&] { return mStop || mRound != seen; });
      if (mStop)
         return;
      seen = mRound;
      while (mNextJob < mJobCount) {
         const U32 i = mNextJob++;
         const std::function<void(U32)>* job = mJob;
         lock.unlock();
         (*job)(i);
         lock.lock();
         if (++mJobsDone == mJobCount)
            mDone.notify_all();
      }
   }
}

// Returns when all jobs have finished, so `job` and what it captures may live on the caller's
// stack. Jobs may run at once and in any order. A job must not start another batch: the counters
// are shared and would be overwritten.
void GFXSoftwareRaster::runParallel(U32 count, const std::function<void(U32)>& job) {
   if (count == 0)
      return;
   if (mThreads.empty() || count == 1) {
      for (U32 i = 0; i < count; ++i)
         job(i);
      return;
   }
   std::unique_lock<std::mutex> lock(mMutex);
   mJob = &job;
   mJobCount = count;
   mNextJob = 0;
   mJobsDone = 0;
   ++mRound;
   mWake.notify_all();
   // This thread takes jobs too.
   while (mNextJob < mJobCount) {
      const U32 i = mNextJob++;
      lock.unlock();
      job(i);
      lock.lock();
      ++mJobsDone;
   }
   mDone.wait(lock, [&] { return mJobsDone == mJobCount; });
   mJob = nullptr;
   mJobCount = 0;
}

// ---- the pass -----------------------------------------------------------------------------------

namespace {

struct Setup {
   const GFXRenderPass* pass;
   RectI area;   // target pixels drawn: clip, viewport and target together
   // The whole viewport is kept beside the trimmed area, so clipping crops the picture and does
   // not rescale it.
   F32 vx, vy, vw, vh;
};

void transformDraw(const Setup& s, const GFXDrawMesh& d, std::vector<GFXSoftwareRaster::Triangle>& out,
                   std::vector<ClipVert>& verts) {
   const GFXMeshBuffer* mb = d.mesh;
   if (!mb || d.count < 3)
      return;
   const size_t end = std::min<size_t>(static_cast<size_t>(d.start) + d.count, mb->indices.size());
   if (d.start >= end)
      return;
   const GFXLight& light = s.pass->light;
   const MatrixF mvp = s.pass->projection * s.pass->worldToCamera * d.objToWorld;
   // A transform that is not finite places nothing anywhere (and would defeat the clipping).
   if (!std::all_of(mvp.m, mvp.m + 16, [](F32 v) { return std::isfinite(v); }))
      return;
   const MatrixF& m = d.objToWorld;
   const Point3F toSun(-light.sunDirection.x, -light.sunDirection.y, -light.sunDirection.z);

   verts.resize(mb->verts.size());
   for (size_t i = 0; i < mb->verts.size(); ++i) {
      const GFXVertexPNT& v = mb->verts[i];
      ClipVert& c = verts[i];
      for (int r = 0; r < 4; ++r)
         c.c[r] = mvp.m[r * 4] * v.point.x + mvp.m[r * 4 + 1] * v.point.y + mvp.m[r * 4 + 2] * v.point.z + mvp.m[r * 4 + 3];
      Point3F n = m.mulV(v.normal);
      // The normal need not have unit length after the transform, so the dot product is divided by
      // its length; a zero normal gets ambient light alone.
      const F32 len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      F32 diffuse = 0.0f;
      if (len > 0.0f)
         diffuse = std::max(0.0f, (n.x * toSun.x + n.y * toSun.y + n.z * toSun.z) / len);
      c.attr[0] = v.texCoord.x;
      c.attr[1] = v.texCoord.y;
      // The light is capped at 1 before the draw's colour is applied, as in the GL vertex shader:
      // ambient 0.3 plus a sun of 0.9 shining straight on gives 1, and a colour of 0.5 then makes
      // 0.5.
      c.attr[2] = std::min(1.0f, light.ambient.red + light.sunColor.red * diffuse) * d.color.red;
      c.attr[3] = std::min(1.0f, light.ambient.green + light.sunColor.green * diffuse) * d.color.green;
      c.attr[4] = std::min(1.0f, light.ambient.blue + light.sunColor.blue * diffuse) * d.color.blue;
   }

   ClipVert poly[12], scratch[12];
   const size_t nv = verts.size();
   for (size_t i = d.start; i + 2 < end; i += 3) {
      const U32 i0 = mb->indices[i], i1 = mb->indices[i + 1], i2 = mb->indices[i + 2];
      if (i0 >= nv || i1 >= nv || i2 >= nv)
         continue;
      poly[0] = verts[i0];
      poly[1] = verts[i1];
      poly[2] = verts[i2];
      const int n = clipPolygon(poly, 3, scratch);
      if (n < 3)
         continue;
      GFXSoftwareRaster::ScreenVert sv[12];
      for (int k = 0; k < n; ++k) {
         // The near and far planes together require 2w >= 0, so the parts behind the eye were cut
         // off before this division.
         const F32 invW = 1.0f / poly[k].c[3];
         sv[k].x = s.vx + (poly[k].c[0] * invW + 1.0f) * 0.5f * s.vw;
         sv[k].y = s.vy + (1.0f - poly[k].c[1] * invW) * 0.5f * s.vh;
         sv[k].z = poly[k].c[2] * invW * 0.5f + 0.5f;
         sv[k].invW = invW;
         // Attributes divided by w change linearly across the screen, so rasterTriangle can
         // interpolate them and then divide 1/w back out.
         for (int a = 0; a < 5; ++a)
            sv[k].attr[a] = poly[k].attr[a] * invW;
      }
      // A fan of the clipped polygon.
      for (int k = 1; k + 1 < n; ++k) {
         GFXSoftwareRaster::Triangle t;
         t.v[0] = sv[0];
         t.v[1] = sv[k];
         t.v[2] = sv[k + 1];
         t.texture = d.texture && d.texture->getWidth() > 0 && d.texture->getHeight() > 0 ? d.texture : nullptr;
         const F32 y0 = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
         const F32 y1 = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
         // Vertices that are not finite (from points that are not) cover nothing.
         if (!std::isfinite(y0) || !std::isfinite(y1) || !std::isfinite(t.v[0].x + t.v[1].x + t.v[2].x))
            continue;
         // The range is wider than the triangle by at least a row on each side unless the area
         // cuts it. The filing into bands relies on this margin; rasterTriangle works out the
         // exact coverage.
         t.minY = std::max(s.area.point.y, static_cast<S32>(std::floor(y0)) - 1);
         t.maxY = std::min(s.area.point.y + s.area.extent.y - 1, static_cast<S32>(std::ceil(y1)) + 1);
         if (t.minY > t.maxY)
            continue;
         out.push_back(t);
      }
   }
}

inline U32 toByte(F32 v) {
   // Written this way round so that NaN gives 0 as well. The upper limit is tested before the
   // cast, which is undefined for values too large for it.
   if (!(v > 0.0f))
      return 0;
   if (v >= 255.0f)
      return 255;
   return static_cast<U32>(v + 0.5f);
}

// Fills rows y0..y1-1 of `area` with the triangle.
void rasterTriangle(const GFXSoftwareRaster::Triangle& t, S32 y0, S32 y1, const RectI& area, U32* target, F32* depth,
                    S32 pitch) {
   S64 X[3], Y[3];
   for (int i = 0; i < 3; ++i) {
      X[i] = std::llround(t.v[i].x * SubPixelScale);
      Y[i] = std::llround(t.v[i].y * SubPixelScale);
   }
   // Twice the signed area. Zero covers no pixel and would be divided by below. A negative value
   // means the other winding, so two corners are swapped and both faces of a triangle are drawn.
   S64 area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
   if (area2 == 0)
      return;
   int i1 = 1, i2 = 2;
   if (area2 < 0) {
      std::swap(i1, i2);
      area2 = -area2;
   }
   const int idx[3] = {0, i1, i2};
   // Edge k is opposite vertex k: from idx[k+1] to idx[k+2].
   S64 A[3], B[3], C[3];
   for (int k = 0; k < 3; ++k) {
      const int a = idx[(k + 1) % 3], b = idx[(k + 2) % 3];
      const S64 dx = X[b] - X[a], dy = Y[b] - Y[a];
      A[k] = -dy;
      B[k] = dx;
      C[k] = dy * X[a] - dx * Y[a];
      // Top-left rule: pixels exactly on a top or left edge belong to the triangle.
      const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
      // A pixel is inside when all three edge values are >= 0. Taking 1 off makes 0 fail on the
      // other edges, so a pixel centre on an edge shared by two adjoining triangles is drawn by
      // just one of them.
      if (!topLeft)
         C[k] -= 1;
   }
   S64 minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
   S64 minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
   S32 px0 = static_cast<S32>(std::max<S64>(area.point.x, (minX >> SubPixelBits) - 1));
   S32 px1 = static_cast<S32>(std::min<S64>(static_cast<S64>(area.point.x) + area.extent.x - 1, (maxX >> SubPixelBits) + 1));
   S32 py0 = static_cast<S32>(std::max<S64>(y0, (minY >> SubPixelBits) - 1));
   S32 py1 = static_cast<S32>(std::min<S64>(y1 - 1, (maxY >> SubPixelBits) + 1));
   if (px0 > px1 || py0 > py1)
      return;

   const F32 invArea = 1.0f / static_cast<F32>(area2);
   const GFXSoftwareRaster::ScreenVert& v0 = t.v[idx[0]];
   const GFXSoftwareRaster::ScreenVert& v1 = t.v[idx[1]];
   const GFXSoftwareRaster::ScreenVert& v2 = t.v[idx[2]];
   const U32* texels = t.texture ? t.texture->getPixels() : nullptr;
   const S32 texW = t.texture ? t.texture->getWidth() : 0, texH = t.texture ? t.texture->getHeight() : 0;

   const S64 step = 1 << SubPixelBits, half = step / 2;
   // Pixels are tested at their centres: pixel 10 is at 10 * 256 + 128 = 2688.
   const S64 sx0 = static_cast<S64>(px0) * step + half;
   for (S32 y = py0; y <= py1; ++y) {
      const S64 sy = static_cast<S64>(y) * step + half;
      S64 e0 = A[0] * sx0 + B[0] * sy + C[0];
      S64 e1 = A[1] * sx0 + B[1] * sy + C[1];
      S64 e2 = A[2] * sx0 + B[2] * sy + C[2];
      const S64 a0 = A[0] * step, a1 = A[1] * step, a2 = A[2] * step;
      U32* row = target + static_cast<S64>(y) * pitch;
      F32* drow = depth + static_cast<S64>(y) * pitch;
      for (S32 x = px0; x <= px1; ++x, e0 += a0, e1 += a1, e2 += a2) {
         // The sign bit of the OR is set when any of the three is negative, so one test rejects a
         // pixel outside any edge.
         if ((e0 | e1 | e2) < 0)
            continue;
         // (The tie-break bias moves the weights by 1/area at most.)
         const F32 l0 = static_cast<F32>(e0) * invArea;
         const F32 l1 = static_cast<F32>(e1) * invArea;
         const F32 l2 = 1.0f - l0 - l1;
         const F32 z = v0.z * l0 + v1.z * l1 + v2.z * l2;
         // Nearer wins and equal depth keeps what was drawn first; a NaN depth fails as well. The
         // buffer is cleared to 1, so a point exactly on the far plane is not drawn.
         if (!(z < drow[x]))
            continue;
         drow[x] = z;
         const F32 invW = v0.invW * l0 + v1.invW * l1 + v2.invW * l2;
         // Halfway between w = 1, u = 0 and w = 4, u = 1, the interpolated u/w is 0.125 and 1/w is
         // 0.625, so u is 0.2, not 0.5.
         const F32 w = 1.0f / invW;
         F32 r = (v0.attr[2] * l0 + v1.attr[2] * l1 + v2.attr[2] * l2) * w;
         F32 g = (v0.attr[3] * l0 + v1.attr[3] * l1 + v2.attr[3] * l2) * w;
         F32 b = (v0.attr[4] * l0 + v1.attr[4] * l1 + v2.attr[4] * l2) * w;
         if (texels) {
            const F32 u = (v0.attr[0] * l0 + v1.attr[0] * l1 + v2.attr[0] * l2) * w;
            const F32 v = (v0.attr[1] * l0 + v1.attr[1] * l1 + v2.attr[1] * l2) * w;
            // The texture repeats. floor and the corrections below handle negative coordinates: u
            // = -0.25 on a width of 64 gives -16, which wraps to 48.
            S64 tx = static_cast<S64>(std::floor(u * static_cast<F32>(texW)));
            S64 ty = static_cast<S64>(std::floor(v * static_cast<F32>(texH)));
            tx %= texW;
            ty %= texH;
            if (tx < 0)
               tx += texW;
            if (ty < 0)
               ty += texH;
            const U32 texel = texels[ty * texW + tx];
            r *= static_cast<F32>((texel >> 16) & 0xFF);
            g *= static_cast<F32>((texel >> 8) & 0xFF);
            b *= static_cast<F32>(texel & 0xFF);
         } else {
            r *= 255.0f;
            g *= 255.0f;
            b *= 255.0f;
         }
         row[x] = (toByte(r) << 16) | (toByte(g) << 8) | toByte(b);
      }
   }
}

} // namespace

void GFXSoftwareRaster::render(const GFXRenderPass& pass, U32* target, S32 w, S32 h, const RectI& clip) {
   RectI area = pass.viewport;
   if (!area.intersect(clip) || !area.intersect(RectI(0, 0, w, h)) || area.extent.x <= 0 || area.extent.y <= 0)
      return;
   if (pass.viewport.extent.x <= 0 || pass.viewport.extent.y <= 0)
      return;
   const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
   // The contents do not matter here, since each band resets its own part of the area before
   // drawing.
   if (mDepth.size() != pixels)
      mDepth.assign(pixels, 1.0f);

   Setup s{&pass, area, static_cast<F32>(pass.viewport.point.x), static_cast<F32>(pass.viewport.point.y),
           static_cast<F32>(pass.viewport.extent.x), static_cast<F32>(pass.viewport.extent.y)};

   // Transform: contiguous shares of the draws, so concatenating the shares keeps draw order.
   const U32 threads = getThreadCount();
   const U32 draws = static_cast<U32>(pass.draws.size());
   const U32 shares = std::max<U32>(1, std::min<U32>(threads * 2, draws));
   // Sized before the jobs start, so each job touches just its own list and needs no lock.
   mShareTris.resize(shares);
   runParallel(shares, [&](U32 k) {
      std::vector<Triangle>& out = mShareTris[k];
      out.clear();
      std::vector<ClipVert> verts;
      const U32 from = static_cast<U32>(static_cast<U64>(draws) * k / shares);
      const U32 to = static_cast<U32>(static_cast<U64>(draws) * (k + 1) / shares);
      for (U32 i = from; i < to; ++i)
         transformDraw(s, pass.draws[i], out, verts);
   });

   // File the triangles by band.
   const U32 bandCount = std::max<U32>(1, std::min<U32>(threads * BandsPerThread, static_cast<U32>(area.extent.y)));
   const S32 top = area.point.y, rows = area.extent.y;
   auto bandTop = [&](U32 b) { return top + static_cast<S32>(static_cast<S64>(rows) * b / bandCount); };
   mBands.resize(bandCount);
   for (auto& b : mBands)
      b.clear();
   for (const std::vector<Triangle>& share : mShareTris)
      for (const Triangle& t : share) {
         // Band starts round down and so does this division, so the two can differ by one: 10 rows
         // in 4 bands start at 0, 2, 5 and 7, yet row 2 gives 2 * 4 / 10 = 0, not 1. The margin in
         // maxY makes up for it: a triangle ending at 2.6 has maxY 4, which gives band 1.
         const U32 b0 = static_cast<U32>(static_cast<S64>(t.minY - top) * bandCount / rows);
         U32 b1 = static_cast<U32>(static_cast<S64>(t.maxY - top) * bandCount / rows);
         b1 = std::min(b1, bandCount - 1);
         for (U32 b = b0; b <= b1; ++b)
            mBands[b].push_back(&t);
      }

   // Fill: each band clears its depth and draws its triangles in order.
   runParallel(bandCount, [&](U32 b) {
      const S32 y0 = bandTop(b), y1 = bandTop(b + 1);
      for (S32 y = y0; y < y1; ++y) {
         F32* d = mDepth.data() + static_cast<size_t>(y) * static_cast<size_t>(w) + area.point.x;
         std::fill(d, d + area.extent.x, 1.0f);
      }
      for (const Triangle* t : mBands[b])
         rasterTriangle(*t, y0, y1, area, target, mDepth.data(), w);
   });
}
