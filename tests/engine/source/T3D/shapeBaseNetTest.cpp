// Round trips of the shape's added state: server object -> loopback connection -> client ghost.
#include "shapeTestSupport.h"

#include "T3D/gameConnection.h"
#include "T3D/staticShape.h"
#include "console/taggedStringTable.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"
#include "ts/tsShapeInstance.h"

#include <functional>

namespace {

// Objects are numbered in the order they are written, so Antenna is mesh object 1, the index the
// test below asks for. The material name has a skin tag before the dot: replacing "base" with
// "blue" turns "base.hull" into "blue.hull".
const char* kShape = R"(tshape 1
node root -1 0 0 0
material base.hull
object Hull 0
object Antenna 0
object Flag 0
mesh 0 0 -1 -1 0 1 1 1
mesh 1 0 0 0 1 0.1 0.1 2
mesh 2 0 0.1 0 1.5 0.6 0.05 1.9
)";

// Sets up its own client and its own small shape. The tests on ShapeGameTest take both from
// shapeTestSupport.h, where the ship has a fourth mesh, Sail, and a second material.
class ShapeNetTest : public EngineTest {
protected:
   // The order matters: the shape file must exist before the datablock that names it, and the
   // datablock before a ship can use it. A failed assertion here skips the test body, but TearDown
   // still runs.
   void SetUp() override {
      EngineTest::SetUp();
      dir = makeTempDir();
      writeFile(dir + "/ship.tshape", kShape);
      run("datablock StaticShapeData(ShipData) { shapeFile = \"" + dir + "/ship.tshape\"; };");
      client = new GameConnection;
      ASSERT_TRUE(client->registerObject());
      // connectLocal hands back the server's end of the pair. Ghosts are looked up through that
      // end, not through `client`.
      server = client->connectLocal();
      ASSERT_NE(server, nullptr);
   }
   void TearDown() override {
      // The check covers a SetUp that stopped because the client could not be registered.
      if (client->isProperlyAdded())
         client->deleteObject();
      // The cache is reached through a static call and so is shared by the tests of this process.
      // It is emptied after the connection is gone and before the base class tears down the
      // engine.
      TSShape::purgeCache();
      EngineTest::TearDown();
   }
   // Returns null if the script created no such object or one of another type, so callers assert
   // on the result.
   StaticShape* makeShip(const char* name) {
      run(std::string("new StaticShape(") + name + ") { dataBlock = ShipData; position = \"1 2 3\"; };");
      return dynamic_cast<StaticShape*>(Sim::findObject(name));
   }
   // Both ends live in one process, so the test can read the client's object directly. The result
   // is null if the connection has no ghost of the shape, so callers pump first and then assert.
   StaticShape* ghostOf(StaticShape* s) { return dynamic_cast<StaticShape*>(s->getClientObject(server)); }
   void pump() { NetConnection::processAll(); }

   std::string dir;
   GameConnection* client = nullptr;
   GameConnection* server = nullptr;
};

