/*
 * Parses small shape texts held in strings and checks the result twice over: first as shared shape
 * data (nodes, meshes, details, keys, bounds, refusal messages), then through instances that pose,
 * ray-test, skin and list it. The expected numbers are worked out by hand from the two texts, so a
 * changed coordinate or key there moves expectations in several tests. Console and material state
 * is global: plain tests that need the console start and stop it themselves, while the fixture
 * leaves that to its base and empties the static caches after each test. Slot tests declare their
 * materials by script before they build an instance.
 */
#include "gfx/bitmap/gBitmap.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"
#include "ts/tsShapeInstance.h"

#include <cmath>

namespace {

// Statements refer to nodes, materials and objects by their order of appearance: "mesh 1 0" gives
// object 1 (Lid) material 0 (base.wood). Mesh boxes are in the space of the object's node, so the
// lid's top at 0.2 ends up at 1.2 in the shape. The label's box starts at y -1.01, just in front
// of the crate's side at -1, and that sets the lower y of the bounds.
const char* kCrate = R"(# a crate with a lid and a label
tshape 1
node root -1 0 0 0
node lid 0 0 0 1
material base.wood
material base.label
object Box 0
object Lid 1
object Label 0
mesh 0 0  -1 -1 0  1 1 1
mesh 1 0  -1 -1 0  1 1 0.2
mesh 2 1  -0.5 -1.01 0.2  0.5 -1 0.8
detail detail64 64
sequence open 0.5
)";

TEST(TSShape, readsNodesObjectsMeshesAndTheirBounds) {
   LogCapture log;
   auto s = TSShape::parse(kCrate, "crate.tshape");
   ASSERT_NE(s, nullptr) << log.text();
   EXPECT_EQ(s->nodes.size(), 2u);
   EXPECT_EQ(s->objects.size(), 3u);
   EXPECT_EQ(s->findObject("lid"), 1);   // case does not count
   EXPECT_STREQ(s->getName(s->objects[2].nameIndex), "Label");
   EXPECT_EQ(s->materialNames[1], "base.label");
   // The lid sits one unit up, so the shape reaches 1.2. Names are shared by case: the object
   // "Lid" reads as the node's "lid".
   EXPECT_EQ(s->bounds, Box3F(Point3F(-1, -1.01f, 0), Point3F(1, 1, 1.2f)));
}

// Each text breaks one rule, and the message must name the source given to parse ("t") and the
// line of the offending statement in brackets. An empty text has no such line and reports 0.
TEST(TSShape, refusesBrokenFilesWithTheirLine) {
   struct Case {
      const char* text;
      const char* message;
   };
   // Indices may point only backwards: a parent, node or material must be declared before the
   // statement that uses it. Thus "object o 0" directly after the header fails, as no node 0
   // exists yet. A nan coordinate is reported as a malformed statement, in the same words as a
   // missing number.
   const Case cases[] = {
      {"", "TSShape: t (0): empty shape file"},
      {"shape 2\n", "TSShape: t (1): not a shape file (the first statement must be \"tshape 1\")"},
      {"tshape 1\nnode a 3 0 0 0\n", "TSShape: t (2): parent 3 is not an earlier node"},
      {"tshape 1\nnode a -1 0 0\n", "TSShape: t (2): expected: node <name> <parent> <x> <y> <z>"},
      {"tshape 1\nobject o 0\n", "TSShape: t (2): node 0 does not exist"},
      {"tshape 1\nnode a -1 0 0 0\nobject o 0\nmesh 0 4 0 0 0 1 1 1\n", "TSShape: t (4): material 4 does not exist"},
      {"tshape 1\nnode a -1 0 0 0\nobject o 0\nmesh 0 -1 0 0 0 1 1 1\nmesh 0 -1 0 0 0 1 1 1\n",
       "TSShape: t (5): object 0 has a mesh already"},
      {"tshape 1\nnode a -1 0 0 0\nobject o 0\nmesh 0 -1 2 0 0 1 1 1\n",
       "TSShape: t (4): the mesh box's minimum is above its maximum"},
      {"tshape 1\nnode a -1 nan 0 0\n", "TSShape: t (2): expected: node <name> <parent> <x> <y> <z>"},
      {"tshape 1\nteapot\n", "TSShape: t (2): unknown statement \"teapot\""},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      // A fresh capture per case, so that a message logged for an earlier text cannot satisfy this
      // one.
      LogCapture log;
      EXPECT_EQ(TSShape::parse(c.text, "t"), nullptr);
      EXPECT_TRUE(log.contains(c.message)) << log.text();
   }
}

