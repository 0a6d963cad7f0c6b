// Ten fingers moving at 200 updates a second, sent as a tracker sends them (one bundle per
// frame with every finger) over loopback UDP to a TuioClient with TorqueTuio as its listener,
// into a real window of the window system pumped on a thread of its own as the main loop pumps.
// Timed: from each bundle's send to the window procedure handling the finger's mouse move.
// Baseline in the same run: a bare UDP echo on loopback at the same rate and datagram size.
//
//   touchLatency [seconds]      (10 by default)
//
// Each update is sent to a pixel of its own, so the move the window handles tells which update
// it was; an update whose move never arrives is counted as lost.
#include "console/console.h"
#include "sdk/tuio/TuioClient.h"
#include "source/tuio/torqueTuio.h"
#include "windowManager/windowSystem.h"

#include "osc/OscOutboundPacketStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Fingers = 10;
constexpr int UpdatesPerSecond = 200;
// 1000000 / 200 gives 5000 microseconds. The division is integral, so a rate that does not divide
// a million evenly would run slightly fast.
constexpr auto FrameInterval = std::chrono::microseconds(1000000 / UpdatesPerSecond);
// The pixel row length behind every update index. normX and normY divide by literal 1024 and 768,
// and the window is created at that size, so all of these must change together.
constexpr int TouchWidth = 1024;