TEST_F(ShapeNetTest, aGhostFollowsEveryAddedBlock) {
   StaticShape* ship = makeShip("Ship");
   ASSERT_NE(ship, nullptr);
   pump();
   StaticShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   // The z of the "1 2 3" that makeShip gives as position; it shows that the initial transform
   // arrived with the ghost.
   EXPECT_NEAR(ghost->getPosition().z, 3.0f, 1e-6f);
   EXPECT_EQ(ghost->getDataBlock()->getId(), ship->getDataBlock()->getId());

   // The maximum is raised first because a new shape's maxHealth is 1. That way the result does
   // not depend on how setHealth treats a value above the maximum.
   run("Ship.setMaxHealth(200); Ship.setHealth(50); Ship.setGravity(0); Ship.setMoveToZPos(12, true);"
       "Ship.setTeamColor(3); Ship.setNeeds(0.5);");
   // The object is called "Antenna" in the shape file, so this also relies on mesh names matching
   // in any letter case.
   run("Ship.MeshOff(antenna); Ship.updateMeshes();");
   run("Ship.setSkinName(\"blue\", \"base\");");
   // No texture file "paint" and no material "ShipPaint" exist in this fixture, so the checks
   // below look at the record that arrives and not at a finished material.
   run("Ship.ResetDynamicSkin(\"base.hull\", \"paint\", \"ShipPaint\"); Ship.UpdateDynamicSkins();");
   pump();
   EXPECT_EQ(ghost->health, 50.0f);
   EXPECT_EQ(ghost->maxHealth, 200.0f);
   EXPECT_EQ(ghost->gravity, 0.0f);
   EXPECT_TRUE(ghost->movingUpDown);
   EXPECT_TRUE(ghost->moveUp);
   EXPECT_EQ(ghost->targetZ, 12.0f);
   EXPECT_EQ(ghost->teamColor, 3);
   EXPECT_EQ(ghost->needs, 0.5f);
   // The list holds the meshes whose state was switched, not the visible ones: one entry for
   // Antenna, while Hull and Flag stay out of it.
   ASSERT_EQ(ghost->toggledMeshes.size(), 1u);
   EXPECT_FALSE(ghost->isMeshVisible(1));
   EXPECT_TRUE(ghost->getShapeInstance()->getMeshObject(1).forceHidden);
   EXPECT_EQ(ghost->getShapeInstance()->getMaterialList()->getMaterialName(0), "blue.hull");
   ASSERT_EQ(ghost->dynamicSkinLayers.size(), 1u);
   EXPECT_EQ(ghost->dynamicSkinLayers[0].materialName, "ShipPaint");
   EXPECT_TRUE(client->isConnected()) << client->getLastError();
}

// ---- vital statistics, vertical move, gravity, team colour ----------------------------------------

TEST_F(ShapeGameTest, theGhostFollowsTheVitalBlockAndOnlyThatBlockIsSent) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   pump();
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   // Takes away the masks gathered while the ship was created and first sent. Otherwise the first
   // case would find them next to its own.
   takeMasks(ship);

   struct Case {
      const char* name;
      std::function<void()> change;
      std::function<void(SpyShape*)> check;
   };
   // The cases run in order on one ship and their effects add up. "arrival" relies on "vertical
   // move" before it: only because movingUpDown was set there does finding it false prove that the
   // change was sent.
   const Case cases[] = {
      {"health", [&] { run("Ship.setMaxHealth(200); Ship.setHealth(50);"); },
       [&](SpyShape* g) {
          EXPECT_EQ(g->health, 50.0f);
          EXPECT_EQ(g->maxHealth, 200.0f);
          // The fields carry the raw values, but the script's getHealth gives the share of the
          // maximum: 50 / 200 = 0.25. Asking the ghost shows that both numbers reached it.
          EXPECT_EQ(runText("echo(" + std::string(g->getIdString()) + ".getHealth());"), "0.25");
       }},
      {"stamina", [&] { run("Ship.setMaxStamina(20); Ship.reduceStamina(4.5);"); },
       [](SpyShape* g) {
          // Setting the maximum also fills stamina up to it: 1 becomes 20, and 20 - 4.5 = 15.5.
          // Without the fill, the reduction would start from 1.
          EXPECT_EQ(g->stamina, 15.5f);
          EXPECT_EQ(g->maxStamina, 20.0f);
       }},
      {"store", [&] { run("Ship.setStore(3); Ship.setMaxStore(9);"); },
       [](SpyShape* g) {
          // Unlike stamina, store is not filled by its maximum: it stays 3 when the maximum
          // becomes 9. It was also set to 3 while the maximum was still 1, so it is not cut to the
          // maximum either.
          EXPECT_EQ(g->store, 3.0f);
          EXPECT_EQ(g->maxStore, 9.0f);
       }},
      {"needs", [&] { run("Ship.setNeeds(0.5); Ship.setMaxNeeds(4);"); },
       [](SpyShape* g) {
          // Here too a new maximum leaves the current value alone.
          EXPECT_EQ(g->needs, 0.5f);
          EXPECT_EQ(g->maxNeeds, 4.0f);
       }},
      {"vertical move", [&] { run("Ship.setGravity(0); Ship.setMoveToZPos(12.5, TRUE);"); },
       [](SpyShape* g) {
          EXPECT_EQ(g->gravity, 0.0f);
          EXPECT_EQ(g->targetZ, 12.5f);
          EXPECT_TRUE(g->moveUp);
          EXPECT_TRUE(g->movingUpDown);
       }},
      {"arrival", [&] { ship->setMovingUpDown(false); ship->setReachedTargetZ(true); },
       [](SpyShape* g) {
          // The two setters are called directly, without a script and without moving the ship.
          // Each of them has to mark the vital block dirty by itself.
          EXPECT_FALSE(g->isMovingUpDown());
          EXPECT_TRUE(g->isReachedTargetZ());
       }},
      {"team colour", [&] { run("Ship.setTeamColor(7);"); },
       [](SpyShape* g) {
          EXPECT_EQ(g->teamColor, 7);
          // Only the number 7 travels; the colour is looked up from it by a static function, so
          // client and server must agree on that table.
          EXPECT_EQ(ShapeBase::getTeamColor(g->teamColor), ColorF(1, 0.5f, 0.3f, 1));
       }},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.change();
      pump();
      c.check(ghost);
      // A vector of exactly one mask: several setters before one pump must end in a single update,
      // and that update may carry no bit besides the vital block's.
      EXPECT_EQ(takeMasks(ship), std::vector<U32>{ShapeBase::VitalStatsMask});
   }
   EXPECT_TRUE(client->isConnected()) << client->getLastError();
}

