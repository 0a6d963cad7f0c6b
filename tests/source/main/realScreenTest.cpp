// The game on a real screen: the real program with -onscreen against an X server of the test's own
// (Xvfb), driven as a person would through xdotool, and looked at with an X screenshot.
#include "source/main/programRunner.h"
#include "source/main/xServer.h"

#include "gfx/bitmap/gBitmap.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

namespace {

const std::string& demoDir() {
   static const std::string dir = std::string(TAMBERLOCK_SOURCE_DIR) + "/demo";
   return dir;
}

// Gives "red green blue" without alpha, so colours can be compared as text and a failed check
// shows the numbers.
std::string describe(const ColorI& c) {
   return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t countOf(const std::string& text, const std::string& fragment) {
   size_t n = 0;
   for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
      ++n;
   return n;
}

struct Geometry {
   int x = -1, y = -1, width = 0, height = 0;
};

// xdotool's --shell form prints lines such as WIDTH=800, which are split at the '='. A key that is
// not in the output reads as 0, so a failed command gives a geometry of zeros.
Geometry windowGeometry(const XServer& x, unsigned long window) {
   CommandResult r = x.run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
   std::map<std::string, int> values;
   std::istringstream in(r.output);
   for (std::string line; std::getline(in, line);)
      if (size_t eq = line.find('='); eq != std::string::npos)
         values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
   return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// A small game of the test's own: a canvas with one child that follows the canvas's size, key
// bindings, and a line each time the canvas's or the child's size changes.
const char* SizingGame = R"(
new GuiCanvas(Canvas);
Canvas.setWindowTitle("Quillmark - Velmora");
new GuiControlProfile(TestFill) { opaque = true; fillColor = "200 40 40"; };
new GuiControl(TestScreen) {
   profile = "TestFill"; position = "0 0"; extent = "1024 768";
   new GuiControl(TestChild) {
      profile = "TestFill"; position = "10 10"; extent = "1004 748";
      horizSizing = "width"; vertSizing = "height";
   };
};
Canvas.setContent(TestScreen);
GlobalActionMap.bindCmd(keyboard, "f", "Canvas.toggleFullScreen();", "");
function reportSize() {
   %s = Canvas.getExtent() SPC "child" SPC TestChild.getExtent();
   if (%s !$= $lastSize) { echo("Test: canvas " @ %s); $lastSize = %s; }
   schedule(20, 0, reportSize);
}
reportSize();
function onExit() { echo("Test: onExit ran"); }
)";

// Each test gets a fresh fixture, and with it its own X server, folder and game, so a test may
// resize the window or kill the server without touching the others.
class RealScreen : public ::testing::Test {
protected:
   void SetUp() override {
      ASSERT_TRUE(x.started()) << "Xvfb did not start";
      // The game inherits this process's environment when it is spawned, so DISPLAY must be set
      // before startGame(). The Wayland variable is removed so that the test's X server is the one
      // display named there.
      setenv("DISPLAY", x.display().c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      dir = makeTempDir();
   }

   // Starts the game and waits for its real window.
   unsigned long startGame(const std::vector<std::string>& args) {
      game = std::make_unique<RunningGame>(dir, args);
      // 0 stands for no window. The tests assert on it and print the game's output, which tells
      // why the start failed.
      if (!game->started() || !game->waitForOutput("WindowPresenter: showing"))
         return 0;
      return x.waitForWindowOfClass("Tamberlock");
   }

   // Members are destroyed in reverse order, so the game is ended while the XServer object still
   // exists. Keep x declared before game.
   XServer x;
   std::string dir;
   std::unique_ptr<RunningGame> game;
};

} // namespace

TEST_F(RealScreen, DemoWindowTakesClicksAndItsCloseButtonEndsTheGame) {
   const unsigned long window = startGame({"-project", demoDir(), "-onscreen"});
   ASSERT_NE(window, 0u) << game->output();
   EXPECT_EQ(x.run({"xdotool", "getwindowname", std::to_string(window)}).output, "Quillmark - Velmora\n");

   // The demo's "Touch me" button stands at 100,100 (200 x 100) in the game window.
   x.run({"xdotool", "mousemove", "--window", std::to_string(window), "150", "150", "click", "1"});
   ASSERT_TRUE(game->waitForOutput("Demo: button DemoTouchMe pressed")) << game->output();
   // The button's place is relative to the window while the screenshot covers the screen, so the
   // window's corner is added: 104,104 lies 4 pixels inside the button's corner at 100,100. The
   // check is repeated because the new colour may reach the screen later than the log line.
   const Geometry g = windowGeometry(x, window);
   std::string seen;
   EXPECT_TRUE(waitFor([&] {
      std::unique_ptr<GBitmap> screen = x.screenshot();
      seen = screen ? describe(screen->getColor(g.x + 104, g.y + 104)) : "no screenshot";
      return seen == "0 190 0";
   })) << "the button on the screen is " << seen;

   ASSERT_TRUE(x.requestClose(window));
   // The exit is awaited before stop() is called. Otherwise stop() would send SIGTERM and the test
   // could pass without the close button having ended the game; here it just hands back the stored
   // exit code.
   ASSERT_TRUE(waitFor([&] { return game->hasExited(); }, std::chrono::seconds(10))) << game->output();
   EXPECT_EQ(game->stop(), 0) << game->output();
   const std::string log = readFile(dir + "/console.log");
   EXPECT_NE(log.find("GuiCanvas: the game window was closed; quitting."), std::string::npos) << log;
   EXPECT_NE(log.find("Demo: shutting down after"), std::string::npos) << log;
}

TEST_F(RealScreen, CloseButtonQuitsWithExitCodeZero) {
   // The game's working folder is dir, so the script can be named without a path and console.log
   // is read from the same place.
   writeFile(dir + "/main.cs", SizingGame);
   const unsigned long window = startGame({"main.cs", "-onscreen"});
   ASSERT_NE(window, 0u) << game->output();
   ASSERT_TRUE(x.requestClose(window));
   ASSERT_TRUE(waitFor([&] { return game->hasExited(); }, std::chrono::seconds(10))) << game->output();
   // The game has already exited here, so no signal is sent and 0 is the code it chose itself when
   // its window was closed.
   EXPECT_EQ(game->stop(std::chrono::seconds(1)), 0) << game->output();
   const std::string log = readFile(dir + "/console.log");
   EXPECT_NE(log.find("Test: onExit ran"), std::string::npos) << log;
}

TEST_F(RealScreen, TypedKeysReachTheirBindings) {
   struct KeyCase {
      const char* xKey;      // as xdotool names it
      const char* binding;   // as a script binds it
   };
   // The pairs cover plain keys, modifiers, the keypad and a right-hand modifier, where the two
   // naming schemes differ. Plain "f" must stay out of the list, since SizingGame binds it to full
   // screen.
   const KeyCase cases[] = {
      {"k", "k"},           {"shift+k", "shift k"}, {"ctrl+k", "ctrl k"},        {"F5", "f5"},
      {"Return", "enter"},  {"KP_Enter", "numpadenter"}, {"KP_7", "numpad7"}, {"Left", "left"},
      {"BackSpace", "backspace"}, {"bracketleft", "lbracket"}, {"Control_R", "rcontrol"},
   };
   std::string script = SizingGame;
   // Each case adds one binding with a command for press and one for release. For "shift k" these
   // echo "Test: shift k down" and "Test: shift k up".
   for (const KeyCase& c : cases)
      script += std::string("GlobalActionMap.bindCmd(keyboard, \"") + c.binding + "\", \"echo(\\\"Test: " + c.binding +
                " down\\\");\", \"echo(\\\"Test: " + c.binding + " up\\\");\");\n";
   writeFile(dir + "/main.cs", script);
   const unsigned long window = startGame({"main.cs", "-onscreen"});
   ASSERT_NE(window, 0u) << game->output();
   // xdotool sends keys to the focused window, so the game must have the focus before the first
   // one goes out.
   x.run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
   for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.xKey);
      x.run({"xdotool", "key", c.xKey});
      // The "Test: " in front keeps similar bindings apart: "Test: k down" is not found inside
      // "Test: shift k down", nor "Test: enter down" inside the numpadenter line.
      EXPECT_TRUE(game->waitForOutput(std::string("Test: ") + c.binding + " down", std::chrono::seconds(5)));
      EXPECT_TRUE(game->waitForOutput(std::string("Test: ") + c.binding + " up", std::chrono::seconds(5)));
   }
   EXPECT_EQ(game->stop(), 0);
}

