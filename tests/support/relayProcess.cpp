#include "support/relayProcess.h"

#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Reads from `fd` until `text` holds a whole line, or `ms` pass.
std::string readLine(int fd, int ms) {
   std::string line;
   auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
   while (line.find('\n') == std::string::npos) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0)
         break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, left) <= 0)
         break;
      char c;
      if (read(fd, &c, 1) != 1)
         break;
      line += c;
   }
   return line;
}
} // namespace

RelayProcess::RelayProcess(unsigned targetPort, const RelayRules& rules, const std::string& relayBinary) {
   int out[2], in[2];
   if (pipe2(out, O_CLOEXEC) != 0)
      return;
   if (pipe2(in, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return;
   }
   std::vector<std::string> args = {relayBinary,
                                    "--target", "127.0.0.1:" + std::to_string(targetPort),
                                    "--listen", "0",
                                    "--loss", std::to_string(rules.loss),
                                    "--dup", std::to_string(rules.dup),
                                    "--jitter", std::to_string(rules.jitterMs),
                                    "--delay", std::to_string(rules.delayMs),
                                    "--seed", std::to_string(rules.seed)};
   mPid = fork();
   if (mPid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char*> argv;
      for (auto& a : args)
         argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
   }
   close(out[1]);
   close(in[0]);
   mOut = out[0];
   mIn = in[1];
   if (mPid < 0)
      return;
   const std::string line = readLine(mOut, 10000);
   const std::string prefix = "udpRelay listening on ";
   if (line.rfind(prefix, 0) == 0)
      mPort = static_cast<unsigned>(std::stoul(line.substr(prefix.size())));
}

std::string RelayProcess::stop() {
   if (mPid <= 0)
      return "";
   kill(mPid, SIGTERM);
   std::string last = readLine(mOut, 5000);
   int status = 0;
   // Bounded: the relay stops within one poll turn; if it does not, it is killed.
   for (int i = 0; i < 500 && waitpid(mPid, &status, WNOHANG) == 0; ++i) {
      pollfd p{mOut, POLLIN, 0};
      poll(&p, 1, 10);
   }
   if (waitpid(mPid, &status, WNOHANG) == 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, &status, 0);
   }
   mPid = -1;
   return last;
}

RelayProcess::~RelayProcess() {
   stop();
   if (mOut >= 0)
      close(mOut);
   if (mIn >= 0)
      close(mIn);
}
