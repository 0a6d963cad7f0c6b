// The touch table as the game's mouse: TUIO cursors from the client's receive thread become
// mouse moves and left-button presses of the game window (found by its title), sent
// synchronously, so the engine handles them as real mouse input. One pointer serves every
// finger. TUIO objects are only logged.
//   TuioClient client(3333);
//   client.addTuioListener(TorqueTuio::getInstance());
//   client.connect(false);
#pragma once

#include "platform/types.h"
#include "sdk/tuio/TuioListener.h"
#include "source/tuio/tuioSingleton.h"

#include <atomic>
#include <cstdint>

class TorqueTuio : public TuioListener, public TuioSingleton<TorqueTuio> {
public:
   // The title the scripts give the game window; until then touches reach no window.
   static constexpr const char* GameWindowTitle = "Quillmark - Velmora";
   // TUIO positions are 0..1; the pointer covers this client area whatever the window's size.
   static constexpr F64 TouchAreaWidth = 1024.0;
   static constexpr F64 TouchAreaHeight = 768.0;

   TorqueTuio() = default;
   ~TorqueTuio() override = default;

   void addTuioObject(TuioObject* tobj) override;
   void updateTuioObject(TuioObject* tobj) override;
   void removeTuioObject(TuioObject* tobj) override;
   void addTuioCursor(TuioCursor* tcur) override;
   void updateTuioCursor(TuioCursor* tcur) override;
   void removeTuioCursor(TuioCursor* tcur) override;
   void refresh(TuioTime frameTime) override;

   // A mouse message's position parameter for a pixel position: each coordinate truncated
   // toward zero and kept to its low 16 bits, x in the low word.
   static intptr_t makePositionParam(F32 px, F32 py);

   // The last touch position in pixels; written and read only on the receive thread.
   F32 x = 0;
   F32 y = 0;

private:
   std::atomic<bool> mWarnedNoWindow{false};   // the warning about a missing game window was given

   void scaleToPixels(const TuioCursor* tcur);
   // Raises the game window and sends it a move to (x, y), then `button` (0: none).
   void sendToGameWindow(U32 button);
};
