function spin(%n) { while (true) { %n++; } }
spin(0);
echo("after the interrupt");
