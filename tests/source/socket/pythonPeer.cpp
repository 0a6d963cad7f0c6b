/*
 * Runs a python3 child process that acts as the TCP client and talks to it over two pipes, one for
 * commands and one for replies. The constructor writes the script to disk, starts the child and
 * keeps the parent's pipe ends; write() sends command lines and reply() cuts the child's output
 * back into lines. The script handles commands in order and answers each with one line, so replies
 * must be fetched in the order the commands were sent. Closing the command pipe is what ends the
 * child, which the destructor then reaps.
 */
#include "pythonPeer.h"

#include "support/engineTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

// Bytes received past a line stay in `pending` for the next recvline or recveof, and a new connect
// clears them. Exceptions in a command become an "error" reply, so the loop survives a refused
// connect or a reset. Floods run on their own thread to leave the loop free for further commands;
// flood_for counts whole batches only, so if the third batch fails it reports 2000 even though
// part of that batch may have been sent.
const char* const PeerScript = R"PY(
import socket, struct, sys, threading, time

sock = None
pending = b""
flood = None

def reply(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()

def recv_some():
    global pending
    data = sock.recv(65536)
    pending += data
    return data

def flood_lines(count):
    for i in range(count):
        sock.sendall(b"line:%d\n" % i)

flood_sent = 0

def flood_for(seconds, start):
    # Lines "line:<i>" from `start` on, in batches, as fast as the link takes them; counts the
    # lines of every batch sent whole (a link that closes ends it).
    global flood_sent
    flood_sent = 0
    end = time.monotonic() + seconds
    i = start
    try:
        while time.monotonic() < end:
            sock.sendall(b"".join(b"line:%d\n" % n for n in range(i, i + 1000)))
            i += 1000
            flood_sent += 1000
    except OSError:
        pass

for raw in sys.stdin:
    words = raw.split()
    if not words:
        continue
    cmd = words[0]
    try:
        if cmd == "connect":
            port = int(words[1])
            deadline = time.monotonic() + (float(words[2]) if len(words) > 2 else 0)
            while True:
                try:
                    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
                    break
                except OSError:
                    if time.monotonic() >= deadline:
                        raise
                    time.sleep(0.05)
            sock.settimeout(10)
            pending = b""
            reply("ok")
        elif cmd == "send":
            sock.sendall(bytes.fromhex(words[1]) if len(words) > 1 else b"")
            reply("ok")
        elif cmd == "recvline":
            try:
                while b"\n" not in pending:
                    if not recv_some():
                        out, pending = pending, b""
                        reply("eof " + out.hex())
                        break
                else:
                    line, _, pending = pending.partition(b"\n")
                    reply("line " + (line + b"\n").hex())
            except socket.timeout:
                reply("timeout " + pending.hex())
        elif cmd == "recveof":
            try:
                while recv_some():
                    pass
                out, pending = pending, b""
                sock.close()   # as a client does once the game has closed the link
                reply("eof " + out.hex())
            except socket.timeout:
                reply("timeout " + pending.hex())
        elif cmd == "shutwr":
            sock.shutdown(socket.SHUT_WR)
            reply("ok")
        elif cmd == "close":
            sock.close()
            reply("ok")
        elif cmd == "reset":
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            sock.close()
            reply("ok")
        elif cmd == "floodasync":
            flood = threading.Thread(target=flood_lines, args=(int(words[1]),))
            flood.start()
            reply("ok")
        elif cmd == "waitflood":
            flood.join()
            reply("flooded " + words[1])
        elif cmd == "floodfor":
            flood = threading.Thread(target=flood_for, args=(float(words[1]), int(words[2])))
            flood.start()
            reply("ok")
        elif cmd == "floodsent":
            flood.join()
            reply("flooded %d" % flood_sent)
        elif cmd == "nonreading":
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            reply("ok")
        else:
            reply("error unknown " + cmd)
    except Exception as e:
        reply("error " + type(e).__name__ + " " + str(e).replace("\n", " "))
)PY";

// The script is written once per process, and later peers reuse the same path.
std::string peerScriptPath() {
   static std::once_flag once;
   static std::string path;
   std::call_once(once, [] {
      path = makeTempDir() + "/peer.py";
      writeFile(path, PeerScript);
   });
   return path;
}

} // namespace

