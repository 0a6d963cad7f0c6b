// The mission: the local game. The server loads the mission file (missions/demo.mis: crates and
// static props), a client connection joins it in this same process and is sent every object of
// the mission; the server's crates change their health and stamina, hide and show a mesh and swap
// a skin, and each change is read back from the client's ghost of the crate to show that the
// client follows.

datablock StaticShapeData(DemoCrateData)
{
   category = "Demo";
   shapeFile = "shapes/crate.tshape";
};

// The server's end of the local connection, kept for ghost look-ups.
function GameConnection::onConnect(%this)
{
   $DemoMission::server = %this;
}

function GameConnection::onConnectionAccepted(%this)
{
   echo("Mission: connected to the local server");
}

// Every stamina change of a crate is reported here (the regain, reduce and food operations).
function StaticShape::onAffectStamina(%this, %stamina, %maxStamina, %store, %maxStore)
{
   echo("Mission: " @ %this.getName() @ " stamina " @ %stamina @ " of " @ %maxStamina @
        ", store " @ %store @ " of " @ %maxStore);
}

// The client's copy of a server object, found through the two ends of the connection.
function DemoMission::ghostOf(%obj)
{
   %index = $DemoMission::server.getGhostID(%obj);
   if (%index < 0)
      return 0;
   return ServerConnection.resolveGhostID(%index);
}

// What the server's object or its ghost shows of one aspect.
function DemoMission::aspect(%obj, %what)
{
   switch$ (%what)
   {
      case "vitals":
         return %obj.getHealth() @ ", store " @ %obj.getStore();
      case "meshes":
         return "[" @ %obj.getMeshList(0) @ " ] and shown [" @ %obj.getMeshList(1) @ " ]";
      case "skin":
         return "\"" @ %obj.getSkinName() @ "\"";
   }
   return "";
}

// The client's view of one aspect of a server object, once the ghost shows what the server has
// (a change reaches the client a few packets later; a busy machine takes longer).
function DemoMission::ghostAgrees(%obj, %what)
{
   %ghost = DemoMission::ghostOf(%obj);
   return isObject(%ghost) && DemoMission::aspect(%ghost, %what) $= DemoMission::aspect(%obj, %what);
}

function DemoMission::show(%obj, %what)
{
   %ghost = DemoMission::ghostOf(%obj);
   if (!isObject(%ghost))
   {
      echo("Mission: the client has no ghost of " @ %obj.getName() @ " yet");
      return;
   }
   switch$ (%what)
   {
      case "vitals":
         echo("Mission: client sees " @ %obj.getName() @ " at health " @ DemoMission::aspect(%ghost, %what));
      case "meshes":
         echo("Mission: client sees " @ %obj.getName() @ " with hidden meshes " @ DemoMission::aspect(%ghost, %what));
      case "skin":
         echo("Mission: client sees " @ %obj.getName() @ " in skin " @ DemoMission::aspect(%ghost, %what));
   }
}

// Adds up what a group holds, groups inside it too: objects, static shapes, their triangles and
// collision meshes, into $DemoMission::count*.
function DemoMission::count(%group)
{
   for (%i = 0; %i < %group.getCount(); %i++)
   {
      %obj = %group.getObject(%i);
      if (%obj.isMemberOfClass("SimGroup"))
      {
         DemoMission::count(%obj);
         continue;
      }
      $DemoMission::countObjects++;
      if (%obj.isMemberOfClass("TerrainBlock"))
         $DemoMission::countWorld = $DemoMission::countWorld @ "terrain of " @ %obj.getTriangleCount() @ " triangles, ";
      if (%obj.isMemberOfClass("AtlasInstance"))
         $DemoMission::countWorld = $DemoMission::countWorld @ "Atlas terrain of " @ %obj.getChunkCount() @
                                    " chunks and " @ %obj.getTriangleCount() @ " triangles, ";
      if (%obj.isMemberOfClass("InteriorInstance"))
         $DemoMission::countWorld = $DemoMission::countWorld @ "interior " @ %obj.getName() @ " of " @
                                    %obj.getHullCount() @ " hulls, ";
      if (%obj.isMemberOfClass("TSStatic"))
      {
         $DemoMission::countStatics++;
         $DemoMission::countTriangles += %obj.getTriangleCount();
         $DemoMission::countHulls += %obj.getCollisionMeshCount();
      }
   }
}

