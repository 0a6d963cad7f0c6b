// The tests' lossy UDP relay (tests/support/udpRelay.cpp) run as a process of its own, between a
// client and a server on this machine.
//   RelayProcess relay(serverPort, {.loss = 0.1, .dup = 0.05, .jitterMs = 100});
//   client connects to "127.0.0.1:" + relay.port()
#pragma once

#include <string>
#include <sys/types.h>

struct RelayRules {
   double loss = 0;
   double dup = 0;
   double jitterMs = 0;
   double delayMs = 0;
   unsigned seed = 1;
};

class RelayProcess {
public:
   // Starts the relay in front of 127.0.0.1:`targetPort`; port() is 0 when it did not start.
   RelayProcess(unsigned targetPort, const RelayRules& rules, const std::string& relayBinary);
   ~RelayProcess();
   RelayProcess(const RelayProcess&) = delete;
   RelayProcess& operator=(const RelayProcess&) = delete;

   unsigned port() const { return mPort; }
   // Stops it; its last line (the counts).
   std::string stop();

private:
   pid_t mPid = -1;
   int mOut = -1;
   int mIn = -1;
   unsigned mPort = 0;
};
