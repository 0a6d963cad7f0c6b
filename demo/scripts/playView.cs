// The play view: the mission in 3D in the screen's free lower left corner, from a camera the client controls,
// with health and stamina bars over the named crates, a minimap of them, an object view of a
// crate that a finger turns, and a splash that fades in and out over it. With
// $Demo::playShot set, the last frame is saved there (one file per drawing device, say).

// The camera: a shape with no model of its own, looking over the crates from behind the stack.
datablock StaticShapeData(DemoEyeData)
{
   category = "Demo";
};

function DemoPlay::lift(%obj)
{
   %p = %obj.getPosition();
   %obj.setTransform(getWord(%p, 0) SPC getWord(%p, 1) SPC getWord(%p, 2) + 0.1 SPC "0 0 1 0");
}

function DemoPlay::start()
{
   new StaticShape(DemoEye) { dataBlock = DemoEyeData; position = "2 -16 3"; rotation = "1 0 0 -8"; };
   MissionGroup.add(DemoEye);
   $DemoMission::server.setControlObject(DemoEye);
   // The bars hang over shapes the camera sees: a crate's origin a hair above the meadow, so the
   // sight line to it does not end in the ground.
   DemoPlay::lift(DemoCrate);
   DemoPlay::lift(DemoBarrel);
   DemoPlay::lift(DemoChest);
   DemoCrate.setShapeName("Crate");
   DemoBarrel.setShapeName("Barrel");
   DemoChest.setShapeName("Chest");

   new GameTSCtrl(DemoPlayView)
   {
      position = "0 572";
      extent = "480 196";

      new GuiGenericBarHud(DemoBars)
      {
         position = "0 0";
         extent = "480 196";
         showOtherPlayer = true;
      };
      new GuiMiniMap(DemoMap)
      {
         position = "384 4";
         extent = "92 92";
         refWidth = 60;
         refHeight = 60;
         backgroundFillColor = "0 0 0 0.5";
      };
      new GuiObjectView(DemoPreview)
      {
         position = "4 4";
         extent = "92 92";
         LockOrbit = true;
         OrbitDistance = 4;
      };
      new GuiXFadeBitmapCtrl(DemoSplash)
      {
         position = "180 48";
         extent = "120 100";
         fadeinTime = 300;
         waitTime = 900;
         fadeoutTime = 300;
      };
   };
   DemoTouchScreen.add(DemoPlayView);
   DemoPreview.setModel("shapes/crate.tshape");
   echo("Play view: the mission in 3D, " @ getGFXDeviceName() @ " device");
}

function DemoPreview::onMouseEnter(%this)
{
   echo("Play view: a finger on the object view");
}

function DemoSplash::click(%this)
{
   %this.setVisible(false);
}

function DemoPlay::saveShot()
{
   if ($Demo::playShot !$= "")
      screenShot($Demo::playShot);
}
