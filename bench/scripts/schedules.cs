// 10,000 scheduled events: posted with delays over a second and run from the main loop's frames
// in time order; the last one prints the checksum.
function tick(%n)
{
   $ticks++;
   $sum = ($sum * 7 + %n) % 1000003;
   if ($ticks == 10000)
      echo("schedules " @ $ticks @ " " @ $sum);
}

$ticks = 0;
$sum = 0;
for (%i = 0; %i < 10000; %i++)
   schedule((%i * 7919) % 1000, 0, "tick", %i);
