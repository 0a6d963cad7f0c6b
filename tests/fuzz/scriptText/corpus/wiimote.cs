// Wii remote: the demo plays a recorded remote (wiimote/buttons.txt, beside main.cs; the demo runs
// in its own folder) unless $Demo::useWiimoteHardware is set before the demo starts, when it looks
// for a real one over Bluetooth instead. Buttons, tilts and shakes print console lines.

if ($pref::AutoExecute::EnableWiimote $= "")
   $pref::AutoExecute::EnableWiimote = true;
if ($Demo::useWiimoteHardware)
   $pref::Wiimote::Simulation = "";
else if ($pref::Wiimote::Simulation $= "")
   $pref::Wiimote::Simulation = "wiimote/buttons.txt";

function WiimoteKey(%down, %name)
{
   echo("Demo: Wii remote key " @ %name @ (%down ? " pressed" : " released"));
}

// Printed when the tilt moves by a few degrees, so a remote lying still stays quiet.
function WiimoteRotation(%pitch, %roll)
{
   if ($DemoWiimote::pitch !$= "" && mAbs(%pitch - $DemoWiimote::pitch) < 5 && mAbs(%roll - $DemoWiimote::roll) < 5)
      return;
   $DemoWiimote::pitch = %pitch;
   $DemoWiimote::roll = %roll;
   echo("Demo: Wii remote tilted to pitch " @ %pitch @ ", roll " @ %roll);
}

// A shake is a big change between two readings, in g.
function WiimoteAcceleration(%x, %y, %z)
{
   %shake = getAccXValue() + getAccYValue() + getAccZValue();
   if (%shake > 1)
      echo("Demo: Wii remote shaken (" @ %x SPC %y SPC %z @ " g)");
}
