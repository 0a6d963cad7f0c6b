/*
 * Turns markers placed in a mission into ordered points for a camera spline. Scripts and mission
 * files fill the fields registered here, and two tables map the names of knot types and smoothing
 * to numbers. Path::getMarkers gives the sequence, and Marker::toKnot makes a knot from a marker's
 * transform and the speed its caller chooses.
 */
#include "T3D/simPath.h"

#include "console/consoleTypes.h"
#include "scene/objectTypes.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(Marker);
IMPLEMENT_CONOBJECT(Path);

namespace {
const EnumTable::Enums gKnotTypeEnums[] = {
   {CameraSpline::Knot::NORMAL, "Normal"},
   {CameraSpline::Knot::POSITION_ONLY, "Position Only"},
   {CameraSpline::Knot::KINK, "Kink"},
};
const EnumTable gKnotTypeTable = {3, gKnotTypeEnums};
const EnumTable::Enums gSmoothingEnums[] = {
   {CameraSpline::Knot::SPLINE, "Spline"},
   {CameraSpline::Knot::LINEAR, "Linear"},
};
const EnumTable gSmoothingTable = {2, gSmoothingEnums};
} // namespace

Marker::Marker() {
   mTypeMask |= MarkerObjectType;
}

CameraSpline::Knot Marker::toKnot(F32 speed) const {
   // The fields are plain numbers, so they are forced into range before the cast: type 7 becomes
   // 2, -1 becomes 0, and a smoothing other than LINEAR counts as SPLINE.
   return CameraSpline::Knot(getPosition(), QuatF(getTransform()), speed,
                             static_cast<CameraSpline::Knot::Type>(std::clamp(mKnotType, 0, 2)),
                             mSmoothingType == CameraSpline::Knot::LINEAR ? CameraSpline::Knot::LINEAR
                                                                          : CameraSpline::Knot::SPLINE);
}

void Marker::initPersistFields() {
   Parent::initPersistFields();
   addField("seqNum", TypeS32, Offset(mSeqNum, Marker));
   addField("type", TypeEnum, Offset(mKnotType, Marker), 1, &gKnotTypeTable);
   addField("msToNext", TypeS32, Offset(mMSToNext, Marker));
   addField("smoothingType", TypeEnum, Offset(mSmoothingType, Marker), 1, &gSmoothingTable);
}

std::vector<Marker*> Path::getMarkers() {
   std::vector<Marker*> out;
   for (SimObject* o : *this)
      if (auto* m = dynamic_cast<Marker*>(o))
         out.push_back(m);
   // Numbers 2, 0, 2 give the marker with 0 first, then the two with 2 as the group holds them.
   std::stable_sort(out.begin(), out.end(), [](const Marker* a, const Marker* b) { return a->mSeqNum < b->mSeqNum; });
   return out;
}

void Path::initPersistFields() {
   Parent::initPersistFields();
   addField("isLooping", TypeBool, Offset(mIsLooping, Path));
}
