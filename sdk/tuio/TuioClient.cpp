#include "sdk/tuio/TuioClient.h"

#include "sdk/tuio/TuioCursor.h"
#include "sdk/tuio/TuioListener.h"
#include "sdk/tuio/TuioObject.h"

#include "osc/OscException.h"
#include "osc/OscReceivedElements.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The largest UDP payload; a datagram is never split across reads.
constexpr size_t MaxDatagramBytes = 65536;
// Zeros after each datagram in the buffer, so a parser that looks one word too far reads
// nothing from an earlier, longer datagram.
constexpr size_t ParsePaddingBytes = 64;
// Room for bursts from a busy table while the thread waits on a listener.
constexpr int SocketBufferBytes = 1 << 20;
// Datagrams read before the stop flag and the wake-up pipe are looked at again.
constexpr int DrainBatch = 64;
// A frame number this far behind the last one comes from a tracker that restarted (or wrapped
// its counter), not from a late datagram, and starts the count again.
constexpr int64_t LateFrameTolerance = 100;
// Bundles inside bundles deeper than this are refused rather than recursed into.
constexpr int MaxBundleDepth = 8;
// Bad datagrams reported per second; the rest are counted and summarised.
constexpr int ReportsPerSecond = 20;
// "fseq -1": a frame outside the sequence, applied whatever the last number was.
constexpr int32_t UnnumberedFrame = -1;
// Fingers or tagged objects one frame may name. Far more than any table tracks at once; a frame
// past it comes from a broken or hostile sender, and every new one would cost a listener call
// (a synchronous send to the game window) and memory until its "fseq".
constexpr size_t MaxSessionsPerFrame = 256;

constexpr const char* CursorProfile = "/tuio/2Dcur";
constexpr const char* ObjectProfile = "/tuio/2Dobj";

// An owned file descriptor.
class FileHandle {
public:
   FileHandle() = default;
   explicit FileHandle(int fd) : mFd(fd) {}
   ~FileHandle() { reset(); }
   FileHandle(FileHandle&& o) noexcept : mFd(std::exchange(o.mFd, -1)) {}
   FileHandle& operator=(FileHandle&& o) noexcept {
      if (this != &o) {
         reset();
         mFd = std::exchange(o.mFd, -1);
      }
      return *this;
   }
   FileHandle(const FileHandle&) = delete;
   FileHandle& operator=(const FileHandle&) = delete;

   int get() const { return mFd; }
   bool isValid() const { return mFd >= 0; }
   void reset() {
      if (mFd >= 0)
         ::close(mFd);
      mFd = -1;
   }

private:
   int mFd = -1;
};

enum class Profile { Cursor, Object };
enum class Command { Source, Alive, Set, Fseq };

struct CursorSet {
   int32_t session;
   float x, y, xSpeed, ySpeed, motionAccel;
};

struct ObjectSet {
   int32_t session, symbol;
   float x, y, angle, xSpeed, ySpeed, rotationSpeed, motionAccel, rotationAccel;
};

// One TUIO message, read out of the datagram completely before anything is applied.
struct TuioMessage {
   Profile profile = Profile::Cursor;
   Command command = Command::Source;
   std::vector<int32_t> alive;
   int32_t frame = 0;
   CursorSet cursor{};
   ObjectSet object{};
};

enum class ParseResult { Ok, NotOurs, Bad };

