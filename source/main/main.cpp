// Process entry. The arguments arrive as UTF-8 words already (the shell split them), so the entry
// only copies them into storage it owns for the whole run and hands them to gameMain.
#include "source/main/gameMain.h"
#include "source/web/guiWebCore.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
   // A reader that went away (a closed output pipe) is an error to report, not a reason to die,
   // already for the threads that start before the engine (the web thread's first lines).
   std::signal(SIGPIPE, SIG_IGN);
   // Likewise a file that may grow no further (a size limit): the write fails and is reported.
   std::signal(SIGXFSZ, SIG_IGN);
   std::vector<std::string> words(argv, argv + argc);
   std::vector<const char*> args;
   args.reserve(words.size() + 1);
   for (const std::string& w : words)
      args.push_back(w.c_str());
   args.push_back(nullptr);
   const int code = gameMain(static_cast<S32>(words.size()), args.data());
   if (GuiWebCore::wasLeftRunning()) {
      // The web thread could not be stopped and still uses Qt's and the web engine's globals: the
      // destructors that would run at exit would pull them from under it.
      std::fflush(nullptr);
      std::_Exit(code);
   }
   return code;
}
