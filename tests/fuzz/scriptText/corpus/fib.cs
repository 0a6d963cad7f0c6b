// Recursive calls: fib(27) makes about 630,000 script function calls.
function fib(%n)
{
   if (%n < 2)
      return %n;
   return fib(%n - 1) + fib(%n - 2);
}

echo("fib " @ fib(27));
