// Method calls through a class and superClass chain: 300,000 calls of a method on the class that
// calls one found two namespaces up (on the superClass), on three objects in turn.
function Shape::area(%this, %n)
{
   return %n * 2;
}

function Box::grow(%this, %n)
{
   return %this.area(%n) + 1;
}

function methodsBench()
{
   %a = new ScriptObject() { class = "Box"; superClass = "Shape"; };
   %b = new ScriptObject() { class = "Box"; superClass = "Shape"; };
   %c = new ScriptObject() { class = "Box"; superClass = "Shape"; };
   %s = 0;
   for (%i = 0; %i < 50000; %i++)
   {
      %s = (%s + %a.grow(%i)) % 1000003;
      %s = (%s + %b.grow(%i + 1)) % 1000003;
      %s = (%s + %c.grow(%i + 2)) % 1000003;
   }
   return %s;
}

echo("methods " @ methodsBench());
