/*
 * Checks and stores a material's values and passes each change on to its scene. A setter tests its
 * argument first, so a refused value is reported and the old one stays. An accepted value is
 * stored at once, then changed() asks the scene to sync its materials when idle.
 */
#include "sdk/physics/nxInternal.h"

#include <algorithm>

namespace nxi {

NxScene& MaterialImpl::getScene() {
   return mScene;
}

void MaterialImpl::changed() {
   // The callback captures the scene, not this material, so it touches no material that may be
   // gone by the time it runs.
   SceneImpl* scene = &mScene;
   scene->whenIdle([scene] { scene->syncMaterials(); });
}

void MaterialImpl::setRestitution(NxReal rest) {
   // NaN compares false with both bounds, so only the isfinite test stops it; 0 and 1 themselves
   // pass.
   if (!std::isfinite(rest) || rest < 0 || rest > 1) {
      NXI_ERROR(mScene.out(), "NxMaterial::setRestitution: %g is outside 0..1", static_cast<double>(rest));
      return;
   }
   values.restitution = rest;
   changed();
}

void MaterialImpl::setStaticFriction(NxReal coef) {
   if (!std::isfinite(coef) || coef < 0) {
      NXI_ERROR(mScene.out(), "NxMaterial::setStaticFriction: %g is negative or not a number", static_cast<double>(coef));
      return;
   }
   values.staticFriction = coef;
   changed();
}

void MaterialImpl::setDynamicFriction(NxReal coef) {
   if (!std::isfinite(coef) || coef < 0) {
      NXI_ERROR(mScene.out(), "NxMaterial::setDynamicFriction: %g is negative or not a number", static_cast<double>(coef));
      return;
   }
   values.dynamicFriction = coef;
   changed();
}

void MaterialImpl::setFrictionCombineMode(NxCombineMode mode) {
   // The range test relies on the modes being numbered without gaps, 0 to 3.
   if (mode < NX_CM_AVERAGE || mode > NX_CM_MAX) {
      NXI_ERROR(mScene.out(), "NxMaterial::setFrictionCombineMode: unknown mode %d", static_cast<int>(mode));
      return;
   }
   values.frictionCombine = mode;
   changed();
}

void MaterialImpl::setRestitutionCombineMode(NxCombineMode mode) {
   if (mode < NX_CM_AVERAGE || mode > NX_CM_MAX) {
      NXI_ERROR(mScene.out(), "NxMaterial::setRestitutionCombineMode: unknown mode %d", static_cast<int>(mode));
      return;
   }
   values.restitutionCombine = mode;
   changed();
}

void MaterialImpl::saveToDesc(NxMaterialDesc& desc) const {
   // The fields a material does not keep, such as the anisotropic ones, are thereby left at their
   // defaults.
   desc.setToDefault();
   desc.restitution = values.restitution;
   desc.staticFriction = values.staticFriction;
   desc.dynamicFriction = values.dynamicFriction;
   desc.frictionCombineMode = values.frictionCombine;
   desc.restitutionCombineMode = values.restitutionCombine;
}

bool MaterialImpl::loadFromDesc(const NxMaterialDesc& desc) {
   // Checked before the first store, so a refused descriptor changes nothing; an accepted one
   // queues a single sync for all its values.
   if (const char* why = desc.checkValid()) {
      NXI_ERROR(mScene.out(), "NxMaterial::loadFromDesc: %s", why);
      return false;
   }
   values.restitution = desc.restitution;
   values.staticFriction = desc.staticFriction;
   values.dynamicFriction = desc.dynamicFriction;
   values.frictionCombine = desc.frictionCombineMode;
   values.restitutionCombine = desc.restitutionCombineMode;
   changed();
   return true;
}

} // namespace nxi
