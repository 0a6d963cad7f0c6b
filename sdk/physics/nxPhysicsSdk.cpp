// The SDK instance: parameters, scenes and the meshes made from cooked data.
#include "sdk/physics/nxInternal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include <LinearMath/btConvexHullComputer.h>

namespace nxi {

// Runs the SDK instance, which owns scenes, triangle meshes and convex meshes as unique pointers
// and hands out raw pointers to them. Mesh data is read from a stream, decoded into a cooked
// structure, then moved into an object that builds the matching Bullet shape. Parameters are
// range-checked when set, and the skin width feeds into the margin of convex meshes built
// afterwards. A release call finds its object by address; meshes are refused while their reference
// count is nonzero. Failures are reported through the user's output stream and come back as null
// or false.
void report(NxUserOutputStream* out, NxErrorCode code, const char* file, int line, const char* fmt, ...) {
   if (!out)
      return;
   // Messages longer than 511 characters are cut off, since vsnprintf keeps the last byte for the
   // terminator.
   char buf[512];
   va_list ap;
   va_start(ap, fmt);
   std::vsnprintf(buf, sizeof buf, fmt, ap);
   va_end(ap);
   // Plain prints carry only the text; the file and line go out just with the other codes.
   if (code == NXE_DB_PRINT)
      out->print(buf);
   else
      out->reportError(code, buf, file, line);
}

// Both sides take the rotation row by row, so no transpose is needed. The matrix is copied as it
// stands, without being normalised.
btTransform toBt(const NxMat34& m) {
   btMatrix3x3 b(m.M.m[0][0], m.M.m[0][1], m.M.m[0][2], m.M.m[1][0], m.M.m[1][1], m.M.m[1][2], m.M.m[2][0],
                 m.M.m[2][1], m.M.m[2][2]);
   return btTransform(b, toBt(m.t));
}

NxMat34 fromBt(const btTransform& t) {
   NxMat34 m;
   const btMatrix3x3& b = t.getBasis();
   for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
         m.M.m[r][c] = b[r][c];
   m.t = fromBt(t.getOrigin());
   return m;
}

// ---- meshes ---------------------------------------------------------------------------------------

TriangleMeshImpl::TriangleMeshImpl(SdkImpl&, CookedTriangleMesh&& data) : mData(std::move(data)) {
   // Bullet keeps pointers to the index and vertex buffers instead of copying them. Neither
   // mBtIndices nor mData.vertices may be resized or freed while mArray and mShape are in use.
   mBtIndices.assign(mData.indices.begin(), mData.indices.end());
   btIndexedMesh part;
   // Both arrays are flat with three entries per element, so 36 indices give 12 triangles and 24
   // floats give 8 vertices.
   part.m_numTriangles = static_cast<int>(mBtIndices.size() / 3);
   part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mBtIndices.data());
   part.m_triangleIndexStride = 3 * sizeof(int);
   part.m_numVertices = static_cast<int>(mData.vertices.size() / 3);
   part.m_vertexBase = reinterpret_cast<const unsigned char*>(mData.vertices.data());
   part.m_vertexStride = 3 * sizeof(NxReal);
   part.m_indexType = PHY_INTEGER;
   part.m_vertexType = PHY_FLOAT;
   mArray = std::make_unique<btTriangleIndexVertexArray>();
   mArray->addIndexedMesh(part, PHY_INTEGER);
   // Bounds are known: the tree is built once, here, for every shape that uses the mesh.
   mShape = std::make_unique<btBvhTriangleMeshShape>(mArray.get(), true, toBt(mData.boundsMin), toBt(mData.boundsMax));
   mShape->setUserIndex(OurUserIndex);
}

TriangleMeshImpl::~TriangleMeshImpl() = default;

