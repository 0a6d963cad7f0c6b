#include "T3D/waterBlock.h"

#include "console/console.h"
#include "console/consoleTypes.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_CONOBJECT(WaterBlock);

WaterBlock::WaterBlock() {
   mTypeMask |= WaterObjectType;
   mNetFlags |= Ghostable | ScopeAlways;
   mObjBox = Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1));
   resetWorldBox();
   liquidType = StringTable->insert("Water");
}

namespace {
// A density or viscosity that is no number of at least 0 would spread into the positions of
// everything in the liquid: it is refused and the old value stays.
bool setLiquidValue(void* obj, const char* data, F32 WaterBlock::*member, const char* name) {
   const F64 v = dAtof(data);
   if (!std::isfinite(v) || v < 0.0 || v > 1.0e9) {
      Con::errorf("WaterBlock: %s \"%s\" must be a number of at least 0", name, data ? data : "");
      return false;
   }
   auto* w = static_cast<WaterBlock*>(obj);
   w->*member = static_cast<F32>(v);
   if (w->isServerObject() && w->isProperlyAdded())
      w->setMaskBits(WaterBlock::SettingsMask);
   return false;
}
const char* getLiquidValue(void* obj, F32 WaterBlock::*member) {
   return Con::getFloatReturn(static_cast<WaterBlock*>(obj)->*member);
}
} // namespace

void WaterBlock::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Liquid");
   addProtectedField(
      "density", TypeF32, Offset(density, WaterBlock),
      [](void* o, const char* d) { return setLiquidValue(o, d, &WaterBlock::density, "density"); },
      [](void* o, const char*) { return getLiquidValue(o, &WaterBlock::density); });
   addProtectedField(
      "viscosity", TypeF32, Offset(viscosity, WaterBlock),
      [](void* o, const char* d) { return setLiquidValue(o, d, &WaterBlock::viscosity, "viscosity"); },
      [](void* o, const char*) { return getLiquidValue(o, &WaterBlock::viscosity); });
   addField("liquidType", TypeString, Offset(liquidType, WaterBlock));
   endGroup("Liquid");
}

void WaterBlock::onTransformChanged() {
   if (isServerObject())
      setMaskBits(TransformMask);
}

void WaterBlock::onStaticModified(const char* slotName, const char* newValue) {
   Parent::onStaticModified(slotName, newValue);
   // The liquid's type is sent again when a script renames it.
   if (isServerObject() && isProperlyAdded())
      setMaskBits(SettingsMask);
}

F32 WaterBlock::getCoverage(const Box3F& box) const {
   const F32 height = box.len_z();
   if (!(height > 0.0f) || !getWorldBox().isOverlapped(box))
      return 0.0f;
   return std::clamp((getSurfaceHeight() - box.minExtents.z) / height, 0.0f, 1.0f);
}

U32 WaterBlock::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   U32 retMask = Parent::packUpdate(conn, mask, s);
   if (s->writeFlag(mask & (InitMask | TransformMask)))
      writeTransform(s);
   if (s->writeFlag(mask & (InitMask | SettingsMask))) {
      s->writeF32(density);
      s->writeF32(viscosity);
      s->writeString(liquidType ? liquidType : "");
   }
   return retMask;
}

void WaterBlock::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (s->readFlag()) {
      MatrixF m;
      Point3F scale;
      if (!readTransform(s, &m, &scale))
         return;
      setScale(scale);
      setTransform(m);
   }
   if (s->readFlag()) {
      const F32 d = s->readF32(), v = s->readF32();
      StringTableEntry type = s->readSTString();
      if (!s->isValid())
         return;
      if (!std::isfinite(d) || d < 0.0f || !std::isfinite(v) || v < 0.0f) {
         s->setError("a liquid whose density or viscosity is no number of at least 0");
         return;
      }
      density = d;
      viscosity = v;
      liquidType = type;
   }
}
