// linkFlood: the TCP line link at full speed. A local client sends "line:<i>\n" as fast as the
// receiver takes it for a set time (10 s); the receiver is either a plain socket read loop (one
// thread: recv into a 64 KiB buffer, count the newlines) or the game's link, a SocketConnection
// in a real headless engine whose main loop runs its frames as the program does, with a script
// that drains the link every frame as the demo drains it (read until ""). Both receivers get the
// same client in the same run, in two ways of sending: in 64 KiB batches, and one line per send
// (as an application that writes each message when it has it).
//
// Printed: lines per second each receiver got, the link's share of the plain rate, and the
// longest main-loop frame while the link was flooded. Goal: at least half the plain rate, no
// frame over 50 ms. The exit code is 0 when every run completed, whether or not the goals were met.
//
//   linkFlood [--seconds N]
#include "app/mainLoop.h"
#include "console/console.h"
#include "platform/platform.h"
#include "source/socket/socketConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

typedef std::chrono::steady_clock Clock;

constexpr double RatioGoal = 0.5;
constexpr double FrameGoalMs = 50;
constexpr size_t BatchBytes = 64u << 10;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

enum class Sending { Batches, LinePerSend };
const char* sendingName(Sending s) { return s == Sending::Batches ? "64 KiB batches" : "one line per send"; }

// Appends "line:<i>\n".
void appendLine(std::string& out, uint64_t i) {
   char digits[24];
   int n = 0;
   do {
      digits[n++] = static_cast<char>('0' + i % 10);
      i /= 10;
   } while (i);
   out += "line:";
   while (n)
      out += digits[--n];
   out += '\n';
}

// The client: connects to 127.0.0.1:port and sends for `seconds`, then closes. Its count is
// the lines of every send that went out whole.
class Sender {
public:
   Sender(U16 port, Sending how, double seconds) : mThread([=, this] { run(port, how, seconds); }) {}
   ~Sender() { sent(); }
   // The client has stopped sending and closed.
   bool done() const { return mDone.load(); }
   uint64_t sent() {
      if (mThread.joinable())
         mThread.join();
      return mSent;
   }

private:
   void run(U16 port, Sending how, double seconds) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
         std::perror("linkFlood: connect");
         ::close(fd);
         return;
      }
      if (how == Sending::LinePerSend) {
         const int one = 1;
         ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      }
      const auto start = Clock::now();
      uint64_t next = 0;
      std::string out;
      while (secondsSince(start) < seconds) {
         out.clear();
         uint64_t lines = 0;
         do {
            appendLine(out, next + lines);
            ++lines;
         } while (how == Sending::Batches && out.size() < BatchBytes - 32);
         size_t done = 0;
         while (done < out.size()) {
            const ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
               break;
            done += static_cast<size_t>(n);
         }
         if (done < out.size())
            break;
         next += lines;
      }
      mSent = next;
      ::close(fd);
      mDone.store(true);
   }

   uint64_t mSent = 0;
   std::atomic<bool> mDone{false};
   std::thread mThread;
};

struct Result {
   double linesPerSecond = 0;
   uint64_t lines = 0;
   double longestFrameMs = 0;
   uint64_t frames = 0;
   // The script's own time per line read (its loop and the link's hand-out), from the
   // millisecond clock around each frame's drain: the rounding evens out over many frames.
   double scriptMicrosPerLine = 0;
   bool ok = false;
};

// The plain receiver: one thread reading the socket and counting newlines until the client has
// sent for `seconds` and closed.
Result runPlain(Sending how, double seconds) {
   Result r;
   const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   socklen_t len = sizeof(a);
   if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(listener, 1) != 0 ||
       ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      std::perror("linkFlood: plain listener");
      ::close(listener);
      return r;
   }
   Sender sender(ntohs(a.sin_port), how, seconds);
   const int fd = ::accept(listener, nullptr, nullptr);
   const auto start = Clock::now();
   static char buf[64 << 10];
   uint64_t lines = 0;
   for (ssize_t n; (n = ::recv(fd, buf, sizeof(buf), 0)) > 0;)
      for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', buf + n - p))); ++p)
         ++lines;
   const double took = secondsSince(start);
   ::close(fd);
   ::close(listener);
   r.lines = lines;
   r.linesPerSecond = static_cast<double>(lines) / took;
   r.ok = lines > 0 && lines == sender.sent();
   return r;
}

