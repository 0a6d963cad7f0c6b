/*
 * Keeps an object's transform, scale and box together with what follows from them: the inverse,
 * the world box and its radius. The setters store the new value, recompute the world box and only
 * then call checkBins, which files the object by that box; setTransform and setScale end with
 * onTransformChanged. onAdd and onRemove enter and leave the container, and outside it the setters
 * skip the refiling. The script fields and console methods change the object through the same
 * setters, so the derived values stay in step.
 */
#include "scene/sceneObject.h"

#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "math/mathTypes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

IMPLEMENT_CONOBJECT(SceneObject);

SceneObject::SceneObject() {
   resetWorldBox();
}

SceneObject::~SceneObject() {
   // Covers an object destroyed without onRemove, which clears mContainer. A container destroyed
   // first clears it too.
   if (mContainer)
      mContainer->removeObject(this);
}

bool SceneObject::onAdd() {
   if (!Parent::onAdd())
      return false;
   // The side is chosen once, here, and addObject files the object by the world box it has at this
   // moment.
   mContainer = isServerObject() ? &gServerContainer : &gClientContainer;
   mContainer->addObject(this);
   return true;
}

void SceneObject::onRemove() {
   if (mContainer) {
      mContainer->removeObject(this);
      mContainer = nullptr;
   }
   Parent::onRemove();
}

void SceneObject::setTransform(const MatrixF& mat) {
   mObjToWorld = mat;
   mWorldToObj = mat;
   // A matrix without an inverse, such as one with a zero axis, leaves object space equal to world
   // space.
   if (!mWorldToObj.fullInverse())
      mWorldToObj.identity();
   // The drawn position jumps along, so an interpolated one has to be set after this call.
   mRenderObjToWorld = mat;
   resetWorldBox();
   if (mContainer)
      mContainer->checkBins(this);
   onTransformChanged();
}

void SceneObject::setRenderTransform(const MatrixF& mat) {
   mRenderObjToWorld = mat;
}

void SceneObject::setPosition(const Point3F& pos) {
   MatrixF m = mObjToWorld;
   m.setPosition(pos);
   setTransform(m);
}

void SceneObject::setScale(const Point3F& scale) {
   // A zero or negative axis would make the world box and the object space meaningless.
   if (!(scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f)) {
      // NaN ends up here too, as it fails every comparison; the old scale stays.
      Con::errorf("%s::setScale - scale must be positive on every axis (%g %g %g)", getClassName(), scale.x, scale.y,
                  scale.z);
      return;
   }
   mObjScale = scale;
   resetWorldBox();
   if (mContainer)
      mContainer->checkBins(this);
   onTransformChanged();
}

void SceneObject::setObjBox(const Box3F& box) {
   mObjBox = box;
   resetWorldBox();
   if (mContainer)
      mContainer->checkBins(this);
}

void SceneObject::resetWorldBox() {
   // The scale is applied along the object's own axes, before the rotation: the default box with
   // scale 2 1 1 spans -1 to 1 in x, and after a quarter turn about z it spans that in y.
   Box3F scaled(Point3F(mObjBox.minExtents.x * mObjScale.x, mObjBox.minExtents.y * mObjScale.y,
                        mObjBox.minExtents.z * mObjScale.z),
                Point3F(mObjBox.maxExtents.x * mObjScale.x, mObjBox.maxExtents.y * mObjScale.y,
                        mObjBox.maxExtents.z * mObjScale.z));
   mWorldBox = scaled.transformed(mObjToWorld);
   mWorldSphereRadius = mWorldBox.getExtents().len() * 0.5f;
}

bool SceneObject::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
   F32 t;
   Point3F n;
   if (!mObjBox.collideLine(start, end, &t, &n))
      return false;
   // The point is in object space here, like start and end; the container replaces it with the
   // world one.
   setRayHit(info, start, end, t, n);
   return true;
}

bool SceneObject::buildPolyList(AbstractPolyList* polyList, const Box3F& box) {
   // The list can refuse the transform, and then nothing is added.
   if (!mWorldBox.isOverlapped(box) || !polyList->setTransform(&mObjToWorld, mObjScale))
      return false;
   polyList->addBox(mObjBox);
   return true;
}

Box3F SceneObject::worldBoxToObject(const Box3F& box) const {
   // Undoes resetWorldBox in reverse, the transform first and then the scale: for an unrotated
   // object at x 10 with scale 2, world x 12 to 14 becomes 2 to 4, then 1 to 2.
   Box3F b = box.transformed(mWorldToObj);
   return Box3F(Point3F(b.minExtents.x / mObjScale.x, b.minExtents.y / mObjScale.y, b.minExtents.z / mObjScale.z),
                Point3F(b.maxExtents.x / mObjScale.x, b.maxExtents.y / mObjScale.y, b.maxExtents.z / mObjScale.z));
}

void SceneObject::setRayHit(RayInfo* info, const Point3F& start, const Point3F& end, F32 t, const Point3F& normal) {
   info->t = t;
   info->normal = normal;
   info->point = start + (end - start) * t;
   info->object = this;
}

void SceneObject::writeTransform(BitStream* s) const {
   for (F32 v : mObjToWorld.m)
      s->writeF32(v);
   s->writeF32(mObjScale.x);
   s->writeF32(mObjScale.y);
   s->writeF32(mObjScale.z);
}