TEST_F(ShapeGameTest, aNewDataBlockResetsTheVitalStatisticsOnTheGhostToo) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   run("Ship.setMaxHealth(200); Ship.setHealth(50); Ship.setNeeds(0.5); Ship.setGravity(0);"
       "Ship.setMoveToZPos(9, 1); Ship.setTeamColor(2);");
   pump();
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   // Shows that the ghost has left the starting values. Without this, finding 1 after the reset
   // could also mean that nothing had ever arrived.
   ASSERT_EQ(ghost->health, 50.0f);

   // The same datablock again: the ghost's datablock does not change, yet the reset must arrive.
   ASSERT_TRUE(ship->setDataBlock(ship->getDataBlock()));
   pump();
   // The server's shape is checked along with the ghost, so a failure tells whether the reset
   // itself or its transfer went wrong.
   for (ShapeBase* s : {static_cast<ShapeBase*>(ship), static_cast<ShapeBase*>(ghost)}) {
      SCOPED_TRACE(s->isGhost() ? "ghost" : "server");
      EXPECT_EQ(s->health, 1.0f);
      EXPECT_EQ(s->maxHealth, 1.0f);
      EXPECT_EQ(s->gravity, -20.0f);
      EXPECT_FALSE(s->movingUpDown);
      EXPECT_EQ(s->needs, 0.5f);      // needs and team colour are not reset
      EXPECT_EQ(s->teamColor, 2);
   }
}

// ---- hidden meshes ----------------------------------------------------------------------------------

