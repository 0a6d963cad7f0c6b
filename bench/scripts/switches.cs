// switch$ over strings: a walk through six directions, 300,000 steps, each step one switch$ that
// compares the current direction with the cases in turn.
function switchesBench()
{
   %w = "north";
   %n = 0;
   %u = 0;
   for (%i = 0; %i < 300000; %i++)
   {
      switch$ (%w)
      {
         case "north":
            %w = "east";
            %n++;
         case "east":
            %w = "south";
         case "south":
            %w = "west";
         case "west":
            %w = "up";
         case "up":
            %w = "down";
            %u++;
         default:
            %w = "north";
      }
   }
   return %n @ " " @ %u @ " " @ %w;
}

echo("switches " @ switchesBench());
