// A tight loop of integer arithmetic: 1,000,000 steps of a running hash kept below 1000003.
function loopBench()
{
   %s = 0;
   for (%i = 0; %i < 1000000; %i++)
      %s = (%s * 31 + (%i ^ 5) + (%i & 3)) % 1000003;
   return %s;
}

echo("loop " @ loopBench());
