// The demo game: opens the game window under the title the devices look for, shows that the
// scripts run (objects, methods, timed events), and quits on its own after a few seconds.

echo("Demo: starting (" @ $Game::argc @ " argument(s))");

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
exec("./scripts/mission.cs");

// How long the demo runs; a test or a person can set it before the demo starts.
if ($Demo::runSeconds $= "")
   $Demo::runSeconds = 3;

DemoClock.start($Demo::runSeconds);

function onExit()
{
   echo("Demo: shutting down after " @ DemoClock.ticks @ " tick(s)");
}
