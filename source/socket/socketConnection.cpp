#include "source/socket/socketConnection.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/threads.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

IMPLEMENT_CONOBJECT(SocketConnection);

namespace {

std::string errnoText(int err) {
   char buf[128];
   // The GNU strerror_r returns the text (maybe not in buf).
   return strerror_r(err, buf, sizeof(buf));
}

// atoi's reading of an index (leading blanks, a sign, digits up to the first other character),
// clamped instead of overflowing.
S64 parseIndex(const char* text) {
   errno = 0;
   long long v = std::strtoll(text, nullptr, 10);
   if (errno == ERANGE)
      v = v < 0 ? LLONG_MIN : LLONG_MAX;
   return v;
}

} // namespace

// ---- client --------------------------------------------------------------------------------------

SocketConnection::Client::Client(SocketConnection* owner_, SocketHandle socket_)
    : owner(owner_), socket(std::move(socket_)) {
   buffer[0] = '\0';
}

// The owner has joined the receive thread by now; the thread member's own join is a safety net.
SocketConnection::Client::~Client() = default;

bool SocketConnection::Client::send(const std::string& text) {
   std::string line = text;
   line += '\n';
   // The main thread sends: a client that stops reading may hold it up to SendTimeoutMs per line.
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SendTimeoutMs);
   size_t sent = 0;
   while (sent < line.size()) {
      const ssize_t n =
          ::send(socket.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
         sent += static_cast<size_t>(n);
         continue;
      }
      const int err = errno;
      if (n < 0 && err == EINTR)
         continue;
      if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
         const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
         if (left.count() > 0) {
            pollfd p{socket.get(), POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready > 0 || (ready < 0 && errno == EINTR))
               continue;   // writable, closed or failed: the next send tells which
         }
         Con::errorf("SocketConnection: the client has not read for %u ms; %zu of %zu byte(s) of a line were "
                     "sent, and the link is given up.",
                     SendTimeoutMs, sent, line.size());
         return false;
      }
      Con::errorf("SocketConnection: sending to the client failed (%s); %zu of %zu byte(s) of a line were sent.",
                  errnoText(err).c_str(), sent, line.size());
      return false;
   }
   return true;
}

// ---- server ----------------------------------------------------------------------------------------

SocketConnection::SocketConnection() = default;

SocketConnection::~SocketConnection() {
   if (isProperlyAdded() && !isRemoved())
      unregisterObject();

   {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      // Under the lock: the accept thread closes the socket under it once it has its client.
      if (acceptThreadHandle)
         listenSocket.shutdownBoth();
   }
   queueRoom.notify_all();

   // No client can appear once the accept thread has been joined.
   if (acceptThreadHandle)
      acceptThreadHandle->join();

   if (client) {
      bool connected;
      {
         std::lock_guard<std::mutex> lock(mutex);
         connected = !client->closed;
      }
      if (connected && client->send(CloseNotice)) {
         // The end of stream follows the notice, so the client reads both before anything ends.
         client->socket.shutdownSend();
         std::unique_lock<std::mutex> lock(mutex);
         clientEnded.wait_for(lock, std::chrono::milliseconds(CloseLingerMs), [&] { return client->closed; });
      }
      client->socket.shutdownBoth();
      if (client->receiveThread)
         client->receiveThread->join();
      client.reset();
   }
   acceptThreadHandle.reset();
   listenSocket.reset();
}

void SocketConnection::startServer(const char* port) {
   if (getPort() != 0) {
      Con::warnf("SocketConnection::startServer: the server already listens on TCP port %u.", getPort());
      return;
   }
   if (!acceptPending) {
      // The link serves one client per run; a port opened now would only collect refused ones.
      Con::warnf("SocketConnection::startServer: the link has been accepting already; it does not listen again.");
      return;
   }
   if (!port || !*port)
      port = DefaultPort;

   addrinfo hints{};
   hints.ai_flags = AI_PASSIVE;
   hints.ai_family = AF_INET;
   hints.ai_socktype = SOCK_STREAM;
   hints.ai_protocol = IPPROTO_TCP;
   addrinfo* found = nullptr;
   const int gai = ::getaddrinfo(nullptr, port, &hints, &found);
   if (gai != 0) {
      Con::errorf("SocketConnection: cannot listen on TCP port \"%s\": %s", port, gai_strerror(gai));
   } else {
      SocketHandle s(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol));
      const int one = 1;
      const char* step = nullptr;
      if (!s.isValid())
         step = "socket";
      else if (::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0)
         step = "setsockopt";
      else if (::bind(s.get(), found->ai_addr, found->ai_addrlen) != 0)
         step = "bind";
      else if (::listen(s.get(), SOMAXCONN) != 0)
         step = "listen";
      const int err = errno;
      ::freeaddrinfo(found);
      if (step) {
         Con::errorf("SocketConnection: cannot listen on TCP port %s (%s: %s); the link stays empty.", port, step,
                     errnoText(err).c_str());
      } else {
         listenSocket = std::move(s);
         Con::printf("SocketConnection: listening on TCP port %u.", getPort());
      }
   }

   if (!isProperlyAdded()) {
      // The object belongs to whoever made it (gameMain keeps it as a local): the sim only
      // unregisters it.
      setOwnedByCode(true);
      registerObject("SocketConnection");
   }
}

