// A real TCP client for the link's tests: a python3 process driven line by line through its
// standard input. Each command gets one reply line:
//   connect PORT [RETRY_SECONDS]   -> "ok"                 (connects to 127.0.0.1)
//   send HEX                       -> "ok"                 (all the bytes, one sendall)
//   recvline                       -> "line HEX" | "eof HEX" | "timeout HEX"
//   recveof                        -> "eof HEX" | "timeout HEX" (everything up to the end of stream,
//                                     then the client closes its socket)
//   shutwr | close | reset         -> "ok"                 (reset: close with an RST)
//   floodasync COUNT               -> "ok"  then, on another thread, sends "line:<i>\n" for i < COUNT
//   waitflood                      -> "flooded COUNT" once that thread is done
//   floodfor SECONDS START         -> "ok"  then, on another thread, sends "line:<i>\n" from i = START
//                                     on, in batches of 1000, for SECONDS (or until the link closes)
//   floodsent                      -> "flooded N" once that thread is done: the lines it sent
//   nonreading                     -> "ok"                 (shrinks the receive buffer; never reads)
// Any failure answers "error <kind> <text>". Socket calls time out after 10 s, so nothing hangs.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

class PythonPeer {
public:
   PythonPeer();
   ~PythonPeer();
   PythonPeer(const PythonPeer&) = delete;
   PythonPeer& operator=(const PythonPeer&) = delete;

   bool isRunning() const { return mPid > 0; }
   // Sends one command and waits for its reply ("timeout" when none came in time).
   std::string command(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(20));
   // Queues a command without waiting; its reply is read later by reply().
   bool write(const std::string& line);
   std::string reply(std::chrono::milliseconds timeout = std::chrono::seconds(20));

   // Convenience forms.
   bool connect(unsigned port) { return command("connect " + std::to_string(port)) == "ok"; }
   bool send(const std::string& bytes) { return command("send " + toHex(bytes)) == "ok"; }

   static std::string toHex(const std::string& bytes);
   static std::string fromHex(const std::string& hex);

private:
   pid_t mPid = -1;
   int mIn = -1;    // we write commands here
   int mOut = -1;   // and read replies here
   std::string mPending;
};

// Threads of this process right now (entries of /proc/self/task), sanitizer helpers aside.
int countThreads();
