#include "sdk/netswitch/smartPowerCtrl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MaxTimeoutTenths = 600;
constexpr int MaxUnit = 99;
constexpr int OutletCount = 8;
constexpr std::size_t MaxCredentialLength = 63;
constexpr std::size_t MaxAddressLength = 64;
// A reply is one short line; anything longer is not a switch speaking this protocol.
constexpr std::size_t MaxReplyLength = 200;
const char* const CallLogVariable = "SMARTPOWER_CALL_LOG";

// An owned socket, closed when it goes.
class Socket {
public:
   explicit Socket(int fd) : mFd(fd) {}
   ~Socket() {
      if (mFd >= 0)
         ::close(mFd);
   }
   Socket(const Socket&) = delete;
   Socket& operator=(const Socket&) = delete;
   int fd() const { return mFd; }
   bool valid() const { return mFd >= 0; }

private:
   int mFd;
};

int msLeft(Clock::time_point deadline) {
   auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
   return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
   for (;;) {
      pollfd p{fd, events, 0};
      int r = ::poll(&p, 1, msLeft(deadline));
      if (r > 0)
         return true;
      if (r == 0)
         return false;
      if (errno != EINTR)
         return false;
   }
}

bool isPrintable(const char* s, std::size_t maxLength, bool allowSpace) {
   std::size_t n = 0;
   for (; s[n]; ++n) {
      if (n >= maxLength)
         return false;
      unsigned char c = static_cast<unsigned char>(s[n]);
      if (c < 0x21 || c > 0x7E) {
         if (!(allowSpace && c == ' '))
            return false;
      }
   }
   return n > 0;
}

void setResult(char* result, const std::string& text) {
   std::snprintf(result, SmartPowerResultSize, "%s", text.c_str());
}

// Keeps printable characters only, and never the credential.
std::string cleanReason(const std::string& reason, const char* credential) {
   std::string out;
   for (char c : reason)
      if (c >= 0x20 && c <= 0x7E)
         out += c;
   std::size_t credLen = credential ? std::strlen(credential) : 0;
   if (credLen > 0)
      for (std::size_t at = out.find(credential); at != std::string::npos; at = out.find(credential, at + 5))
         out.replace(at, credLen, "*****");
   return out;
}

const char* commandWord(int command) {
   switch (command) {
   case SmartPowerOn: return "ON";
   case SmartPowerOff: return "OFF";
   default: return "STATUS";
   }
}

enum class Exchange { Done, NoConnection, NoAnswer, Lost };

// Connects, sends the request and reads one reply line, all before the deadline.
Exchange exchange(const addrinfo* addr, const std::string& request, std::string& reply, Clock::time_point deadline) {
   Socket s(::socket(addr->ai_family, addr->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, addr->ai_protocol));
   if (!s.valid())
      return Exchange::NoConnection;
   if (::connect(s.fd(), addr->ai_addr, addr->ai_addrlen) != 0) {
      if (errno != EINPROGRESS)
         return Exchange::NoConnection;
      if (!waitFor(s.fd(), POLLOUT, deadline))
         return Exchange::NoAnswer;
      int err = 0;
      socklen_t len = sizeof(err);
      if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
         return Exchange::NoConnection;
   }
   std::size_t sent = 0;
   while (sent < request.size()) {
      ssize_t n = ::send(s.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
         sent += static_cast<std::size_t>(n);
         continue;
      }
      if (n < 0 && errno == EINTR)
         continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
         if (!waitFor(s.fd(), POLLOUT, deadline))
            return Exchange::NoAnswer;
         continue;
      }
      return Exchange::Lost;
   }
   reply.clear();
   for (;;) {
      char buf[128];
      ssize_t n = ::recv(s.fd(), buf, sizeof(buf), 0);
      if (n > 0) {
         for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n')
               return Exchange::Done;
            reply += buf[i];
            if (reply.size() > MaxReplyLength)
               return Exchange::Done;   // judged (and refused) by the parser
         }
         continue;
      }
      if (n == 0)
         return reply.empty() ? Exchange::Lost : Exchange::Done;
      if (errno == EINTR)
         continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
         return Exchange::Lost;
      if (!waitFor(s.fd(), POLLIN, deadline))
         return Exchange::NoAnswer;
   }
}

