// A clock that ticks twice a second, prints each tick, and quits the game when its time is up
// (a time of 0 or less runs until the window is closed).

new ScriptObject(DemoClock)
{
   class = "Clock";
   ticks = 0;
};

function Clock::start(%this, %seconds)
{
   %this.endTime = %seconds > 0 ? getSimTime() + %seconds * 1000 : -1;
   if (%seconds > 0)
      echo("Demo: running for " @ %seconds @ " second(s)");
   else
      echo("Demo: running until the window is closed");
   %this.schedule(500, "tick");
}

function Clock::tick(%this)
{
   %this.ticks++;
   echo("Demo: tick " @ %this.ticks @ " at " @ getSimTime() @ " ms");
   if (%this.endTime >= 0 && getSimTime() >= %this.endTime)
   {
      echo("Demo: time is up, quitting");
      quit();
      return;
   }
   %this.schedule(500, "tick");
}