// Numbers a tracker sends as positions and speeds; anything else is a broken sender.
bool allFinite(std::initializer_list<float> values) {
   return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Reads one OSC message as TUIO. Messages of other addresses (other TUIO profiles, other OSC
// traffic on the port) are not ours and are skipped quietly; ours must have exactly the
// arguments of their command.
ParseResult parseMessage(const osc::ReceivedMessage& m, TuioMessage& out, std::string& why) {
   const char* address = m.AddressPattern();
   if (std::strcmp(address, CursorProfile) == 0)
      out.profile = Profile::Cursor;
   else if (std::strcmp(address, ObjectProfile) == 0)
      out.profile = Profile::Object;
   else
      return ParseResult::NotOurs;

   const std::string_view types(m.TypeTags(), m.ArgumentCount());
   if (types.empty() || types[0] != osc::STRING_TYPE_TAG) {
      why = std::string(address) + " message without a command";
      return ParseResult::Bad;
   }
   auto arg = m.ArgumentsBegin();
   const std::string command = (arg++)->AsString();
   const std::string rest(types.substr(1));
   const std::string what = std::string(address) + " " + command;

   if (command == "source") {
      if (rest != "s") {
         why = what + ": expected one text argument";
         return ParseResult::Bad;
      }
      out.command = Command::Source;
      return ParseResult::Ok;
   }
   if (command == "alive") {
      if (rest.find_first_not_of(osc::INT32_TYPE_TAG) != std::string::npos) {
         why = what + ": session ids must be int32";
         return ParseResult::Bad;
      }
      out.command = Command::Alive;
      out.alive.reserve(rest.size());
      for (; arg != m.ArgumentsEnd(); ++arg)
         out.alive.push_back(arg->AsInt32());
      return ParseResult::Ok;
   }
   if (command == "fseq") {
      if (rest != "i") {
         why = what + ": expected one int32 frame number";
         return ParseResult::Bad;
      }
      out.command = Command::Fseq;
      out.frame = arg->AsInt32();
      return ParseResult::Ok;
   }
   if (command == "set") {
      out.command = Command::Set;
      if (out.profile == Profile::Cursor) {
         if (rest != "ifffff") {
            why = what + ": expected session id, x, y, x speed, y speed, acceleration (ifffff), got " +
                  (rest.empty() ? std::string("nothing") : rest);
            return ParseResult::Bad;
         }
         CursorSet& c = out.cursor;
         c.session = (arg++)->AsInt32();
         c.x = (arg++)->AsFloat();
         c.y = (arg++)->AsFloat();
         c.xSpeed = (arg++)->AsFloat();
         c.ySpeed = (arg++)->AsFloat();
         c.motionAccel = (arg++)->AsFloat();
         if (!allFinite({c.x, c.y, c.xSpeed, c.ySpeed, c.motionAccel})) {
            why = what + ": a value is not a finite number";
            return ParseResult::Bad;
         }
      } else {
         if (rest != "iiffffffff") {
            why = what + ": expected session id, symbol id, x, y, angle, x speed, y speed, rotation speed, "
                         "acceleration, rotation acceleration (iiffffffff), got " +
                  (rest.empty() ? std::string("nothing") : rest);
            return ParseResult::Bad;
         }
         ObjectSet& o = out.object;
         o.session = (arg++)->AsInt32();
         o.symbol = (arg++)->AsInt32();
         o.x = (arg++)->AsFloat();
         o.y = (arg++)->AsFloat();
         o.angle = (arg++)->AsFloat();
         o.xSpeed = (arg++)->AsFloat();
         o.ySpeed = (arg++)->AsFloat();
         o.rotationSpeed = (arg++)->AsFloat();
         o.motionAccel = (arg++)->AsFloat();
         o.rotationAccel = (arg++)->AsFloat();
         if (!allFinite({o.x, o.y, o.angle, o.xSpeed, o.ySpeed, o.rotationSpeed, o.motionAccel, o.rotationAccel})) {
            why = what + ": a value is not a finite number";
            return ParseResult::Bad;
         }
      }
      return ParseResult::Ok;
   }
   why = what + ": unknown command";
   return ParseResult::Bad;
}

// Whether a frame number is current enough to apply.
struct FrameClock {
   bool haveLast = false;
   int64_t last = 0;

   bool accept(int32_t frame) {
      if (frame == UnnumberedFrame)
         return true;
      if (haveLast && frame < last && last - frame <= LateFrameTolerance)
         return false;
      haveLast = true;
      last = frame;
      return true;
   }
};

// What one profile has received since its last "fseq": applied together when it arrives. It
// holds at most MaxSessionsPerFrame sessions; a frame that names more is kept out whole.
template <typename SetT> struct PendingFrame {
   bool haveAlive = false;
   bool overflowed = false;                     // the frame named too many sessions: dropped at its fseq
   std::vector<int32_t> alive;
   std::vector<SetT> sets;                      // first arrival order, the latest values
   std::unordered_map<int32_t, size_t> index;   // session -> position in sets

   // False when the set made the frame overflow just now (the caller reports it once).
   bool addSet(const SetT& s) {
      if (overflowed)
         return true;
      auto it = index.find(s.session);
      if (it != index.end()) {
         sets[it->second] = s;
         return true;
      }
      if (sets.size() >= MaxSessionsPerFrame)
         return overflow();
      index.emplace(s.session, sets.size());
      sets.push_back(s);
      return true;
   }
   // Takes a sorted list without repeats; false when it made the frame overflow just now.
   bool setAlive(std::vector<int32_t>&& ids) {
      if (overflowed)
         return true;
      if (ids.size() > MaxSessionsPerFrame)
         return overflow();
      haveAlive = true;
      alive = std::move(ids);
      return true;
   }
   void clear() {
      haveAlive = false;
      overflowed = false;
      alive.clear();
      sets.clear();
      index.clear();
   }

private:
   bool overflow() {
      clear();
      overflowed = true;
      return false;
   }
};

// Moves `pos` past the zero-terminated, zero-padded OSC string that starts there; false when
// the string or its padding runs past `size`.
bool skipOscString(const char* data, size_t size, size_t& pos) {
   const void* end = pos < size ? std::memchr(data + pos, 0, size - pos) : nullptr;
   if (!end)
      return false;
   const size_t length = static_cast<size_t>(static_cast<const char*>(end) - (data + pos));
   pos += (length + 4) & ~size_t(3);
   return pos <= size;
}

enum class MessageCheck { Sound, NotOurs, Bad };

// oscpack trusts the sizes a sender writes into a message while it indexes the arguments (a
// blob with a negative size walks it out of the datagram), so every message, whatever its
// address, is walked here before anything else looks at it: each argument must lie wholly
// inside the message. Well-formed messages for other addresses are not ours and are skipped
// without being parsed; ours may carry only the argument types TUIO sends (s, i, f).
MessageCheck checkMessage(const char* data, size_t size, std::string& why) {
   if (size == 0 || size % 4 != 0) {
      why = "message size " + std::to_string(size) + " is not a positive multiple of 4";
      return MessageCheck::Bad;
   }
   size_t pos = 0;
   if (data[0] != '/' || !skipOscString(data, size, pos)) {
      why = "message address is not an OSC address inside the message";
      return MessageCheck::Bad;
   }
   const std::string address(data);
   const size_t tagsAt = pos;
   if (pos >= size || data[pos] != ',' || !skipOscString(data, size, pos)) {
      why = address + " message without its type tags";
      return MessageCheck::Bad;
   }
   const bool ours = address == CursorProfile || address == ObjectProfile;
   const std::string cutOff = address + " message: arguments run past its end";
   for (const char* tag = data + tagsAt + 1; *tag; ++tag) {
      size_t fixed = 0;
      switch (*tag) {
      case 'i': case 'f': case 'c': case 'r': case 'm':
         fixed = 4;
         break;
      case 'h': case 't': case 'd':
         fixed = 8;
         break;
      case 'T': case 'F': case 'N': case 'I': case '[': case ']':
         break;
      case 's': case 'S':
         if (!skipOscString(data, size, pos)) {
            why = cutOff;
            return MessageCheck::Bad;
         }
         break;
      case 'b': {
         if (size - pos < 4) {
            why = cutOff;
            return MessageCheck::Bad;
         }
         const auto* b = reinterpret_cast<const unsigned char*>(data + pos);
         const uint32_t blob = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
         pos += 4;
         if (blob > size - pos || ((blob + 3) & ~uint32_t(3)) > size - pos) {
            why = address + " message: blob size " + std::to_string(int32_t(blob)) + " runs past its end";
            return MessageCheck::Bad;
         }
         pos += (blob + 3) & ~uint32_t(3);
         break;
      }
      default:
         why = address + " message: unknown argument type '" +
               (std::isprint(static_cast<unsigned char>(*tag)) ? std::string(1, *tag) : std::string("?")) + "'";
         return MessageCheck::Bad;
      }
      if (size - pos < fixed) {
         why = cutOff;
         return MessageCheck::Bad;
      }
      pos += fixed;
      if (ours && *tag != 's' && *tag != 'i' && *tag != 'f') {
         why = address + " message: argument type '" + std::string(1, *tag) + "' is not one TUIO sends (s, i, f)";
         return MessageCheck::Bad;
      }
   }
   if (!ours)
      return MessageCheck::NotOurs;
   if (pos != size) {
      why = address + " message: bytes after its last argument";
      return MessageCheck::Bad;
   }
   return MessageCheck::Sound;
}

// oscpack steps through a bundle by its element sizes and never advances past an element whose
// size is negative, so one such datagram would hold the receive thread for good. The chain of
// element sizes is checked here, nested bundles included, before oscpack sees the datagram.
bool bundleChainIsSound(const char* data, size_t size, int depth, std::string& why) {
   constexpr size_t HeaderBytes = 16;   // "#bundle\0" and the time tag
   if (depth > MaxBundleDepth) {
      why = "bundles nested more than " + std::to_string(MaxBundleDepth) + " deep";
      return false;
   }
   if (size < HeaderBytes || std::memcmp(data, "#bundle", 8) != 0) {
      why = "not a bundle header";
      return false;
   }
   size_t pos = HeaderBytes;
   while (pos < size) {
      if (size - pos < 4) {
         why = "bundle element size cut off";
         return false;
      }
      const auto* b = reinterpret_cast<const unsigned char*>(data + pos);
      const uint32_t raw = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
      pos += 4;
      if (raw > 0x7FFFFFFCu || (raw & 3u) != 0) {
         why = "bad bundle element size";
         return false;
      }
      if (raw > size - pos) {
         why = "bundle element runs past the end";
         return false;
      }
      if (raw > 0 && data[pos] == '#' && !bundleChainIsSound(data + pos, raw, depth + 1, why))
         return false;
      pos += raw;
   }
   return true;
}

std::string describeSender(const sockaddr_storage& from) {
   char host[INET6_ADDRSTRLEN] = "?";
   unsigned port = 0;
   if (from.ss_family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(&from);
      ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof(host));
      port = ntohs(a->sin_port);
   } else if (from.ss_family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(&from);
      ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof(host));
      port = ntohs(a->sin6_port);
   }
   return std::string(host) + ":" + std::to_string(port);
}

} // namespace

