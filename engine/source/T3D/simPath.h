// Path and Marker: how a mission lays out a path. A Path is a group of Markers; each marker is a
// placed point (its transform gives position and rotation) with its order on the path (seqNum),
// its knot type, the smoothing of the segment that starts at it, and the time to the next one.
// Markers are the server's: they are not sent to clients.
//   new Path(Loop) { isLooping = true;
//      new Marker() { position = "0 0 1"; seqNum = 0; type = "Normal"; smoothingType = "Spline"; };
//   };
#pragma once

#include "T3D/cameraSpline.h"
#include "scene/sceneObject.h"
#include "sim/simSet.h"

#include <vector>

class Marker : public SceneObject {
   typedef SceneObject Parent;

public:
   Marker();
   S32 mSeqNum = 0;
   S32 mKnotType = CameraSpline::Knot::NORMAL;       // the "type" field
   S32 mSmoothingType = CameraSpline::Knot::SPLINE;  // the "smoothingType" field
   S32 mMSToNext = 1000;                             // the "msToNext" field

   // The marker as a knot of the given speed.
   CameraSpline::Knot toKnot(F32 speed) const;

   static void initPersistFields();
   DECLARE_CONOBJECT(Marker);
};

class Path : public SimGroup {
   typedef SimGroup Parent;

public:
   bool mIsLooping = true;

   // The path's markers by seqNum (equal numbers in group order).
   std::vector<Marker*> getMarkers();

   static void initPersistFields();
   DECLARE_CONOBJECT(Path);
};
