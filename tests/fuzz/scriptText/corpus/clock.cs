// A clock that ticks twice a second, prints each tick, and quits the game when its time is up.

new ScriptObject(DemoClock)
{
   class = "Clock";
   ticks = 0;
};

function Clock::start(%this, %seconds)
{
   %this.endTime = getSimTime() + %seconds * 1000;
   echo("Demo: running for " @ %seconds @ " second(s)");
   %this.schedule(500, "tick");
}

function Clock::tick(%this)
{
   %this.ticks++;
   echo("Demo: tick " @ %this.ticks @ " at " @ getSimTime() @ " ms");
   if (getSimTime() >= %this.endTime)
   {
      echo("Demo: time is up, quitting");
      quit();
      return;
   }
   %this.schedule(500, "tick");
}
