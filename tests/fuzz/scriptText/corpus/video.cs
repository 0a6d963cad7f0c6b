// The demo's recording of the game window into "a.avi" in the demo's folder. Nothing is recorded
// unless asked: the buttons (or the console) call videoStart and videoStop. Setting
// $Demo::recordSeconds before the demo starts records that many seconds from the start.
//
//   videoStart();    // begins a new a.avi
//   videoStop();     // a.avi is complete and playable

// startCapture toggles, so the demo remembers whether it asked for a recording.
$Video::recording = false;

// The capture object is made after the main script has run, so the first look is scheduled.
schedule(0, 0, "videoAutoStart");

function videoAutoStart()
{
   if ($Demo::recordSeconds $= "" || $Demo::recordSeconds <= 0)
      return;
   videoStart();
   schedule($Demo::recordSeconds * 1000, 0, "videoStop");
}

function videoStart()
{
   if (!isObject(VideoCapture))
   {
      echo("Video: no capture object");
      return;
   }
   if ($Video::recording)
   {
      echo("Video: already recording");
      return;
   }
   VideoCapture.startCapture();
   $Video::recording = true;
   echo("Video: recording the game window to a.avi");
}

function videoStop()
{
   if (!isObject(VideoCapture))
      return;
   VideoCapture.stopCapture();
   if ($Video::recording)
      echo("Video: recording stopped, a.avi is complete");
   $Video::recording = false;
}