ConvexMeshImpl::ConvexMeshImpl(SdkImpl& sdk, CookedConvexMesh&& data) : mData(std::move(data)) {
   // Bullet puts its collision margin around the hull; drawing the hull in by it first keeps the
   // surface where it was cooked. Small hulls take a smaller margin.
   NxReal size = NX_MAX_REAL;
   // Finds the distance from the centre of mass to the nearest face plane. With outward normals
   // the plane expression is negative inside the hull, hence the minus sign.
   for (const CookedConvexMesh::Face& f : mData.faces)
      size = std::min(size, -(f.normal.dot(mData.centerOfMass) + f.d));
   // With the default skin width of 0.025, a cube of half-extent 1 would get 0.2 and is capped at
   // 0.025, while one of half-extent 0.05 gets 0.01. The inner max keeps the upper bound from
   // dropping below the lower one when the skin width is 0, which std::clamp does not allow.
   const NxReal margin = std::clamp(size * 0.2f, 1.0e-4f, std::max(sdk.getParameter(NX_SKIN_WIDTH), 1.0e-4f));
   std::vector<btVector3> pts;
   btConvexHullComputer hc;
   std::vector<NxReal> flat;
   for (const NxVec3& v : mData.vertices)
      flat.insert(flat.end(), {v.x, v.y, v.z});
   // The last argument limits the shrink to half the hull's inner radius, so the amount returned
   // can be less than the margin asked for. That returned amount is what must be used as the
   // margin.
   btScalar shrunk = hc.compute(flat.data(), 3 * sizeof(NxReal), static_cast<int>(mData.vertices.size()), margin, 0.5f);
   mShape = std::make_unique<btConvexHullShape>();
   // Fewer than four points cannot enclose a volume. In that case, or when nothing was shrunk, the
   // cooked vertices are used unchanged with a zero margin, which leaves the surface in place too.
   if (shrunk > 0 && hc.vertices.size() >= 4) {
      for (int i = 0; i < hc.vertices.size(); ++i)
         mShape->addPoint(hc.vertices[i], false);
      mShape->setMargin(shrunk);
   } else {
      for (const NxVec3& v : mData.vertices)
         mShape->addPoint(toBt(v), false);
      mShape->setMargin(0);
   }
   // The points were added without updating the bounds, so this one call does it for all of them.
   // It comes after setMargin because the bounds include the margin.
   mShape->recalcLocalAabb();
   // Faces for contact clipping: a hull resting on a face touches at its corners, not one point.
   mShape->initializePolyhedralFeatures();
   mShape->setUserIndex(OurUserIndex);
}

ConvexMeshImpl::~ConvexMeshImpl() = default;

// ---- SDK ------------------------------------------------------------------------------------------

SdkImpl::SdkImpl(NxUserOutputStream* out, const NxPhysicsSDKDesc&) : mOut(out) {
   mParams[NX_SKIN_WIDTH] = 0.025f;
   // Sleep thresholds are stored squared: 0.15 becomes 0.0225.
   mParams[NX_DEFAULT_SLEEP_LIN_VEL_SQUARED] = 0.15f * 0.15f;
   mParams[NX_DEFAULT_SLEEP_ANG_VEL_SQUARED] = 0.14f * 0.14f;
   mParams[NX_BOUNCE_THRESHOLD] = -2.0f;
   // Bullet packs its version into one integer, so 289 prints as 2.89; the two-digit padding makes
   // 305 print as 3.05.
   report(mOut, NXE_DB_PRINT, __FILE_NAME__, __LINE__, "rigid-body SDK %u.%u.%u on Bullet %d.%02d", 2, 8, 4,
          btGetVersion() / 100, btGetVersion() % 100);
}

SdkImpl::~SdkImpl() {
   // Scenes first: their shapes hold the meshes.
   for (auto& s : mScenes)
      s->shutdown();
   // By now every scene has been shut down, so none is destroyed while another is still running.
   mScenes.clear();
   mTriangleMeshes.clear();
   mConvexMeshes.clear();
}

NxScene* SdkImpl::createScene(const NxSceneDesc& desc) {
   if (const char* why = desc.checkValid()) {
      NXI_ERROR(mOut, "createScene: %s", why);
      return nullptr;
   }
   // The vector holds pointers, so the returned address stays valid when later scenes make it
   // grow.
   mScenes.push_back(std::make_unique<SceneImpl>(*this, desc));
   return mScenes.back().get();
}

void SdkImpl::releaseScene(NxScene& scene) {
   auto it = std::find_if(mScenes.begin(), mScenes.end(), [&](const auto& s) { return s.get() == &scene; });
   if (it == mScenes.end()) {
      NXI_BAD_OP(mOut, "releaseScene: the scene is not one of this SDK's");
      return;
   }
   (*it)->shutdown();
   // Erasing destroys the scene, so the caller's reference dangles from here on.
   mScenes.erase(it);
}

bool SdkImpl::setParameter(NxParameter param, NxReal value) {
   // The value indexes mParams below, so it must be checked first.
   if (param < 0 || param >= NX_PARAMS_NUM_VALUES) {
      NXI_ERROR(mOut, "setParameter: unknown parameter %d", static_cast<int>(param));
      return false;
   }
   // NaN and infinities fail for every parameter; those without a case below have no other limit.
   bool ok = std::isfinite(value);
   switch (param) {
   case NX_SKIN_WIDTH:
      ok = ok && value >= 0 && value <= 1;
      break;
   case NX_DEFAULT_SLEEP_LIN_VEL_SQUARED:
   case NX_DEFAULT_SLEEP_ANG_VEL_SQUARED:
      ok = ok && value >= 0;
      break;
   case NX_BOUNCE_THRESHOLD:
      ok = ok && value <= 0;
      break;
   default:
      break;
   }
   // A refused value leaves the old setting untouched.
   if (!ok) {
      NXI_ERROR(mOut, "setParameter: %g is out of range for parameter %d", static_cast<double>(value),
                static_cast<int>(param));
      return false;
   }
   mParams[param] = value;
   return true;
}