// A door on a hinge: a visible box door, a triangle collision mesh at "Collision-1", and two
// sequences on the hinge.
const char* kDoor = R"(tshape 1
node frame -1 0 0 0
node hinge 0 1 0 0  0 0 1 0
node mount0 0 0 0 2
material base.door door.png
object Door 1
object Hull 0
detail high 64
detail Collision-1 -1
mesh Door 0  -1 0 0  0 0.1 2
trimesh Hull Collision-1 -1
v 0 0 0
v 2 0 0
v 2 0 2  0 -1 0  1 1
t 0 1 2
t 0 2 1
sequence swing 2 once
key swing hinge 0  1 0 0
key swing hinge 1  1 0 0  0 0 1 90
key swing hinge 2  1 0 0  0 0 1 180
sequence lift 1 cyclic 5
key lift hinge 0  1 0 0
key lift hinge 1  1 0 1
)";

// The two forms of mesh statement meet here: the box without a detail lands at detail 0, the
// trimesh at the detail it names.
TEST(TSShape, readsTriangleMeshesDetailsAndKeyframes) {
   LogCapture log;
   auto s = TSShape::parse(kDoor, "door.tshape");
   ASSERT_NE(s, nullptr) << log.text();
   EXPECT_EQ(s->materialTextures[0], "door.png");
   const S32 col = s->findDetail("Collision-1");
   ASSERT_EQ(col, 1);
   // The two triangles use the same three vertices in opposite order, so the hull has a face to
   // either side. The box door counts two triangles for each of its six sides, 12 in all.
   EXPECT_EQ(s->details[col].polyCount, 2u);
   EXPECT_EQ(s->details[0].polyCount, 12u);
   EXPECT_EQ(s->findNumberedDetails("collision-"), std::vector<S32>{1});
   // getMesh wants the detail index as objects count it, not the shape's own, hence the step
   // through getObjectDetail.
   const TSMesh* hull = s->getMesh(s->findObject("Hull"), s->getObjectDetail(col));
   ASSERT_NE(hull, nullptr);
   EXPECT_EQ(hull->getNumTriangles(), 2u);
   // Texture coordinates for all once one vertex has them; normals from the faces where none.
   EXPECT_EQ(hull->tverts.size(), 3u);
   EXPECT_EQ(s->getMesh(s->findObject("Hull"), 0), nullptr);   // nothing at the visible detail
   EXPECT_EQ(s->getMesh(s->findObject("Door"), 1), nullptr);
   const S32 swing = s->findSequence("swing");
   ASSERT_GE(swing, 0);
   EXPECT_FALSE(s->sequences[swing].cyclic);
   EXPECT_TRUE(s->sequences[s->findSequence("lift")].cyclic);
   EXPECT_EQ(s->sequences[s->findSequence("lift")].priority, 5);
   // The bounds hold the door where it hangs (from the hinge at x 1, 0..2 high) and wherever
   // the sequences take it: swung round behind the hinge (y down to -1), lifted by 1.
   // (Boxes of turned boxes: a little larger than the door at some angles.)
   EXPECT_NEAR(s->bounds.minExtents.x, 0.0f, 0.01f);
   // At the 180 degree key the panel, -1..0 along the hinge's x, points the other way and covers x
   // 1..2. The hull reaches 2 as well.
   EXPECT_NEAR(s->bounds.maxExtents.x, 2.0f, 0.01f);
   // At the 90 degree key the panel's far edge (-1, 0, 0) turns to (0, -1, 0), which puts it at y
   // -1.
   EXPECT_NEAR(s->bounds.minExtents.y, -1.0f, 0.01f);
   // The panel is 2 high and the lift's last key raises the hinge by 1.
   EXPECT_NEAR(s->bounds.maxExtents.z, 3.0f, 1e-5f);
}

