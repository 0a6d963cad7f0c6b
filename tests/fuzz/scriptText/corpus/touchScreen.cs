// The demo's touch screen: big buttons a finger can hit on the table. A touch reaches them as a
// left mouse press and release; each press prints a line and changes how the button looks, so a
// screenshot of the last frame shows what was touched.

new GuiControlProfile(DemoScreenProfile)
{
   opaque = true;
   fillColor = "20 30 60";
};

new GuiControlProfile(DemoTitleProfile)
{
   fontType = "Arial";
   fontSize = 24;
   fontColor = "255 255 255";
   justify = "center";
};

new GuiControlProfile(DemoRedButtonProfile)
{
   opaque = true;
   fillColor = "255 0 0";
   fillColorHL = "255 140 140";
   fillColorNA = "90 90 90";
   border = 1;
   borderThickness = 2;
   borderColor = "255 255 255";
   borderColorHL = "255 255 0";
   fontType = "Arial";
   fontSize = 24;
   fontColor = "255 255 255";
   fontColorHL = "255 255 0";
   justify = "center";
};

// The look of a button once it has been touched.
new GuiControlProfile(DemoTouchedButtonProfile : DemoRedButtonProfile)
{
   fillColor = "0 190 0";
   fillColorHL = "140 255 140";
};

new GuiControlProfile(DemoBlueButtonProfile : DemoRedButtonProfile)
{
   fillColor = "0 60 255";
};

new GuiControl(DemoTouchScreen)
{
   profile = "DemoScreenProfile";
   position = "0 0";
   extent = "1024 768";

   new GuiTextCtrl(DemoTouchTitle)
   {
      profile = "DemoTitleProfile";
      position = "0 30";
      extent = "1024 40";
      horizSizing = "width";
      text = "Touch a button";
   };

   new GuiButtonCtrl(DemoTouchMe)
   {
      profile = "DemoRedButtonProfile";
      position = "100 100";
      extent = "200 100";
      text = "Touch me";
      useMouseEvents = true;
   };

   new GuiButtonCtrl(DemoCountButton)
   {
      profile = "DemoBlueButtonProfile";
      position = "412 100";
      extent = "200 100";
      text = "Count: 0";
   };

   new GuiButtonCtrl(DemoResetButton)
   {
      profile = "DemoBlueButtonProfile";
      position = "724 100";
      extent = "200 100";
      text = "Reset";
      command = "demoResetTouchScreen();";
   };

   new GuiTextCtrl(DemoTouchStatus)
   {
      profile = "DemoTitleProfile";
      position = "0 260";
      extent = "1024 40";
      horizSizing = "width";
      text = "No button pressed yet";
   };
};

// Every button of the screen reports its presses the same way.
function demoButtonPressed(%button)
{
   %button.presses++;
   echo("Demo: button " @ %button.getName() @ " pressed");
   DemoTouchStatus.setText(%button.getName() @ " pressed " @ %button.presses @ " time(s)");
}

function DemoTouchMe::onClick(%this)
{
   demoButtonPressed(%this);
   %this.setProfile("DemoTouchedButtonProfile");
   %this.setText("Touched");
}

function DemoTouchMe::onMouseDown(%this)
{
   echo("Demo: finger down on " @ %this.getName());
}

function DemoCountButton::onClick(%this)
{
   demoButtonPressed(%this);
   %this.setText("Count: " @ %this.presses);
}

function DemoResetButton::onClick(%this)
{
   demoButtonPressed(%this);
}

function demoResetTouchScreen()
{
   DemoTouchMe.setProfile("DemoRedButtonProfile");
   DemoTouchMe.setText("Touch me");
   DemoCountButton.presses = 0;
   DemoCountButton.setText("Count: 0");
}

function DemoTouchScreen::onWake(%this)
{
   echo("Demo: touch screen shown");
}

Canvas.setContent(DemoTouchScreen);
