// Cameras, a path shape and sound in the local game. A boat (a path shape) sails a loop of knots
// laid out with markers and says "onNode" at each; it hums (a looping 3D sound). First the client
// looks through an engine camera with an ear two units ahead of it, so the hum is heard from the
// ear; then an advanced camera follows the boat and switches its modes.

datablock SFXDescription(DemoHumDescription)
{
   is3D = true;
   isLooping = true;
   referenceDistance = 2;
   maxDistance = 60;
};

datablock SFXProfile(DemoHum)
{
   filename = "sounds/hum.wav";
   description = DemoHumDescription;
};

datablock PathShapeData(DemoBoatData)
{
   category = "Demo";
   shapeFile = "shapes/crate.tshape";
};

datablock CameraData(DemoEarCameraData)
{
   earOffset = 2;
};

datablock AdvancedCameraData(DemoFollowCameraData)
{
   thirdPersonOffset = "0 -6 3";
   godViewOffset = "0 -12 12";
};

function DemoBoatData::onNode(%this, %obj, %node)
{
   echo("Cameras: " @ %obj.getName() @ " onNode " @ %node);
}

// Waits for the local connection, then builds the loop, the boat and the cameras.
function DemoCameras::start()
{
   if (!isObject($DemoMission::server) || !isObject(MissionGroup))
   {
      schedule(100, 0, "DemoCameras::start");
      return;
   }
   %loop = new Path(DemoLoop)
   {
      new Marker() { position = "0 12 1"; seqNum = 0; };
      new Marker() { position = "6 18 1"; seqNum = 1; };
      new Marker() { position = "0 24 1"; seqNum = 2; type = "Kink"; };
      new Marker() { position = "-6 18 1"; seqNum = 3; smoothingType = "Linear"; };
      new Marker() { position = "0 12 1"; seqNum = 4; };
   };
   %boat = new PathShape(DemoBoat) { dataBlock = DemoBoatData; position = "0 12 1"; };
   MissionGroup.add(%loop);
   MissionGroup.add(%boat);
   // The boat stands on its first knot already; the markers after it make the loop.
   for (%i = 1; %i < %loop.getCount(); %i++)
   {
      %m = %loop.getObject(%i);
      %boat.pushBack(%m.getPosition() @ " 0 0 1 0", 30, %m.type, %m.smoothingType);
   }
   echo("Cameras: the boat sails " @ %loop.getCount() @ " markers");
   %boat.setTarget(4);
   %boat.playAudio(0, DemoHum);

   // Only a master controller (or a machine with a dedicated camera) keeps an ear.
   $pref::AutoExecute::MasterController = "1";
   %eye = new Camera(DemoEarCamera) { dataBlock = DemoEarCameraData; };
   MissionGroup.add(%eye);
   %eye.setTransform("0 0 2 0 0 1 0");
   $DemoMission::server.setControlObject(%eye);
   schedule(500, 0, "DemoCameras::hear");
}

function DemoCameras::hear()
{
   echo("Cameras: the hum is heard from the ear at " @ DemoEarCamera.getEarPosition() @
        " (the camera stands at 0 0 2)");
   %cam = new AdvancedCamera(DemoFollowCamera) { dataBlock = DemoFollowCameraData; };
   MissionGroup.add(%cam);
   %cam.setPlayerObject(DemoBoat);
   %cam.setThirdPersonMode();
   $DemoMission::server.setControlObject(%cam);
   schedule(700, 0, "DemoCameras::mode", 0);
}

// The follow camera's modes in turn, each shown where the client placed it.
function DemoCameras::mode(%step)
{
   %ghost = DemoMission::ghostOf(DemoFollowCamera);
   if (isObject(%ghost))
      echo("Cameras: the follow camera is at " @ %ghost.getCameraPosition());
   switch (%step)
   {
      case 0:
         DemoFollowCamera.setOrbitMode();
         $advCamera::azimuth = 90;
         $advCamera::declination = 45;
         $advCamera::zoomDistance = 15;
         echo("Cameras: orbit mode");
      case 1:
         DemoFollowCamera.setGodViewMode();
         DemoFollowCamera.setFollowTerrainMode(true);
         echo("Cameras: god view mode, following the terrain");
      default:
         echo("Cameras: done");
         $DemoCameras::done = true;
         return;
   }
   schedule(700, 0, "DemoCameras::mode", %step + 1);
}

DemoCameras::start();