int control(const char* address, int port, int timeout, const char* credential, int unit, int outlet, int command,
            char* result) {
   if (!address || !isPrintable(address, MaxAddressLength, false)) {
      setResult(result, "error: bad address");
      return SmartPowerBadArgument;
   }
   if (port < 1 || port > 65535) {
      setResult(result, "error: bad port");
      return SmartPowerBadArgument;
   }
   if (timeout < 1 || timeout > MaxTimeoutTenths) {
      setResult(result, "error: bad time-out");
      return SmartPowerBadArgument;
   }
   // Spaces are fine (the credential ends the request line); a line break would start a new request.
   if (!credential || !isPrintable(credential, MaxCredentialLength, true)) {
      setResult(result, "error: bad credential");
      return SmartPowerBadArgument;
   }
   if (unit < 1 || unit > MaxUnit) {
      setResult(result, "error: bad unit");
      return SmartPowerBadArgument;
   }
   if (outlet < 1 || outlet > OutletCount) {
      setResult(result, "error: bad outlet");
      return SmartPowerBadArgument;
   }
   if (command < SmartPowerOn || command > SmartPowerStatus) {
      setResult(result, "error: bad command");
      return SmartPowerBadArgument;
   }

   addrinfo hints{};
   hints.ai_family = AF_UNSPEC;
   hints.ai_socktype = SOCK_STREAM;
   // Numbers only: a name lookup could block far beyond the time-out.
   hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
   addrinfo* found = nullptr;
   std::string service = std::to_string(port);
   if (::getaddrinfo(address, service.c_str(), &hints, &found) != 0 || !found) {
      setResult(result, "error: bad address");
      return SmartPowerBadArgument;
   }

   std::string request = "PWR " + std::to_string(unit) + " " + std::to_string(outlet) + " " + commandWord(command) +
                         " " + credential + "\n";
   std::string reply;
   Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout * 100);
   Exchange e = exchange(found, request, reply, deadline);
   ::freeaddrinfo(found);
   // The request held the credential: wipe our copy.
   std::fill(request.begin(), request.end(), '\0');

   switch (e) {
   case Exchange::NoConnection: setResult(result, std::string("error: cannot reach ") + address); return SmartPowerNoConnection;
   case Exchange::NoAnswer: setResult(result, std::string("error: no answer from ") + address); return SmartPowerNoConnection;
   case Exchange::Lost: setResult(result, std::string("error: connection lost to ") + address); return SmartPowerNoConnection;
   case Exchange::Done: break;
   }

   if (!reply.empty() && reply.back() == '\r')
      reply.pop_back();
   if (reply.rfind("ERR", 0) == 0 && (reply.size() == 3 || reply[3] == ' ')) {
      std::string reason = reply.size() > 4 ? reply.substr(4) : std::string("no reason given");
      setResult(result, "error: refused: " + cleanReason(reason, credential));
      return SmartPowerRefused;
   }
   int answeredOutlet = 0;
   char state[4] = {};
   char extra = 0;
   if (reply.size() <= MaxReplyLength &&
       std::sscanf(reply.c_str(), "OK %d %3s %c", &answeredOutlet, state, &extra) == 2 && answeredOutlet == outlet &&
       (std::strcmp(state, "ON") == 0 || std::strcmp(state, "OFF") == 0)) {
      bool on = std::strcmp(state, "ON") == 0;
      // A switch that reports the other state than the one asked for did not carry the command out.
      if ((command == SmartPowerOn && !on) || (command == SmartPowerOff && on)) {
         setResult(result, "error: outlet " + std::to_string(outlet) + " stayed " + (on ? "on" : "off"));
         return SmartPowerRefused;
      }
      setResult(result, "outlet " + std::to_string(outlet) + (on ? " on" : " off"));
      return 0;
   }
   setResult(result, "error: unexpected answer from " + std::string(address));
   return SmartPowerRefused;
}

std::string quoted(const char* s) {
   if (!s)
      return "(null)";
   std::string out = "\"";
   for (const char* p = s; *p; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\') {
         out += '\\';
         out += static_cast<char>(c);
      } else if (c < 0x20 || c > 0x7E) {
         char hex[8];
         std::snprintf(hex, sizeof(hex), "\\x%02X", c);
         out += hex;
      } else {
         out += static_cast<char>(c);
      }
   }
   return out + "\"";
}

void logCall(const char* address, int port, int timeout, int unit, int outlet, int command, const char* result) {
   const char* path = std::getenv(CallLogVariable);
   if (!path || !*path)
      return;
   FILE* f = std::fopen(path, "a");
   if (!f)
      return;
   std::string line = "SmartPowerCtrl(" + quoted(address) + ", " + std::to_string(port) + ", " +
                      std::to_string(timeout) + ", \"*****\", " + std::to_string(unit) + ", " +
                      std::to_string(outlet) + ", " + std::to_string(command) + ") -> " + quoted(result) + "\n";
   std::fputs(line.c_str(), f);
   std::fclose(f);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int SmartPowerCtrl(const char* address, int port, int timeout,
                                                                     const char* credential, int unit, int outlet,
                                                                     int command, char* result) {
   if (!result)
      return SmartPowerBadArgument;
   // Nothing may escape into the loading program.
   int rc = SmartPowerBadArgument;
   try {
      rc = control(address, port, timeout, credential, unit, outlet, command, result);
   } catch (...) {
      setResult(result, "error: out of memory");
   }
   logCall(address, port, timeout, unit, outlet, command, result);
   return rc;
}