struct TuioClient::Impl {
   explicit Impl(int port);

   // ---- receiving ----
   void loop();
   void finishLoop();
   void wake();
   void drainWake();
   void handleDatagram(const char* data, size_t size, const sockaddr_storage& from);
   void collect(const osc::ReceivedBundle& bundle, int depth, std::vector<TuioMessage>& out,
                const sockaddr_storage& from);
   void collectMessage(const char* data, size_t size, std::vector<TuioMessage>& out, const sockaddr_storage& from);
   void report(const sockaddr_storage& from, const std::string& why);

   // ---- frames ----
   void apply(TuioMessage& m, const sockaddr_storage& from);
   void applyCursorFrame();
   void applyObjectFrame();
   int32_t lowestFreeCursorId() const;
   std::vector<TuioListener*> listenerSnapshot();
   // Calls `f` for each listener unless a stop was asked for; a listener that throws is reported
   // and the others still hear of the change.
   template <typename F> void notify(const std::vector<TuioListener*>& to, F f);

   // ---- socket and control (the control mutex guards running and thread) ----
   int port = 0;
   FileHandle socket;
   FileHandle wakeRead;
   FileHandle wakeWrite;
   std::mutex controlMutex;
   std::condition_variable loopEnded;
   bool running = false;
   std::atomic<bool> connected{false};
   std::atomic<bool> stopRequested{false};
   std::atomic<std::thread::id> loopThread{};
   std::atomic<uint64_t> packetCount{0};
   std::atomic<uint64_t> droppedCount{0};

