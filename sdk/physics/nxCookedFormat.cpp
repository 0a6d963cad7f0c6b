// The cooked mesh format (laid out in nxCooking.h): writers, and readers that refuse anything that
// is not exactly what a writer makes. A reader never sizes an allocation from a count it has not
// checked against the bytes that are there.
#include "sdk/physics/nxInternal.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace nxi {
namespace {

constexpr NxU32 kVersion = 1;
// Magic 4, version 2, flags 2 and body size 4 make 12. The checksum's four bytes come after the
// body and are added separately wherever a whole size is worked out, so a 100-byte body makes 116
// bytes.
constexpr NxU32 kHeaderBytes = 12;
// Both unwrap and readCookedBytes refuse a larger size field. In readCookedBytes this also keeps
// the 32-bit sum n + 4 from wrapping to a small number.
constexpr NxU32 kMaxBodyBytes = 64u << 20;
constexpr char kTriangleMagic[4] = {'T', 'M', 'S', 'H'};
constexpr char kConvexMagic[4] = {'T', 'C', 'V', 'X'};
// A cooked value further out than this is no mesh anyone cooked.
constexpr NxReal kMaxValue = 1.0e7f;

// Builds the bytes by shifting, so the order is low byte first whatever the host's own order:
// u32(0x01020304) appends 04 03 02 01. Floats go out as their bit pattern, so a value read back is
// bit for bit the one written.
class Writer {
public:
   std::vector<NxU8> bytes;
   void u8(NxU8 v) { bytes.push_back(v); }
   void u16(NxU16 v) {
      u8(static_cast<NxU8>(v));
      u8(static_cast<NxU8>(v >> 8));
   }
   void u32(NxU32 v) {
      for (int i = 0; i < 4; ++i)
         u8(static_cast<NxU8>(v >> (8 * i)));
   }
   void f32(NxReal f) {
      NxU32 bits;
      std::memcpy(&bits, &f, 4);
      u32(bits);
   }
   void vec(const NxVec3& v) {
      f32(v.x);
      f32(v.y);
      f32(v.z);
   }
};

// A cursor over bytes it does not own; they must outlive it. Errors stick: a read past the end
// returns 0, leaves the position where it was and sets mBad for good, so a caller can read a run
// of fields and ask bad() once at the end.
class Reader {
public:
   Reader(const NxU8* d, size_t n) : mData(d), mSize(n) {}
   // Written as a subtraction because mPos + n could wrap for a huge n. mPos never passes mSize,
   // since the reads advance only after this test, so the difference cannot wrap either.
   bool has(size_t n) const { return mSize - mPos >= n; }
   size_t left() const { return mSize - mPos; }
   NxU32 u32() {
      if (!has(4)) {
         mBad = true;
         return 0;
      }
      NxU32 v = static_cast<NxU32>(mData[mPos]) | (static_cast<NxU32>(mData[mPos + 1]) << 8) |
                (static_cast<NxU32>(mData[mPos + 2]) << 16) | (static_cast<NxU32>(mData[mPos + 3]) << 24);
      mPos += 4;
      return v;
   }
   NxU16 u16() {
      if (!has(2)) {
         mBad = true;
         return 0;
      }
      NxU16 v = static_cast<NxU16>(mData[mPos] | (mData[mPos + 1] << 8));
      mPos += 2;
      return v;
   }
   // A NaN, an infinity or a value beyond kMaxValue sets mBad but is still returned, so nothing
   // read through here may be relied on until bad() has been asked.
   NxReal f32() {
      NxU32 bits = u32();
      NxReal f;
      std::memcpy(&f, &bits, 4);
      if (!std::isfinite(f) || std::fabs(f) > kMaxValue)
         mBad = true;
      return f;
   }
   NxVec3 vec() {
      // x and y are read in a declaration of their own because the order in which call arguments
      // are evaluated is not fixed; three f32() calls inside the constructor's brackets could swap
      // the coordinates.
      NxReal x = f32(), y = f32();
      return NxVec3(x, y, f32());
   }
   bool bad() const { return mBad; }

private:
   const NxU8* mData;
   size_t mSize;
   size_t mPos = 0;
   bool mBad = false;
};

NxU32 crcOf(const NxU8* data, size_t n) {
   return static_cast<NxU32>(crc32(0L, data, static_cast<uInt>(n)));
}

// The checksum must be taken once header and body are in place and before its own four bytes are
// appended, so that it covers the header too and unwrap can recompute it over the same range.
std::vector<NxU8> wrap(const char magic[4], const std::vector<NxU8>& body) {
   Writer w;
   for (int i = 0; i < 4; ++i)
      w.u8(static_cast<NxU8>(magic[i]));
   w.u16(kVersion);
   w.u16(0);
   w.u32(static_cast<NxU32>(body.size()));
   w.bytes.insert(w.bytes.end(), body.begin(), body.end());
   w.u32(crcOf(w.bytes.data(), w.bytes.size()));
   return w.bytes;
}

// Checks the frame around a body; on success `body` and `bodySize` point into `data`.
bool unwrap(const NxU8* data, size_t size, const char magic[4], const NxU8*& body, size_t& bodySize,
            std::string& why) {
   // With at least 16 bytes present, the magic and the header fields below are known to be in
   // range, which is why r.bad() is not asked here.
   if (size < kHeaderBytes + 4) {
      why = "the data is too short";
      return false;
   }
   if (std::memcmp(data, magic, 4) != 0) {
      // This compares addresses, not letters: the caller has to pass kTriangleMagic or
      // kConvexMagic itself. A copy with the same letters would be tested against the wrong
      // constant and lose the "other kind" message.
      why = std::memcmp(data, magic == kTriangleMagic ? kConvexMagic : kTriangleMagic, 4) == 0
               ? "the data holds the other kind of mesh"
               : "the data is not a cooked mesh";
      return false;
   }
   Reader r(data + 4, size - 4);
   NxU16 version = r.u16();
   NxU16 flags = r.u16();
   NxU32 n = r.u32();
   if (version != kVersion) {
      why = "the cooked data is of an unknown version";
      return false;
   }
   // The size must match exactly, so trailing bytes are refused as well as missing ones: 116 bytes
   // are accepted only with n = 100. The checksum read below depends on this, as c points n bytes
   // past the header.
   if (flags != 0 || n > kMaxBodyBytes || static_cast<size_t>(n) + kHeaderBytes + 4 != size) {
      why = "the cooked data's size is wrong";
      return false;
   }
   const NxU8* c = data + kHeaderBytes + n;
   const NxU32 stored = static_cast<NxU32>(c[0]) | (static_cast<NxU32>(c[1]) << 8) | (static_cast<NxU32>(c[2]) << 16) |
            (static_cast<NxU32>(c[3]) << 24);
   if (stored != crcOf(data, kHeaderBytes + n)) {
      why = "the cooked data is damaged (checksum)";
      return false;
   }
   body = data + kHeaderBytes;
   bodySize = n;
   return true;
}

} // namespace

