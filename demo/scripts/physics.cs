// The demo's physics: a stack of crates and balls of three materials on a floor, in the mission's
// physics world (missions/demo.mis). A touch on "Knock over" drops a boulder onto the stack; when
// nobody touches it, the demo drops one itself. What the client's ghosts show is printed, so a
// run shows the crates falling on the client too. The terrain and the hut collide: two crates
// land on the meadow and on the hut's roof; a door swings on its hinge; a chain hangs on ball
// joints and breaks when a boulder lands on it.

datablock PhysXMaterialData(pxWood)
{
   pxRestitution = 0.1;
   pxStaticFriction = 0.6;
   pxDynamicFriction = 0.5;
};

datablock PhysXMaterialData(pxRubber)
{
   pxRestitution = 0.8;
   pxStaticFriction = 0.9;
   pxDynamicFriction = 0.8;
};

datablock PhysXMaterialData(pxIce)
{
   pxRestitution = 0.05;
   pxStaticFriction = 0.05;
   pxDynamicFriction = 0.02;
};

// The ground's and the buildings' materials: the terrain and interior colliders look for these.
datablock PhysXMaterialData(pxTerrainMaterial)
{
   pxRestitution = 0.05;
   pxStaticFriction = 0.8;
   pxDynamicFriction = 0.7;
};

datablock PhysXMaterialData(pxInteriorMaterial)
{
   pxRestitution = 0.1;
   pxStaticFriction = 0.6;
   pxDynamicFriction = 0.5;
};

datablock PhysXActorData(DemoFloorData)
{
   category = "Demo";
   shapeFile = "shapes/floor.tshape";
   pxShape = "box";
   pxKinematicBody = true;
   mass = 1;
   materialBlock = pxWood;
};

datablock PhysXActorData(DemoPhysCrateData)
{
   category = "Demo";
   shapeFile = "shapes/physCrate.tshape";
   pxShape = "box";
   mass = 10;
   materialBlock = pxWood;
};

datablock PhysXActorData(DemoRubberBallData)
{
   category = "Demo";
   shapeFile = "shapes/ball.tshape";
   pxShape = "sphere";
   pxRadius = 0.4;
   mass = 2;
   materialBlock = pxRubber;
};

datablock PhysXActorData(DemoIceBallData : DemoRubberBallData)
{
   materialBlock = pxIce;
};

datablock PhysXActorData(DemoWoodBallData : DemoRubberBallData)
{
   materialBlock = pxWood;
};

datablock PhysXActorData(DemoBoulderData : DemoRubberBallData)
{
   shapeFile = "shapes/boulder.tshape";
   pxRadius = 0.6;
   mass = 200;
   materialBlock = pxWood;
};

datablock PhysXActorData(DemoDoorData)
{
   category = "Demo";
   shapeFile = "shapes/door.tshape";
   pxShape = "box";
   mass = 20;
   materialBlock = pxWood;
};

datablock PhysXActorData(DemoChainLinkData)
{
   category = "Demo";
   shapeFile = "shapes/chainLink.tshape";
   pxShape = "box";
   mass = 2;
   materialBlock = pxWood;
};

// The hinge leans towards +y, so the door's weight turns it until its limit (0.3 pi, 54 degrees).
datablock PhysXRevoluteJointData(DemoDoorHingeData)
{
   pxJointAxis = "0 0.3 1";
   pxLowLimit = -0.3;
   pxHighLimit = 0.3;
};

datablock PhysXSphericalJointData(DemoChainJointData)
{
   pxSwingLimit = 0.4;
   pxTwistLowSetting = -0.1;
   pxTwistHighSetting = 0.1;
};

// Holds the last link's 40 N; a boulder landing on it pulls far more.
datablock PhysXSphericalJointData(DemoWeakChainJointData : DemoChainJointData)
{
   pxBreakable = true;
   pxMaxForce = 400;
   pxMaxTorque = 4000;
};

DemoTouchScreen.add(new GuiButtonCtrl(DemoKnockButton)
{
   profile = "DemoRedButtonProfile";
   position = "100 600";
   extent = "300 120";
   text = "Knock over";
   command = "DemoPhysics::knock(\"touch\");";
});

// The mission's physics world starts stepping.
function DemoPhysics::start()
{
   if (!isObject(DemoPhysicsWorld))
   {
      error("Physics: the mission has no physics world");
      return;
   }
   startPhysX();
   echo("Physics: " @ DemoStack.getCount() @ " crates and " @ DemoBalls.getCount() @ " balls on the floor");
   schedule(700, 0, "DemoPhysics::look", "before");
   $DemoPhysics::autoKnock = schedule(1000, 0, "DemoPhysics::knock", "demo");
   schedule(1200, 0, "DemoPhysics::lookAround", "before");
   schedule(1300, 0, "DemoPhysics::pushChain");
   schedule(2400, 0, "DemoPhysics::lookAround", "after");
}

