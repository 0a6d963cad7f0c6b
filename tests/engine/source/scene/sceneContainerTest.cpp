/*
 * Checks box queries, ray casts and polygon gathering of the server container against answers
 * found another way, either by a plain scan over the same objects or from positions simple enough
 * to work out by hand. The fixture's make registers a crate and then scales and places it, and the
 * tests put their questions to gServerContainer. Most crates are unit boxes centred on their
 * position, so a crate at 0 spans -0.5 to 0.5 on each axis.
 */
#include "collision/concretePolyList.h"
#include "scene/sceneObject.h"
#include "support/engineTestSupport.h"

#include <cmath>
#include <random>

namespace {

struct Crate : SceneObject {
   explicit Crate(U32 type) { mTypeMask = type; }
   // Writes the member directly, so a scale that setScale would refuse can still be put on a
   // registered object.
   void forceScale(const Point3F& s) { mObjScale = s; }
};

class SceneContainerTest : public EngineTest {
protected:
   // Uses EXPECT_TRUE because the fatal ASSERT macros cannot be used in a function that returns a
   // value. A failed registration is reported and the test runs on.
   Crate* make(const Point3F& pos, const Point3F& scale = Point3F(1, 1, 1), U32 type = StaticObjectType) {
      auto* o = new Crate(type);
      EXPECT_TRUE(o->registerObject());
      o->setScale(scale);
      o->setPosition(pos);
      return o;
   }
};

// The answers of a plain scan over every object, to check the bins against.
std::vector<SceneObject*> scanBox(const std::vector<Crate*>& all, const Box3F& box, U32 mask) {
   // Results come out in the order the crates were made. The caller compares whole vectors, so
   // findObjects has to return its hits in that order too, not just the same set.
   std::vector<SceneObject*> out;
   for (Crate* o : all)
      if ((o->getTypeMask() & mask) && o->getWorldBox().isOverlapped(box))
         out.push_back(o);
   return out;
}

TEST_F(SceneContainerTest, binnedQueriesAndRaysAgreeWithAScanOfEveryObject) {
   // The fixed seed repeats the layout from run to run. Another compiler may still get different
   // crates, since neither the distribution's arithmetic nor the order in which call arguments
   // draw from rng is fixed by the language.
   std::mt19937 rng(12);
   std::uniform_real_distribution<F32> place(-3000.0f, 3000.0f), size(0.2f, 40.0f), height(-20, 20);
   std::vector<Crate*> all;
   for (S32 i = 0; i < 600; ++i)
      all.push_back(make(Point3F(place(rng), place(rng), height(rng)), Point3F(size(rng), size(rng), size(rng)),
                         i % 3 ? StaticObjectType : PlayerObjectType));
   // Wider than the whole grid: kept apart, still found.
   all.push_back(make(Point3F(0, 0, -30), Point3F(5000, 5000, 1)));
   EXPECT_EQ(gServerContainer.getOverflowCount(), 1u);
   // Some move after they were filed.
   for (S32 i = 0; i < 600; i += 7)
      all[i]->setPosition(Point3F(place(rng), place(rng), height(rng)));

   size_t found = 0, rayHits = 0;
   for (S32 q = 0; q < 300; ++q) {
      Point3F c(place(rng), place(rng), height(rng));
      // e is half the box's width: every tenth query is 4000 across, the others between 0.8 and
      // 160.
      F32 e = q % 10 == 0 ? 2000.0f : size(rng) * 2;
      Box3F box(c - Point3F(e, e, e), c + Point3F(e, e, e));
      U32 mask = q % 2 ? ~0u : PlayerObjectType;
      std::vector<SceneObject*> got;
      gServerContainer.findObjects(box, mask, got);
      ASSERT_EQ(got, scanBox(all, box, mask)) << "query " << q;
      found += got.size() > 1;
   }
   EXPECT_GT(found, 30u);   // the queries meet something more than the overflow object

   for (S32 q = 0; q < 1000; ++q) {
      Point3F a(place(rng), place(rng), height(rng));
      Point3F dir(place(rng), place(rng), height(rng));
      // Every fifth ray drops 100 straight down and has no x or y travel at all. The others cover
      // 0.05 or 0.5 of dir, so at most 150 or 1500 along x and y.
      Point3F b = q % 5 == 0 ? Point3F(a.x, a.y, a.z - 100) : a + dir * (q % 3 ? 0.05f : 0.5f);
      RayInfo got, want;
      bool gotHit = gServerContainer.castRay(a, b, ~0u, &got);
      // The closest hit over every object, from each object's own test.
      bool wantHit = false;
      for (Crate* o : all) {
         F32 t;
         Point3F n;
         // want.t is read only once wantHit is set, so its starting value does not matter.
         if (o->getWorldBox().collideLine(a, b, &t, &n) && (!wantHit || t < want.t)) {
            wantHit = true;
            want.t = t;
            want.object = o;
         }
      }
      ASSERT_EQ(gotHit, wantHit) << "ray " << q;
      if (gotHit) {
         EXPECT_NEAR(got.t, want.t, 1e-4f) << "ray " << q;
         // all.back() is the 5000-wide crate, which falling rays meet easily. Leaving it out makes
         // the final count show that binned crates were hit as well.
         rayHits += got.object != all.back();
      }
   }
   EXPECT_GT(rayHits, 30u);
}

TEST_F(SceneContainerTest, objectsOneGridApartShareBinsButNotAnswers) {
   // One whole turn of the grid. The far crate is one turn away in x and three in y, so both
   // crates wrap round to the same bin and only their world boxes tell them apart.
   const F32 turn = SceneContainer::BinSize * SceneContainer::BinCount;
   Crate* near = make(Point3F(8, 8, 0));
   Crate* far = make(Point3F(8 + turn, 8 - 3 * turn, 0));
   std::vector<SceneObject*> got;
   gServerContainer.findObjects(Box3F(Point3F(7, 7, -1), Point3F(9, 9, 1)), ~0u, got);
   ASSERT_EQ(got.size(), 1u);
   EXPECT_EQ(got[0], near);
   RayInfo ri;
   ASSERT_TRUE(gServerContainer.castRay(Point3F(8 + turn, 8 - 3 * turn, 10), Point3F(8 + turn, 8 - 3 * turn, -10),
                                        ~0u, &ri));
   EXPECT_EQ(ri.object, far);
   EXPECT_NEAR(ri.point.z, 0.5f, 1e-4f);
   // Removed objects leave their bins.
   far->deleteObject();
   EXPECT_FALSE(gServerContainer.castRay(Point3F(8 + turn, 8 - 3 * turn, 10),
                                         Point3F(8 + turn, 8 - 3 * turn, -10), ~0u, &ri));
   EXPECT_EQ(gServerContainer.getObjectCount(), 1u);
}

TEST_F(SceneContainerTest, anObjectWithoutAScaleIsNotDividedBy) {
   Crate* flat = make(Point3F(0, 0, 0));
   flat->forceScale(Point3F(0, 1, 1));   // what setScale refuses, reached from inside
   Crate* behind = make(Point3F(0, -5, 0));
   RayInfo ri;
   // The flat crate stands at y = 0, in front of the one at y = -5. Dividing by its zero x scale
   // would give infinite or NaN values, so it has to be passed over and the ray must go on to the
   // second crate.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 10, 0), Point3F(0, -10, 0), ~0u, &ri));
   EXPECT_EQ(ri.object, behind);
   EXPECT_TRUE(mIsFinite(ri.point) && mIsFinite(ri.normal));
   ConcretePolyList list;
   EXPECT_TRUE(gServerContainer.buildPolyList(Box3F(Point3F(-1, -6, -1), Point3F(1, 1, 1)), ~0u, &list));
   ASSERT_EQ(list.mPolyList.size(), 6u);   // the box of `behind` only
   for (const auto& p : list.mPolyList)
      EXPECT_EQ(p.object, behind);
}

TEST_F(SceneContainerTest, buildPolyListGathersEachObjectInWorldSpace) {
   Crate* a = make(Point3F(0, 0, 0), Point3F(2, 2, 2));
   Crate* b = make(Point3F(10, 0, 0));
   make(Point3F(100, 0, 0));
   ConcretePolyList list;
   ASSERT_TRUE(gServerContainer.buildPolyList(Box3F(Point3F(-5, -5, -5), Point3F(11, 5, 5)), ~0u, &list));
   // Six faces for each of two crates; the third, at x = 100, lies past the query's end at 11.
   // Faces 0 to 5 belong to a and 6 to 11 to b.
   ASSERT_EQ(list.mPolyList.size(), 12u);
   EXPECT_EQ(list.mPolyList[0].object, a);
   EXPECT_EQ(list.mPolyList[6].object, b);
   Box3F all = list.getBox();
   // Crate a is scaled by 2 and starts at -1, while b is a unit box at 10 and ends at 10.5.
   EXPECT_NEAR(all.minExtents.x, -1.0f, 1e-5f);
   EXPECT_NEAR(all.maxExtents.x, 10.5f, 1e-5f);
   EXPECT_EQ(list.getObject(), nullptr);
}

TEST_F(SceneContainerTest, raysThatAreNotNumbersFindNothing) {
   make(Point3F(0, 0, 0));
   RayInfo ri;
   EXPECT_FALSE(gServerContainer.castRay(Point3F(NAN, 0, 0), Point3F(0, 0, 0), ~0u, &ri));
   EXPECT_FALSE(gServerContainer.castRay(Point3F(0, 0, 10), Point3F(0, 0, INFINITY), ~0u, &ri));
   // A segment far longer than the grid still finds what it crosses.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(-1e7f, 0, 0), Point3F(1e7f, 0, 0), ~0u, &ri));
   // The near face is at -0.5, but floats around 1e7 are a whole unit apart, hence the wide
   // tolerance.
   EXPECT_NEAR(ri.point.x, -0.5f, 2.0f);
}

} // namespace