// The order here is mirrored by readCooked, and a change to one needs the other and a new version.
// The fixed part is 48 bytes; m.vertices is a flat list of coordinates, hence the division by 3. A
// cube of 8 vertices and 12 triangles gives 48 + 96 + 144 = 288 body bytes.
std::vector<NxU8> writeCooked(const CookedTriangleMesh& m) {
   Writer w;
   w.u32(m.flags);
   w.u32(m.heightFieldAxis);
   w.f32(m.heightFieldExtent);
   w.f32(m.convexEdgeThreshold);
   w.vec(m.boundsMin);
   w.vec(m.boundsMax);
   w.u32(static_cast<NxU32>(m.vertices.size() / 3));
   w.u32(static_cast<NxU32>(m.indices.size() / 3));
   for (NxReal v : m.vertices)
      w.f32(v);
   for (NxU32 i : m.indices)
      w.u32(i);
   return wrap(kTriangleMagic, w.bytes);
}

// The fixed part is 64 bytes, followed by 12 per vertex, 24 per face and 4 per index. A cube with
// 8 corners, 6 faces and 24 indices gives 64 + 96 + 144 + 96 = 400 body bytes.
std::vector<NxU8> writeCooked(const CookedConvexMesh& m) {
   Writer w;
   w.u32(static_cast<NxU32>(m.vertices.size()));
   w.u32(static_cast<NxU32>(m.faces.size()));
   w.u32(static_cast<NxU32>(m.indices.size()));
   w.f32(m.volume);
   w.vec(m.centerOfMass);
   for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
         w.f32(m.inertia.m[r][c]);
   for (const NxVec3& v : m.vertices)
      w.vec(v);
   for (const CookedConvexMesh::Face& f : m.faces) {
      w.vec(f.normal);
      w.f32(f.d);
      w.u32(f.first);
      w.u32(f.count);
   }
   for (NxU32 i : m.indices)
      w.u32(i);
   return wrap(kConvexMagic, w.bytes);
}