U16 SocketConnection::getPort() const {
   std::lock_guard<std::mutex> lock(mutex);
   if (!listenSocket.isValid())
      return 0;
   sockaddr_in addr{};
   socklen_t len = sizeof(addr);
   if (::getsockname(listenSocket.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return 0;
   return ntohs(addr.sin_port);
}

bool SocketConnection::isClientConnected() const {
   std::lock_guard<std::mutex> lock(mutex);
   return client && !client->closed;
}

bool SocketConnection::isServerStopped() const {
   std::lock_guard<std::mutex> lock(mutex);
   return serverStopped;
}

size_t SocketConnection::getWaitingTextCount() const {
   std::lock_guard<std::mutex> lock(mutex);
   return handOut.size() + (client ? client->queue.size() : 0);
}

std::string SocketConnection::clientToServer() {
   if (acceptPending) {
      acceptPending = false;
      // Nobody is accepted before the scripts first ask; without a listening socket there is
      // nothing to accept on.
      if (listenSocket.isValid())
         acceptThreadHandle = std::make_unique<Thread>(&SocketConnection::acceptThreadMain, this);
   }
   if (handOut.empty())
      takeDueTexts();
   if (handOut.empty())
      return std::string();
   std::string text = std::move(handOut.front());
   handOut.pop_front();
   return text;
}

void SocketConnection::takeDueTexts() {
   // A script that reads until it gets "" must see an end within the frame, however fast the
   // client sends: texts that arrived once this frame had begun wait for the next one. Outside a
   // main loop (frame 0) everything queued is due.
   const U64 frame = Platform::getFrameNumber();
   std::lock_guard<std::mutex> lock(mutex);
   if (!client)
      return;
   std::deque<QueuedText>& queue = client->queue;
   size_t taken = 0;
   while (!queue.empty() && (frame == 0 || queue.front().frame < frame)) {
      client->queuedBytes -= queue.front().text.size();
      handOut.push_back(std::move(queue.front().text));
      queue.pop_front();
      ++taken;
   }
   if (taken == 0)
      return;
   // A full queue is reported again only after it has drained well below its limit.
   if (queue.size() < MaxQueuedTexts / 2 && client->queuedBytes < MaxQueuedBytes / 2)
      queueFullReported = false;
   queueRoom.notify_all();
}

void SocketConnection::serverToClient(const char* clientID, const char* data) {
   Client* c;
   {
      std::lock_guard<std::mutex> lock(mutex);
      c = (client && !client->closed) ? client.get() : nullptr;
   }
   if (!c)
      return;
   // Only the main thread sends, and the socket stays open until the destructor, so it is safe
   // to send without the lock (a receive may end the link meanwhile; the send then just fails).
   std::string text = clientID;
   text += ':';
   text += data;
   if (!c->send(text)) {
      // A half-sent line would run into the next one: the link is ended instead.
      c->socket.shutdownBoth();
      std::lock_guard<std::mutex> lock(mutex);
      c->closed = true;
   }
}

std::string SocketConnection::arrayAt(const char* data, S32 i) {
   if (!data || i < 0)
      return std::string();
   S32 index = 0;
   const char* p = data;
   while (*p) {
      while (*p == ':')
         ++p;
      if (!*p)
         break;
      const char* end = std::strchr(p, ':');
      if (!end)
         end = p + std::strlen(p);
      if (index == i)
         return std::string(p, end);
      ++index;
      p = end;
   }
   return std::string();
}

// ---- threads ----------------------------------------------------------------------------------------

void SocketConnection::acceptThreadMain(void* self) { static_cast<SocketConnection*>(self)->acceptThread(); }

void SocketConnection::receiveThreadMain(void* c) {
   Client* client = static_cast<Client*>(c);
   client->owner->receiveThread(client);
}

void SocketConnection::acceptThread() {
   // One client for the whole run: a single accept, then the thread ends.
   sockaddr_in peer{};
   socklen_t peerLen = sizeof(peer);
   int fd;
   do {
      fd = ::accept4(listenSocket.get(), reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC);
   } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
   const int err = errno;

   std::lock_guard<std::mutex> lock(mutex);
   if (fd < 0) {
      serverStopped = true;
      if (!stopping)
         Con::errorf("SocketConnection: accepting a client failed (%s); no client will be served.",
                     errnoText(err).c_str());
      return;
   }
   SocketHandle s(fd);
   if (stopping || client)
      return;   // closed by `s`

   // One client per run: the port closes behind it, so anyone else who tries is refused at once
   // (a connection waiting in the backlog is reset) instead of talking to nobody.
   listenSocket.reset();

   char host[INET_ADDRSTRLEN] = "?";
   ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof(host));
   Con::printf("SocketConnection: client connected from %s:%u; the port is closed to further clients.", host,
               ntohs(peer.sin_port));

   client = std::make_unique<Client>(this, std::move(s));
   // The new thread waits for this lock before it touches the client.
   client->receiveThread = std::make_unique<Thread>(&SocketConnection::receiveThreadMain, client.get());
}

void SocketConnection::receiveThread(Client* c) {
   std::unique_lock<std::mutex> lock(mutex);
   while (!c->closed) {
      lock.unlock();
      ssize_t n;
      do {
         n = ::recv(c->socket.get(), c->buffer, ReceiveSize, 0);
      } while (n < 0 && errno == EINTR);
      const int err = errno;
      lock.lock();

      if (n <= 0) {
         if (!stopping && !c->closed) {
            if (n < 0)
               Con::warnf("SocketConnection: the link to the client failed (%s).", errnoText(err).c_str());
            else
               Con::printf("SocketConnection: the client closed the link.");
         }
         break;
      }
      c->buffer[n] = '\0';
      takeBytes(c, c->buffer, static_cast<size_t>(n), lock);
   }
   // What came after the last newline is the client's last line: it is kept, not dropped.
   if (!stopping && !c->partial.empty()) {
      Con::warnf("SocketConnection: the link ended in the middle of a line; its %zu byte(s) are queued as "
                 "the last text.",
                 c->partial.size());
      queueText(c, std::move(c->partial));
   }
   c->partial.clear();
   c->closed = true;
   clientEnded.notify_all();
}

void SocketConnection::takeBytes(Client* c, const char* data, size_t size, std::unique_lock<std::mutex>& lock) {
   // While the object shuts down, what still arrives is read (so the client's close is seen) but
   // dropped: nobody will fetch it any more.
   if (stopping)
      return;
   size_t pos = 0;
   while (pos < size) {
      // Receiving pauses while the scripts have this much unread.
      if (c->queue.size() >= MaxQueuedTexts || c->queuedBytes >= MaxQueuedBytes) {
         if (!queueFullReported) {
            queueFullReported = true;
            Con::warnf("SocketConnection: %zu text(s) from the client are waiting to be read; receiving "
                       "pauses until the scripts fetch some.",
                       c->queue.size());
         }
         queueRoom.wait(lock, [&] {
            return stopping || (c->queue.size() < MaxQueuedTexts && c->queuedBytes < MaxQueuedBytes);
         });
         if (stopping)
            return;
      }

      const char* nl = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
      const size_t end = nl ? static_cast<size_t>(nl - data) : size;
      const size_t room = MaxLineLength - c->partial.size();
      if (end - pos > room) {
         // The line outgrows the limit: hand on a full piece and keep going.
         c->partial.append(data + pos, room);
         pos += room;
         if (!c->longLine)
            Con::warnf("SocketConnection: a line from the client is longer than %u bytes; it is queued in "
                       "pieces of that size.",
                       MaxLineLength);
         c->longLine = true;
         queueText(c, std::move(c->partial));
         c->partial.clear();
         continue;
      }
      c->partial.append(data + pos, end - pos);
      pos = end;
      if (!nl)
         break;
      ++pos;   // the newline
      if (!c->partial.empty() && c->partial.back() == '\r')
         c->partial.pop_back();
      // The newline that ends a line already handed on in full pieces adds no empty text.
      if (!(c->longLine && c->partial.empty()))
         queueText(c, std::move(c->partial));
      c->partial.clear();
      c->longLine = false;
   }
}

void SocketConnection::queueText(Client* c, std::string text) {
   // Script texts end at a zero byte; cutting here says so once, instead of silently.
   const size_t zero = text.find('\0');
   if (zero != std::string::npos) {
      Con::warnf("SocketConnection: a text from the client holds a zero byte; it is cut there (%zu of %zu "
                 "byte(s) kept).",
                 zero, text.size());
      text.resize(zero);
   }
   c->queuedBytes += text.size();
   c->queue.push_back(QueuedText{Platform::getFrameNumber(), std::move(text)});
}

// ---- console methods ----------------------------------------------------------------------------------

ConsoleMethod(SocketConnection, serverToClient, void, 4, 4, "serverToClient(string clientID, string data)") {
   object->serverToClient(argv[2], argv[3]);
}

ConsoleMethod(SocketConnection, clientToServer, const char*, 2, 2, "clientToServer()") {
   return Con::getReturnString(object->clientToServer());
}

ConsoleMethod(SocketConnection, arrayAt, const char*, 4, 4, "arrayAt(string data, int i)") {
   const S64 i = parseIndex(argv[3]);
   if (i < 0 || i > INT_MAX)
      return "";
   return Con::getReturnString(SocketConnection::arrayAt(argv[2], static_cast<S32>(i)));
}
