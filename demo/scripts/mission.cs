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
         echo("Mission: client sees " @ %obj.getName() @ " at health " @ %ghost.getHealth() @
              ", store " @ %ghost.getStore());
      case "meshes":
         echo("Mission: client sees " @ %obj.getName() @ " with hidden meshes [" @ %ghost.getMeshList(0) @
              " ] and shown [" @ %ghost.getMeshList(1) @ " ]");
      case "skin":
         echo("Mission: client sees " @ %obj.getName() @ " in skin \"" @ %ghost.getSkinName() @ "\"");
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

// What the client received of the mission: the ghosts of the server's static shapes and world.
function DemoMission::showProps()
{
   %seen = 0;
   for (%i = 0; %i < Props.getCount(); %i++)
      if (isObject(DemoMission::ghostOf(Props.getObject(%i))))
         %seen++;
   echo("Mission: client sees " @ %seen @ " of " @ Props.getCount() @ " static props");
   %seen = 0;
   for (%i = 0; %i < World.getCount(); %i++)
      if (isObject(DemoMission::ghostOf(World.getObject(%i))))
         %seen++;
   echo("Mission: client sees " @ %seen @ " of " @ World.getCount() @ " world objects");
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
   DemoPhysics::start();
   schedule(150, 0, "DemoMission::step", 1);
}

// One change every 150 ms; the client's view of the previous change is printed first.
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
   schedule(150, 0, "DemoMission::step", %n + 1);
}

DemoMission::start();