TEST_F(ShapeGameTest, hiddenMeshesReachTheGhostInBothModes) {
   struct Step {
      const char* script;     // on the server's shape "S"
      const char* visible;    // the ghost's mesh objects (Hull, Antenna, Flag, Sail): 1 shown, 0 hidden
      bool drawn;             // whether the ghost is drawn at all
      const char* shownList;  // the ghost's getMeshList(1)
   };
   struct Mode {
      const char* dataBlock;
      std::vector<Step> steps;
   };
   // Steps build on each other, and `visible` is the state after all scripts so far. In the first
   // mode the MeshOff(Sail) that was held back comes out with the next updateMeshes, turning 1011
   // into 1010, while the unknown mesh name adds nothing. Switching ANTENNA off twice keeps it
   // off, so the calls set a state and do not flip it. The inverted datablock starts with
   // everything hidden, yet MeshOn and MeshOff mean the same there.
   const Mode modes[] = {
      {"ShipData",
       {
          {"", "1111", true, " Hull Antenna Flag Sail"},
          {"S.MeshOff(ANTENNA); S.MeshOff(antenna); S.updateMeshes();", "1011", true, " Hull Flag Sail"},
          {"S.MeshOff(Sail);", "1011", true, " Hull Flag Sail"},   // not sent until updateMeshes
          {"S.MeshOn(nosuchmesh); S.updateMeshes();", "1010", true, " Hull Flag"},
          {"S.MeshOffAll(); S.updateMeshes();", "0000", false, ""},
          {"S.MeshOnAll(); S.updateMeshes();", "1111", true, " Hull Antenna Flag Sail"},
       }},
      {"InvShipData",
       {
          {"", "0000", false, ""},
          {"S.MeshOn(flag); S.updateMeshes();", "0010", true, " Flag"},
          {"S.MeshOnAll(); S.updateMeshes();", "1111", true, " Hull Antenna Flag Sail"},
          {"S.MeshOff(FLAG); S.updateMeshes();", "1101", true, " Hull Antenna Sail"},
          {"S.MeshOffAll(); S.updateMeshes();", "0000", false, ""},
       }},
   };
   for (const Mode& m : modes) {
      SCOPED_TRACE(m.dataBlock);
      SpyShape* ship = makeShape("S", m.dataBlock);
      ASSERT_NE(ship, nullptr);
      pump();
      SpyShape* ghost = ghostOf(ship);
      ASSERT_NE(ghost, nullptr);
      for (const Step& st : m.steps) {
         SCOPED_TRACE(st.script);
         run(st.script);
         pump();
         TSShapeInstance* inst = ghost->getShapeInstance();
         // Has to hold before the loop, which indexes objects 0 to 3.
         ASSERT_EQ(inst->getNumMeshObjects(), 4);
         for (S32 i = 0; i < 4; ++i) {
            const bool shown = st.visible[i] == '1';
            // Two fields describe a hidden mesh, and both must agree: forceHidden is set and
            // visibility is 0.
            EXPECT_EQ(inst->getMeshObject(i).forceHidden, !shown) << "mesh " << i;
            EXPECT_EQ(inst->getMeshObject(i).visibility, shown ? 1.0f : 0.0f) << "mesh " << i;
         }
         std::vector<TSShapeInstance::RenderItem> items;
         EXPECT_EQ(ghost->prepRenderImage(items), st.drawn);
         // Each shown mesh of this shape gives one render item, so "1011" must give 3 and "0000"
         // none.
         EXPECT_EQ(items.size(), static_cast<size_t>(std::count(st.visible, st.visible + 4, '1')));
         // The list starts with a space and may be empty. The brackets keep both cases visible in
         // the echoed text.
         EXPECT_EQ(runText(std::string("echo(\"[\" @ ") + ghost->getIdString() + ".getMeshList(1) @ \"]\");"),
                   std::string("[") + st.shownList + "]");
      }
      // The next mode reuses the name "S", so this ship must be gone first. The pump then lets the
      // client drop its ghost.
      ship->deleteObject();
      pump();
   }
}

// ---- skins -------------------------------------------------------------------------------------------

