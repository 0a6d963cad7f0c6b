// 10,000 named objects: create each with a few fields, find each by its name, read it, delete it.
function objectsBench()
{
   %n = 10000;
   for (%i = 0; %i < %n; %i++)
   {
      new ScriptObject("Crate" @ %i)
      {
         index = %i;
         kind = "crate";
         weight = %i % 13;
      };
   }

   %sum = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %obj = nameToID("Crate" @ %i);
      %sum = %sum + %obj.weight + %obj.index % 7;
      %obj.delete();
   }
   return %sum @ " " @ isObject("Crate5");
}

echo("objects " @ objectsBench());
