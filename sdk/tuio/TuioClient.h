// Receives TUIO 1.1 over UDP ("/tuio/2Dcur" fingers and "/tuio/2Dobj" tagged objects), tracks
// what is on the table and tells its listeners what changed, frame by frame.
//   TuioClient client(3333);            // binds on all local addresses, or reports that it cannot
//   client.addTuioListener(&listener);
//   client.connect(false);              // own receive thread; returns at once
//   ...
//   client.disconnect();                // stops and joins the thread
//
// Threads: listener calls run on the receive thread (or inside connect(true)). disconnect()
// returns once no listener call is running and none will start, so the thread's only wait is a
// listener call itself: a listener must not block on the thread that calls disconnect(), and
// must not destroy the client it is called by.
// Bad datagrams (not OSC, truncated, wrong TUIO arguments) are dropped with a line on standard
// error (a flood of them is summarised); the client keeps serving good ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TuioListener;

class TuioClient {
public:
   static constexpr int DefaultPort = 3333;

   // Port 0 takes any free port (see getPort). Writes "listening to TUIO messages on UDP port
   // <port>" to standard output, or "could not bind to UDP port <port>" to standard error; a
   // client that could not bind has no socket, and connect() then does nothing.
   explicit TuioClient(int port = DefaultPort);
   // Disconnects first.
   ~TuioClient();
   TuioClient(const TuioClient&) = delete;
   TuioClient& operator=(const TuioClient&) = delete;

   // Starts receiving. lock false: on a thread of the client's own, returning at once. lock
   // true: on the calling thread, returning after disconnect() from another thread (or from a
   // listener). Does nothing when already connected or without a socket.
   void connect(bool lock = false);
   // Stops receiving and waits for the receive thread. From inside a listener call it only asks
   // for the stop (the thread cannot wait for itself); the loop ends when the call returns.
   void disconnect();
   bool isConnected() const;

   // A listener added twice is called once. Changes take effect from the next datagram; a call
   // already running finishes.
   void addTuioListener(TuioListener* listener);
   void removeTuioListener(TuioListener* listener);
   void removeAllTuioListeners();

   // Handles one datagram on the calling thread exactly as the receive loop hands it over
   // (listener calls included). For feeding recorded or generated traffic without a socket;
   // does nothing while the client is connected, since the tracking state is the loop's then.
   void processDatagram(const void* data, size_t size);

   // The bound UDP port, 0 when the client has no socket.
   int getPort() const;
   // Datagrams taken off the socket and handled (their listener calls made), and datagrams or
   // messages dropped as malformed.
   uint64_t getPacketCount() const;
   uint64_t getDroppedCount() const;

private:
   struct Impl;
   std::unique_ptr<Impl> mImpl;
};
