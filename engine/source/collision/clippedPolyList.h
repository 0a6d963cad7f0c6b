// ClippedPolyList: a ConcretePolyList that keeps only what lies inside a box (list space): each
// polygon is cut to the box as it ends, and one wholly outside is dropped. A moving box asks for
// the polygons of the space it sweeps this way, so everything it reads can really be touched.
//   ClippedPolyList list(sweptBox);
//   list.setInterestNormal(-velocity);      // optional: drop faces the move cannot hit
//   gServerContainer.buildPolyList(sweptBox, mask, &list);
#pragma once

#include "collision/concretePolyList.h"

class ClippedPolyList : public ConcretePolyList {
public:
   explicit ClippedPolyList(const Box3F& box);

   const Box3F& getClipBox() const { return mBox; }
   void setClipBox(const Box3F& box) { mBox = box; }

protected:
   bool acceptPoly(Poly& poly) override;

private:
   Box3F mBox;
   std::vector<Point3F> mScratchA, mScratchB;
};
