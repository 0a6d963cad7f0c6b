// A word list walked from the first word to the last: 20,000 words, counted with getWordCount
// and read one by one with getWord (three passes), each word's length summed.
function wordsBench()
{
   %list = "";
   for (%i = 0; %i < 20000; %i++)
      %list = %list @ "w" @ (%i % 1000) @ " ";
   %sum = 0;
   for (%pass = 0; %pass < 3; %pass++)
   {
      %n = getWordCount(%list);
      for (%i = 0; %i < %n; %i++)
         %sum = %sum + strlen(getWord(%list, %i));
   }
   return %n @ " " @ %sum;
}

echo("words " @ wordsBench());
