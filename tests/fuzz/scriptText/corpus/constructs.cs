// One of each construct the language has.
$a[1, 2] = "x" @ "y" SPC 3 TAB 4 NL 5;
function Foo::bar(%this, %n)
{
   for (%i = 0; %i < %n; %i++) { if (%i % 2) continue; else %s = %s @ %i; }
   while (%n-- > 0) { %t += %n << 1 | 3 & ~4 ^ 5; if (%t > 100) break; }
   switch$ (%this.name) { case "a" or "b": return 1; default: return %n ? -%n : !%n; }
   switch (%n) { case 1: %r = 1.5e3; case 2: %r = 0x1F; }
   return %s $= "" && %s !$= "z" || Parent::bar(%this, %n);
}
datablock SimDataBlock(Base) { speed = 1; };
datablock SimDataBlock(Child : Base) { speed = 2; };
new ScriptObject(Thing) { class = Foo; field[0] = 'tagged'; };
package P { function Foo::bar(%this) { return "\c3colour\x41\n"; } };
%o = Thing; %o.bar(3); eval("echo(1);"); schedule(10, 0, "echo", "later");
