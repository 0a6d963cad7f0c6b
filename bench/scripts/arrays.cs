// Array names: $cell[%i] is the global named "cell" followed by the index. 100,000 written, then
// read back twice.
function arraysBench()
{
   for (%i = 0; %i < 100000; %i++)
      $cell[%i] = %i * 3;
   %s = 0;
   for (%pass = 0; %pass < 2; %pass++)
      for (%i = 0; %i < 100000; %i++)
         %s = (%s + $cell[%i]) % 1000003;
   return %s @ " " @ $cell99999;
}

echo("arrays " @ arraysBench());
