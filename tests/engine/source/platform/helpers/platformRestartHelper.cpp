// A small program for the restart test. Started by the test with TAMBERLOCK_RESTART_DIR set, it
// restarts itself once through Platform::restartInstance and records what happened; the new
// instance (started without arguments, with the same environment and folder) records what it
// got. With TAMBERLOCK_RESTART_MODE=unlinkSelf it deletes its own program file first, so the
// restart must fail and report it.
#include "console/console.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeAtomically(const std::string& path, const std::string& text) {
   std::string tmp = path + ".tmp";
   if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
      std::rename(tmp.c_str(), path.c_str());
   }
}

} // namespace

int main(int argc, char** argv) {
   (void)argv;
   const char* dirEnv = std::getenv("TAMBERLOCK_RESTART_DIR");
   if (!dirEnv || !*dirEnv)
      return 2;
   const std::string dir = dirEnv;
   const char* modeEnv = std::getenv("TAMBERLOCK_RESTART_MODE");
   const std::string mode = modeEnv ? modeEnv : "restart";

   if (Platform::isFile((dir + "/first.started").c_str())) {
      // The restarted instance.
      std::string text = "argc=" + std::to_string(argc) + "\n";
      // A descriptor the first instance held open (as it would a bound socket) must not be ours.
      int heldFd = -1;
      if (FILE* f = std::fopen((dir + "/first.started").c_str(), "r")) {
         if (std::fscanf(f, "fd=%d", &heldFd) != 1)
            heldFd = -1;
         std::fclose(f);
      }
      bool inherited = heldFd >= 0 && ::fcntl(heldFd, F_GETFD) != -1;
      text += std::string("heldFd=") + (heldFd < 0 ? "unknown" : inherited ? "inherited" : "closed") + "\n";
      text += "cwd=" + Platform::getCurrentDirectory() + "\n";
      text += "pid=" + std::to_string(::getpid()) + "\n";
      text += "ppid=" + std::to_string(::getppid()) + "\n";
      text += "sid=" + std::to_string(::getsid(0)) + "\n";
      writeAtomically(dir + "/second", text);
      return 0;
   }

   // Opened without close-on-exec on purpose: the restart itself must keep it from the new instance.
   // A high number, so nothing the new instance opens by itself can take it.
   constexpr int HeldFd = 200;
   int opened = ::open((dir + "/held").c_str(), O_CREAT | O_WRONLY, 0600);
   int held = opened >= 0 ? ::dup2(opened, HeldFd) : -1;
   writeAtomically(dir + "/first.started", "fd=" + std::to_string(held) + "\n");
   Con::setStdoutEnabled(false);
   Con::init();
   if (mode == "unlinkSelf")
      ::unlink(Platform::getExecutablePath().c_str());
   bool started = Platform::restartInstance(5000);
   std::string text = "result=" + std::string(started ? "1" : "0") + "\n";
   text += "pid=" + std::to_string(::getpid()) + "\n";
   text += "sid=" + std::to_string(::getsid(0)) + "\n";
   // The restart must leave no child of ours behind (no zombie while we run on).
   int status = 0;
   bool noChildren = ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
   text += std::string("children=") + (noChildren ? "none" : "some") + "\n";
   for (const auto& e : Con::getLog())
      text += "log=" + e.text + "\n";
   Con::shutdown();
   writeAtomically(dir + "/first", text);
   return 0;
}
