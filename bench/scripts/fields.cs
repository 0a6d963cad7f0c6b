// Field reads and writes on an object: 200,000 turns of a counter field incremented in place,
// a total read and written, and a flag read.
function fieldsBench()
{
   %obj = new ScriptObject() { count = 0; total = 0; step = 3; };
   for (%i = 0; %i < 200000; %i++)
   {
      %obj.count++;
      %obj.total = (%obj.total + %obj.step * %i) % 1000003;
   }
   return %obj.count @ " " @ %obj.total;
}

echo("fields " @ fieldsBench());