TEST_F(ShapeGameTest, skinChangesReachExistingAndNewGhostsInOrder) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   pump();
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   // Fetched once and read after each later pump, so the checks expect a new skin to rename the
   // entries of this list in place.
   TSMaterialList* ml = ghost->getShapeInstance()->getMaterialList();

   // The new tag comes first, then the tag it replaces: "blue" takes the place of "base".
   run("Ship.setSkinName(\"blue\", \"base\");");
   pump();
   EXPECT_EQ(ml->getMaterialName(0), "blue.hull");
   run("Ship.setSkinName(\"red\", \"blue\");");
   pump();
   EXPECT_EQ(ml->getMaterialName(0), "red.hull");
   // One change applies to every material with the old tag, so the sail's material follows the
   // hull's.
   EXPECT_EQ(ml->getMaterialName(1), "red.sail");
   ASSERT_EQ(ship->skinHistoryNew.size(), 2u);
   EXPECT_STREQ(ship->skinHistoryNew[0].getString(), "blue");
   EXPECT_STREQ(ship->skinHistoryOld[1].getString(), "blue");
   EXPECT_TRUE(ghost->skinHistoryNew.empty());   // a client keeps no history

   // The same change again leaves one pair.
   run("Ship.setSkinName(\"red\", \"blue\");");
   EXPECT_EQ(ship->skinHistoryNew.size(), 2u);

   // A ghost made now replays the history oldest first: base -> blue -> red.
   GameConnection* other = connectAnotherClient();
   ASSERT_NE(other, nullptr);
   pump();
   pump();
   // `other` is the client's end, but ghosts are looked up by the server's end, hence the step
   // through getRemoteConnection.
   auto* late = dynamic_cast<SpyShape*>(ship->getClientObject(dynamic_cast<GameConnection*>(other->getRemoteConnection())));
   ASSERT_NE(late, nullptr);
   // This depends on the order. Replayed the other way round, "red" for "blue" would find no blue
   // tag in "base.hull", and "blue" for "base" would then leave "blue.hull".
   EXPECT_EQ(late->getShapeInstance()->getMaterialList()->getMaterialName(0), "red.hull");
   EXPECT_TRUE(other->isConnected()) << other->getLastError();
}

TEST_F(ShapeGameTest, defaultSkinsKeepOnlyTheNewestChangePerPart) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   // Declares B1, B2 and B3 as the skins of one part, "body". A later change to one of them
   // replaces the part's earlier change in the history.
   run("Ship.setDefaultSkin(\"body\", \"B1\", \"B2\", \"B3\");");
   pump();
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);

   run("Ship.setSkinName(\"B2\", \"B1\"); Ship.setSkinName(\"B3\", \"B2\"); Ship.setSkinName(\"free\", \"base\");");
   pump();
   // The older body change went; the pair that belongs to no part stays.
   ASSERT_EQ(ship->skinHistoryNew.size(), 2u);
   EXPECT_STREQ(ship->skinHistoryNew[0].getString(), "B3");
   EXPECT_STREQ(ship->skinHistoryOld[0].getString(), "B2");
   EXPECT_STREQ(ship->skinHistoryNew[1].getString(), "free");
   EXPECT_STREQ(ghost->skinNameHandle.getString(), "free");
   // The shape has no material tagged B1 or B2, so the two body changes rename nothing; only
   // "free" for "base" shows here.
   EXPECT_EQ(ghost->getShapeInstance()->getMaterialList()->getMaterialName(0), "free.hull");

   // A new ghost gets neither pair whose new name belongs to a part: only "free".
   GameConnection* other = connectAnotherClient();
   ASSERT_NE(other, nullptr);
   pump();
   auto* late = dynamic_cast<SpyShape*>(ship->getClientObject(dynamic_cast<GameConnection*>(other->getRemoteConnection())));
   ASSERT_NE(late, nullptr);
   EXPECT_STREQ(late->skinNameHandle.getString(), "free");
   EXPECT_STREQ(late->oldSkinNameHandle.getString(), "base");
   EXPECT_EQ(late->appliedSkinName, "free");

   // A part name in other letter case is no part: nothing is pruned for it.
   run("Ship.setDefaultSkin(\"Body\", \"free\");");
   // Part 0 is still "body" with B1, B2 and B3. Had "Body" been taken for the same part, the count
   // would be 4 if "free" were added, or 1 if it replaced the list.
   EXPECT_TRUE(ship->defaultSkinParts[0].size() == 3u);
}