TEST(TSShape, refusesBrokenMeshesAndKeys) {
   const std::string head = "tshape 1\nnode a -1 0 0 0\nobject o 0\ndetail d 1\nsequence s 1\n";
   struct Case {
      std::string text;
      const char* message;
   };
   // Numbers are refused at two stages. 1e38 is turned down while the statement is read and gives
   // the syntax message; 2e7 reads well but fails the later range check, which names the mesh or
   // node instead. A key whose turn axis is 0 0 0, or a node with an axis but no angle, also
   // counts as malformed.
   const Case cases[] = {
      {head + "trimesh o d -1\nv 0 0 0\nt 0 1 2\n", "TSShape: t (8): vertex 1 does not exist"},
      {head + "trimesh o nodetail -1\n", "TSShape: t (6): detail nodetail does not exist"},
      {head + "v 0 0 0\n", "TSShape: t (6): a vertex outside a trimesh"},
      {head + "trimesh o d -1\nv 0 0 0\nobject p 0\nv 1 0 0\n", "TSShape: t (9): a vertex outside a trimesh"},
      {head + "trimesh o d -1\nv 0 0 nan\n", "TSShape: t (7): expected: v <x> <y> <z> [<nx> <ny> <nz> [<u> <v>]]"},
      {head + "trimesh o d -1\nv 0 0 1e38\n", "TSShape: t (7): expected: v <x> <y> <z> [<nx> <ny> <nz> [<u> <v>]]"},
      {head + "trimesh o d -1\nv 0 0 2e7\n", "TSShape: t (7): mesh 0 has a vertex that is not finite or too far out"},
      {"tshape 1\nnode a -1 0 -3e7 0\n", "TSShape: t (2): node 0 has a number that is not finite or too large"},
      {head + "trimesh o d -1\ntrimesh o d -1\n", "TSShape: t (7): object o has a mesh at detail d already"},
      {head + "trimesh o d 3\n", "TSShape: t (6): material 3 does not exist"},
      {head + "key s a 2 0 0 0\n", "TSShape: t (6): key time 2 is outside the sequence"},
      {head + "key s a 0.5 0 0 0\nkey s a 0.25 0 0 0\n", "TSShape: t (7): key time 0.25 is before the node's previous key"},
      {head + "key s nonode 0 0 0 0\n", "TSShape: t (6): node nonode does not exist"},
      {head + "key s a 0 0 0 0 0 0 0 90\n", "TSShape: t (6): expected: key <sequence> <node> <seconds>"},
      {head + "sequence s 1\n", "TSShape: t (6): sequence s named twice"},
      {head + "node b 0 0 0 0 1 0 0\n", "TSShape: t (6): expected: node <name> <parent>"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      LogCapture log;
      EXPECT_EQ(TSShape::parse(c.text, "t"), nullptr);
      EXPECT_TRUE(log.contains(c.message)) << log.text();
   }
}

// The checks follow the point (1, 0, 0) of the hinge's own space. With the hinge at x 1 and turned
// by angle a about z, it lies at (1 + cos a, sin a, 0), so x and y together tell the angle.
TEST(TSShapeInstance, threadsPoseNodesByTimeScaleAndPriority) {
   Con::init();
   auto s = TSShape::parse(kDoor, "door.tshape");
   ASSERT_NE(s, nullptr);
   TSShapeInstance inst(s, false);
   const S32 hinge = s->findNode("hinge");
   // Default pose: the hinge at x 1, no turn.
   EXPECT_NEAR(inst.getNodeTransform(hinge).mulP(Point3F(1, 0, 0)).x, 2.0f, 1e-5f);

   TSThread* swing = inst.addThread();
   ASSERT_TRUE(inst.setSequence(swing, s->findSequence("swing"), 0.0f));
   inst.advanceTime(0.5f);   // a quarter of the way: 45 degrees
   Point3F p = inst.getNodeTransform(hinge).mulP(Point3F(1, 0, 0));
   EXPECT_NEAR(p.x, 1.0f + std::cos(M_PI / 4), 1e-4f);
   EXPECT_NEAR(p.y, std::sin(M_PI / 4), 1e-4f);
   // A sequence that does not wrap holds its last pose and says it is at the end.
   inst.advanceTime(10.0f);
   // 0.5 s plus 10 s is far beyond the 2 s sequence, so the time stops at 2 s: position 1, 180
   // degrees, and the point at x 1 - 1 = 0.
   EXPECT_TRUE(swing->isAtEnd());
   EXPECT_FLOAT_EQ(swing->getPos(), 1.0f);
   EXPECT_NEAR(inst.getNodeTransform(hinge).mulP(Point3F(1, 0, 0)).x, 0.0f, 1e-4f);
   // Backwards from the end: half a second at scale -2 is a full second back.
   inst.setTimeScale(swing, -2.0f);
   // Naming a thread advances that one; the calls above without a thread advance the whole
   // instance.
   inst.advanceTime(0.5f, swing);
   EXPECT_FALSE(swing->isAtEnd());
   EXPECT_NEAR(swing->getTime(), 1.0f, 1e-5f);
   EXPECT_NEAR(inst.getNodeTransform(hinge).mulP(Point3F(1, 0, 0)).y, 1.0f, 1e-4f);   // 90 degrees

   // The lift has the higher priority: it owns the hinge while it plays, added first or not.
   TSThread* lift = inst.addThread();
   // Halfway through the lift the hinge is 0.5 up. The lift's keys carry no turn, and the point
   // back at x 2 shows that the swing's 90 degrees are replaced, not mixed in.
   ASSERT_TRUE(inst.setSequence(lift, s->findSequence("lift"), 0.5f));
   EXPECT_NEAR(inst.getNodeTransform(hinge).getPosition().z, 0.5f, 1e-5f);
   EXPECT_NEAR(inst.getNodeTransform(hinge).mulP(Point3F(1, 0, 0)).x, 2.0f, 1e-4f);
   inst.destroyThread(lift);
   // With the lift gone the swing takes the hinge back at the time it had reached, 1 s, so the
   // point is at y 1 again.
   EXPECT_NEAR(inst.getNodeTransform(hinge).mulP(Point3F(1, 0, 0)).y, 1.0f, 1e-4f);
   // The shape has two sequences, so index 7 is refused, and the thread must keep the one it was
   // playing.
   EXPECT_FALSE(inst.setSequence(swing, 7, 0.0f));
   EXPECT_EQ(swing->getSequence(), s->findSequence("swing"));
   Con::shutdown();
}

TEST(TSShapeInstance, raysHitTheMeshesOfADetailWhereTheirNodesAreNow) {
   Con::init();
   auto s = TSShape::parse(kDoor, "door.tshape");
   ASSERT_NE(s, nullptr);
   TSShapeInstance inst(s, false);
   TSShapeInstance::RayHit hit;
   // The door panel (detail 0) spans x 0..1 (node at x 1, box -1..0), y 0..0.1, z 0..2.
   ASSERT_TRUE(inst.castRay(Point3F(0.5f, -5, 1), Point3F(0.5f, 5, 1), 0, &hit));
   // hit.t is the fraction of the way from start to end, not a distance: y runs from -5 to 5 and
   // the panel's front is at y 0, so 5 / 10.
   EXPECT_NEAR(hit.t, 0.5f, 1e-5f);
   EXPECT_NEAR(hit.normal.y, -1.0f, 1e-5f);
   EXPECT_EQ(hit.objectIndex, s->findObject("Door"));
   // The collision triangle, seen from behind: the normal faces the ray's start.
   ASSERT_TRUE(inst.castRay(Point3F(1.5f, 5, 0.5f), Point3F(1.5f, -5, 0.5f), 1, &hit));
   EXPECT_NEAR(hit.t, 0.5f, 1e-5f);
   EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
   // The triangle's slanted edge runs from (0, 0) to (2, 2) in x and z, so at x 0.5 it is only 0.5
   // high and a ray at 1.9 passes over it.
   EXPECT_FALSE(inst.castRay(Point3F(0.5f, 5, 1.9f), Point3F(0.5f, -5, 1.9f), 1, &hit));   // above the triangle
   // Swung by 90 degrees the panel lies along y behind the hinge (x 0.9..1, y -1..0): the same
   // ray misses it, one along x meets its face at x 0.9.
   TSThread* t = inst.addThread();
   // The last argument is a fraction of the sequence: 0.5 of 2 s is the key at 1 s, a turn of 90
   // degrees.
   inst.setSequence(t, s->findSequence("swing"), 0.5f);
   EXPECT_FALSE(inst.castRay(Point3F(0.5f, -5, 1), Point3F(0.5f, 5, 1), 0, &hit));
   ASSERT_TRUE(inst.castRay(Point3F(-5, -0.5f, 1), Point3F(5, -0.5f, 1), 0, &hit));
   // From x -5 to the face at 0.9 is 5.9 of the ray's 10 units.
   EXPECT_NEAR(hit.t, 0.59f, 1e-4f);
   EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
   Con::shutdown();
}

// Gives each test its own folder with the crate and three textures of one plain colour each, so
// that a single pixel tells which file a slot shows. A fatal failure in SetUp makes googletest
// skip the test body, so the tests can use the shape without checking it for null.
class TSShapeInstanceTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      dir = makeTempDir();
      writeFile(dir + "/crate.tshape", kCrate);
      writeTexture("wood.png", ColorI(120, 80, 40));
      writeTexture("blue.wood.png", ColorI(0, 0, 255));
      writeTexture("paint.png", ColorI(255, 0, 0));
      shape = TSShape::load((dir + "/crate.tshape").c_str());
      ASSERT_NE(shape, nullptr);
   }
   void TearDown() override {
      // Built materials and cached shapes are held statically and outlive the instances. They are
      // dropped before the base class tears down, and so that the next test does not find them by
      // name or path.
      TSShapeInstance::clearBuiltMaterials();
      TSShape::purgeCache();
      EngineTest::TearDown();
   }
   void writeTexture(const char* name, ColorI c) {
      GBitmap b(2, 2);
      for (S32 y = 0; y < 2; ++y)
         for (S32 x = 0; x < 2; ++x)
            b.setColor(x, y, c);
      // A failure here returns from this helper alone; SetUp carries on with its next line.
      ASSERT_TRUE(b.writePNG((dir + "/" + name).c_str()));
   }
   std::string dir;
   std::shared_ptr<TSShape> shape;
};