TEST_F(RealScreen, ResizeAndFullScreenLayTheControlsOutAgain) {
   writeFile(dir + "/main.cs", SizingGame);
   const unsigned long window = startGame({"main.cs", "-onscreen"});
   ASSERT_NE(window, 0u) << game->output();
   // The starting layout is awaited first, so the later lines are known to come from the resize.
   // The child keeps a margin of 10 on each side: 1024 - 20 = 1004 and 768 - 20 = 748.
   ASSERT_TRUE(game->waitForOutput("Test: canvas 1024 768 child 1004 748")) << game->output();

   x.run({"xdotool", "windowsize", std::to_string(window), "800", "600"});
   // The same margins give 800 - 20 = 780 and 600 - 20 = 580.
   EXPECT_TRUE(game->waitForOutput("Test: canvas 800 600 child 780 580")) << game->output();

   // Full screen covers the whole 1280 x 1024 screen; switching back restores the window.
   x.run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
   x.run({"xdotool", "key", "f"});
   EXPECT_TRUE(game->waitForOutput("Test: canvas 1280 1024 child 1260 1004")) << game->output();
   // The canvas line shows what the scripts see; this asks the X server where the real window
   // stands, which may settle a little later.
   EXPECT_TRUE(waitFor([&] {
      const Geometry g = windowGeometry(x, window);
      return g.x == 0 && g.y == 0 && g.width == 1280 && g.height == 1024;
   }));
   x.run({"xdotool", "key", "f"});
   // The line for 800 x 600 is already in the output from the first resize, so waitForOutput would
   // return at once. A second copy proves the way back, because reportSize prints only when the
   // size changes.
   EXPECT_TRUE(waitFor([&] { return countOf(game->output(), "Test: canvas 800 600 child 780 580") == 2; }))
      << game->output();
   EXPECT_EQ(game->stop(), 0);
}

