// A web page on the demo's screen, drawn into the GUI from the page's own pixels. A touch on the
// page's button goes to the page as a click; the page then changes, and the game reads what the
// page says through its getResult() and prints it.

new GuiControlProfile(DemoWebPageProfile)
{
   canKeyFocus = true;
   border = 1;
   borderColor = "255 255 255";
};

new GuiWebCtrl(DemoWebPage)
{
   profile = "DemoWebPageProfile";
   renderMode = "texture";
   position = "580 570";
   extent = "420 190";
   // Relative to the demo's folder (the program's current folder).
   url = "file:///web/page.html";
};
DemoTouchScreen.add(DemoWebPage);

// How often the game looks at the page.
$Demo::webPollMs = 250;

function demoWatchWebPage()
{
   if (!isObject(DemoWebPage))
      return;
   if (!DemoWebPage.loaded && DemoWebPage.loadProgress >= 1 && DemoWebPage.pageTitle !$= "")
   {
      DemoWebPage.loaded = true;
      echo("Demo: web page loaded: " @ DemoWebPage.pageTitle);
   }
   if (DemoWebPage.loaded)
   {
      %result = DemoWebPage.getJavaScriptValue();
      if (%result !$= "" && %result !$= DemoWebPage.lastResult)
      {
         DemoWebPage.lastResult = %result;
         echo("Demo: web page says " @ %result);
      }
   }
   schedule($Demo::webPollMs, 0, "demoWatchWebPage");
}

demoWatchWebPage();
