/*
 * Runs a private Xvfb process and drives clients against it. The constructor sets mPid once the
 * spawn succeeds and mDisplay once the server has reported its number, and started() needs both.
 * run() spawns a tool with that display in its environment, and the window search and the
 * screenshot are built on it, while requestClose() opens an Xlib connection of its own. Both the
 * destructor and a failed start end the server through kill().
 */
#include "source/main/xServer.h"

#include "gfx/bitmap/gBitmap.h"
#include "support/engineTestSupport.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

constexpr int StartTimeoutMs = 15000;

// The environment of this process with DISPLAY replaced.
std::vector<std::string> environmentWith(const std::string& display) {
   std::vector<std::string> env;
   for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0)
         env.emplace_back(*e);
   env.push_back("DISPLAY=" + display);
   return env;
}

// The result points into the strings' own buffers, so `words` must outlive it and stay unchanged
// until the spawn has returned. The closing null ends the list, as exec requires.
std::vector<char*> pointers(std::vector<std::string>& words) {
   std::vector<char*> out;
   for (auto& w : words)
      out.push_back(w.data());
   out.push_back(nullptr);
   return out;
}

} // namespace

XServer::XServer(int width, int height) : mDir(makeTempDir()) {
   // Xvfb picks a free display itself and writes its number on the pipe once it accepts clients.
   int fds[2];
   if (pipe(fds) != 0)
      return;
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
   posix_spawn_file_actions_addopen(&actions, 1, (mDir + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
   posix_spawn_file_actions_adddup2(&actions, 1, 2);
   posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
   posix_spawn_file_actions_addclose(&actions, fds[0]);
   std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0",
                                    std::to_string(width) + "x" + std::to_string(height) + "x24",
                                    "-nolisten", "tcp", "-noreset"};
   auto argv = pointers(args);
   pid_t pid = -1;
   const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
   posix_spawn_file_actions_destroy(&actions);
   // With the parent's write end closed, a server that dies early gives end of file on the pipe
   // instead of a wait for the full timeout.
   close(fds[1]);
   if (rc != 0) {
      close(fds[0]);
      return;
   }
   mPid = pid;
   std::string number;
   pollfd p{fds[0], POLLIN, 0};
   // The number may arrive in pieces, so only the newline ends it; the timeout starts anew for
   // each poll.
   while (number.find('\n') == std::string::npos && poll(&p, 1, StartTimeoutMs) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof(buf));
      if (n <= 0)
         break;
      number.append(buf, static_cast<size_t>(n));
   }
   close(fds[0]);
   if (number.find('\n') == std::string::npos) {
      kill();
      return;
   }
   // "7\n" becomes ":7".
   mDisplay = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer() {
   kill();
}

void XServer::kill() {
   // Makes a second call harmless, and keeps -1 from reaching ::kill, where it would mean every
   // process we may signal.
   if (mPid <= 0)
      return;
   ::kill(mPid, SIGTERM);
   int status = 0;
   // waitpid gives 0 while the child still runs and its pid once it is reaped.
   if (!waitFor([&] { return waitpid(mPid, &status, WNOHANG) == mPid; }, std::chrono::seconds(10))) {
      ::kill(mPid, SIGKILL);
      waitpid(mPid, &status, 0);
   }
   mPid = -1;
}

CommandResult XServer::run(const std::vector<std::string>& command, std::chrono::milliseconds timeout) const {
   CommandResult result;
   const std::string outPath = mDir + "/command-output.txt";
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
   // Each run truncates this same file, so the output is read back before returning.
   posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
   posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
   std::vector<std::string> args = command;
   auto argv = pointers(args);
   std::vector<std::string> env = environmentWith(mDisplay);
   auto envp = pointers(env);
   pid_t pid = -1;
   const int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
   posix_spawn_file_actions_destroy(&actions);
   if (rc != 0)
      return result;
   int status = 0;
   result.finished = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
   if (!result.finished) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
   }
   // A command ended by a signal has finished but reports -1, as does one that timed out.
   result.exitCode = result.finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
   result.output = readFile(outPath);
   return result;
}

unsigned long XServer::waitForWindowOfClass(const std::string& className, std::chrono::milliseconds timeout) const {
   unsigned long window = 0;
   waitFor(
      [&] {
         CommandResult r = run({"xdotool", "search", "--onlyvisible", "--class", className});
         if (r.exitCode != 0 || r.output.empty())
            return false;
         // Parsing stops at the first line end, so "41\n57\n" gives 41. If none appears in time,
         // the 0 stays.
         window = std::strtoul(r.output.c_str(), nullptr, 10);
         return window != 0;
      },
      timeout);
   return window;
}

std::unique_ptr<GBitmap> XServer::screenshot() const {
   const std::string path = mDir + "/screen.png";
   // PNG24 forces plain RGB, even for a screen of few colours.
   CommandResult r = run({"import", "-window", "root", "-depth", "8", "PNG24:" + path});
   if (r.exitCode != 0)
      return nullptr;
   return GBitmap::load(path.c_str());
}

bool XServer::requestClose(unsigned long window) const {
   Display* d = XOpenDisplay(mDisplay.c_str());
   if (!d)
      return false;
   XEvent e;
   std::memset(&e, 0, sizeof(e));
   e.xclient.type = ClientMessage;
   e.xclient.window = window;
   e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
   e.xclient.format = 32;
   e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
   e.xclient.data.l[1] = CurrentTime;
   // With an empty event mask the event goes to the client that created the window.
   const Status sent = XSendEvent(d, window, False, NoEventMask, &e);
   XSync(d, False);
   XCloseDisplay(d);
   // Nonzero says only that the event was sent, not that the window closed.
   return sent != 0;
}
