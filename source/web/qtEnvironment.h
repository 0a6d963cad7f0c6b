// The environment Qt is started in, shared by the web core and anything else that runs Qt the
// same way (the web benchmark's bare renderer). Header-only, so it needs nothing of the engine.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace QtEnvironment {

// Qt picks its window back-end from the environment. Pages never open windows of the desktop:
// their windows are the window system's (native and popup views), so Qt always gets the
// off-screen back-end, also where there is a display (one that goes away would end the process
// from inside Qt's own connection to it). Qt also wants a private run-time folder and complains
// on every start without one: it gets the folder it would make.
inline void prepare() {
   if (!std::getenv("QT_QPA_PLATFORM"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
   if (!std::getenv("XDG_RUNTIME_DIR")) {
      const std::string dir = "/tmp/runtime-tamberlock-" + std::to_string(getuid());
      mkdir(dir.c_str(), 0700);
      struct stat st;
      if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
         chmod(dir.c_str(), 0700);
         setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      }
   }
}

} // namespace QtEnvironment