int64_t nowNs() {
   return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Sorts its own copy, so the caller's order survives, then takes the nearest rank: for 20000
// samples and p = 0.99, 0.99 * 19999 + 0.5 = 19799.51 picks element 19799. An empty set gives 0.
double percentile(std::vector<int64_t> v, double p) {
   if (v.empty())
      return 0;
   std::sort(v.begin(), v.end());
   size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
   return static_cast<double>(v[std::min(i, v.size() - 1)]) / 1000.0;   // microseconds
}

// Update `index` goes to pixel (index % 1024, index / 1024): the centre of that pixel, so the
// truncation to whole pixels gives it back exactly.
float normX(int index) { return (static_cast<float>(index % TouchWidth) + 0.5f) / 1024.0f; }
float normY(int index) { return (static_cast<float>(index / TouchWidth) + 0.5f) / 768.0f; }

// Each finger owns a contiguous run of `steps` indexes, so no two updates share a pixel: with 2000
// steps, finger 3 at step 5 gets 3 * 2000 + 5 = 6005. With `lift` the alive list is empty and no
// positions follow, which in TUIO means every finger has gone.
std::string frameBundle(int step, int steps, bool lift) {
   // The stream writes into this fixed buffer and does not grow it, so many more fingers would
   // need a larger one. The returned string is a copy, because the buffer ends with the call.
   std::vector<char> buffer(8192);
   osc::OutboundPacketStream p(buffer.data(), buffer.size());
   p << osc::BeginBundleImmediate;
   p << osc::BeginMessage("/tuio/2Dcur") << "source" << "touchLatency@localhost" << osc::EndMessage;
   p << osc::BeginMessage("/tuio/2Dcur") << "alive";
   if (!lift)
      for (int f = 0; f < Fingers; ++f)
         p << static_cast<osc::int32>(f + 1);
   p << osc::EndMessage;
   if (!lift)
      for (int f = 0; f < Fingers; ++f) {
         int index = f * steps + step;
         p << osc::BeginMessage("/tuio/2Dcur") << "set" << static_cast<osc::int32>(f + 1) << normX(index)
           << normY(index) << 0.1f << 0.1f << 0.0f << osc::EndMessage;
      }
   // The lift bundle is built with step == steps, so its frame number follows on from that of the
   // last position bundle.
   p << osc::BeginMessage("/tuio/2Dcur") << "fseq" << static_cast<osc::int32>(step + 1) << osc::EndMessage;
   p << osc::EndBundle;
   return std::string(p.Data(), p.Size());
}

sockaddr_in loopback(int port) {
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   a.sin_port = htons(static_cast<uint16_t>(port));
   return a;
}

// ---- the game window's thread ----

struct WindowSide {
   // Borrowed from runTouch, which sets it before the window thread starts and keeps the vector
   // alive until that thread is joined.
   std::vector<std::atomic<int64_t>>* received = nullptr;
   std::atomic<bool> stop{false};
   std::atomic<bool> ready{false};
   // Counts every mouse move handled, including those whose pixel has no slot; runTouch uses it to
   // decide when to stop waiting.
   std::atomic<uint64_t> moves{0};
};
WindowSide gWindow;

intptr_t windowProc(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam) {
   if (msg == WM_MOUSEMOVE) {
      // Taken before any bookkeeping, so that the cost of recording does not enter the latency.
      int64_t t = nowNs();
      // Undoes normX and normY: pixel (452, 2) gives 2 * 1024 + 452 = 2500.
      int index = GET_Y_LPARAM(lParam) * TouchWidth + GET_X_LPARAM(lParam);
      gWindow.moves.fetch_add(1, std::memory_order_relaxed);
      auto& slots = *gWindow.received;
      if (index >= 0 && static_cast<size_t>(index) < slots.size()) {
         // A slot holding 0 has not been hit yet. A failed exchange overwrites `none`, so it has
         // to be a fresh 0 for each move.
         int64_t none = 0;
         slots[static_cast<size_t>(index)].compare_exchange_strong(none, t);   // first arrival only
      }
   }
   return WindowSystem::defWindowProc(h, msg, wParam, lParam);
}

void windowThread() {
   WindowHandle w = WindowSystem::createWindow("TouchLatencyWindow", TorqueTuio::GameWindowTitle, WS_OVERLAPPEDWINDOW,
                                               0, 0, 1024, 768, 0, &windowProc, nullptr);
   // Set only once createWindow has returned; runTouch spins on it before it starts the client or
   // sends anything.
   gWindow.ready = true;
   while (!gWindow.stop.load()) {
      // As the main loop sleeps out a frame: sent messages are handled the moment they arrive.
      WindowSystem::waitForMessages(16);
      WindowSystem::pumpMessages();
   }
   WindowSystem::closeThreadQueue();
   WindowSystem::destroyWindow(w);
}

// ---- phases ----

struct Result {
   // In nanoseconds, arrivals only; percentile converts to microseconds. Lost updates are only
   // counted, so they do not raise the percentiles.
   std::vector<int64_t> latencies;
   size_t sent = 0;
   size_t lost = 0;
};

Result runTouch(int steps) {
   // Value-initialised to 0, the "never arrived" mark that windowProc and the tally below rely on.
   std::vector<std::atomic<int64_t>> received(static_cast<size_t>(Fingers * steps));
   gWindow.received = &received;
   std::thread window(windowThread);
   while (!gWindow.ready.load())
      std::this_thread::yield();

   TuioClient client(0);
   TorqueTuio touch;
   client.addTuioListener(&touch);
   client.connect(false);
   int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
   sockaddr_in to = loopback(client.getPort());

   // Encoded ahead of the timed loop, so that building a bundle delays no send.
   std::vector<std::string> frames;
   for (int s = 0; s < steps; ++s)
      frames.push_back(frameBundle(s, steps, false));
   std::vector<int64_t> sentAt(static_cast<size_t>(steps));
   auto start = Clock::now();
   for (int s = 0; s < steps; ++s) {
      // Sleeps to an absolute time, so one late frame does not push back the rest: step 200 is due
      // exactly 1 s after the start.
      std::this_thread::sleep_until(start + s * FrameInterval);
      // Stamped before sendto, so the send itself is part of the latency. All ten fingers of a
      // bundle share this time.
      sentAt[static_cast<size_t>(s)] = nowNs();
      ::sendto(sock, frames[static_cast<size_t>(s)].data(), frames[static_cast<size_t>(s)].size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof(to));
   }
   std::string lift = frameBundle(steps, steps, true);
   ::sendto(sock, lift.data(), lift.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
   // The fingers' lifts are the last moves: wait for them (bounded), then stop in gameMain's order.
   auto deadline = Clock::now() + std::chrono::seconds(5);
   // One move per finger per step plus one for its lift: 10 * 2001 = 20010 for a 10 s run. If some
   // never come, the deadline ends the wait.
   uint64_t expectedMoves = static_cast<uint64_t>(Fingers) * static_cast<uint64_t>(steps + 1);
   while (gWindow.moves.load() < expectedMoves && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
   gWindow.stop = true;
   window.join();
   client.disconnect();
   ::close(sock);

   Result r;
   r.sent = received.size();
   for (int f = 0; f < Fingers; ++f)
      for (int s = 0; s < steps; ++s) {
         // Read after the join, so no slot can still change.
         int64_t t = received[static_cast<size_t>(f * steps + s)].load();
         if (t == 0)
            ++r.lost;
         else
            r.latencies.push_back(t - sentAt[static_cast<size_t>(s)]);
      }
   return r;
}

// Measures the full round trip: this thread sends, the echo thread returns the datagram, and the
// receiver thread stamps it. The first four bytes carry the step, so datagramBytes must be at
// least 4, and steps at least 1.
Result runEcho(int steps, size_t datagramBytes) {
   int server = ::socket(AF_INET, SOCK_DGRAM, 0);
   sockaddr_in any = loopback(0);
   ::bind(server, reinterpret_cast<sockaddr*>(&any), sizeof(any));
   // Binding to port 0 lets the kernel choose; getsockname writes the chosen port back into `any`,
   // which then serves as the destination of the sends.
   socklen_t len = sizeof(any);
   ::getsockname(server, reinterpret_cast<sockaddr*>(&any), &len);
   // The echo thread polls without a timeout, so a byte in this pipe is what wakes it to finish.
   int wake[2];
   if (::pipe(wake) != 0)
      std::abort();
   std::thread echo([&] {
      std::vector<char> buf(65536);
      for (;;) {
         pollfd fds[2] = {{server, POLLIN, 0}, {wake[0], POLLIN, 0}};
         if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
         sockaddr_in from{};
         socklen_t fl = sizeof(from);
         ssize_t n = ::recvfrom(server, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
         if (n > 0)
            ::sendto(server, buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fl);
      }
   });

   int client = ::socket(AF_INET, SOCK_DGRAM, 0);
   std::vector<std::atomic<int64_t>> back(static_cast<size_t>(steps));
   std::atomic<bool> stop{false};
   std::thread receiver([&] {
      std::vector<char> buf(65536);
      while (!stop.load()) {
         pollfd fd{client, POLLIN, 0};
         // The 50 ms timeout bounds how long the thread takes to notice `stop` when nothing
         // arrives.
         if (::poll(&fd, 1, 50) <= 0)
            continue;
         ssize_t n = ::recv(client, buf.data(), buf.size(), 0);
         int64_t t = nowNs();
         if (n >= 4) {
            int32_t step;
            std::memcpy(&step, buf.data(), 4);
            if (step >= 0 && step < steps)
               back[static_cast<size_t>(step)] = t;
         }
      }
   });

   std::vector<char> payload(datagramBytes, 'x');
   std::vector<int64_t> sentAt(static_cast<size_t>(steps));
   auto start = Clock::now();
   for (int32_t s = 0; s < steps; ++s) {
      std::this_thread::sleep_until(start + s * FrameInterval);
      std::memcpy(payload.data(), &s, 4);
      sentAt[static_cast<size_t>(s)] = nowNs();
      ::sendto(client, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
   }
   // Waits for the last step only; an earlier one still missing when the receiver stops counts as
   // lost.
   auto deadline = Clock::now() + std::chrono::seconds(2);
   while (Clock::now() < deadline && back[static_cast<size_t>(steps - 1)].load() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
   // Both threads use the sockets and locals by reference, so each is stopped and joined before
   // anything is closed.
   stop = true;
   receiver.join();
   char byte = 1;
   if (::write(wake[1], &byte, 1) != 1)
      std::abort();
   echo.join();
   ::close(wake[0]);
   ::close(wake[1]);
   ::close(client);
   ::close(server);

   Result r;
   r.sent = static_cast<size_t>(steps);
   for (int s = 0; s < steps; ++s) {
      int64_t t = back[static_cast<size_t>(s)].load();
      if (t == 0)
         ++r.lost;
      else
         r.latencies.push_back(t - sentAt[static_cast<size_t>(s)]);
   }
   return r;
}

} // namespace

int main(int argc, char** argv) {
   // atoi yields 0 for text that is not a number, which the range check then rejects.
   int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
   if (seconds < 1 || seconds > 3600) {
      std::fprintf(stderr, "usage: touchLatency [seconds 1..3600]\n");
      return 2;
   }
   const int steps = seconds * UpdatesPerSecond;
   // 1024 * 768 is 786432 pixels and each second uses 2000, so the longest run accepted here is
   // 393 s, well below the usage limit.
   if (Fingers * steps > TouchWidth * 768) {
      std::fprintf(stderr, "touchLatency: too many updates for one pixel each\n");
      return 2;
   }
   // Every move is logged by the listener; the log is kept, not printed.
   Con::setStdoutEnabled(false);

   // OSC integers and floats have a fixed width, so every bundle with positions is as long as this
   // one, and the echo can use its size throughout.
   const size_t bundleBytes = frameBundle(0, steps, false).size();
   std::printf("touchLatency: %d fingers x %d updates/s for %d s (%d bundles of %zu bytes)\n", Fingers,
               UpdatesPerSecond, seconds, steps, bundleBytes);
   std::fflush(stdout);
   // The two phases run one after the other, so neither competes with the other for the processor.
   Result echo = runEcho(steps, bundleBytes);
   Result touch = runTouch(steps);

   const double touch50 = percentile(touch.latencies, 0.50), touch99 = percentile(touch.latencies, 0.99);
   const double echo50 = percentile(echo.latencies, 0.50), echo99 = percentile(echo.latencies, 0.99);
   std::printf("  %-46s %10s %10s %8s\n", "", "p50 (us)", "p99 (us)", "lost");
   std::printf("  %-46s %10.1f %10.1f %8zu of %zu\n", "touch: bundle sent -> window handled the move", touch50,
               touch99, touch.lost, touch.sent);
   std::printf("  %-46s %10.1f %10.1f %8zu of %zu\n", "udp echo on loopback (round trip)", echo50, echo99,
               echo.lost, echo.sent);
   std::printf("  %-46s %9.1fx %9.1fx\n", "ratio touch / echo", echo50 > 0 ? touch50 / echo50 : 0.0,
               echo99 > 0 ? touch99 / echo99 : 0.0);
   // Only lost touch updates fail the run; echo losses are just printed. Bad arguments return 2.
   return touch.lost == 0 ? 0 : 1;
}