// A boulder lands on the chain's last link.
function DemoPhysics::pushChain()
{
   new PhysXActor(DemoChainBoulder) { dataBlock = DemoBoulderData; position = "-12 -14 6"; };
   MissionGroup.add(DemoChainBoulder);
   echo("Physics: a boulder falls onto the chain");
}

// A height to a tenth of a metre.
function DemoPhysics::tenth(%z)
{
   return mFloor(%z * 10 + 0.5) / 10;
}

// What the client sees of the dropped crates, the door and the chain.
function DemoPhysics::lookAround(%when)
{
   %meadow = DemoMission::ghostOf(DemoMeadowCrate);
   %roof = DemoMission::ghostOf(DemoRoofCrate);
   %door = DemoMission::ghostOf(DemoDoor);
   %last = DemoMission::ghostOf(DemoChainLink3);
   if (!isObject(%meadow) || !isObject(%roof) || !isObject(%door) || !isObject(%last))
   {
      echo("Physics: the client has no ghosts of the crates, the door or the chain yet");
      return;
   }
   if (%when $= "before")
   {
      echo("Physics: client sees a crate on the meadow at height " @ DemoPhysics::tenth(getWord(%meadow.getPosition(), 2)) @
           " and one on the hut's roof at height " @ DemoPhysics::tenth(getWord(%roof.getPosition(), 2)));
      echo("Physics: client sees the chain hanging, its last link at height " @ DemoPhysics::tenth(getWord(%last.getPosition(), 2)));
      return;
   }
   %f = %door.getForwardVector();
   %open = mRadToDeg(mAcos(mClamp(getWord(%f, 1), -1, 1)));
   echo("Physics: client sees the door swung open " @ mFloor(%open / 5 + 0.5) * 5 @ " degrees");
   %z = getWord(%last.getPosition(), 2);
   echo("Physics: client sees the chain " @ (%z < 2 ? "broken: its last link fell" : "still whole") @ " to height " @
        DemoPhysics::tenth(%z));
}

// A boulder falls onto the stack's top crate, a little off its middle, and knocks it over.
function DemoPhysics::knock(%by)
{
   if (isObject(DemoBoulder))
      return;
   cancel($DemoPhysics::autoKnock);
   new PhysXActor(DemoBoulder) { dataBlock = DemoBoulderData; position = "-0.45 -8 7"; };
   MissionGroup.add(DemoBoulder);
   DemoKnockButton.setProfile("DemoTouchedButtonProfile");
   echo("Physics: " @ (%by $= "touch" ? "the button was touched" : "nobody touched the button") @
        ": a boulder falls onto the stack");
   schedule(1300, 0, "DemoPhysics::look", "after");
}

// How far apart two points are.
function DemoPhysics::distance(%a, %b)
{
   %dx = getWord(%a, 0) - getWord(%b, 0);
   %dy = getWord(%a, 1) - getWord(%b, 1);
   %dz = getWord(%a, 2) - getWord(%b, 2);
   return mSqrt(%dx * %dx + %dy * %dy + %dz * %dz);
}

// What the client sees of the stack: how many crates moved, and the top crate's height.
function DemoPhysics::look(%when)
{
   %top = DemoMission::ghostOf(DemoPhysCrate6);
   if (!isObject(%top))
   {
      echo("Physics: the client has no ghost of the top crate");
      return;
   }
   %z = getWord(%top.getPosition(), 2);
   %moved = 0;
   for (%i = 0; %i < DemoStack.getCount(); %i++)
   {
      %ghost = DemoMission::ghostOf(DemoStack.getObject(%i));
      if (!isObject(%ghost))
         continue;
      if (%when $= "before")
         $DemoPhysics::start[%i] = %ghost.getPosition();
      else if (DemoPhysics::distance(%ghost.getPosition(), $DemoPhysics::start[%i]) > 0.2)
         %moved++;
   }
   if (%when $= "before")
   {
      $DemoPhysics::topZ = %z;
      echo("Physics: client sees the stack standing, its top crate at height " @ mFloor(%z * 10 + 0.5) / 10);
      return;
   }
   echo("Physics: client sees the stack " @ (%moved >= 3 ? "knocked over" : "still standing") @ ": " @ %moved @
        " of " @ DemoStack.getCount() @ " crates moved, the top crate at height " @ mFloor(%z * 10 + 0.5) / 10);
}