TEST_F(ShapeGameTest, anEmptyOrTaggedSkinNameAndALongHistory) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   pump();
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   TSMaterialList* ml = ghost->getShapeInstance()->getMaterialList();

   // A script's tagged string names its text.
   run("Ship.setSkinName('blue', \"base\");");
   pump();
   EXPECT_STREQ(ship->skinNameHandle.getString(), "blue");
   EXPECT_EQ(ml->getMaterialName(0), "blue.hull");
   {
      LogCapture log;
      // The byte 1 in front marks the text as the id of a tagged string. The two literals are
      // joined at run time because in one literal the digits after \x01 would be read as part of
      // the hex escape.
      ship->setSkinName((std::string("\x01") + "99999").c_str(), "blue");
      EXPECT_TRUE(log.contains("ShapeBase::setSkinName: \"99999\" names no tagged string")) << log.text();
      // A tag that cannot be resolved is refused as a whole: neither the current name nor the
      // history changes.
      EXPECT_STREQ(ship->skinNameHandle.getString(), "blue");
      EXPECT_EQ(ship->skinHistoryNew.size(), 1u);
   }

   // An empty tag clears the handle; the ghost does not re-skin for it.
   run("Ship.setSkinName(\"\", \"blue\");");
   pump();
   EXPECT_TRUE(ship->skinNameHandle.isNull());
   EXPECT_EQ(ml->getMaterialName(0), "blue.hull");
   // The empty name still counts as a change and gets its own pair after "blue" for "base".
   ASSERT_EQ(ship->skinHistoryNew.size(), 2u);
   run("Ship.setSkinName(\"\", \"other\");");   // replaces the pair of the empty text
   ASSERT_EQ(ship->skinHistoryNew.size(), 2u);
   // The history keeps one pair for each new name, and the empty text is such a name: "other"
   // takes the place of "blue" as its old skin.
   EXPECT_STREQ(ship->skinHistoryOld[1].getString(), "other");

   // The history stops growing: the oldest changes go, every new one still arrives.
   LogCapture log;
   // Names of one length, so none is the prefix of another.
   auto skin = [](int i) { return "s" + std::to_string(100 + i); };
   // Each name replaces the one before it, from s100 for "blue" up to s169 for s168. With the 2
   // pairs already held that makes 72, so the limit of 64 is first passed at i = 62, and the pair
   // dropped then is the oldest, "blue" for "base".
   for (int i = 0; i < 70; ++i) {
      ship->setSkinName(skin(i).c_str(), i ? skin(i - 1).c_str() : "blue");
      pump();
   }
   EXPECT_EQ(ship->skinHistoryNew.size(), ShapeBase::MaxSkinHistory);
   EXPECT_STREQ(ship->skinHistoryNew.back().getString(), "s169");
   EXPECT_TRUE(log.contains("keeps 64 skin changes; the oldest (\"blue\" for \"base\") is dropped")) << log.text();
   // The ghost was pumped after every change and had applied the early pairs before they were
   // dropped, so its chain of renames has no gap.
   EXPECT_EQ(ml->getMaterialName(0), "s169.hull");
   EXPECT_TRUE(client->isConnected()) << client->getLastError();
}

// ---- dynamic skin layers -----------------------------------------------------------------------------