// Works on a local mesh and moves it into `out` only after the last check, so a refusal leaves
// `out` as it was and puts the reason in `why`. The checks run from frame to header to counts to
// contents, each relying on the ones before.
bool readCooked(const NxU8* data, size_t size, CookedTriangleMesh& out, std::string& why) {
   const NxU8* body;
   size_t n;
   if (!unwrap(data, size, kTriangleMagic, body, n, why))
      return false;
   Reader r(body, n);
   CookedTriangleMesh m;
   m.flags = r.u32();
   m.heightFieldAxis = r.u32();
   m.heightFieldExtent = r.f32();
   m.convexEdgeThreshold = r.f32();
   m.boundsMin = r.vec();
   m.boundsMax = r.vec();
   NxU32 vertexCount = r.u32();
   NxU32 triangleCount = r.u32();
   if (r.bad()) {
      why = "the cooked mesh's header holds a value that is not a number";
      return false;
   }
   if (m.flags & ~NxU32(NX_MF_FLIPNORMALS | NX_MF_16_BIT_INDICES)) {
      why = "the cooked mesh has unknown flags";
      return false;
   }
   if (m.heightFieldAxis > NX_Z && m.heightFieldAxis != NX_NOT_HEIGHTFIELD) {
      why = "the cooked mesh has an unknown height-field axis";
      return false;
   }
   // The products are taken in 64 bits, because a count near 2^32 times 12 would wrap in 32 and
   // could match by accident. Equality with the bytes left bounds both resizes below and means the
   // loops cannot run out of data: 3 vertices and 1 triangle need exactly 48 bytes.
   if (vertexCount < 3 || triangleCount < 1 ||
       static_cast<unsigned long long>(vertexCount) * 12 + static_cast<unsigned long long>(triangleCount) * 12 != r.left()) {
      why = "the cooked mesh's counts do not match its size";
      return false;
   }
   m.vertices.resize(static_cast<size_t>(vertexCount) * 3);
   for (NxReal& v : m.vertices)
      v = r.f32();
   if (r.bad()) {
      why = "a cooked vertex is not a number or too far out";
      return false;
   }
   m.indices.resize(static_cast<size_t>(triangleCount) * 3);
   for (NxU32& i : m.indices) {
      i = r.u32();
      if (i >= vertexCount) {
         why = "a cooked triangle names a vertex that is not there";
         return false;
      }
   }
   NxVec3 lo(NX_MAX_REAL), hi(-NX_MAX_REAL);
   for (size_t k = 0; k < m.vertices.size(); k += 3)
      for (int a = 0; a < 3; ++a) {
         lo[a] = std::min(lo[a], m.vertices[k + a]);
         hi[a] = std::max(hi[a], m.vertices[k + a]);
      }
   // Exact comparison works because minimum and maximum pick existing values without rounding, and
   // floats survive the format bit for bit. The bounds cover every stored vertex, including those
   // no triangle uses, just as NxCookTriangleMesh computes them.
   if (lo != m.boundsMin || hi != m.boundsMax) {
      why = "the cooked mesh's bounds do not match its vertices";
      return false;
   }
   out = std::move(m);
   return true;
}