TEST_F(TSShapeInstanceTest, slotsTakeTheMaterialThatMapsToThemAndSkinsRenameThem) {
   // Texture names are given without an extension, and the .png is still found. That holds for
   // "blue.wood" too, where the part after the dot must not be taken for one.
   run("new Material(WoodMat) { mapTo = \"base.wood\"; baseTex[0] = \"" + dir + "/wood\"; };"
       "new Material(BlueWood) { mapTo = \"blue.wood\"; baseTex[0] = \"" + dir + "/blue.wood\"; };");
   TSShapeInstance inst(shape);
   TSMaterialList* ml = inst.getMaterialList();
   ASSERT_NE(ml->getMaterialDef(0), nullptr);
   EXPECT_STREQ(ml->getMaterialDef(0)->getName(), "WoodMat");
   EXPECT_EQ(ml->getTexture(0).getPointer()->getColor(0, 0), ColorI(120, 80, 40));
   EXPECT_EQ(ml->getMaterialDef(1), nullptr);   // no material, no texture file

   inst.reSkin("blue", "");   // an empty prefix means "base"
   EXPECT_EQ(ml->getMaterialName(0), "blue.wood");
   EXPECT_EQ(ml->getMaterialName(1), "blue.label");
   EXPECT_STREQ(ml->getMaterialDef(0)->getName(), "BlueWood");
   EXPECT_EQ(ml->getTexture(0).getPointer()->getColor(0, 0), ColorI(0, 0, 255));
   // The shared shape keeps its names.
   EXPECT_EQ(shape->materialNames[0], "base.wood");
   // Here the old prefix is given outright, and "BLUE" matches "blue.wood" in spite of its case.
   inst.reSkin("base", "BLUE");
   EXPECT_EQ(ml->getMaterialName(0), "base.wood");
}