TEST_F(ShapeGameTest, theGhostBuildsALayerMaterialFromTheTemplateOfItsTextureCount) {
   // The number at the end of each MaterialTemplate preference is the count of textures that the
   // template blends.
   run("new CustomMaterial(Blend2) { texture[0] = \"x\"; texture[5] = \"keep\"; shader = \"twoLayerBlend\"; };"
       "new CustomMaterial(Blend3) { texture[0] = \"x\"; shader = \"threeLayerBlend\"; };"
       "$pref::DynamicSkins::MaterialTemplate_2 = Blend2;"
       "$pref::DynamicSkins::MaterialTemplate_3 = Blend3;");
   struct Case {
      const char* maxBlended;
      const char* shader;
   };
   int n = 0;
   // Each layer has three textures, and the template follows the smaller of that count and the
   // limit: 3 and 3 give Blend3, 3 and 9 also Blend3, 3 and 2 give Blend2.
   for (const Case& c : {Case{"3", "threeLayerBlend"}, Case{"9", "threeLayerBlend"}, Case{"2", "twoLayerBlend"}}) {
      SCOPED_TRACE(c.maxBlended);
      Con::setVariable("$pref::DynamicSkins::MaxBlendedTextures", c.maxBlended);
      // Both names get the same number: the declarators are evaluated from left to right, so n
      // goes up only after it has been used twice.
      const std::string name = "S" + std::to_string(n), mat = "Paint" + std::to_string(n++);
      SpyShape* ship = makeShape(name.c_str());
      ASSERT_NE(ship, nullptr);
      pump();
      SpyShape* ghost = ghostOf(ship);
      ASSERT_NE(ghost, nullptr);
      // "BASE.HULL" and "base.hull" must mean the same slot, since a single record with three
      // textures is expected below.
      run(name + ".ResetDynamicSkin(\"BASE.HULL\", \"" + dir + "/paint\", \"" + mat + "\");" + name +
          ".AddDynamicSkinLayerTexture(\"base.hull\", \"t2\", \"" + mat + "\");" + name +
          ".AddDynamicSkinLayerTexture(\"base.hull\", \"t3\", \"" + mat + "\");");
      pump();
      EXPECT_TRUE(ghost->dynamicSkinLayers.empty());   // not sent before UpdateDynamicSkins
      run(name + ".UpdateDynamicSkins();");
      pump();
      ASSERT_EQ(ghost->dynamicSkinLayers.size(), 1u);
      ASSERT_EQ(ghost->dynamicSkinLayers[0].textures.size(), 3u);
      TSMaterialList* ml = ghost->getShapeInstance()->getMaterialList();
      auto* built = dynamic_cast<CustomMaterial*>(ml->getMaterialDef(0));
      ASSERT_NE(built, nullptr);
      EXPECT_STREQ(built->mShaderName, c.shader);
      EXPECT_STREQ(built->getMapTo(), mat.c_str());
      EXPECT_STREQ(built->mTexFilename[1], "t2");
      // Holds with a limit of 2 as well: the limit picks the template, but the third file name is
      // still written into the material.
      EXPECT_STREQ(built->mTexFilename[2], "t3");
      // Red is the picture in the "paint" file, so the layer's first texture is the one the slot
      // shows.
      EXPECT_EQ(ml->getTexture(0).getPointer()->getColor(0, 0), ColorI(255, 0, 0));
      // The server's own shape draws nothing and builds nothing.
      EXPECT_EQ(ship->getShapeInstance()->getMaterialList()->getMaterialDef(0), nullptr);
   }
}

TEST_F(ShapeGameTest, aChangedLayerReplacesWhatTheGhostBuiltBefore) {
   run("new CustomMaterial(Blend1) { texture[0] = \"x\"; shader = \"blend1\"; };"
       "$pref::DynamicSkins::MaterialTemplate_1 = Blend1; $pref::DynamicSkins::MaxBlendedTextures = 1;");
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   run("Ship.ResetDynamicSkin(\"base.hull\", \"" + dir + "/paint\", \"HullPaint\"); Ship.UpdateDynamicSkins();");
   pump();
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   TSMaterialList* ml = ghost->getShapeInstance()->getMaterialList();
   // A static lookup by name, without going through a shape. It lets the test compare the
   // material's identity before and after the change.
   CustomMaterial* built = TSShapeInstance::findBuiltMaterial("HullPaint");
   ASSERT_NE(built, nullptr);
   EXPECT_EQ(ml->getMaterialDef(0), built);
   EXPECT_EQ(ml->getTexture(0).getPointer()->getColor(0, 0), ColorI(255, 0, 0));

   // Same name, new texture: the one material of that name shows the new texture.
   run("Ship.ResetDynamicSkin(\"base.hull\", \"" + dir + "/stripes\", \"HullPaint\"); Ship.UpdateDynamicSkins();");
   pump();
   // The same pointer together with the new colour means that the existing material was updated,
   // not joined by a second one of the same name.
   EXPECT_EQ(TSShapeInstance::findBuiltMaterial("HullPaint"), built);
   EXPECT_EQ(ml->getMaterialDef(0), built);
   EXPECT_EQ(ml->getTexture(0).getPointer()->getColor(0, 0), ColorI(0, 255, 0));

   // A texture that cannot be loaded: the slot keeps drawing what it had.
   run("Ship.ResetDynamicSkin(\"base.hull\", \"" + dir + "/missing\", \"Broken\"); Ship.UpdateDynamicSkins();");
   pump();
   // Slot 0 still has HullPaint's material, so the failed "Broken" layer did not clear the slot on
   // its way.
   EXPECT_EQ(ml->getMaterialDef(0), built);
   EXPECT_EQ(ml->getTexture(0).getPointer()->getColor(0, 0), ColorI(0, 255, 0));
}

