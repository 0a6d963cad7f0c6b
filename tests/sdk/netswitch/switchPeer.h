// A networked power switch for tests: a real TCP server on its own thread that reads one request
// line per connection, records it and answers with the line its `answer` function makes (no
// answer: it holds the connection, saying nothing, until the client goes; the answer CloseAnswer:
// it hangs up without a word). Stops and joins in its
// destructor; a pipe wakes the thread, so stopping never waits on a time-out.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class SwitchPeer {
public:
   typedef std::function<std::optional<std::string>(const std::string& request)> Answer;
   static constexpr const char* CloseAnswer = "\x01close";

   // Listens on `address`:`port` (0: any free port).
   SwitchPeer(const std::string& address, std::uint16_t port, Answer answer) : mAnswer(std::move(answer)) {
      if (::pipe2(mWake.data(), O_CLOEXEC) != 0)
         return;
      mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int yes = 1;
      ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
          ::bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(mListen, 8) != 0) {
         mError = "cannot listen on " + address + ":" + std::to_string(port);
         return;
      }
      socklen_t len = sizeof(a);
      ::getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
      mPort = ntohs(a.sin_port);
      mThread = std::thread([this] { run(); });
   }

   ~SwitchPeer() {
      if (mWake[1] >= 0) {
         char b = 1;
         [[maybe_unused]] ssize_t n = ::write(mWake[1], &b, 1);
      }
      if (mThread.joinable())
         mThread.join();
      for (int fd : {mListen, mWake[0], mWake[1]})
         if (fd >= 0)
            ::close(fd);
   }
   SwitchPeer(const SwitchPeer&) = delete;
   SwitchPeer& operator=(const SwitchPeer&) = delete;

   bool listening() const { return mThread.joinable(); }
   const std::string& error() const { return mError; }
   std::uint16_t port() const { return mPort; }
   std::vector<std::string> requests() const {
      std::lock_guard<std::mutex> g(mLock);
      return mRequests;
   }
   size_t connections() const { return mConnections.load(); }

   // An 8-outlet switch that checks the login: answers "OK <n> ON|OFF" or "ERR <reason>".
   static Answer simulatedSwitch(const std::string& login) {
      auto outlets = std::make_shared<std::map<int, bool>>();
      return [login, outlets](const std::string& line) -> std::optional<std::string> {
         std::istringstream in(line);
         std::string word, command;
         int unit = 0, outlet = 0;
         in >> word >> unit >> outlet >> command;
         std::string credential;
         std::getline(in, credential);
         if (!credential.empty() && credential[0] == ' ')
            credential.erase(0, 1);
         if (word != "PWR" || unit != 1)
            return std::string("ERR bad request");
         if (credential != login)
            return std::string("ERR bad login");
         if (outlet < 1 || outlet > 8)
            return std::string("ERR no such outlet");
         if (command == "ON")
            (*outlets)[outlet] = true;
         else if (command == "OFF")
            (*outlets)[outlet] = false;
         else if (command != "STATUS")
            return std::string("ERR bad command");
         return "OK " + std::to_string(outlet) + ((*outlets)[outlet] ? " ON" : " OFF");
      };
   }

private:
   // Waits for `fd` or the wake pipe; false when woken to stop.
   bool waitReadable(int fd) {
      pollfd p[2] = {{fd, POLLIN, 0}, {mWake[0], POLLIN, 0}};
      while (::poll(p, 2, -1) < 0)
         if (errno != EINTR)
            return false;
      return !(p[1].revents & POLLIN);
   }

   void run() {
      while (waitReadable(mListen)) {
         int c = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
         if (c < 0)
            continue;
         ++mConnections;
         serve(c);
         ::close(c);
      }
   }

   void serve(int c) {
      std::string line;
      char ch = 0;
      for (;;) {
         if (!waitReadable(c))
            return;
         ssize_t n = ::recv(c, &ch, 1, 0);
         if (n <= 0)
            return;
         if (ch == '\n')
            break;
         line += ch;
      }
      {
         std::lock_guard<std::mutex> g(mLock);
         mRequests.push_back(line);
      }
      std::optional<std::string> reply = mAnswer(line);
      if (!reply) {
         // Silent: hold on until the client gives up (or the peer stops).
         while (waitReadable(c) && ::recv(c, &ch, 1, 0) > 0) {
         }
         return;
      }
      if (*reply == CloseAnswer)
         return;
      std::string out = *reply + "\n";
      [[maybe_unused]] ssize_t n = ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_WR);
   }

   Answer mAnswer;
   std::array<int, 2> mWake{-1, -1};
   int mListen = -1;
   std::uint16_t mPort = 0;
   std::string mError;
   mutable std::mutex mLock;
   std::vector<std::string> mRequests;
   std::atomic<size_t> mConnections{0};
   std::thread mThread;
};
