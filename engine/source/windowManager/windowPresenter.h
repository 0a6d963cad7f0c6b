// The game window on a real screen. The game window lives in the in-process window system, where
// touch, capture and the tests find it; when a display is asked for (the "-onscreen" option), an
// SDL window mirrors it: its title, size, full-screen state and visibility, and after each frame
// its pixels (with the windows of the window system that stand over it, such as native and popup
// web views). SDL's mouse, keyboard, focus and close events come back as the game window's own
// messages, so real input takes the same road as every other input. Without a display the program
// says why in one console line and runs headless, as it always does without the option.
//   WindowPresenter::setRequested(true);   // the command line asked for a window
//   // each frame, on the main thread:
//   WindowPresenter::pumpEvents();         // before the window messages are pumped
//   ... render ...
//   WindowPresenter::presentFrame();       // after the canvases drew
//   WindowPresenter::shutdown();           // engine shutdown, before the windows go
#pragma once

#include "platform/types.h"
#include "windowManager/platformWindow.h"

#include <string>

namespace WindowPresenter {

void setRequested(bool requested);
bool isRequested();

// Main thread only. Each call first opens the real window when one is asked for and a game
// window exists (once: a failure is reported and the run stays headless).
void pumpEvents();
void presentFrame();
// Waits up to `timeoutMs` for window messages from other threads, like
// WindowSystem::waitForMessages, handling real input as soon as it arrives so a click does not
// wait for the next frame.
void waitForInput(S32 timeoutMs);
// Closes the real window and SDL's video. Safe to call when nothing was opened.
void shutdown();

// A real window is up and showing the game window.
bool isShowing();
// The number of frames presented on the real window since it opened (tests, benchmarks).
U32 getPresentedFrameCount();

// ---- preferences ----
// Reads a mode text "width height [fullScreen [bitDepth [refreshRate]]]" (the engine's
// $pref::Video::mode, e.g. "1024 768 false 32"). Words past the size keep `inOut`'s values when
// absent. False, with `inOut` untouched and `error` saying why, for a text that is not a mode.
bool parseVideoMode(const char* text, VideoMode& inOut, std::string* error = nullptr);
// The mode of the game window at start-up: $pref::Video::mode when it is set and readable (a
// warning and the default otherwise).
VideoMode getStartupVideoMode();

// ---- key translation ----
// The window system's virtual key for a key of the real keyboard (an SDL scancode, which is the
// USB usage number), and whether the key is an "extended" one (the keypad's Enter, the right-hand
// control and alt). False for keys the engine has no code for.
bool virtualKeyFromScancode(S32 scancode, U32& virtualKey, bool& extended);

} // namespace WindowPresenter
