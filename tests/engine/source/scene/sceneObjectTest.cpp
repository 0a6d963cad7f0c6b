/*
 * Checks how a scene object's position, rotation and scale reach its world box, its script fields
 * and methods, and the container's queries and rays. Objects come from the fixture's make and are
 * unit boxes until scaled. Expected values follow from that half-unit reach, such as 10.5 for the
 * near face of an object at x = 10 met from the +x side.
 */
#include "scene/sceneObject.h"
#include "support/engineTestSupport.h"

#include <cmath>

namespace {

class SceneObjectTest : public EngineTest {
protected:
   SceneObject* make(const Point3F& pos, U32 type = StaticObjectType) {
      auto* o = new TypedObject(type);
      EXPECT_TRUE(o->registerObject());
      o->setPosition(pos);
      return o;
   }
   // The mask is set in the constructor, so it is already in place when make calls registerObject.
   // make can use the type above its declaration because member function bodies are compiled once
   // the class is complete.
   struct TypedObject : SceneObject {
      explicit TypedObject(U32 type) { mTypeMask = type; }
   };
};

TEST_F(SceneObjectTest, worldBoxFollowsTransformAndScale) {
   SceneObject* o = make(Point3F(10, 0, 0));
   EXPECT_EQ(o->getWorldBox(), Box3F(Point3F(9.5f, -0.5f, -0.5f), Point3F(10.5f, 0.5f, 0.5f)));
   o->setScale(Point3F(2, 4, 1));
   EXPECT_NEAR(o->getWorldBox().len_y(), 4.0f, 1e-5f);
   // Replaces position and rotation but must keep the scale of 2, 4, 1, so after the quarter turn
   // the box is 4 long in x and 2 in y.
   o->setTransform(MatrixF(EulerF(0, 0, static_cast<F32>(M_PI / 2)), Point3F(0, 0, 0)));
   // Turned a quarter: the long axis now lies along x.
   EXPECT_NEAR(o->getWorldBox().len_x(), 4.0f, 1e-4f);
   EXPECT_NEAR(o->getWorldBox().len_y(), 2.0f, 1e-4f);

   LogCapture log;
   o->setScale(Point3F(0, 1, 1));
   EXPECT_TRUE(log.contains("scale must be positive")) << log.text();
   // A refused scale leaves the old one whole; the tolerance of 0 asks for exactly 2.
   EXPECT_NEAR(o->getScale().x, 2.0f, 0.0f);
}

TEST_F(SceneObjectTest, scriptFieldsAndMethodsMoveTheObject) {
   SceneObject* o = make(Point3F(0, 0, 0));
   o->assignName("Crate");
   run("Crate.position = \"1 2 3\"; Crate.rotation = \"0 0 1 90\";");
   EXPECT_NEAR(o->getPosition().x, 1.0f, 1e-6f);
   // A quarter turn about z carries the object's right vector from +x to +y, which shows that the
   // field's 90 was read as degrees.
   EXPECT_NEAR(o->getTransform().getRightVector().y, 1.0f, 1e-5f);
   EXPECT_EQ(runText("echo(Crate.getPosition());"), "1 2 3");
   run("Crate.setTransform(\"4 5 6 0 0 1 0\");");
   EXPECT_EQ(runText("echo(Crate.getTransform());"), "4 5 6 0 0 1 0");
   EXPECT_EQ(runText("echo(Crate.getWorldBoxCenter());"), "4 5 6");
}

TEST_F(SceneObjectTest, queriesAndRaysFindTheRightObjects) {
   SceneObject* a = make(Point3F(0, 0, 0), PlayerObjectType);
   SceneObject* b = make(Point3F(5, 0, 0), StaticShapeObjectType);
   SceneObject* c = make(Point3F(10, 0, 0), PlayerObjectType);

   std::vector<SceneObject*> hits;
   // The box reaches both a and b, and the mask drops b. Object c starts at 9.5, beyond the box's
   // end at 6.
   gServerContainer.findObjects(Box3F(Point3F(-1, -1, -1), Point3F(6, 1, 1)), PlayerObjectType, hits);
   ASSERT_EQ(hits.size(), 1u);
   EXPECT_EQ(hits[0], a);

   RayInfo ri;
   // The ray runs from +x towards -x, so it meets the last object made first, on its +x face.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(20, 0, 0), Point3F(-20, 0, 0), PlayerObjectType | StaticShapeObjectType, &ri));
   EXPECT_EQ(ri.object, c);   // the nearest along the ray
   EXPECT_NEAR(ri.point.x, 10.5f, 1e-4f);
   EXPECT_NEAR(ri.normal.x, 1.0f, 1e-4f);
   ASSERT_TRUE(gServerContainer.castRay(Point3F(20, 0, 0), Point3F(-20, 0, 0), StaticShapeObjectType, &ri));
   EXPECT_EQ(ri.object, b);
   // The line at y = 5 passes well clear of the objects, which reach only 0.5 to each side.
   EXPECT_FALSE(gServerContainer.castRay(Point3F(20, 5, 0), Point3F(-20, 5, 0), ~0u, &ri));
   EXPECT_EQ(gClientContainer.getObjectCount(), 0u);   // server objects only

   c->deleteObject();
   // With c gone, b is the nearest object on the line, but the mask leaves it out and the ray goes
   // on to a.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(20, 0, 0), Point3F(-20, 0, 0), PlayerObjectType, &ri));
   EXPECT_EQ(ri.object, a);
}

TEST_F(SceneObjectTest, raysRespectScaleAndRotation) {
   SceneObject* o = make(Point3F(0, 0, 0), StaticObjectType);
   o->setScale(Point3F(4, 1, 1));
   o->setTransform(MatrixF(EulerF(0, 0, static_cast<F32>(M_PI / 2)), Point3F(0, 0, 0)));
   // Long along y now: a ray along y enters at y = 2.
   RayInfo ri;
   ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 10, 0), Point3F(0, -10, 0), StaticObjectType, &ri));
   EXPECT_NEAR(ri.point.y, 2.0f, 1e-4f);
   // The face that is hit is an x face in object space, so its normal has to be turned into world
   // space along with the point.
   EXPECT_NEAR(ri.normal.y, 1.0f, 1e-4f);
}

} // namespace