   std::mutex listenerMutex;
   std::vector<TuioListener*> listeners;

   // ---- tracking state: touched only by the loop (one loop at a time) ----
   FrameClock cursorClock;
   FrameClock objectClock;
   PendingFrame<CursorSet> cursorFrame;
   PendingFrame<ObjectSet> objectFrame;
   std::map<int32_t, std::unique_ptr<TuioCursor>> cursors;   // by session id
   std::map<int32_t, std::unique_ptr<TuioObject>> objects;
   std::set<int32_t> usedCursorIds;
   std::chrono::steady_clock::time_point reportWindow{};
   int reportsInWindow = 0;
   uint64_t unreported = 0;

   std::thread thread;   // last: it is joined before the state above goes
};

TuioClient::Impl::Impl(int requestedPort) {
   // Frame times count from here at the latest, not from the first touch.
   TuioTime::getStartTime();
   if (requestedPort < 0 || requestedPort > 65535) {
      std::fprintf(stderr, "could not bind to UDP port %d\n", requestedPort);
      return;
   }
   FileHandle s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
   sockaddr_in addr{};
   addr.sin_family = AF_INET;
   addr.sin_addr.s_addr = htonl(INADDR_ANY);
   addr.sin_port = htons(static_cast<uint16_t>(requestedPort));
   if (!s.isValid() || ::bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
      std::fprintf(stderr, "could not bind to UDP port %d\n", requestedPort);
      return;
   }
   int pipeFds[2];
   if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
      std::fprintf(stderr, "TUIO: no wake-up pipe (%s); not listening on UDP port %d\n", std::strerror(errno),
                   requestedPort);
      return;
   }
   wakeRead = FileHandle(pipeFds[0]);
   wakeWrite = FileHandle(pipeFds[1]);
   int bufferBytes = SocketBufferBytes;
   ::setsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes));
   socklen_t len = sizeof(addr);
   ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len);
   port = ntohs(addr.sin_port);
   socket = std::move(s);
   std::fprintf(stdout, "listening to TUIO messages on UDP port %d\n", port);
   std::fflush(stdout);
}