TEST_F(RealScreen, BadVideoPreferencesGiveOneLineAndTheNearestMode) {
   // The preferences stand ahead of SizingGame because its first statement creates the canvas, and
   // they must be set by then.
   writeFile(dir + "/main.cs", std::string("$pref::Video::mode = \"4000 3000 false 32\";\n"
                                           "$pref::Video::displayDevice = \"no such screen\";\n") +
                                  SizingGame);
   const unsigned long window = startGame({"main.cs", "-onscreen"});
   ASSERT_NE(window, 0u) << game->output();
   const std::string out = game->output();
   // Exactly one match is wanted for each message, so a warning repeated on a later frame or a
   // second attempt fails the test as well.
   EXPECT_EQ(countOf(out, "$pref::Video::displayDevice \"no such screen\" is not a display here"), 1u) << out;
   EXPECT_EQ(countOf(out, "the mode 4000 x 3000 is larger than the screen"), 1u) << out;
   // The size chosen is not fixed here: it must fit the 1280 x 1024 screen, and the canvas must
   // report the same size as the real window.
   const Geometry g = windowGeometry(x, window);
   EXPECT_LE(g.width, 1280);
   EXPECT_LE(g.height, 1024);
   EXPECT_TRUE(game->waitForOutput("Test: canvas " + std::to_string(g.width) + " " + std::to_string(g.height)))
      << game->output();
   EXPECT_EQ(game->stop(), 0);
}

TEST_F(RealScreen, ADisplayThatGoesAwayLeavesTheGameRunningHeadless) {
   writeFile(dir + "/main.cs", std::string(SizingGame) + R"(
function alive(%n) { echo("Test: alive " @ %n); schedule(50, 0, alive, %n + 1); }
alive(0);
)");
   const unsigned long window = startGame({"main.cs", "-onscreen"});
   ASSERT_NE(window, 0u) << game->output();
   // Ends the X server under the running game, which must notice the loss and carry on instead of
   // ending with it.
   x.kill();
   ASSERT_TRUE(game->waitForOutput("the display went away; the game goes on headless.")) << game->output();
   // The scripts keep running after the display is gone.
   const std::string at = game->output();
   // The count is taken after the message about the lost display, and at least four more lines are
   // required. With one line every 50 ms that is about 200 ms of running scripts.
   const size_t aliveBefore = countOf(at, "Test: alive ");
   EXPECT_TRUE(waitFor([&] { return countOf(game->output(), "Test: alive ") > aliveBefore + 3; })) << game->output();
   // stop() sends SIGTERM, so exit code 0 together with the onExit line shows that an orderly
   // shutdown still works without a display.
   EXPECT_EQ(game->stop(), 0) << game->output();
   EXPECT_NE(readFile(dir + "/console.log").find("Test: onExit ran"), std::string::npos);
}

