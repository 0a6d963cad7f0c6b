// The demo's device row: buttons that switch the simulated power outlets, start and stop a
// recording of the window, send a line to the linked application and fetch a URL. Each button
// prints what it did; the line under the row shows the last reply from the application or the web.

// What the fetch button asks for; a person or a test can point it elsewhere before the demo starts.
if ($Demo::fetchUrl $= "")
   $Demo::fetchUrl = "http://127.0.0.1:8000/";

function demoAddDeviceButton(%name, %x, %text, %command)
{
   %button = new GuiButtonCtrl(%name)
   {
      profile = "DemoBlueButtonProfile";
      position = %x SPC "400";
      extent = "150 80";
      text = %text;
      command = %command;
   };
   DemoTouchScreen.add(%button);
   return %button;
}

demoAddDeviceButton(DemoOutlet1Button, 62, "Plug 1: off", "demoToggleOutlet(1);");
demoAddDeviceButton(DemoOutlet2Button, 252, "Plug 2: off", "demoToggleOutlet(2);");
demoAddDeviceButton(DemoRecordButton, 442, "Record", "demoToggleRecording();");
demoAddDeviceButton(DemoSendButton, 632, "Send line", "demoSendLine();");
demoAddDeviceButton(DemoFetchButton, 822, "Fetch", "demoFetch();");

DemoTouchScreen.add(new GuiTextCtrl(DemoDeviceStatus)
{
   profile = "DemoTitleProfile";
   position = "0 520";
   extent = "1024 40";
   horizSizing = "width";
   text = "";
});

function demoToggleOutlet(%outlet)
{
   $DemoPower::used = true;
   DemoPower::toggle(%outlet);
   %on = $DemoPower::outlet[%outlet];
   %button = %outlet == 1 ? DemoOutlet1Button : DemoOutlet2Button;
   %button.setText("Plug " @ %outlet @ (%on ? ": on" : ": off"));
   %button.setProfile(%on ? "DemoTouchedButtonProfile" : "DemoBlueButtonProfile");
   echo("Demo: outlet " @ %outlet @ (%on ? " on" : " off"));
}

function demoToggleRecording()
{
   if ($Video::recording)
   {
      videoStop();
      DemoRecordButton.setText("Record");
      DemoRecordButton.setProfile("DemoBlueButtonProfile");
   }
   else
   {
      videoStart();
      if ($Video::recording)
      {
         DemoRecordButton.setText("Stop");
         DemoRecordButton.setProfile("DemoRedButtonProfile");
      }
   }
}

function demoSendLine()
{
   $Demo::sent++;
   if (linkSend(1, "hello " @ $Demo::sent))
      DemoDeviceStatus.setText("Sent \"1:hello " @ $Demo::sent @ "\", waiting for a reply");
   else
      DemoDeviceStatus.setText("No application is linked");
}

function demoFetch()
{
   $Link::lastFetch = "";
   linkFetch($Demo::fetchUrl);
   if ($Link::lastFetch $= "")
      DemoDeviceStatus.setText("Nothing came back from " @ $Demo::fetchUrl);
}

// Replies arrive on their own time: the status line follows them.
function demoShowReplies()
{
   if ($Link::lastReply !$= $Demo::shownReply)
   {
      $Demo::shownReply = $Link::lastReply;
      DemoDeviceStatus.setText("Reply: " @ $Link::lastReply);
   }
   if ($Link::lastFetch !$= $Demo::shownFetch)
   {
      $Demo::shownFetch = $Link::lastFetch;
      DemoDeviceStatus.setText("Fetched: " @ getRecord($Link::lastFetch, 0));
   }
   schedule(250, 0, "demoShowReplies");
}
demoShowReplies();
