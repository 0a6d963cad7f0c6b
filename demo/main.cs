// The demo game: opens the game window under the title the devices look for, shows that the
// scripts run (objects, methods, timed events), and quits on its own after a few seconds.
//
// Alone it plays the local game (scripts/physics.cs, scripts/mission.cs, scripts/cameras.cs,
// scripts/players.cs).
// "-server [port]" makes it a server for other programs and "-client address:port" a client of
// one (scripts/network.cs); the same words may come in $Demo::netArgs from a script that runs
// this one.

echo("Demo: starting (" @ $Game::argc @ " argument(s))");

// The network role, from the command line or $Demo::netArgs.
function Demo::readRole()
{
   %words = $Demo::netArgs;
   for (%i = 1; %i < $Game::argc; %i++)
      %words = %words SPC $Game::argv[%i];
   for (%i = 0; %i < getWordCount(%words); %i++)
   {
      switch$ (getWord(%words, %i))
      {
         case "-server":
            $Demo::role = "server";
            %next = getWord(%words, %i + 1);
            if (%next !$= "" && strstr(%next, "-") != 0)
               $Demo::port = %next;
         case "-client":
            $Demo::role = "client";
            $Demo::serverAddress = getWord(%words, %i + 1);
      }
   }
}
Demo::readRole();

exec("./scripts/clock.cs");
exec("./scripts/link.cs");
exec("./scripts/power.cs");
exec("./scripts/wiimote.cs");
exec("./scripts/video.cs");

new GuiCanvas(Canvas);
Canvas.setWindowTitle("Quillmark - Velmora");
echo("Demo: window titled \"Quillmark - Velmora\"");
exec("./scripts/touchScreen.cs");
exec("./scripts/webPage.cs");
exec("./scripts/deviceButtons.cs");
if ($Demo::role $= "")
{
   exec("./scripts/physics.cs");
   exec("./scripts/playView.cs");
   exec("./scripts/mission.cs");
   exec("./scripts/cameras.cs");
   exec("./scripts/players.cs");
}
else
{
   exec("./scripts/network.cs");
   if ($Demo::role $= "server")
      DemoNet::startServer($Demo::port);
   else
      DemoNet::startClient($Demo::serverAddress);
}

// How long the demo runs; a test or a person can set it before the demo starts. On the screen
// (-onscreen) it runs until its window is closed.
function Demo::isOnScreen()
{
   for (%i = 1; %i < $Game::argc; %i++)
      if ($Game::argv[%i] $= "-onscreen")
         return true;
   return false;
}
if ($Demo::runSeconds $= "")
   $Demo::runSeconds = Demo::isOnScreen() ? 0 : ($Demo::role $= "" ? 3 : 30);

DemoClock.start($Demo::runSeconds);

function onExit()
{
   if ($Demo::role !$= "")
      DemoNet::stop();
   if ($Demo::role $= "")
      DemoPlay::saveShot();
   echo("Demo: shutting down after " @ DemoClock.ticks @ " tick(s)");
}
