// The physics SDK's foundation: scalar names, vectors, quaternions and poses, the error codes and
// the output-stream interface through which the SDK reports, and the byte-stream interface that
// cooked meshes travel through. Everything here is plain value code with no simulation behind it.
//
// Conventions: right-handed, lengths in metres, angles in radians. A pose (NxMat34) maps points of
// a body's frame into the world: world = M * local + t. Quaternions are (x, y, z, w) with w the
// scalar part; a unit quaternion q turns a vector v as q v q*.
//   NxMat34 pose;  pose.M.fromQuat(NxQuat::fromAxisAngle(NxVec3(0, 0, 1), NxPiF32 / 2));
//   pose.t.set(1, 2, 3);
//   NxVec3 w = pose * NxVec3(1, 0, 0);   // (1, 3, 3)
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

typedef float NxReal;
typedef float NxF32;
typedef double NxF64;
typedef std::uint8_t NxU8;
typedef std::uint16_t NxU16;
typedef std::uint32_t NxU32;
typedef std::int32_t NxI32;
typedef NxU16 NxMaterialIndex;
typedef NxU16 NxActorGroup;

constexpr NxReal NX_MAX_REAL = FLT_MAX;
constexpr NxF32 NxPiF32 = 3.14159265358979f;
// The version a caller of NxCreatePhysicsSDK must name: 2.8.4.
constexpr NxU32 NX_PHYSICS_SDK_VERSION = 0x02080400;

class NxVec3 {
public:
   NxReal x = 0, y = 0, z = 0;

   constexpr NxVec3() = default;
   constexpr explicit NxVec3(NxReal a) : x(a), y(a), z(a) {}
   constexpr NxVec3(NxReal x_, NxReal y_, NxReal z_) : x(x_), y(y_), z(z_) {}

   void set(NxReal x_, NxReal y_, NxReal z_) {
      x = x_;
      y = y_;
      z = z_;
   }
   void zero() { x = y = z = 0; }
   NxReal& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
   NxReal operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