void TuioClient::Impl::wake() {
   const char byte = 1;
   // A full pipe already holds a wake-up, so a failed write loses nothing.
   ssize_t ignored = ::write(wakeWrite.get(), &byte, 1);
   (void)ignored;
}

void TuioClient::Impl::drainWake() {
   char bytes[64];
   while (::read(wakeRead.get(), bytes, sizeof(bytes)) > 0) {
   }
}

void TuioClient::Impl::loop() {
   loopThread.store(std::this_thread::get_id());
   std::vector<char> buffer(MaxDatagramBytes + ParsePaddingBytes, 0);
   while (!stopRequested.load()) {
      pollfd fds[2] = {{socket.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
      int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
         if (errno == EINTR)
            continue;
         std::fprintf(stderr, "TUIO: waiting for datagrams failed (%s); receiving stopped\n", std::strerror(errno));
         break;
      }
      if (fds[1].revents != 0)
         break;   // only disconnect writes to the pipe
      if (fds[0].revents & POLLNVAL)
         break;
      for (int i = 0; i < DrainBatch && !stopRequested.load(); ++i) {
         sockaddr_storage from{};
         socklen_t fromLen = sizeof(from);
         // MSG_TRUNC gives the datagram's real length, so an oversized one is seen as such.
         ssize_t n = ::recvfrom(socket.get(), buffer.data(), MaxDatagramBytes, MSG_DONTWAIT | MSG_TRUNC,
                                reinterpret_cast<sockaddr*>(&from), &fromLen);
         if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
               break;
            // EINTR, or an error a peer's ICMP left on the socket: the next read goes on.
            continue;
         }
         if (static_cast<size_t>(n) > MaxDatagramBytes) {
            report(from, "datagram larger than " + std::to_string(MaxDatagramBytes) + " bytes");
         } else {
            std::memset(buffer.data() + n, 0, ParsePaddingBytes);
            handleDatagram(buffer.data(), static_cast<size_t>(n), from);
         }
         // Counted once handled, so a count seen from outside means its listener calls are done.
         packetCount.fetch_add(1);
      }
   }
   loopThread.store(std::thread::id{});
}

void TuioClient::Impl::finishLoop() {
   std::lock_guard<std::mutex> g(controlMutex);
   running = false;
   connected.store(false);
   loopEnded.notify_all();
}

