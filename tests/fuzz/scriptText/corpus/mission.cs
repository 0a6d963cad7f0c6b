// The mission: the local game. A client connection joins a server in this same process; the
// server's crates change their health and stamina, hide and show a mesh and swap a skin, and each
// change is read back from the client's ghost of the crate to show that the client follows.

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

function DemoMission::start()
{
   new GameConnection(ServerConnection);
   if (!ServerConnection.connectLocal())
   {
      error("Mission: the local connection was refused");
      return;
   }
   new StaticShape(DemoCrate) { dataBlock = DemoCrateData; position = "0 0 0"; };
   new StaticShape(DemoBarrel) { dataBlock = DemoCrateData; position = "2 0 0"; };
   new StaticShape(DemoChest) { dataBlock = DemoCrateData; position = "4 0 0"; };
   echo("Mission: three crates placed");
   schedule(150, 0, "DemoMission::step", 1);
}

// One change every 150 ms; the client's view of the previous change is printed first.
function DemoMission::step(%n)
{
   switch (%n)
   {
      case 1:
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
