// Power outlets: the demo's buttons switch the two outlets of a PowerUSB strip through these
// functions. The strip is a simulated one unless $Demo::usePowerHardware is set before the demo
// starts, so running the demo never switches real mains power by accident.

if ($Demo::usePowerHardware)
   $pref::PowerUSB::SimulatedStrips = "";
else if ($pref::PowerUSB::SimulatedStrips $= "")
   $pref::PowerUSB::SimulatedStrips = 1;

// The strip the buttons switch (numbered from 1) and what the demo last asked of its outlets.
$DemoPower::strip = 1;
$DemoPower::outlet1 = false;
$DemoPower::outlet2 = false;

function DemoPower::set(%outlet, %on)
{
   if (%outlet !$= "1" && %outlet !$= "2")
   {
      warn("DemoPower: there is no outlet \"" @ %outlet @ "\" (1 or 2)");
      return;
   }
   %on = %on ? true : false;
   echo("DemoPower: switching outlet " @ %outlet @ " of strip " @ $DemoPower::strip @ (%on ? " on" : " off"));
   switchPowerUsb(%on, %outlet, $DemoPower::strip);
   $DemoPower::outlet[%outlet] = %on;
}

function DemoPower::toggle(%outlet)
{
   DemoPower::set(%outlet, !$DemoPower::outlet[%outlet]);
}

function DemoPower::allOff()
{
   echo("DemoPower: switching both outlets of strip " @ $DemoPower::strip @ " off");
   switchPowerUsb(false, 0, $DemoPower::strip);
   $DemoPower::outlet1 = false;
   $DemoPower::outlet2 = false;
}

function DemoPower::release()
{
   echo("DemoPower: releasing the strips");
   releasePowerUsb();
   $DemoPower::outlet1 = false;
   $DemoPower::outlet2 = false;
}

// The strips are released when the game ends, as they should be at every exit.
package DemoPowerExit
{
   function onExit()
   {
      if (isFunction("releasePowerUsb") && $DemoPower::used)
         DemoPower::release();
      Parent::onExit();
   }
};
activatePackage(DemoPowerExit);

// A short run of what the buttons do, so a headless demo shows it too.
function DemoPower::showOff()
{
   $DemoPower::used = true;
   DemoPower::toggle(1);
   DemoPower::toggle(2);
   DemoPower::toggle(1);
   DemoPower::allOff();
}

echo("Demo: power outlets ready (" @ ($pref::PowerUSB::SimulatedStrips $= "" ? "real strips" :
     $pref::PowerUSB::SimulatedStrips @ " simulated strip(s)") @ ")");
DemoPower::showOff();
