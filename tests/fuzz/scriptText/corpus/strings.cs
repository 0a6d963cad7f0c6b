// Building a 100,000-word string by appending one word at a time to the end of it.
function stringsBench()
{
   %s = "";
   for (%i = 0; %i < 100000; %i++)
      %s = %s @ "w" @ (%i % 97) @ " ";
   return strlen(%s) @ " " @ getSubStr(%s, 123456, 8);
}

echo("strings " @ stringsBench());