void TuioClient::Impl::report(const sockaddr_storage& from, const std::string& why) {
   droppedCount.fetch_add(1);
   auto now = std::chrono::steady_clock::now();
   if (now - reportWindow >= std::chrono::seconds(1)) {
      if (unreported > 0)
         std::fprintf(stderr, "TUIO: %llu more bad datagrams or messages were dropped\n",
                      static_cast<unsigned long long>(unreported));
      reportWindow = now;
      reportsInWindow = 0;
      unreported = 0;
   }
   if (reportsInWindow >= ReportsPerSecond) {
      ++unreported;
      return;
   }
   ++reportsInWindow;
   std::fprintf(stderr, "TUIO: dropped from %s: %s\n", describeSender(from).c_str(), why.c_str());
}

void TuioClient::Impl::collectMessage(const char* data, size_t size, std::vector<TuioMessage>& out,
                                      const sockaddr_storage& from) {
   std::string why;
   switch (checkMessage(data, size, why)) {
   case MessageCheck::Sound:
      break;
   case MessageCheck::Bad:
      report(from, why);
      return;
   case MessageCheck::NotOurs:
      return;
   }
   TuioMessage t;
   switch (parseMessage(osc::ReceivedMessage(osc::ReceivedPacket(data, size)), t, why)) {
   case ParseResult::Ok:
      out.push_back(std::move(t));
      break;
   case ParseResult::Bad:
      report(from, why);
      break;
   case ParseResult::NotOurs:
      break;
   }
}

void TuioClient::Impl::collect(const osc::ReceivedBundle& bundle, int depth, std::vector<TuioMessage>& out,
                               const sockaddr_storage& from) {
   if (depth > MaxBundleDepth)
      throw osc::MalformedBundleException("bundles nested too deeply");
   for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e) {
      if (e->IsBundle())
         collect(osc::ReceivedBundle(*e), depth + 1, out, from);
      else
         collectMessage(e->Contents(), static_cast<size_t>(e->Size()), out, from);
   }
}

void TuioClient::Impl::handleDatagram(const char* data, size_t size, const sockaddr_storage& from) {
   // The whole datagram is read before any of it is applied: a datagram that turns out broken
   // halfway leaves no half frame behind.
   std::vector<TuioMessage> messages;
   std::string why;
   if (size > 0 && data[0] == '#' && !bundleChainIsSound(data, size, 1, why)) {
      report(from, "not a well-formed OSC bundle (" + why + ")");
      return;
   }
   try {
      osc::ReceivedPacket packet(data, size);
      if (packet.IsBundle())
         collect(osc::ReceivedBundle(packet), 1, messages, from);
      else
         collectMessage(data, size, messages, from);
   } catch (const osc::Exception& e) {
      report(from, std::string("not a well-formed OSC packet (") + e.what() + ")");
      return;
   } catch (const std::exception& e) {
      report(from, std::string("could not be read (") + e.what() + ")");
      return;
   }
   for (TuioMessage& m : messages)
      apply(m, from);
}

void TuioClient::Impl::apply(TuioMessage& m, const sockaddr_storage& from) {
   const bool cursor = m.profile == Profile::Cursor;
   const char* what = cursor ? "cursor frame naming more than " : "object frame naming more than ";
   bool fits = true;
   switch (m.command) {
   case Command::Source:
      break;   // one tracker per port: its name changes nothing here
   case Command::Alive: {
      std::sort(m.alive.begin(), m.alive.end());
      m.alive.erase(std::unique(m.alive.begin(), m.alive.end()), m.alive.end());
      fits = cursor ? cursorFrame.setAlive(std::move(m.alive)) : objectFrame.setAlive(std::move(m.alive));
      break;
   }
   case Command::Set:
      fits = cursor ? cursorFrame.addSet(m.cursor) : objectFrame.addSet(m.object);
      break;
   case Command::Fseq:
      if (cursor) {
         if (!cursorFrame.overflowed && cursorClock.accept(m.frame))
            applyCursorFrame();
         cursorFrame.clear();
      } else {
         if (!objectFrame.overflowed && objectClock.accept(m.frame))
            applyObjectFrame();
         objectFrame.clear();
      }
      break;
   }
   if (!fits)
      report(from, what + std::to_string(MaxSessionsPerFrame) + " sessions; the whole frame is dropped");
}