// Drains the link every frame, as the demo does, counting what it got.
const char* const DrainScript = R"CS(
$lines = 0;
$drainMs = 0;
function drain()
{
   %start = getRealTime();
   for (%text = SocketConnection.clientToServer(); %text !$= ""; %text = SocketConnection.clientToServer())
      $lines++;
   $drainMs += getRealTime() - %start;
   schedule(1, 0, "drain");
}
drain();
)CS";

// The link in the engine's own main loop, until the client has sent for `seconds` and every line
// it sent has reached the script.
Result runLink(Sending how, double seconds) {
   Result r;
   StandardMainLoop::init();
   Con::setStdoutEnabled(false);
   {
      SocketConnection link;
      link.startServer("0");
      Con::evaluate(DrainScript, false, "linkFlood.cs");
      Sender sender(link.getPort(), how, seconds);
      const auto start = Clock::now();
      // Until the client is done, then until the script has what it sent (bounded).
      uint64_t sent = 0;
      bool senderDone = false;
      for (;;) {
         const auto frameStart = Clock::now();
         StandardMainLoop::doMainLoop();
         const double ms = std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count();
         r.longestFrameMs = std::max(r.longestFrameMs, ms);
         ++r.frames;
         if (!senderDone && sender.done()) {
            sent = sender.sent();
            senderDone = true;
         }
         const uint64_t got = static_cast<uint64_t>(Con::getIntVariable("$lines"));
         if (senderDone && (got >= sent || secondsSince(start) > seconds + 10)) {
            r.lines = got;
            break;
         }
      }
      r.linesPerSecond = static_cast<double>(r.lines) / secondsSince(start);
      r.scriptMicrosPerLine = 1000.0 * Con::getFloatVariable("$drainMs") / static_cast<double>(std::max<uint64_t>(r.lines, 1));
      r.ok = r.lines > 0 && r.lines == sent;
   }
   StandardMainLoop::shutdown();
   return r;
}

} // namespace

int main(int argc, char** argv) {
   double seconds = 10;
   for (int i = 1; i + 1 < argc; ++i)
      if (std::strcmp(argv[i], "--seconds") == 0)
         seconds = std::atof(argv[++i]);
   // The engine writes its console.log where it runs.
   const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("linkFlood-" + std::to_string(getpid()));
   std::filesystem::create_directories(dir);
   std::filesystem::current_path(dir);

   bool allOk = true;
   std::printf("%-18s %16s %16s %8s %14s %8s %15s\n", "client sends", "plain lines/s", "link lines/s", "ratio",
               "longest frame", "frames", "script us/line");
   for (Sending how : {Sending::Batches, Sending::LinePerSend}) {
      const Result plain = runPlain(how, seconds);
      const Result link = runLink(how, seconds);
      allOk = allOk && plain.ok && link.ok;
      std::printf("%-18s %16.0f %16.0f %8.3f %11.1f ms %8llu %15.3f%s\n", sendingName(how), plain.linesPerSecond,
                  link.linesPerSecond, link.linesPerSecond / plain.linesPerSecond, link.longestFrameMs,
                  static_cast<unsigned long long>(link.frames), link.scriptMicrosPerLine,
                  (plain.ok && link.ok) ? "" : "   (lines lost: a run did not complete)");
      std::printf("%-18s goal: ratio >= %.2f %s, no frame over %.0f ms %s\n", "",
                  RatioGoal, link.linesPerSecond >= RatioGoal * plain.linesPerSecond ? "(met)" : "(not met)",
                  FrameGoalMs, link.longestFrameMs <= FrameGoalMs ? "(met)" : "(not met)");
   }
   std::filesystem::current_path("/");
   std::filesystem::remove_all(dir);
   return allOk ? 0 : 1;
}