NxReal SdkImpl::getParameter(NxParameter param) const {
   // An unknown parameter reads as 0 without a report, so the result alone cannot tell it from a
   // stored 0.
   if (param < 0 || param >= NX_PARAMS_NUM_VALUES)
      return 0;
   return mParams[param];
}

NxTriangleMesh* SdkImpl::createTriangleMesh(NxStream& stream) {
   std::vector<NxU8> bytes;
   std::string why;
   CookedTriangleMesh m;
   // Decoding runs only if reading succeeded, and whichever step fails supplies the reason.
   // Nothing is added to the SDK until both have passed.
   if (!readCookedBytes(stream, bytes, why) || !readCooked(bytes.data(), bytes.size(), m, why)) {
      NXI_ERROR(mOut, "createTriangleMesh: %s", why.c_str());
      return nullptr;
   }
   mTriangleMeshes.push_back(std::make_unique<TriangleMeshImpl>(*this, std::move(m)));
   return mTriangleMeshes.back().get();
}

NxConvexMesh* SdkImpl::createConvexMesh(NxStream& stream) {
   std::vector<NxU8> bytes;
   std::string why;
   CookedConvexMesh m;
   if (!readCookedBytes(stream, bytes, why) || !readCooked(bytes.data(), bytes.size(), m, why)) {
      NXI_ERROR(mOut, "createConvexMesh: %s", why.c_str());
      return nullptr;
   }
   mConvexMeshes.push_back(std::make_unique<ConvexMeshImpl>(*this, std::move(m)));
   return mConvexMeshes.back().get();
}

bool SdkImpl::releaseTriangleMesh(NxTriangleMesh& mesh) {
   auto it = std::find_if(mTriangleMeshes.begin(), mTriangleMeshes.end(), [&](const auto& m) { return m.get() == &mesh; });
   if (it == mTriangleMeshes.end()) {
      NXI_BAD_OP(mOut, "releaseTriangleMesh: the mesh is not one of this SDK's");
      return false;
   }
   // Destroying a mesh still in use would leave shapes pointing at freed geometry.
   if ((*it)->refs) {
      NXI_BAD_OP(mOut, "releaseTriangleMesh: %u shapes still use the mesh", (*it)->refs);
      return false;
   }
   mTriangleMeshes.erase(it);
   return true;
}

bool SdkImpl::releaseConvexMesh(NxConvexMesh& mesh) {
   auto it = std::find_if(mConvexMeshes.begin(), mConvexMeshes.end(), [&](const auto& m) { return m.get() == &mesh; });
   if (it == mConvexMeshes.end()) {
      NXI_BAD_OP(mOut, "releaseConvexMesh: the mesh is not one of this SDK's");
      return false;
   }
   if ((*it)->refs) {
      NXI_BAD_OP(mOut, "releaseConvexMesh: %u shapes still use the mesh", (*it)->refs);
      return false;
   }
   mConvexMeshes.erase(it);
   return true;
}

// Compares addresses without dereferencing the argument, so null simply gives false.
bool SdkImpl::ownsMesh(const NxTriangleMesh* m) const {
   return std::any_of(mTriangleMeshes.begin(), mTriangleMeshes.end(), [&](const auto& p) { return p.get() == m; });
}

bool SdkImpl::ownsMesh(const NxConvexMesh* m) const {
   return std::any_of(mConvexMeshes.begin(), mConvexMeshes.end(), [&](const auto& p) { return p.get() == m; });
}

// The instance must come from new, as it does in NxCreatePhysicsSDK. The destructor takes the
// remaining scenes and meshes with it, so no pointer obtained from the SDK may be used afterwards.
void SdkImpl::release() {
   delete this;
}

} // namespace nxi

NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator, NxUserOutputStream* outputStream,
                                 const NxPhysicsSDKDesc& desc, NxSDKCreateError* errorCode) {
   NxSDKCreateError err = NXCE_NO_ERROR;
   // The checks form one chain, so only the first failure is reported and returned.
   if (sdkVersion != NX_PHYSICS_SDK_VERSION) {
      NXI_BAD_OP(outputStream, "NxCreatePhysicsSDK: version 0x%08x asked for, this is 0x%08x", sdkVersion,
                 NX_PHYSICS_SDK_VERSION);
      err = NXCE_WRONG_VERSION;
   } else if (allocator) {
      NXI_ERROR(outputStream, "NxCreatePhysicsSDK: a custom allocator is not supported");
      err = NXCE_DESCRIPTOR_INVALID;
   } else if (const char* why = desc.checkValid()) {
      NXI_ERROR(outputStream, "NxCreatePhysicsSDK: %s", why);
      err = NXCE_DESCRIPTOR_INVALID;
   }
   // The code is optional for the caller and is also written on success, as NXCE_NO_ERROR.
   if (errorCode)
      *errorCode = err;
   if (err != NXCE_NO_ERROR)
      return nullptr;
   return new nxi::SdkImpl(outputStream, desc);
}