std::vector<TuioListener*> TuioClient::Impl::listenerSnapshot() {
   std::lock_guard<std::mutex> g(listenerMutex);
   return listeners;
}

template <typename F> void TuioClient::Impl::notify(const std::vector<TuioListener*>& to, F f) {
   for (TuioListener* l : to) {
      if (stopRequested.load())
         return;
      try {
         f(l);
      } catch (const std::exception& e) {
         std::fprintf(stderr, "TUIO: a listener failed: %s\n", e.what());
      } catch (...) {
         std::fprintf(stderr, "TUIO: a listener failed\n");
      }
   }
}

int32_t TuioClient::Impl::lowestFreeCursorId() const {
   int32_t id = 0;
   for (int32_t used : usedCursorIds) {   // ascending
      if (used != id)
         break;
      ++id;
   }
   return id;
}

void TuioClient::Impl::applyCursorFrame() {
   const TuioTime frameTime = TuioTime::getSessionTime();
   const std::vector<TuioListener*> to = listenerSnapshot();
   // Without an "alive" in the frame, the fingers on the table are those already known.
   std::unordered_set<int32_t> alive;
   if (cursorFrame.haveAlive)
      alive.insert(cursorFrame.alive.begin(), cursorFrame.alive.end());
   else
      for (const auto& [session, c] : cursors)
         alive.insert(session);

   // Lifts first, so their cursor ids are free for the fingers that come down in this frame.
   for (auto it = cursors.begin(); it != cursors.end();) {
      if (alive.count(it->first)) {
         ++it;
         continue;
      }
      TuioCursor* c = it->second.get();
      notify(to, [c](TuioListener* l) { l->removeTuioCursor(c); });
      usedCursorIds.erase(c->getCursorID());
      it = cursors.erase(it);
   }
   for (const CursorSet& s : cursorFrame.sets) {
      if (!alive.count(s.session))
         continue;   // a stale "set" for a finger that is not on the table
      auto it = cursors.find(s.session);
      if (it == cursors.end()) {
         int32_t id = lowestFreeCursorId();
         usedCursorIds.insert(id);
         auto c = std::make_unique<TuioCursor>(frameTime, s.session, id, s.x, s.y, s.xSpeed, s.ySpeed, s.motionAccel);
         TuioCursor* raw = c.get();
         cursors.emplace(s.session, std::move(c));
         notify(to, [raw](TuioListener* l) { l->addTuioCursor(raw); });
         continue;
      }
      TuioCursor* c = it->second.get();
      // Trackers repeat every finger in every frame; only a change is news.
      if (c->getX() == s.x && c->getY() == s.y && c->getXSpeed() == s.xSpeed && c->getYSpeed() == s.ySpeed &&
          c->getMotionAccel() == s.motionAccel)
         continue;
      c->update(frameTime, s.x, s.y, s.xSpeed, s.ySpeed, s.motionAccel);
      notify(to, [c](TuioListener* l) { l->updateTuioCursor(c); });
   }
   notify(to, [frameTime](TuioListener* l) { l->refresh(frameTime); });
}

void TuioClient::Impl::applyObjectFrame() {
   const TuioTime frameTime = TuioTime::getSessionTime();
   const std::vector<TuioListener*> to = listenerSnapshot();
   std::unordered_set<int32_t> alive;
   if (objectFrame.haveAlive)
      alive.insert(objectFrame.alive.begin(), objectFrame.alive.end());
   else
      for (const auto& [session, o] : objects)
         alive.insert(session);

   for (auto it = objects.begin(); it != objects.end();) {
      if (alive.count(it->first)) {
         ++it;
         continue;
      }
      TuioObject* o = it->second.get();
      notify(to, [o](TuioListener* l) { l->removeTuioObject(o); });
      it = objects.erase(it);
   }
   for (const ObjectSet& s : objectFrame.sets) {
      if (!alive.count(s.session))
         continue;
      auto it = objects.find(s.session);
      if (it == objects.end()) {
         auto o = std::make_unique<TuioObject>(frameTime, s.session, s.symbol, s.x, s.y, s.angle, s.xSpeed, s.ySpeed,
                                               s.rotationSpeed, s.motionAccel, s.rotationAccel);
         TuioObject* raw = o.get();
         objects.emplace(s.session, std::move(o));
         notify(to, [raw](TuioListener* l) { l->addTuioObject(raw); });
         continue;
      }
      TuioObject* o = it->second.get();
      if (o->getSymbolID() == s.symbol && o->getX() == s.x && o->getY() == s.y && o->getAngle() == s.angle &&
          o->getXSpeed() == s.xSpeed && o->getYSpeed() == s.ySpeed && o->getRotationSpeed() == s.rotationSpeed &&
          o->getMotionAccel() == s.motionAccel && o->getRotationAccel() == s.rotationAccel)
         continue;
      o->update(frameTime, s.symbol, s.x, s.y, s.angle, s.xSpeed, s.ySpeed, s.rotationSpeed, s.motionAccel,
                s.rotationAccel);
      notify(to, [o](TuioListener* l) { l->updateTuioObject(o); });
   }
   notify(to, [frameTime](TuioListener* l) { l->refresh(frameTime); });
}