// Follows the same stages as the triangle-mesh reader, then tests the geometry itself: planes
// against corners, centre of mass and inertia.
bool readCooked(const NxU8* data, size_t size, CookedConvexMesh& out, std::string& why) {
   const NxU8* body;
   size_t n;
   if (!unwrap(data, size, kConvexMagic, body, n, why))
      return false;
   Reader r(body, n);
   CookedConvexMesh m;
   NxU32 vertexCount = r.u32();
   NxU32 faceCount = r.u32();
   NxU32 indexCount = r.u32();
   m.volume = r.f32();
   m.centerOfMass = r.vec();
   for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
         m.inertia.m[a][b] = r.f32();
   if (r.bad()) {
      why = "the cooked hull's header holds a value that is not a number";
      return false;
   }
   // Four corners and four faces are the least a solid can have, and a convex solid with V corners
   // has at most 2V - 4 faces, so 2V is a loose ceiling. The ull constants force 64-bit sums; for
   // a cube, 96 + 144 + 96 = 336 bytes must be left.
   if (vertexCount < 4 || vertexCount > NX_MAX_CONVEX_VERTICES || faceCount < 4 || faceCount > 2 * vertexCount ||
       indexCount < 3ull * faceCount ||
       12ull * vertexCount + 24ull * faceCount + 4ull * indexCount != r.left()) {
      why = "the cooked hull's counts do not match its size";
      return false;
   }
   if (!(m.volume > 0)) {
      why = "the cooked hull has no volume";
      return false;
   }
   m.vertices.resize(vertexCount);
   for (NxVec3& v : m.vertices)
      v = r.vec();
   m.faces.resize(faceCount);
   for (CookedConvexMesh::Face& f : m.faces) {
      f.normal = r.vec();
      f.d = r.f32();
      f.first = r.u32();
      f.count = r.u32();
      // The first index is compared before it is subtracted, so indexCount - f.first cannot wrap.
      // Testing first + count instead would let first 4 with count 0xFFFFFFFF through, as that sum
      // wraps to 3.
      if (f.count < 3 || f.first > indexCount || f.count > indexCount - f.first || !isUnit(f.normal)) {
         why = "a cooked hull face is malformed";
         return false;
      }
   }
   m.indices.resize(indexCount);
   for (NxU32& i : m.indices) {
      i = r.u32();
      if (i >= vertexCount) {
         why = "a cooked hull face names a corner that is not there";
         return false;
      }
   }
   // This has to come before the geometry checks: comparisons with a NaN are false, so a NaN
   // corner would pass every "> tolerance" test below.
   if (r.bad()) {
      why = "a cooked hull value is not a number or too far out";
      return false;
   }
   // Every corner lies on or behind every face, and the centre of mass inside.
   NxReal extent = 0;
   for (const NxVec3& v : m.vertices)
      extent = std::max(extent, (v - m.vertices[0]).magnitude());
   // The slack grows with the hull but never drops below 0.001: an extent of 20 allows 0.02, an
   // extent of 0.5 allows 0.001. The extent is measured from the first corner, so it may be as
   // little as half the hull's true width.
   const NxReal tolerance = 1.0e-3f * std::max(extent, 1.0f);
   for (const CookedConvexMesh::Face& f : m.faces) {
      for (const NxVec3& v : m.vertices)
         if (f.normal.dot(v) + f.d > tolerance) {
            why = "the cooked hull is not convex";
            return false;
         }
      if (f.normal.dot(m.centerOfMass) + f.d > tolerance) {
         why = "the cooked hull's centre of mass lies outside it";
         return false;
      }
   }
   // Stepping a with (a + 1) % 3 visits the pairs 0-1, 1-2 and 2-0, which are all the off-diagonal
   // pairs of a 3x3 matrix. Each diagonal entry must be positive and each pair equal to within a
   // thousandth of the diagonal entry.
   for (int a = 0; a < 3; ++a)
      if (!(m.inertia.m[a][a] > 0) || std::fabs(m.inertia.m[a][(a + 1) % 3] - m.inertia.m[(a + 1) % 3][a]) >
                                          1.0e-3f * std::max(m.inertia.m[a][a], 1.0e-12f) + 1.0e-12f) {
         why = "the cooked hull's inertia is malformed";
         return false;
      }
   out = std::move(m);
   return true;
}

// Gathers one whole frame, header to checksum, into `bytes` for readCooked to judge; only the
// magic and the size are looked at here. On failure `bytes` may hold part of a frame.
bool readCookedBytes(NxStream& stream, std::vector<NxU8>& bytes, std::string& why) {
   bytes.assign(kHeaderBytes, 0);
   stream.readBuffer(bytes.data(), kHeaderBytes);
   if (std::memcmp(bytes.data(), kTriangleMagic, 4) != 0 && std::memcmp(bytes.data(), kConvexMagic, 4) != 0) {
      why = "the stream holds no cooked mesh";
      return false;
   }
   const NxU32 n = static_cast<NxU32>(bytes[8]) | (static_cast<NxU32>(bytes[9]) << 8) |
                   (static_cast<NxU32>(bytes[10]) << 16) | (static_cast<NxU32>(bytes[11]) << 24);
   if (n > kMaxBodyBytes) {
      why = "the cooked data's size is wrong";
      return false;
   }
   // Asked after the header has been read, so what remains to compare is the body plus the four
   // checksum bytes. A stream of unknown size skips the test.
   const NxU32 available = stream.getAvailable();
   if (available != NxStream::UnknownSize && available < n + 4) {
      why = "the stream ends before the cooked data does";
      return false;
   }
   // In pieces: a stream that cannot tell its size and ends early costs reading, not memory.
   constexpr NxU32 kPiece = 1u << 16;
   // A body of 100000 bytes makes n + 4 = 100004, read as 65536 and then 34468. The target address
   // is taken anew each round because resize may move the buffer.
   for (NxU32 done = 0; done < n + 4;) {
      NxU32 piece = std::min(kPiece, n + 4 - done);
      size_t at = bytes.size();
      bytes.resize(at + piece);
      stream.readBuffer(bytes.data() + at, piece);
      done += piece;
   }
   return true;
}

} // namespace nxi