// Without a display the option changes nothing but one line: the run is headless as always.
TEST(RealScreenHeadless, NoDisplayRunsHeadlessWithOneLine) {
   // An earlier RealScreen test in the same process leaves DISPLAY set, and the child would
   // inherit it.
   unsetenv("DISPLAY");
   unsetenv("WAYLAND_DISPLAY");
   std::string dir = makeTempDir();
   // The script quits by itself after 200 ms, so runProgram sees a normal end and not a timeout.
   writeFile(dir + "/main.cs", std::string(SizingGame) + "schedule(200, 0, quit);\n");
   ProgramResult r = runProgram(dir, {"main.cs", "-onscreen", "-screenshot", dir + "/shot.png"});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   // The short prefix is counted first, so a second message with another reason would fail even
   // though the full text below is found.
   EXPECT_EQ(countOf(r.output, "No display: "), 1u) << r.output;
   EXPECT_NE(r.output.find("No display: neither DISPLAY nor WAYLAND_DISPLAY is set; the game runs headless."),
             std::string::npos)
      << r.output;
   std::unique_ptr<GBitmap> shot = GBitmap::load((dir + "/shot.png").c_str());
   ASSERT_NE(shot, nullptr);
   // The point 500,400 lies inside TestChild, which reaches from 10,10 to 1014,758 and has the
   // fill colour 200 40 40. The screenshot is therefore really drawn, although no window exists.
   EXPECT_EQ(describe(shot->getColor(500, 400)), "200 40 40");
}

// DISPLAY is left as it is here: without -onscreen the output must not mention a screen, whether
// or not a display is set.
TEST(RealScreenHeadless, WithoutTheOptionNothingIsSaidOfAScreen) {
   std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", std::string(SizingGame) + "schedule(100, 0, quit);\n");
   ProgramResult r = runProgram(dir, {"main.cs"});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_EQ(r.output.find("No display"), std::string::npos) << r.output;
   EXPECT_EQ(r.output.find("WindowPresenter"), std::string::npos) << r.output;
}

// Web views in native and popup mode are windows of the window system: on the screen they stand at
// their places over the game window, as they do in a grab of the window system's display. A native
// view follows its control; a popup is a top-level window of its own, at the display's corner.
TEST_F(RealScreen, NativeAndPopupWebViewsShowOverTheGameWindow) {
   // With no margin and one background colour, any point of the page will do for the check. Hex c8
   // is 200, so the pages show as 0 200 0 and 0 0 200.
   writeFile(dir + "/native.html", "<html><body style='margin:0;background:#00c800'></body></html>");
   writeFile(dir + "/popup.html", "<html><body style='margin:0;background:#0000c8'></body></html>");
   writeFile(dir + "/main.cs", std::string(SizingGame) + R"(
new GuiWebCtrl(TestNative) { renderMode = "native"; position = "100 100"; extent = "200 100"; url = "file:///native.html"; };
new GuiWebCtrl(TestPopup) { renderMode = "popup"; position = "400 100"; extent = "200 100"; url = "file:///popup.html"; };
TestScreen.add(TestNative);
TestScreen.add(TestPopup);
function waitForPages() {
   if (TestNative.loadProgress >= 1 && TestPopup.loadProgress >= 1) { echo("Test: pages loaded"); return; }
   schedule(50, 0, waitForPages);
}
waitForPages();
)");
   const unsigned long window = startGame({"main.cs", "-onscreen"});
   ASSERT_NE(window, 0u) << game->output();
   // Both pages must have loaded before the screen is looked at, since a view shows its colour
   // only after that.
   ASSERT_TRUE(game->waitForOutput("Test: pages loaded")) << game->output();
   const Geometry g = windowGeometry(x, window);
   std::string native, popup;
   EXPECT_TRUE(waitFor([&] {
      std::unique_ptr<GBitmap> screen = x.screenshot();
      if (!screen)
         return false;
      // The native view covers 200 x 100 from 100,100 in the window, so its middle is at 200,150.
      native = describe(screen->getColor(g.x + 200, g.y + 150));
      // The popup stands at the display's corner, not at its control's 400,100, so the middle of
      // its 200 x 100 area is at 100,50.
      popup = describe(screen->getColor(g.x + 100, g.y + 50));
      return native == "0 200 0" && popup == "0 0 200";
   })) << "native view shows " << native << ", popup shows " << popup;
   EXPECT_EQ(game->stop(), 0);
}
