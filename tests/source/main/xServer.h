// A real X server for tests of the game on a screen: Xvfb on a display number it picks itself
// (so tests never collide with a display in use), commands run against it (xdotool, ImageMagick),
// and what a window manager would send a window. The server goes when the object does.
//   XServer x;                       // ASSERT_TRUE(x.started())
//   setenv("DISPLAY", x.display().c_str(), 1);
//   CommandResult r = x.run({"xdotool", "search", "--class", "Tamberlock"});
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class GBitmap;

struct CommandResult {
   bool finished = false;
   int exitCode = -1;
   std::string output;   // standard output
};

class XServer {
public:
   explicit XServer(int width = 1280, int height = 1024);
   ~XServer();
   XServer(const XServer&) = delete;
   XServer& operator=(const XServer&) = delete;

   bool started() const { return mPid > 0 && !mDisplay.empty(); }
   // ":N"
   const std::string& display() const { return mDisplay; }

   // Runs a command with DISPLAY set to this server, waiting at most `timeout`.
   CommandResult run(const std::vector<std::string>& argv,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
   // The first window of the given X class (the program's name), waiting for it to appear.
   unsigned long waitForWindowOfClass(const std::string& className,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
   // The whole screen as the X server shows it now.
   std::unique_ptr<GBitmap> screenshot() const;
   // What a window manager sends when the user clicks a window's close button.
   bool requestClose(unsigned long window) const;
   // Ends the server now, as a display that goes away.
   void kill();

private:
   pid_t mPid = -1;
   std::string mDisplay;
   std::string mDir;
};