// ---- TuioClient ---------------------------------------------------------------------------------

TuioClient::TuioClient(int port) : mImpl(std::make_unique<Impl>(port)) {}

TuioClient::~TuioClient() { disconnect(); }

void TuioClient::connect(bool lock) {
   Impl& d = *mImpl;
   std::unique_lock<std::mutex> g(d.controlMutex);
   if (!d.socket.isValid() || d.running)
      return;
   // A thread that was stopped from inside a listener has ended (running is false) but is
   // still to be joined.
   if (d.thread.joinable())
      d.thread.join();
   d.drainWake();
   d.stopRequested.store(false);
   d.running = true;
   d.connected.store(true);
   if (!lock) {
      d.thread = std::thread([&d] {
         d.loop();
         d.finishLoop();
      });
      return;
   }
   g.unlock();
   d.loop();
   d.finishLoop();
}

void TuioClient::disconnect() {
   Impl& d = *mImpl;
   if (d.loopThread.load() == std::this_thread::get_id()) {
      // From a listener: the loop cannot wait for itself; it ends when this call returns.
      d.stopRequested.store(true);
      d.wake();
      return;
   }
   std::unique_lock<std::mutex> g(d.controlMutex);
   if (d.running) {
      d.stopRequested.store(true);
      d.wake();
      d.loopEnded.wait(g, [&d] { return !d.running; });
   }
   // The thread does nothing after finishLoop, so joining under the lock cannot block it.
   if (d.thread.joinable())
      d.thread.join();
}

bool TuioClient::isConnected() const { return mImpl->connected.load(); }

void TuioClient::addTuioListener(TuioListener* listener) {
   if (!listener)
      return;
   std::lock_guard<std::mutex> g(mImpl->listenerMutex);
   auto& l = mImpl->listeners;
   if (std::find(l.begin(), l.end(), listener) == l.end())
      l.push_back(listener);
}

void TuioClient::removeTuioListener(TuioListener* listener) {
   std::lock_guard<std::mutex> g(mImpl->listenerMutex);
   auto& l = mImpl->listeners;
   l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

void TuioClient::removeAllTuioListeners() {
   std::lock_guard<std::mutex> g(mImpl->listenerMutex);
   mImpl->listeners.clear();
}

void TuioClient::processDatagram(const void* data, size_t size) {
   Impl& d = *mImpl;
   std::lock_guard<std::mutex> g(d.controlMutex);
   if (d.running)
      return;
   const sockaddr_storage from{};
   if (size > MaxDatagramBytes) {
      d.report(from, "datagram larger than " + std::to_string(MaxDatagramBytes) + " bytes");
   } else {
      // Zero padding after the datagram, as the loop's buffer has.
      std::vector<char> buffer(size + ParsePaddingBytes, 0);
      if (size > 0)
         std::memcpy(buffer.data(), data, size);
      d.handleDatagram(buffer.data(), size, from);
   }
   d.packetCount.fetch_add(1);
}

int TuioClient::getPort() const { return mImpl->port; }

uint64_t TuioClient::getPacketCount() const { return mImpl->packetCount.load(); }

uint64_t TuioClient::getDroppedCount() const { return mImpl->droppedCount.load(); }
