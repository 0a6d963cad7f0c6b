// The demo's walker: a player on the meadow that the local client controls and that the touch
// screen's buttons steer: "Walk" sets it going, "Faster" raises its datablock's speeds, "Jump"
// jumps and "Rise" lifts it at zero gravity to a height above the ground, where it stays until it
// is brought down and lands. A spinning gem hangs beside its path and a halo (a trigger) follows
// it and says when the gem comes inside and leaves. When nobody touches the buttons, the demo
// presses them itself, one after another. The client runs its own moves ahead of the server
// (prediction); once the walker stands still the two are compared. The walker comes after the
// cameras' story, which controls cameras of its own.

datablock PlayerData(DemoWalkerData)
{
   category = "Demo";
   shapeFile = "shapes/walker.tshape";
   mass = 90;
   runForce = 4320;
   maxForwardSpeed = 4;
   maxBackwardSpeed = 3;
   maxSideSpeed = 3;
   jumpForce = 720;
   jumpDelay = 15;
   boundingBox = "1 1 2";
   maxStepHeight = 0.5;
   runSurfaceAngle = 40;
};

datablock ItemData(DemoGemData)
{
   category = "Demo";
   shapeFile = "shapes/ball.tshape";
};

datablock TriggerData(DemoHaloData)
{
   tickPeriodMS = 100;
   syncPeriodMS = 300;
};

function DemoHaloData::onEnterTrigger(%this, %trigger, %obj)
{
   echo("Players: " @ %obj.getName() @ " came inside " @ %trigger.getName());
}

function DemoHaloData::onLeaveTrigger(%this, %trigger, %obj)
{
   echo("Players: " @ %obj.getName() @ " left " @ %trigger.getName());
}

// A player that comes down at zero gravity lands here, its gravity back.
function Player::onGround(%this)
{
   echo("Players: " @ %this.getName() @ " landed, gravity " @ %this.getGravity() @ " again");
   if (%this == DemoWalker.getId())
      schedule(100, 0, "DemoPlayers::done");
}

// The walker's buttons, in a row under the touch screen's status line.
function DemoPlayers::addButton(%name, %x, %text, %what)
{
   DemoTouchScreen.add(new GuiButtonCtrl(%name)
   {
      profile = "DemoBlueButtonProfile";
      position = %x SPC "310";
      extent = "120 80";
      text = %text;
      command = "DemoPlayers::press(" @ %what @ ", \"touch\");";
   });
}
DemoPlayers::addButton(DemoWalkButton, 450, "Walk", walk);
DemoPlayers::addButton(DemoFasterButton, 590, "Faster", faster);
DemoPlayers::addButton(DemoJumpButton, 730, "Jump", jump);
DemoPlayers::addButton(DemoRiseButton, 870, "Rise", rise);

// Heights and distances as the lines show them: to a tenth, or in whole centimetres.
function DemoPlayers::tenths(%v)
{
   return mFloor(%v * 10 + 0.5) / 10;
}

function DemoPlayers::height(%obj)
{
   return DemoPlayers::tenths(getWord(%obj.getPosition(), 2));
}

function DemoPlayers::start()
{
   if (!isObject($DemoMission::server))
   {
      error("Players: the local game has no server connection");
      return;
   }
   // The cameras' story looks through cameras of its own; the walker takes the client's control
   // once it is over.
   if (isFunction("DemoCameras::start") && !$DemoCameras::done)
   {
      schedule(100, 0, "DemoPlayers::start");
      return;
   }
   new Player(DemoWalker) { dataBlock = DemoWalkerData; position = "-8 -4 0.5"; };
   new Item(DemoGem) { dataBlock = DemoGemData; position = "-8 1 1"; static = true; rotate = true; };
   new Trigger(DemoHalo) { dataBlock = DemoHaloData; polyhedron = "-2 2 0 4 0 0 0 -4 0 0 0 3"; };
   MissionGroup.add(DemoWalker);
   MissionGroup.add(DemoGem);
   MissionGroup.add(DemoHalo);
   DemoHalo.setTarget(DemoWalker, true);
   $DemoMission::server.setControlObject(DemoWalker);
   DemoPlayers::waitThenStep(1, 0);
}