   constexpr NxVec3 operator+(const NxVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
   constexpr NxVec3 operator-(const NxVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
   constexpr NxVec3 operator-() const { return {-x, -y, -z}; }
   constexpr NxVec3 operator*(NxReal s) const { return {x * s, y * s, z * s}; }
   NxVec3& operator+=(const NxVec3& v) {
      x += v.x, y += v.y, z += v.z;
      return *this;
   }
   NxVec3& operator-=(const NxVec3& v) {
      x -= v.x, y -= v.y, z -= v.z;
      return *this;
   }
   NxVec3& operator*=(NxReal s) {
      x *= s, y *= s, z *= s;
      return *this;
   }
   constexpr bool operator==(const NxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
   constexpr bool operator!=(const NxVec3& v) const { return !(*this == v); }

   constexpr NxReal dot(const NxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
   constexpr NxVec3 cross(const NxVec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
   constexpr NxReal magnitudeSquared() const { return dot(*this); }
   NxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
   // Makes the vector unit length and returns the length it had (0 leaves a zero vector).
   NxReal normalize();
   bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
   constexpr bool isZero() const { return x == 0 && y == 0 && z == 0; }
};

inline constexpr NxVec3 operator*(NxReal s, const NxVec3& v) { return v * s; }

class NxQuat {
public:
   NxReal x = 0, y = 0, z = 0, w = 1;

   constexpr NxQuat() = default;
   constexpr NxQuat(NxReal x_, NxReal y_, NxReal z_, NxReal w_) : x(x_), y(y_), z(z_), w(w_) {}

   void setXYZW(NxReal x_, NxReal y_, NxReal z_, NxReal w_) {
      x = x_;
      y = y_;
      z = z_;
      w = w_;
   }
   void getXYZW(NxReal* out) const {
      out[0] = x;
      out[1] = y;
      out[2] = z;
      out[3] = w;
   }
   void id() { x = y = z = 0, w = 1; }
   // A turn of `radians` about `axis` (any non-zero length).
   static NxQuat fromAxisAngle(const NxVec3& axis, NxReal radians);

   constexpr NxReal dot(const NxQuat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
   constexpr NxReal magnitudeSquared() const { return dot(*this); }
   // Unit length; a zero quaternion becomes the identity.
   void normalize();
   constexpr NxQuat conjugate() const { return {-x, -y, -z, w}; }
   // this * q: turns by q first, then by this.
   NxQuat operator*(const NxQuat& q) const;
   NxVec3 rot(const NxVec3& v) const;
   NxVec3 invRot(const NxVec3& v) const { return conjugate().rot(v); }
   bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
};

// A 3x3 matrix, m[row][column]; as a rotation its columns are the frame's axes in the world.
class NxMat33 {
public:
   NxReal m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

   void id();
   void zero();
   void fromQuat(const NxQuat& q);
   // The rotation as a unit quaternion (the matrix must be a rotation).
   void toQuat(NxQuat& q) const;
   NxVec3 getColumn(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
   void setColumn(int c, const NxVec3& v) {
      m[0][c] = v.x;
      m[1][c] = v.y;
      m[2][c] = v.z;
   }
   NxVec3 operator*(const NxVec3& v) const;
   NxMat33 operator*(const NxMat33& b) const;
   NxMat33 getTransposed() const;
   // Transposed times v: the inverse of a rotation applied.
   NxVec3 multiplyByTranspose(const NxVec3& v) const;
   bool isFinite() const;
};

// A pose: rotation M, then translation t.
class NxMat34 {
public:
   NxMat33 M;
   NxVec3 t;

   NxMat34() = default;
   NxMat34(const NxMat33& rot, const NxVec3& trans) : M(rot), t(trans) {}
   void id() {
      M.id();
      t.zero();
   }
   NxVec3 operator*(const NxVec3& v) const { return M * v + t; }
   NxMat34 operator*(const NxMat34& b) const { return {M * b.M, M * b.t + t}; }
   // The inverse of a rotation-and-translation pose applied to a point.
   NxVec3 multiplyByInverseRT(const NxVec3& v) const { return M.multiplyByTranspose(v - t); }
   NxMat34 getInverseRT() const;
   bool isFinite() const { return M.isFinite() && t.isFinite(); }
};

// ---- reporting ----------------------------------------------------------------------------------

enum NxErrorCode : int {
   NXE_NO_ERROR = 0,
   NXE_INVALID_PARAMETER = 1,   // a call or descriptor was refused for what it held
   NXE_INVALID_OPERATION = 2,   // a call that is not allowed now
   NXE_OUT_OF_MEMORY = 3,
   NXE_INTERNAL_ERROR = 4,
   NXE_ASSERTION = 107,
   // Below this line only information: the SDK works on.
   NXE_DB_INFO = 205,
   NXE_DB_WARNING = 206,
   NXE_DB_PRINT = 208,
};

enum NxAssertResponse : int {
   NX_AR_CONTINUE,    // carry on: the SDK has put the state it found broken right
   NX_AR_IGNORE,      // the same, and report this one no more
   NX_AR_BREAKPOINT,  // the same (there is no debugger hook here)
};

// Where the SDK's messages go. The SDK calls it only from the thread that made the call being
// reported (for a step: the thread that fetches its results).
class NxUserOutputStream {
public:
   virtual void reportError(NxErrorCode code, const char* message, const char* file, int line) = 0;
   // An internal check failed; the answer says how to go on.
   virtual NxAssertResponse reportAssertViolation(const char* message, const char* file, int line) = 0;
   virtual void print(const char* message) = 0;
   virtual ~NxUserOutputStream() = default;
};

// A byte stream: cooked meshes are written to one and read back from one. Multi-byte values are
// written least significant byte first. A read past the end yields zeros; readers of cooked data
// check a checksum, so a short or damaged stream is refused, never half-used.
class NxStream {
public:
   virtual ~NxStream() = default;

   virtual NxU8 readByte() = 0;
   virtual NxU16 readWord() = 0;
   virtual NxU32 readDword() = 0;
   virtual NxF32 readFloat() = 0;
   virtual NxF64 readDouble() = 0;
   virtual void readBuffer(void* buffer, NxU32 size) = 0;
   // Bytes that can still be read, or UnknownSize when the stream cannot tell.
   static constexpr NxU32 UnknownSize = 0xFFFFFFFFu;
   virtual NxU32 getAvailable() const { return UnknownSize; }

   virtual NxStream& storeByte(NxU8 b) = 0;
   virtual NxStream& storeWord(NxU16 w) = 0;
   virtual NxStream& storeDword(NxU32 d) = 0;
   virtual NxStream& storeFloat(NxF32 f) = 0;
   virtual NxStream& storeDouble(NxF64 f) = 0;
   virtual NxStream& storeBuffer(const void* buffer, NxU32 size) = 0;
};