TEST_F(TSShapeInstanceTest, setMaterialKeepsADrawableSlot) {
   run("new Material(Paint) { baseTex[0] = \"" + dir + "/paint\"; };"
       "new Material(NoTexture) { baseTex[0] = \"" + dir + "/missing\"; };");
   TSShapeInstance inst(shape);
   TSMaterialList* ml = inst.getMaterialList();
   Material* paint = dynamic_cast<Material*>(Sim::findObject("Paint"));
   Material* none = dynamic_cast<Material*>(Sim::findObject("NoTexture"));
   // The crate has two slots, so index 9 is out of range and refused, whatever the material.
   EXPECT_FALSE(ml->setMaterial(9, paint));
   EXPECT_TRUE(ml->setMaterial(0, nullptr));
   EXPECT_TRUE(ml->setMaterial(0, paint));
   EXPECT_EQ(ml->getMaterialDef(0), paint);
   EXPECT_TRUE(ml->setMaterial(0, paint));
   // This material's texture file does not exist, so the slot could not be drawn with it and the
   // call is refused.
   EXPECT_FALSE(ml->setMaterial(0, none));
   EXPECT_EQ(ml->getMaterialDef(0), paint);   // still drawn with what it had
   EXPECT_EQ(ml->getTexture(0).getPointer()->getColor(1, 1), ColorI(255, 0, 0));
}

