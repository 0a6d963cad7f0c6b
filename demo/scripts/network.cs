// The demo in two processes. "-server [port]" makes this program the game's server: it places a
// crate and a barrel and, for each client that connects, a pilot the client drives and a drone
// (its first slave). "-client address:port" makes it a client: it prints the server's shapes as
// its ghosts show them, drives its pilot forward (which costs the pilot stamina on the server)
// and presses the drone's first trigger, and waves to the server now and then.

datablock StaticShapeData(DemoNetShapeData)
{
   category = "Demo";
   shapeFile = "shapes/crate.tshape";
};

// ---- the server ------------------------------------------------------------------------------------

function DemoNet::startServer(%port)
{
   if (%port $= "")
      %port = 28000;
   if (!setNetPort(%port))
   {
      error("Server: cannot use UDP port " @ %port);
      quit();
      return;
   }
   allowConnections(true);
   echo("Server: listening on UDP port " @ getNetPort());
   new StaticShape(NetCrate) { dataBlock = DemoNetShapeData; position = "0 0 0"; };
   NetCrate.setShapeName("crate");
   NetCrate.setMaxHealth(100);
   new StaticShape(NetBarrel) { dataBlock = DemoNetShapeData; position = "2 0 0"; };
   NetBarrel.setShapeName("barrel");
   DemoNet::serverStep(1);
}

// The crate's health swings, so clients have something to follow.
function DemoNet::serverStep(%n)
{
   NetCrate.setHealth(50 + 10 * (%n % 5));
   schedule(1000, 0, "DemoNet::serverStep", %n + 1);
}

function GameConnection::onConnect(%client, %name)
{
   if (%name $= "")
      %name = "guest";
   %client.name = %name;
   echo("Server: " @ %name @ " connected from " @ %client.getAddress());
   %client.pilot = new StaticShape() { dataBlock = DemoNetShapeData; position = "0 4 0"; };
   %client.pilot.setShapeName(%name @ "'s pilot");
   %client.pilot.setMaxStamina(10);
   %client.pilot.setStamina(10);
   %client.drone = new StaticShape() { dataBlock = DemoNetShapeData; position = "2 4 0"; };
   %client.drone.setShapeName(%name @ "'s drone");
   %client.setControlObject(%client.pilot);
   %client.setSlaveObject(%client.drone, 0);
   %client.setSelectedObj(NetCrate);
   commandToClient(%client, 'Welcome', %name);
}

function GameConnection::onDrop(%client, %reason)
{
   echo("Server: " @ %client.name @ " left (" @ %reason @ ")");
   if (isObject(%client.pilot))
      %client.pilot.delete();
   if (isObject(%client.drone))
      %client.drone.delete();
}

function serverCmdWave(%client, %n)
{
   echo("Server: " @ %client.name @ " waves (" @ %n @ ")");
}

// Moving costs the pilot stamina; the server sees it here.
function StaticShape::onAffectStamina(%this, %stamina, %maxStamina, %store, %maxStore)
{
   echo("Server: " @ %this.getShapeName() @ " stamina " @ %stamina @ " of " @ %maxStamina);
}

function DemoNetShapeData::onTrigger(%this, %obj, %trigger, %down)
{
   if (%down)
      echo("Server: " @ %obj.getShapeName() @ " trigger " @ %trigger @ " pressed");
}

// ---- the client ------------------------------------------------------------------------------------

function DemoNet::startClient(%address)
{
   new GameConnection(ServerConnection);
   ServerConnection.setConnectArgs("Table");
   echo("Client: connecting to " @ %address);
   if (!ServerConnection.connect(%address))
   {
      error("Client: \"" @ %address @ "\" is not an address to connect to");
      quit();
   }
}

function GameConnection::onConnectionAccepted(%this)
{
   echo("Client: connected to " @ %this.getAddress());
   DemoNet::clientStep(1);
}

function GameConnection::onConnectRequestRejected(%this, %reason)
{
   echo("Client: the server refused (" @ %reason @ ")");
   quit();
}

function GameConnection::onConnectRequestTimedOut(%this)
{
   echo("Client: no answer from the server");
   quit();
}

function GameConnection::onConnectionTimedOut(%this)
{
   echo("Client: the server stopped answering");
   quit();
}

function GameConnection::onConnectionDropped(%this, %reason)
{
   echo("Client: the server ended the connection (" @ %reason @ ")");
   quit();
}

function clientCmdWelcome(%name)
{
   echo("Client: the server welcomes " @ detag(%name));
}

// Twice a second: drive, press, and print what the ghosts show.
function DemoNet::clientStep(%n)
{
   if (!isObject(ServerConnection))
      return;
   // Forward for a second, then still for a second.
   $mvForwardAction = (%n % 4 < 2) ? 1 : 0;
   // The drone is position 1: its first trigger goes down and up.
   $mvTriggerCount0_1++;
   if (%n % 4 == 0)
      commandToServer('Wave', %n);
   if (%n % 2 == 1)
   {
      %control = ServerConnection.getControlObject();
      %drone = ServerConnection.getSlaveObject(0);
      echo("Client: driving " @ (isObject(%control) ? %control.getShapeName() : "nothing") @ " and " @
           (isObject(%drone) ? %drone.getShapeName() : "nothing"));
      for (%i = 0; %i < ServerConnection.getCount(); %i++)
      {
         %ghost = ServerConnection.getObject(%i);
         echo("Client: sees " @ %ghost.getShapeName() @ " health " @ %ghost.getHealth() @ " store " @
              %ghost.getStore());
      }
   }
   schedule(500, 0, "DemoNet::clientStep", %n + 1);
}

// ---- the end -------------------------------------------------------------------------------------

// The other programs hear why this one goes.
function DemoNet::stop()
{
   if ($Demo::role $= "server")
   {
      while (ClientGroup.getCount() > 0)
         ClientGroup.getObject(0).delete("the server is shutting down");
   }
   else if (isObject(ServerConnection))
      ServerConnection.delete("the demo ends");
}