// Each step waits (up to $DemoMission::waitMs) for what it needs, so a slow machine tells the
// same story.
function DemoPlayers::ready(%n)
{
   switch (%n)
   {
      case 1:
         %ghost = DemoMission::ghostOf(DemoWalker);
         return isObject(%ghost) && ServerConnection.getControlObject() == %ghost &&
                DemoWalker.getVelocity() $= "0 0 0";
      case 6:
         return DemoPhysics::distance(DemoWalker.getVelocity(), "0 0 0") < 0.01 &&
                DemoPhysics::distance(DemoMission::ghostOf(DemoWalker).getPosition(), DemoWalker.getPosition()) < 0.01;
      case 8:
         return !DemoWalker.IsMovingUpDown();
   }
   return true;
}

function DemoPlayers::waitThenStep(%n, %waited)
{
   if (!DemoPlayers::ready(%n) && %waited < $DemoMission::waitMs)
   {
      schedule(32, 0, "DemoPlayers::waitThenStep", %n, %waited + 32);
      return;
   }
   DemoPlayers::step(%n);
}

// A button press, from a finger or from the demo itself.
function DemoPlayers::press(%what, %by)
{
   if (!isObject(DemoWalker))
      return;
   %who = %by $= "touch" ? "touched" : "pressed by the demo";
   switch$ (%what)
   {
      case "walk":
         DemoWalkButton.setProfile("DemoTouchedButtonProfile");
         $mvForwardAction = 1;
         echo("Players: Walk " @ %who @ ": DemoWalker walks at up to " @ DemoWalkerData.maxForwardSpeed @ " m/s");
      case "faster":
         DemoFasterButton.setProfile("DemoTouchedButtonProfile");
         DemoWalker.setSpeed(4);
         echo("Players: Faster " @ %who @ ": DemoWalker may run at " @ DemoWalkerData.maxForwardSpeed @ " m/s");
      case "jump":
         DemoJumpButton.setProfile("DemoTouchedButtonProfile");
         // A press and a release within one move: the jump trigger is down for that move.
         $mvTriggerCount2 += 2;
         echo("Players: Jump " @ %who @ ": DemoWalker jumps");
      case "rise":
         DemoRiseButton.setProfile("DemoTouchedButtonProfile");
         // Off the ground first: at zero gravity on the ground the walker would count as landed.
         DemoWalker.setVelocity("0 0 6");
         schedule(100, 0, "DemoPlayers::rise", $DemoPlayers::ground + 3);
         echo("Players: Rise " @ %who @ ": DemoWalker leaves the ground");
   }
}

function DemoPlayers::rise(%z)
{
   DemoWalker.setGravity(0);
   DemoWalker.setMoveToZPos(%z, true);
   echo("Players: at zero gravity DemoWalker rises to height " @ DemoPlayers::tenths(%z));
}

function DemoPlayers::step(%n)
{
   %next = 300;
   switch (%n)
   {
      case 1:
         echo("Players: DemoWalker stands on the meadow at height " @ DemoPlayers::height(DemoWalker) @
              "; the client controls its ghost");
         echo("Players: DemoGem spins on the client: " @ DemoMission::ghostOf(DemoGem).isRotating());
         %next = 100;
      case 2:
         DemoPlayers::press(walk, "demo");
         %next = 400;
      case 3:
         DemoPlayers::press(faster, "demo");
         %next = 300;
      case 4:
         DemoPlayers::press(jump, "demo");
         %next = 300;
      case 5:
         echo("Players: DemoWalker is in the air at height " @ DemoPlayers::height(DemoWalker));
         $mvForwardAction = 0;
         echo("Players: DemoWalker stops");
      case 6:
         $DemoPlayers::ground = getWord(DemoWalker.getPosition(), 2);
         %ghost = DemoMission::ghostOf(DemoWalker);
         %gap = DemoPhysics::distance(%ghost.getPosition(), DemoWalker.getPosition());
         echo("Players: the client's predicted DemoWalker " @ (%gap < 0.01 ? "agrees with" : "differs from") @
              " the server's: " @ mFloor(%gap * 100 + 0.5) @ " cm apart at height " @ DemoPlayers::height(DemoWalker));
         %next = 100;
      case 7:
         DemoPlayers::press(rise, "demo");
         %next = 200;
      case 8:
         echo("Players: DemoWalker holds at height " @ DemoPlayers::height(DemoWalker) @ " with gravity " @
              DemoWalker.getGravity());
         DemoWalker.setMoveToZPos($DemoPlayers::ground - 5, false);
         echo("Players: DemoWalker comes down");
         return;
   }
   schedule(%next, 0, "DemoPlayers::waitThenStep", %n + 1, 0);
}

function DemoPlayers::done()
{
   $Demo::playersDone = true;
   echo("Players: done");
}

DemoPlayers::start();
