// Helpers for tests of the TUIO client and its listeners: a listener that records every call,
// TUIO frames built as OSC datagrams, a UDP sender, and the python tracker (tuioSender.py).
#pragma once

#include "sdk/tuio/TuioListener.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One listener call, with the record's values at the time of the call.
struct TuioEvent {
   enum Kind { AddObject, UpdateObject, RemoveObject, AddCursor, UpdateCursor, RemoveCursor, Refresh };
   Kind kind = Refresh;
   int32_t sessionId = 0;
   int32_t id = 0;   // cursor id or symbol id
   float x = 0, y = 0, angle = 0;
   float xSpeed = 0, ySpeed = 0, motionSpeed = 0, motionAccel = 0, rotationSpeed = 0, rotationAccel = 0;
   std::thread::id thread;
};
const char* tuioEventName(TuioEvent::Kind kind);
// "addCursor s=5 c=0 (0.5,0.5)" and the like, for readable failures.
std::string describe(const TuioEvent& e);
std::string describe(const std::vector<TuioEvent>& events);

class RecordingListener : public TuioListener {
public:
   void addTuioObject(TuioObject* tobj) override;
   void updateTuioObject(TuioObject* tobj) override;
   void removeTuioObject(TuioObject* tobj) override;
   void addTuioCursor(TuioCursor* tcur) override;
   void updateTuioCursor(TuioCursor* tcur) override;
   void removeTuioCursor(TuioCursor* tcur) override;
   void refresh(TuioTime frameTime) override;

   std::vector<TuioEvent> events() const;
   // The calls other than refresh.
   std::vector<TuioEvent> changes() const;
   size_t count(TuioEvent::Kind kind) const;
   // Waits (bounded) until `pred` holds for the events so far.
   bool waitUntil(const std::function<bool(const std::vector<TuioEvent>&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
   bool waitForCount(TuioEvent::Kind kind, size_t n,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
   void clear();

   // Runs during every call, on the calling thread, after the call is recorded.
   void setOnEvent(std::function<void(const TuioEvent&)> f);

private:
   void record(TuioEvent e);
   mutable std::mutex mMutex;
   mutable std::condition_variable mChanged;
   std::vector<TuioEvent> mEvents;
   std::function<void(const TuioEvent&)> mOnEvent;
};

// ---- datagrams ----
struct CursorRow {
   int32_t session;
   float x, y;
   float xSpeed = 0, ySpeed = 0, motionAccel = 0;
};
struct ObjectRow {
   int32_t session, symbol;
   float x, y, angle;
   float xSpeed = 0, ySpeed = 0, rotationSpeed = 0, motionAccel = 0, rotationAccel = 0;
};
// A bundle as trackers send it: source, alive, the sets, fseq.
std::string cursorBundle(const std::vector<int32_t>& alive, const std::vector<CursorRow>& sets, int32_t fseq);
std::string objectBundle(const std::vector<int32_t>& alive, const std::vector<ObjectRow>& sets, int32_t fseq);

// Builds any OSC datagram (on oscpack's writer).
class OscBuilder {
public:
   OscBuilder();
   ~OscBuilder();
   OscBuilder& beginBundle();
   OscBuilder& endBundle();
   OscBuilder& beginMessage(const char* address);
   OscBuilder& endMessage();
   OscBuilder& add(int32_t v);
   OscBuilder& add(float v);
   OscBuilder& add(double v);
   OscBuilder& add(const char* v);
   std::string bytes() const;

private:
   struct Impl;
   Impl* mImpl;
};

// Sends datagrams to 127.0.0.1:port from a socket of its own.
class UdpSender {
public:
   explicit UdpSender(int port);
   ~UdpSender();
   UdpSender(const UdpSender&) = delete;
   UdpSender& operator=(const UdpSender&) = delete;
   bool send(const std::string& datagram) const;
   bool send(const void* data, size_t size) const;
   int fd() const { return mFd; }

private:
   int mFd = -1;
   int mPort = 0;
};

// Runs tuioSender.py (see its text) with `framesJson` to 127.0.0.1:port; true when it exited 0.
bool runPythonSender(int port, const std::string& framesJson, bool separate = false);
// Runs a shell command line; its exit status (-1 when it could not run).
int runCommand(const std::string& commandLine);