PythonPeer::PythonPeer() {
   int in[2], out[2];
   // Close-on-exec keeps these descriptors out of every spawned program. If a child inherited the
   // write end of a command pipe, that pipe would never reach its end and closing mIn would not
   // stop the script.
   if (pipe2(in, O_CLOEXEC) != 0)
      return;
   if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
   }
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   // The copies made by dup2 do not carry the close-on-exec flag, so the child keeps exactly these
   // two as its standard input and output.
   posix_spawn_file_actions_adddup2(&actions, in[0], 0);
   posix_spawn_file_actions_adddup2(&actions, out[1], 1);
   std::string script = peerScriptPath();
   std::string py = "python3", unbuffered = "-u";
   char* argv[] = {py.data(), unbuffered.data(), script.data(), nullptr};
   pid_t pid = 0;
   const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
   posix_spawn_file_actions_destroy(&actions);
   // The child's ends are closed here so that, once the child exits, reading its output gives end
   // of file and reply() can answer "peer ended".
   close(in[0]);
   close(out[1]);
   // posix_spawnp returns an error number instead of setting errno. On failure the members keep
   // their -1, so isRunning() and write() return false.
   if (rc != 0) {
      close(in[1]);
      close(out[0]);
      return;
   }
   mPid = pid;
   mIn = in[1];
   mOut = out[0];
}

PythonPeer::~PythonPeer() {
   if (mIn >= 0)
      close(mIn);   // the script ends at the end of its input
   if (mPid > 0) {
      int status = 0;
      // WNOHANG makes waitpid return 0 while the child still runs, so this polls. The 15 s exceed
      // the script's 10 s socket timeout, giving a blocked socket call time to end by itself.
      if (!waitFor([&] { return waitpid(mPid, &status, WNOHANG) == mPid; }, std::chrono::seconds(15))) {
         kill(mPid, SIGKILL);
         // Reaps the killed child, which would otherwise stay as a zombie.
         waitpid(mPid, &status, 0);
      }
   }
   if (mOut >= 0)
      close(mOut);
}

bool PythonPeer::write(const std::string& line) {
   if (mIn < 0)
      return false;
   std::string text = line + "\n";
   size_t done = 0;
   // A pipe may accept only part of a long line, so the rest is sent from `done` on.
   while (done < text.size()) {
      const ssize_t n = ::write(mIn, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR)
         continue;
      if (n <= 0)
         return false;
      done += static_cast<size_t>(n);
   }
   return true;
}

std::string PythonPeer::reply(std::chrono::milliseconds timeout) {
   // The deadline is fixed once, so output trickling in without a newline cannot extend the wait.
   const auto deadline = std::chrono::steady_clock::now() + timeout;
   for (;;) {
      // Buffered lines are looked for before the clock is checked: after one read of "ok\nok\n",
      // two calls return "ok" without polling. A reply that comes after its call timed out is
      // handed to the next call.
      const size_t nl = mPending.find('\n');
      if (nl != std::string::npos) {
         std::string line = mPending.substr(0, nl);
         mPending.erase(0, nl + 1);
         return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (mOut < 0 || left.count() <= 0)
         return "timeout";
      pollfd p{mOut, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR)
         continue;
      if (r <= 0)
         return "timeout";
      char buf[65536];
      const ssize_t n = read(mOut, buf, sizeof(buf));
      if (n <= 0)
         return "peer ended";
      mPending.append(buf, static_cast<size_t>(n));
   }
}

// Returns the oldest unread reply, so replies to earlier write() calls must be fetched first.
std::string PythonPeer::command(const std::string& line, std::chrono::milliseconds timeout) {
   if (!write(line))
      return "peer not running";
   return reply(timeout);
}

std::string PythonPeer::toHex(const std::string& bytes) {
   static const char* digits = "0123456789abcdef";
   std::string out;
   out.reserve(bytes.size() * 2);
   // Unsigned, so that bytes from 0x80 up index the table correctly: 0xff gives 15 and 15, "ff".
   for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
   }
   return out;
}

std::string PythonPeer::fromHex(const std::string& hex) {
   // Takes lowercase digits, as toHex() and Python's hex() produce them: "3a" becomes 3 * 16 + 10
   // = 58, a colon.
   auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
   std::string out;
   // An odd digit at the end is ignored.
   for (size_t i = 0; i + 1 < hex.size(); i += 2)
      out += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
   return out;
}

int countThreads() {
   // A sanitizer starts a helper thread of its own with the first thread the process makes;
   // making one first keeps that helper out of every difference of two counts.
   static const bool warmedUp = [] {
      std::thread([] {}).join();
      return true;
   }();
   (void)warmedUp;
   int n = 0;
   if (DIR* d = opendir("/proc/self/task")) {
      // Skips "." and ".."; the other entries are one per thread.
      while (dirent* e = readdir(d))
         n += e->d_name[0] != '.';
      closedir(d);
   }
   return n;
}
