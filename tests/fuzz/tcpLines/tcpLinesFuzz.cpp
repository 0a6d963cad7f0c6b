// Bytes from the linked application through the TCP line link's framing, as a real client sends
// them: a SocketConnection on a free port, a client socket that sends the input and hangs up,
// and the scripts' side reading every text. Whatever arrives, no text holds a newline or a zero
// byte or is longer than a line may be, and (when the input has no carriage return and no zero
// byte to cut) the texts joined are the input without its newlines: nothing is lost. Inputs of
// odd length are read inside a frame of the main loop that began after they all arrived (every
// text is due then), the others as code outside a main loop reads them.
#include "source/socket/socketConnection.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"
#include "platform/platform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "tcpLines", what); }

// Waits until `cond` holds; the fuzzer's own time-out reports a link that never gets there.
template <typename F> void waitUntil(F cond) {
   while (!cond())
      std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// A blocking connect that a signal interrupted goes on by itself: wait for it to finish.
bool connectTo(int fd, const sockaddr_in& to) {
   if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0)
      return true;
   if (errno != EINTR)
      return false;
   pollfd p{fd, POLLOUT, 0};
   while (::poll(&p, 1, -1) < 0)
      if (errno != EINTR)
         return false;
   int err = 0;
   socklen_t len = sizeof(err);
   if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      errno = err;
      return false;
   }
   return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   const std::string input(reinterpret_cast<const char*>(data), size);
   SocketConnection link;
   link.startServer("0");
   check(link.getPort() != 0, "the link did not listen");
   link.clientToServer();   // starts accepting

   const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
   sockaddr_in to{};
   to.sin_family = AF_INET;
   to.sin_port = htons(link.getPort());
   to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   if (fd < 0 || !connectTo(fd, to)) {
      std::string why = std::string("no connection to the link: ") + std::strerror(errno);
      check(false, why.c_str());
   }
   waitUntil([&] { return link.isClientConnected(); });
   for (size_t sent = 0; sent < size;) {
      const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
         continue;   // libFuzzer's own timer signals interrupt blocking calls
      if (n <= 0) {
         std::string why = std::string("sending to the link failed: ") + std::strerror(errno);
         check(false, why.c_str());
      }
      sent += static_cast<size_t>(n);
   }
   ::shutdown(fd, SHUT_WR);
   waitUntil([&] { return !link.isClientConnected(); });

   const bool inFrame = size % 2 == 1;
   if (inFrame)
      Platform::beginFrame();
   // Empty lines are empty texts, as is "nothing left": read as many as there can be.
   const size_t most = static_cast<size_t>(std::count(input.begin(), input.end(), '\n')) +
                       size / SocketConnection::MaxLineLength + 2;
   std::string joined;
   for (size_t i = 0; i < most; ++i) {
      const std::string t = link.clientToServer();
      check(t.size() <= SocketConnection::MaxLineLength, "a text longer than a line may be");
      check(t.find('\n') == std::string::npos, "a text that holds a newline");
      check(t.find('\0') == std::string::npos, "a text that holds a zero byte");
      joined += t;
   }
   check(link.clientToServer().empty(), "more texts than the input could make");
   if (inFrame)
      Platform::resetFrameNumber();
   check(joined.size() <= size, "more bytes out than in");
   if (input.find('\r') == std::string::npos && input.find('\0') == std::string::npos) {
      std::string expected = input;
      expected.erase(std::remove(expected.begin(), expected.end(), '\n'), expected.end());
      check(joined == expected, "bytes of the input were lost or changed");
   }
   // Reset rather than close: the run makes a connection per input, and closed ones would pile
   // up in TIME_WAIT until no local port is left.
   const linger reset{1, 0};
   ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
   ::close(fd);
   return 0;
}