bool SceneObject::readTransform(BitStream* s, MatrixF* mat, Point3F* scale) {
   MatrixF m;
   for (F32& v : m.m)
      v = s->readF32();
   Point3F sc;
   sc.x = s->readF32();
   sc.y = s->readF32();
   sc.z = s->readF32();
   // One check after all the reads is enough, since no value has been used yet.
   if (!s->isValid())
      return false;
   for (F32 v : m.m)
      if (!std::isfinite(v)) {
         s->setError("a transform that is not finite");
         return false;
      }
   // All three are positive by now, so infinities cannot cancel out and one sum shows any that is
   // not finite.
   if (!(sc.x > 0 && sc.y > 0 && sc.z > 0) || !std::isfinite(sc.x + sc.y + sc.z)) {
      s->setError("a shape scale that is not positive");
      return false;
   }
   *mat = m;
   *scale = sc;
   return true;
}

bool SceneObject::setPositionField(void* obj, const char* data) {
   SceneObject* so = static_cast<SceneObject*>(obj);
   // Starting from the current matrix keeps the rotation when only the position is given;
   // setRotationField keeps the position the same way.
   MatrixF m = so->mObjToWorld;
   ConsoleBaseType::getType(TypeMatrixPosition)->setData(&m, data, nullptr);
   so->setTransform(m);
   return false;
}

bool SceneObject::setRotationField(void* obj, const char* data) {
   SceneObject* so = static_cast<SceneObject*>(obj);
   MatrixF m = so->mObjToWorld;
   ConsoleBaseType::getType(TypeMatrixRotation)->setData(&m, data, nullptr);
   so->setTransform(m);
   return false;
}

bool SceneObject::setScaleField(void* obj, const char* data) {
   Point3F s;
   ConsoleBaseType::getType(TypePoint3F)->setData(&s, data, nullptr);
   static_cast<SceneObject*>(obj)->setScale(s);
   return false;
}

void SceneObject::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Transform");
   // Position and rotation are two views of the same matrix, told apart by their field type.
   addProtectedField("position", TypeMatrixPosition, Offset(mObjToWorld, SceneObject), &setPositionField, nullptr);
   addProtectedField("rotation", TypeMatrixRotation, Offset(mObjToWorld, SceneObject), &setRotationField, nullptr);
   addProtectedField("scale", TypePoint3F, Offset(mObjScale, SceneObject), &setScaleField, nullptr);
   endGroup("Transform");
}

namespace {
// "x y z ax ay az angle": the position and the rotation as an axis and degrees.
const char* transformText(const MatrixF& m) {
   Point3F p = m.getPosition(), axis;
   F32 angle;
   m.getAxisAngle(axis, angle);
   char buf[256];
   std::snprintf(buf, sizeof(buf), "%g %g %g %g %g %g %g", p.x, p.y, p.z, axis.x, axis.y, axis.z,
                 angle * 180.0 / M_PI);
   return Con::getReturnString(buf);
}

const char* pointText(const Point3F& p) {
   char buf[128];
   std::snprintf(buf, sizeof(buf), "%g %g %g", p.x, p.y, p.z);
   return Con::getReturnString(buf);
}

MatrixF parseTransform(const char* text) {
   // Values missing from the text keep these defaults, an angle of 0 about z: "1 2 3" sets a
   // position without rotation. Reading stops at the first thing that is not a number.
   F32 v[7] = {0, 0, 0, 0, 0, 1, 0};
   const char* p = text;
   for (F32& f : v) {
      char* end = nullptr;
      double d = std::strtod(p, &end);
      if (end == p)
         break;
      f = static_cast<F32>(d);
      p = end;
   }
   MatrixF m;
   Point3F axis(v[3], v[4], v[5]);
   // An axis this short has no usable direction, so "0 0 0 0 0 0 90" turns 90 degrees about z.
   if (axis.len() < 1e-6f)
      axis = Point3F(0, 0, 1);
   m.setAxisAngle(axis, v[6] * static_cast<F32>(M_PI) / 180.0f);
   m.setPosition(Point3F(v[0], v[1], v[2]));
   return m;
}
} // namespace

ConsoleMethod(SceneObject, getTransform, const char*, 2, 2, "() The position and rotation (axis, degrees).") {
   return transformText(object->getTransform());
}

ConsoleMethod(SceneObject, setTransform, void, 3, 3, "(\"x y z ax ay az angle\")") {
   object->setTransform(parseTransform(argv[2]));
}

ConsoleMethod(SceneObject, getPosition, const char*, 2, 2, "() The position.") {
   return pointText(object->getPosition());
}

ConsoleMethod(SceneObject, getScale, const char*, 2, 2, "() The scale.") {
   return pointText(object->getScale());
}

ConsoleMethod(SceneObject, setScale, void, 3, 3, "(\"x y z\")") {
   Point3F s;
   ConsoleBaseType::getType(TypePoint3F)->setData(&s, argv[2], nullptr);
   object->setScale(s);
}

ConsoleMethod(SceneObject, getForwardVector, const char*, 2, 2, "() The object's forward direction.") {
   return pointText(object->getTransform().getForwardVector());
}

ConsoleMethod(SceneObject, getWorldBox, const char*, 2, 2, "() The world box: min and max corners.") {
   Box3F b = object->getWorldBox();
   return ConsoleBaseType::getType(TypeBox3F)->getData(&b, nullptr);
}

ConsoleMethod(SceneObject, getWorldBoxCenter, const char*, 2, 2, "() The centre of the world box.") {
   // This differs from the position when the object box is off centre: a box from 0 0 0 to 2 2 2,
   // unscaled and unrotated at 10 0 0, gives 11 1 1.
   return pointText(object->getBoxCenter());
}

ConsoleMethod(SceneObject, getObjectBox, const char*, 2, 2, "() The box in object space.") {
   Box3F b = object->getObjBox();
   return ConsoleBaseType::getType(TypeBox3F)->getData(&b, nullptr);
}

ConsoleMethod(SceneObject, getType, S32, 2, 2, "() The object's type bits.") {
   // The highest type bit is 27, so a mask of these types stays positive as an S32.
   return static_cast<S32>(object->getTypeMask());
}