TEST_F(TSShapeInstanceTest, dynamicSkinLayersBuildFromTheTemplateOfTheirTextureCount) {
   // Both templates name the wood texture in slot 0, so a red pixel later shows that the layer's
   // own texture replaced it. The differing shader names tell which template was used.
   run("new CustomMaterial(Blend2) { texture[0] = \"" + dir + "/wood\"; texture[1] = \"x\"; texture[5] = \"keep\"; shader = \"blend\"; };"
       "new CustomMaterial(Blend3) { texture[0] = \"" + dir + "/wood\"; shader = \"blend3\"; };"
       "$pref::DynamicSkins::MaterialTemplate_2 = Blend2;"
       "$pref::DynamicSkins::MaterialTemplate_3 = Blend3;");
   std::vector<DynamicSkinLayer> layers;
   // The tag's case does not matter: reset starts the record as "BASE.WOOD" and the two additions
   // join it, giving one record of three textures.
   DynamicSkinLayers::reset(layers, "BASE.WOOD", (dir + "/paint").c_str(), "PaintedWood");
   DynamicSkinLayers::addTexture(layers, "base.wood", "t2", "PaintedWood");
   DynamicSkinLayers::addTexture(layers, "base.wood", "t3", "PaintedWood");
   ASSERT_EQ(layers.size(), 1u);
   ASSERT_EQ(layers[0].textures.size(), 3u);

   struct Case {
      const char* maxBlended;
      const char* shader;
   };
   // The template number is the layer's texture count, limited by the pref. Three textures with a
   // limit of 2 pick MaterialTemplate_2; with a limit of 5 they pick MaterialTemplate_3.
   for (const Case& c : {Case{"2", "blend"}, Case{"5", "blend3"}}) {
      SCOPED_TRACE(c.maxBlended);
      // Without this the second round would find PaintedWood as built in the first, still with the
      // other template's shader.
      TSShapeInstance::clearBuiltMaterials();
      Con::setVariable("$pref::DynamicSkins::MaxBlendedTextures", c.maxBlended);
      TSShapeInstance inst(shape);
      inst.applyDynamicSkinLayer(layers[0]);
      auto* built = dynamic_cast<CustomMaterial*>(inst.getMaterialList()->getMaterialDef(0));
      ASSERT_NE(built, nullptr);
      EXPECT_STREQ(built->mShaderName, c.shader);
      EXPECT_STREQ(built->getMapTo(), "PaintedWood");
      // The limit chooses the template but does not cut the list: the third texture is copied even
      // when the limit is 2.
      EXPECT_STREQ(built->mTexFilename[2], "t3");
      if (std::string(c.shader) == "blend") {
         EXPECT_STREQ(built->mTexFilename[5], "keep");   // slots past the layer's keep the template's
      }
      EXPECT_EQ(inst.getMaterialList()->getTexture(0).getPointer()->getColor(0, 0), ColorI(255, 0, 0));
      // Applying again reuses the one built material.
      inst.applyDynamicSkinLayer(layers[0]);
      EXPECT_EQ(inst.getMaterialList()->getMaterialDef(0), built);
   }
}