TEST_F(ShapeGameTest, aLayerUsesARegisteredMaterialAndAnUnknownSlotChangesNothing) {
   // Registered under the very name that the layer asks for, so the ghost has no need to build a
   // material from a template.
   run("new Material(Ready) { baseTex[0] = \"" + dir + "/stripes\"; };");
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   pump();
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   run("Ship.ResetDynamicSkin(\"base.sail\", \"ignored\", \"Ready\");"
       "Ship.ResetDynamicSkin(\"nosuchslot\", \"" + dir + "/paint\", \"Ready\"); Ship.UpdateDynamicSkins();");
   pump();
   ASSERT_EQ(ghost->dynamicSkinLayers.size(), 2u);   // the unknown slot's record arrives too
   TSMaterialList* ml = ghost->getShapeInstance()->getMaterialList();
   // "base.sail" is slot 1. The layer's texture "ignored" plays no part, because the registered
   // material is taken as it is.
   EXPECT_EQ(ml->getMaterialDef(1), Sim::findObject("Ready"));
   // The record for the unknown slot must not fall back to the first slot.
   EXPECT_EQ(ml->getMaterialDef(0), nullptr);
   EXPECT_EQ(TSShapeInstance::findBuiltMaterial("Ready"), nullptr);
}

TEST_F(ShapeGameTest, soundThreadOneAndTheLayersShareTheirBitWithoutLosingEither) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   // The id is only carried to the ghost and compared there, so the ship's own datablock can serve
   // as the profile.
   SimObjectId profile = ship->getDataBlock()->getId();
   ASSERT_TRUE(ship->playAudio(1, profile));
   // No layers: the first update leaves sound 1 out; the next one brings it.
   pump();
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   EXPECT_FALSE(ghost->getSound(1).play);
   // packUpdate returned the shared bit as still dirty after the initial update, so this pump
   // sends sound 1 although nothing has changed since.
   pump();
   EXPECT_TRUE(ghost->getSound(1).play);
   EXPECT_EQ(ghost->getSound(1).profile, profile);

   // A layer update carries the sound's state; a sound change carries the layers.
   run("Ship.ResetDynamicSkin(\"base.hull\", \"" + dir + "/paint\", \"Nothing\"); Ship.UpdateDynamicSkins();");
   // Falls into the same pump as the layer change. Both use one mask bit, so a single update has
   // to bring the stop and the new record.
   ship->stopAudio(1);
   pump();
   EXPECT_FALSE(ghost->getSound(1).play);
   ASSERT_EQ(ghost->dynamicSkinLayers.size(), 1u);
   ASSERT_TRUE(ship->playAudio(1, profile));
   pump();
   EXPECT_TRUE(ghost->getSound(1).play);
   // The layers came along again with the sound change; the count of 1 shows that the ghost
   // replaces its list instead of adding to it or clearing it.
   EXPECT_EQ(ghost->dynamicSkinLayers.size(), 1u);
   EXPECT_TRUE(client->isConnected()) << client->getLastError();
}

} // namespace
