// Sanitizer builds only. Qt and WebKit leave blocks behind at exit that are theirs (the off-screen
// platform's screen, WebKit's caches and allocators), and so do the display libraries below, so
// the leak check skips allocations made inside those libraries; a block our code allocates itself
// is still reported. The checker asks the program for this list, so it is compiled into every
// program that links the web module.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
   return "leak:libQt5Core.so\n"
          "leak:libQt5Gui.so\n"
          "leak:libQt5Widgets.so\n"
          "leak:libQt5Network.so\n"
          "leak:libQt5WebKit.so\n"
          "leak:libQt5WebKitWidgets.so\n"
          "leak:libqoffscreen.so\n"
          "leak:libfontconfig.so\n"
          // The session bus client that SDL's video (the real window) and Qt use keeps a block
          // for the life of the process; the window of a display that went away can no longer
          // be closed, so its records, SDL's and the connection's, stay.
          "leak:libdbus-1.so\n"
          "leak:libSDL2-2.0.so\n"
          "leak:libX11.so\n"
          "leak:libxcb.so\n";
}