TEST_F(TSShapeInstanceTest, aLayerUsesAnExistingMaterialAndIgnoresUnknownSlots) {
   run("new Material(Ready) { baseTex[0] = \"" + dir + "/paint\"; };");
   TSShapeInstance inst(shape);
   DynamicSkinLayer layer;
   layer.skinTag = "nosuchslot";
   layer.materialName = "Ready";
   inst.applyDynamicSkinLayer(layer);
   EXPECT_EQ(inst.getMaterialList()->getMaterialDef(0), nullptr);
   layer.skinTag = "base.label";
   inst.applyDynamicSkinLayer(layer);
   EXPECT_STREQ(inst.getMaterialList()->getMaterialDef(1)->getName(), "Ready");
   // A material that already exists by that name is used as it is and is not entered among the
   // built ones.
   EXPECT_EQ(TSShapeInstance::findBuiltMaterial("Ready"), nullptr);

   // No material and no template: nothing changes.
   layer.materialName = "Unbuildable";
   layer.skinTag = "base.wood";
   layer.textures = {"a"};
   inst.applyDynamicSkinLayer(layer);
   EXPECT_EQ(inst.getMaterialList()->getMaterialDef(0), nullptr);
}

TEST(DynamicSkinLayers, theNinthTagAndFurtherTexturesAreRefused) {
   Con::init();
   std::vector<DynamicSkinLayer> layers;
   for (int i = 0; i < 8; ++i)
      EXPECT_TRUE(DynamicSkinLayers::addTexture(layers, ("tag" + std::to_string(i)).c_str(), "t", "m"));
   {
      LogCapture log;
      EXPECT_FALSE(DynamicSkinLayers::addTexture(layers, "tag8", "t", "m"));
      // Once there are eight records, a further texture is refused even for a tag that already has
      // one.
      EXPECT_FALSE(DynamicSkinLayers::addTexture(layers, "tag0", "t", "m"));
      EXPECT_EQ(log.count(Con::Error), 2u);
      EXPECT_TRUE(log.contains("AddDynamicSkinLayerTexture(): Max number of textures reached! (8)"));
   }
   EXPECT_TRUE(DynamicSkinLayers::reset(layers, "tag9", "t", "m"));   // reset has no limit
   EXPECT_EQ(layers.size(), 9u);

   std::vector<DynamicSkinLayer> one;
   // A second limit counts the textures within a single record, so this list stays at one tag to
   // keep clear of the limit on tags.
   for (U32 i = 0; i < DynamicSkinLayers::MaxTexturesPerRecord; ++i)
      ASSERT_TRUE(DynamicSkinLayers::addTexture(one, "tag", "t", "m"));
   EXPECT_FALSE(DynamicSkinLayers::addTexture(one, "tag", "t", "m"));
   EXPECT_EQ(one[0].textures.size(), DynamicSkinLayers::MaxTexturesPerRecord);
   Con::shutdown();
}

TEST_F(TSShapeInstanceTest, renderListAndDumpFollowMeshVisibility) {
   TSShapeInstance inst(shape, false);
   std::vector<TSShapeInstance::RenderItem> items;
   inst.prepRender(items);
   EXPECT_EQ(items.size(), 3u);
   // Two separate ways for a mesh to drop out of the list: the lid is forced hidden while its
   // visibility stays 1, and the label fades to 0. Only the box, object 0, is left.
   inst.getMeshObject(1).forceHidden = true;
   inst.getMeshObject(2).visibility = 0.0f;
   items.clear();
   inst.prepRender(items);
   ASSERT_EQ(items.size(), 1u);
   EXPECT_EQ(items[0].objectIndex, 0);

   std::string d = inst.dump();
   // rfind from position 0 can match only at the very start, so this checks that the dump begins
   // with the heading.
   EXPECT_EQ(d.rfind("Shape Hierarchy:\r\n", 0), 0u);
   for (const char* section : {"   Details:\r\n", "   Subtrees:\r\n", "   Skins:\r\n", "   Sequences:\r\n", "   Material list:\r\n"})
      EXPECT_NE(d.find(section), std::string::npos) << section;
   // Names are interned without regard to case: the spelling seen first anywhere shows.
   std::string lower = d;
   for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   // The dump keeps the two states apart: the lid still reports visibility 1 beside "hidden".
   EXPECT_NE(lower.find("object lid with a mesh, visibility 1, hidden\r\n"), std::string::npos) << d;
   EXPECT_NE(d.find("material #1: 'base.label'"), std::string::npos);
   // Lines end in \r\n, so two bare newlines in a row would mean that one had lost its \r.
   EXPECT_EQ(d.find("\n\n"), std::string::npos);
}

} // namespace
