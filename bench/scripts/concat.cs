// String building with @ and SPC: 200,000 short lines made from words and numbers, their lengths
// summed.
function concatBench()
{
   %total = 0;
   for (%i = 0; %i < 200000; %i++)
   {
      %line = "item" SPC %i @ ":" SPC %i * 2 @ "/" @ (%i % 9);
      %total = %total + strlen(%line);
   }
   return %total @ " " @ %line;
}

echo("concat " @ concatBench());
