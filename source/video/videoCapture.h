// VideoCapture: records the game window (found by its title, "Quillmark - Velmora"; the whole
// display when there is none) into the AVI file "a.avi" in the working folder, 30 frames a
// second, each frame at the stream position of its real capture time. Scripts toggle recording
// with startCapture and end it with stopCapture; the capture thread that the constructor starts
// sleeps until a recording is open. The capture state is one for the process, shared by every
// VideoCapture object; the last object to go finishes an open recording.
//
//   VideoCapture* capture = new VideoCapture();
//   capture->registerObject("VideoCapture");     // scripts: VideoCapture.startCapture();
#pragma once

#include "sim/simObject.h"
#include "windowManager/windowSystem.h"

#include <memory>
#include <vector>

class Thread;
struct BITMAP;

class VideoCapture : public SimObject {
   typedef SimObject Parent;

public:
   VideoCapture();
   // Stops and joins this object's capture thread; the last object also finishes a recording
   // still open, so the file is complete.
   ~VideoCapture() override;

   // A recording open: stop it. Otherwise: start one.
   void startCapture();
   // Stops the recording, if one is open.
   void stopCapture();

   static bool isRecording();
   // Frames written by the current (or last) recording.
   static U32 getFramesWritten();

   // The bitmap information for a bitmap: its header (40 bytes) and, below 24 colour bits, a
   // colour table; empty when there is no such bitmap.
   static std::vector<U8> makeBitmapInfo(const BITMAP& bitmap);

   static constexpr const char* FileName = "a.avi";
   static constexpr const char* WindowTitle = "Quillmark - Velmora";
   static constexpr U32 FrameRate = 30;

   DECLARE_CONOBJECT(VideoCapture);

private:
   // Called with the capture lock held.
   static void findGameWindow();
   static bool enumWindowsProc(WindowHandle window, intptr_t param);
   static std::vector<U8> makeBitmapInfo();
   static void grabFrame(U32 position);
   static void release();

   static void threadProc(void* arg);

   bool mStop = false;               // guarded by the capture lock
   std::unique_ptr<Thread> mThread;  // last: it runs on this object
};