// Loads a mission file on the server: it must build MissionGroup.
function DemoMission::load(%file)
{
   if (isObject(MissionGroup))
      MissionGroup.delete();
   exec(%file);
   if (!isObject(MissionGroup))
   {
      error("Mission: " @ %file @ " built no MissionGroup");
      return false;
   }
   $DemoMission::countObjects = $DemoMission::countStatics = 0;
   $DemoMission::countTriangles = $DemoMission::countHulls = 0;
   $DemoMission::countWorld = "";
   DemoMission::count(MissionGroup);
   echo("Mission: loaded " @ %file @ ": " @ $DemoMission::countObjects @ " objects, " @
        $DemoMission::countStatics @ " static shapes with " @ $DemoMission::countTriangles @
        " triangles and " @ $DemoMission::countHulls @ " collision meshes");
   echo("Mission: the world: " @ getSubStr($DemoMission::countWorld, 0, strlen($DemoMission::countWorld) - 2));
   return true;
}

// How many of a group's objects the client has a ghost of.
function DemoMission::ghostsIn(%group)
{
   %seen = 0;
   for (%i = 0; %i < %group.getCount(); %i++)
      if (isObject(DemoMission::ghostOf(%group.getObject(%i))))
         %seen++;
   return %seen;
}

// What the client received of the mission: the ghosts of the server's static shapes and world.
function DemoMission::showProps()
{
   echo("Mission: client sees " @ DemoMission::ghostsIn(Props) @ " of " @ Props.getCount() @ " static props");
   echo("Mission: client sees " @ DemoMission::ghostsIn(World) @ " of " @ World.getCount() @ " world objects");
}

function DemoMission::start()
{
   if (!DemoMission::load("missions/demo.mis"))
      return;
   new GameConnection(ServerConnection);
   if (!ServerConnection.connectLocal())
   {
      error("Mission: the local connection was refused");
      return;
   }
   echo("Mission: three crates placed");
   DemoPlay::start();
   DemoPhysics::start();
   DemoMission::waitThenStep(1, 0);
}

// Each step first looks at what the client received of the step before; a step waits (up to
// $DemoMission::waitMs) until the client has it, so a slow machine prints the same story.
if ($DemoMission::waitMs $= "")
   $DemoMission::waitMs = 10000;

function DemoMission::arrived(%n)
{
   switch (%n)
   {
      case 1:
         return DemoMission::ghostsIn(Props) == Props.getCount() && DemoMission::ghostsIn(World) == World.getCount() &&
                DemoMission::ghostAgrees(DemoCrate, "vitals");
      case 2:
         return DemoMission::ghostAgrees(DemoCrate, "vitals") && DemoMission::ghostAgrees(DemoBarrel, "vitals");
      case 3 or 4:
         return DemoMission::ghostAgrees(DemoChest, "meshes");
      case 5:
         return DemoMission::ghostAgrees(DemoCrate, "skin");
   }
   return true;
}

function DemoMission::waitThenStep(%n, %waited)
{
   if (!DemoMission::arrived(%n) && %waited < $DemoMission::waitMs)
   {
      schedule(50, 0, "DemoMission::waitThenStep", %n, %waited + 50);
      return;
   }
   DemoMission::step(%n);
}

// One change a step; the client's view of the previous change is printed first.
function DemoMission::step(%n)
{
   switch (%n)
   {
      case 1:
         DemoMission::showProps();
         DemoMission::show(DemoCrate, "vitals");
         DemoCrate.setMaxHealth(200);
         DemoCrate.setHealth(150);
         DemoCrate.setMaxStamina(10);
         DemoCrate.reduceStamina(4);
         DemoBarrel.setHealth(0.5);
         DemoBarrel.setMaxStore(5);
         DemoBarrel.foodStamina(3, 2.5);
      case 2:
         DemoMission::show(DemoCrate, "vitals");
         DemoMission::show(DemoBarrel, "vitals");
         DemoCrate.regainStamina(1.5);
         DemoChest.MeshOff("lid");
         DemoChest.updateMeshes();
      case 3:
         DemoMission::show(DemoChest, "meshes");
         DemoChest.MeshOn("lid");
         DemoChest.MeshOff("label");
         DemoChest.updateMeshes();
      case 4:
         DemoMission::show(DemoChest, "meshes");
         DemoCrate.setSkinName("blue", "base");
      case 5:
         DemoMission::show(DemoCrate, "skin");
         echo("Mission: done");
         return;
   }
   schedule(150, 0, "DemoMission::waitThenStep", %n + 1, 0);
}

DemoMission::start();
