// udpRelay: a UDP relay that loses, duplicates, reorders and delays datagrams, for tests and
// benchmarks of network code. Clients send to the relay's port; for each client address the relay
// opens a socket of its own towards the target, so the target sees one address per client, and
// sends the target's answers back to that client. Both directions suffer the same rules.
//
//   udpRelay --target 127.0.0.1:28000 [--listen 0] [--loss 0.1] [--dup 0.05] [--jitter 100]
//            [--delay 0] [--seed 1]
//
// It prints "udpRelay listening on <port>" once ready, and on SIGINT, SIGTERM or the end of its
// standard input it prints its counts and exits. --jitter J delays each datagram by a uniform
// 0..J ms (so datagrams overtake each other), --delay D adds D ms to every one.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <queue>
#include <random>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

volatile sig_atomic_t gStop = 0;
extern "C" void onStop(int) {
   gStop = 1;
}

long long nowUs() {
   timespec ts{};
   clock_gettime(CLOCK_MONOTONIC, &ts);
   return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool parseAddress(const char* text, sockaddr_in& out) {
   std::string t = text;
   size_t colon = t.rfind(':');
   if (colon == std::string::npos)
      return false;
   out = sockaddr_in{};
   out.sin_family = AF_INET;
   out.sin_port = htons(static_cast<uint16_t>(std::atoi(t.c_str() + colon + 1)));
   return inet_pton(AF_INET, t.substr(0, colon).c_str(), &out.sin_addr) == 1;
}

int openSocket(uint16_t port) {
   int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
   if (fd < 0)
      return -1;
   int big = 4 * 1024 * 1024;
   setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
   setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   a.sin_port = htons(port);
   if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      close(fd);
      return -1;
   }
   return fd;
}

struct Pending {
   long long due;
   unsigned long long order;   // keeps equal times in send order
   int fd;
   sockaddr_in to;
   std::vector<unsigned char> data;
   bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
};

struct Key {
   uint32_t ip;
   uint16_t port;
   bool operator<(const Key& o) const { return ip != o.ip ? ip < o.ip : port < o.port; }
};

} // namespace

int main(int argc, char** argv) {
   sockaddr_in target{};
   bool haveTarget = false;
   uint16_t listenPort = 0;
   double loss = 0, dup = 0;
   long long jitterUs = 0, delayUs = 0;
   unsigned seed = 1;
   for (int i = 1; i + 1 < argc; i += 2) {
      std::string k = argv[i];
      const char* v = argv[i + 1];
      if (k == "--target")
         haveTarget = parseAddress(v, target);
      else if (k == "--listen")
         listenPort = static_cast<uint16_t>(std::atoi(v));
      else if (k == "--loss")
         loss = std::atof(v);
      else if (k == "--dup")
         dup = std::atof(v);
      else if (k == "--jitter")
         jitterUs = static_cast<long long>(std::atof(v) * 1000);
      else if (k == "--delay")
         delayUs = static_cast<long long>(std::atof(v) * 1000);
      else if (k == "--seed")
         seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
   }
   if (!haveTarget) {
      std::fprintf(stderr, "udpRelay: --target a.b.c.d:port is needed\n");
      return 2;
   }
   std::signal(SIGINT, onStop);
   std::signal(SIGTERM, onStop);
   std::signal(SIGPIPE, SIG_IGN);

   int front = openSocket(listenPort);
   if (front < 0) {
      std::fprintf(stderr, "udpRelay: cannot bind port %u: %s\n", listenPort, std::strerror(errno));
      return 1;
   }
   sockaddr_in bound{};
   socklen_t len = sizeof(bound);
   getsockname(front, reinterpret_cast<sockaddr*>(&bound), &len);
   std::printf("udpRelay listening on %u\n", ntohs(bound.sin_port));
   std::fflush(stdout);

   std::mt19937_64 rng(seed);
   std::uniform_real_distribution<double> u(0, 1);
   std::map<Key, int> upstream;          // client -> its socket towards the target
   std::map<int, sockaddr_in> clientOf;  // that socket -> the client
   std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending;
   unsigned long long order = 0;
   unsigned long long received = 0, dropped = 0, duplicated = 0, sent = 0;
   std::vector<unsigned char> buf(65536);

   auto schedule = [&](int fd, const sockaddr_in& to, const unsigned char* data, size_t n) {
      ++received;
      if (u(rng) < loss) {
         ++dropped;
         return;
      }
      const int copies = u(rng) < dup ? 2 : 1;
      duplicated += copies - 1;
      for (int c = 0; c < copies; ++c) {
         long long wait = delayUs + (jitterUs ? static_cast<long long>(u(rng) * static_cast<double>(jitterUs)) : 0);
         pending.push({nowUs() + wait, order++, fd, to, std::vector<unsigned char>(data, data + n)});
      }
   };

   bool stdinOpen = true;
   while (!gStop) {
      std::vector<pollfd> fds;
      fds.push_back({front, POLLIN, 0});
      for (auto& [fd, client] : clientOf)
         fds.push_back({fd, POLLIN, 0});
      if (stdinOpen)
         fds.push_back({0, POLLIN, 0});
      int timeoutMs = 50;
      if (!pending.empty()) {
         long long wait = pending.top().due - nowUs();
         timeoutMs = wait <= 0 ? 0 : static_cast<int>(std::min<long long>((wait + 999) / 1000, 50));
      }
      int r = poll(fds.data(), fds.size(), timeoutMs);
      if (r < 0 && errno != EINTR)
         break;
      for (const pollfd& p : fds) {
         if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
         if (p.fd == 0) {
            char c[256];
            if (read(0, c, sizeof(c)) <= 0) {
               stdinOpen = false;
               gStop = 1;
            }
            continue;
         }
         for (int n = 0; n < 1024; ++n) {
            sockaddr_in from{};
            socklen_t fl = sizeof(from);
            ssize_t got = recvfrom(p.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (got < 0)
               break;
            if (p.fd == front) {
               Key k{from.sin_addr.s_addr, from.sin_port};
               auto it = upstream.find(k);
               if (it == upstream.end()) {
                  int fd = openSocket(0);
                  if (fd < 0)
                     continue;
                  it = upstream.emplace(k, fd).first;
                  clientOf[fd] = from;
               }
               schedule(it->second, target, buf.data(), static_cast<size_t>(got));
            } else {
               schedule(front, clientOf[p.fd], buf.data(), static_cast<size_t>(got));
            }
         }
      }
      const long long now = nowUs();
      while (!pending.empty() && pending.top().due <= now) {
         const Pending& p = pending.top();
         if (sendto(p.fd, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof(p.to)) >= 0)
            ++sent;
         pending.pop();
      }
   }
   std::printf("udpRelay: %llu received, %llu dropped, %llu duplicated, %llu sent\n", received, dropped, duplicated, sent);
   for (auto& [fd, client] : clientOf)
      close(fd);
   close(front);
   return 0;
}
