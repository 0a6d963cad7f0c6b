// The TCP line link to one outside application. startServer listens on TCP port "1313" and
// registers the object under the name "SocketConnection"; from the scripts' first clientToServer
// on, one client is accepted, and the port is closed behind it (a second client is refused at
// once). Its lines queue up for the scripts to poll (clientToServer), and scripts answer with
// serverToClient; each line is "clientID:data" and a newline. Within one frame of the main loop
// the polls hand out only what had arrived before the frame began, so a client that sends without
// pause cannot hold a frame. When the object dies with a client connected, the client is told
// "0:99:" and the link's threads are joined.
//   SocketConnection link; link.startServer();    // gameMain keeps it for the whole run
#pragma once

#include "sim/simObject.h"
#include "source/socket/socketHandle.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class Thread;

class SocketConnection : public SimObject {
   typedef SimObject Parent;

public:
   static constexpr const char* DefaultPort = "1313";
   // What the client is told when the game closes the link (sent with its newline).
   static constexpr const char* CloseNotice = "0:99:";

   // Bytes asked of one receive.
   static constexpr U32 ReceiveSize = 512;
   // A line that grows past this without a newline is queued in pieces of this size, so a peer
   // that never sends a newline cannot make the game hold unbounded memory.
   static constexpr U32 MaxLineLength = 4096;
   // While this much waits unread, receiving pauses: the client's sends then wait in TCP instead
   // of in our memory, and nothing it sent is dropped.
   static constexpr U32 MaxQueuedBytes = 1u << 20;
   static constexpr U32 MaxQueuedTexts = 16384;
   // A client that does not read lets a send wait at most this long before the link is given up.
   static constexpr U32 SendTimeoutMs = 2000;
   // After the close notice the client gets this long to read it and hang up before the socket is
   // closed under it.
   static constexpr U32 CloseLingerMs = 500;

   // A received text and the main loop's frame number when it arrived.
   struct QueuedText {
      U64 frame;
      std::string text;
   };

   // The one accepted client. Its fields other than `socket` and the thread are guarded by the
   // owner's lock.
   class Client {
   public:
      Client(SocketConnection* owner, SocketHandle socket);
      ~Client();
      Client(const Client&) = delete;
      Client& operator=(const Client&) = delete;

      // Sends `text` and a newline, all of it (a partial send is continued); false when the link
      // failed or the client stopped reading for longer than SendTimeoutMs.
      bool send(const std::string& text);

      SocketConnection* owner;
      SocketHandle socket;               // closed only after the receive thread has ended
      std::unique_ptr<Thread> receiveThread;
      bool closed = false;               // the connection ended (either side)
      char buffer[ReceiveSize + 1];      // one receive (room for a terminator kept)
      std::string partial;               // bytes after the last newline, waiting for theirs
      bool longLine = false;             // `partial` belongs to a line already queued in part
      std::deque<QueuedText> queue;      // received texts, oldest first
      size_t queuedBytes = 0;
   };

   SocketConnection();
   ~SocketConnection() override;

   // Listens on all local addresses on `port` ("0": any free port, for tests) and registers the
   // object under "SocketConnection", also when listening failed (the failure is reported; the
   // scripts then poll a link that stays empty).
   void startServer(const char* port = DefaultPort);

   // The script side. clientToServer starts accepting on its first call and returns the oldest
   // received text, or "" when there is none; during a frame of the main loop, "" also when the
   // texts left arrived after the frame began (they are handed out from the next frame on).
   std::string clientToServer();
   // Sends clientID ":" data and a newline to the client; nothing without a connected client.
   void serverToClient(const char* clientID, const char* data);
   // Field `i` (0-based) of `data` split at colons, empty fields skipped; "" past the last one.
   static std::string arrayAt(const char* data, S32 i);

   // The port listened on, 0 when not listening.
   U16 getPort() const;
   bool isClientConnected() const;
   // Accepting ended in failure (not by the object's own shutdown).
   bool isServerStopped() const;
   // Received texts not handed out yet (main thread).
   size_t getWaitingTextCount() const;

   DECLARE_CONOBJECT(SocketConnection);

private:
   static void acceptThreadMain(void* self);
   static void receiveThreadMain(void* client);
   void acceptThread();
   void receiveThread(Client* c);
   // Cuts received bytes into lines and queues them, waiting while the queue is full.
   void takeBytes(Client* c, const char* data, size_t size, std::unique_lock<std::mutex>& lock);
   void queueText(Client* c, std::string text);
   // Moves the texts that may be handed out in this frame from the client's queue to handOut.
   void takeDueTexts();

   mutable std::mutex mutex;                   // guards listenSocket, client, the client's queue and flags
   std::condition_variable queueRoom;          // the receive thread waits here while the queue is full
   std::condition_variable clientEnded;        // signalled when the client's stream ends
   SocketHandle listenSocket;
   std::unique_ptr<Client> client;             // set once, by the accept thread
   // Texts taken from the client's queue for this frame's polls; main thread only, so a poll
   // takes the lock only when these run out.
   std::deque<std::string> handOut;
   bool acceptPending = true;                  // the accept thread has not been started yet
   bool serverStopped = false;
   bool stopping = false;                      // the destructor runs: threads leave, data is dropped
   bool queueFullReported = false;
   std::unique_ptr<Thread> acceptThreadHandle; // last: joined before anything above goes
};
