/*
 * Runs a small python3 web server as a child process and hands out URLs that point to it. The
 * constructor writes the script to a temporary directory, starts it with its standard output on a
 * pipe and waits for the one line that names the port; url() then builds addresses from that port,
 * and the destructor ends and reaps the child. Given a directory with a certificate, the same
 * script serves HTTPS. Helpers make such a certificate, rebuild the large body for comparison and
 * find a port on which nobody listens.
 */
#include "httpTestServer.h"

#include "support/engineTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

// Declared by hand, as POSIX leaves it to the program; the child gets the parent's environment
// through it.
extern char** environ;

namespace {

// The first argument is the size of the large body; a second, if given, is the certificate
// directory and turns TLS on. Binding to port 0 lets the system pick a free port, and the port is
// printed only once the socket is listening. Each request has its own thread, so a path that
// sleeps for an hour holds up no other request. The string is raw, which leaves escapes such as
// \x00 for Python to read.
const char* const ServerScript = R"PY(
import http.server, ssl, sys, time

def large_body(size):
    line = b"".join(bytes([97 + (i % 26)]) for i in range(63)) + b"\n"
    return (line * (size // len(line) + 1))[:size]

LARGE_SIZE = int(sys.argv[1])
LARGE = large_body(LARGE_SIZE)

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n) if n else b""
        path = self.path
        method = self.command.encode()
        if path.startswith("/echo"):
            self.reply(200, b"method=" + method + b" path=" + path.encode() + b" body=" + body)
        elif path.startswith("/chain/"):
            left = int(path.split("/")[2])
            if left > 0:
                self.reply(302, b"", [("Location", "/chain/%d" % (left - 1))])
            else:
                self.reply(200, b"end of chain method=" + method + b" body=" + body)
        elif path == "/loop":
            self.reply(302, b"", [("Location", "/loop")])
        elif path == "/missing":
            self.reply(404, b"no such page")
        elif path == "/empty":
            self.reply(200, b"")
        elif path == "/large":
            self.reply(200, LARGE)
        elif path == "/zero":
            self.reply(200, b"before\x00after")
        elif path == "/tofile":
            self.reply(302, b"", [("Location", "file:///etc/hostname")])
        elif path == "/silent":
            time.sleep(3600)
        elif path.startswith("/stall"):
            # The header and part of the body, then nothing; ?mark=FILE is made once they are out.
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"part")
            self.wfile.flush()
            if "?mark=" in path:
                open(path.split("?mark=", 1)[1], "w").close()
            time.sleep(3600)
        elif path == "/bigheader":
            self.send_response(200)
            self.send_header("X-Big", "h" * 200000)
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        elif path == "/endless":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            chunk = b"e" * (1 << 20)
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                pass   # the client gave up, as it should
        else:
            self.reply(400, b"unknown path " + path.encode())

    do_GET = handle_any
    do_POST = handle_any

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 2:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[2] + "/cert.pem", sys.argv[2] + "/key.pem")
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
sys.stdout.write("port %d\n" % server.server_address[1])
sys.stdout.flush()
server.serve_forever()
)PY";

// Written once per process and shared by both servers; call_once keeps a second caller waiting
// until the file is complete.
std::string serverScriptPath() {
   static std::once_flag once;
   static std::string path;
   std::call_once(once, [] {
      path = makeTempDir() + "/server.py";
      writeFile(path, ServerScript);
   });
   return path;
}

// The first line the child writes, within a bounded time.
std::string readLine(int fd, std::chrono::milliseconds timeout) {
   // One deadline for the whole line: each round polls only for what is left, so bytes trickling
   // in cannot stretch the wait.
   const auto deadline = std::chrono::steady_clock::now() + timeout;
   std::string line;
   for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
         return line;
      pollfd p{fd, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left.count()));
      // A signal cut the poll short; the loop goes round again with the time that remains.
      if (r < 0 && errno == EINTR)
         continue;
      if (r <= 0)
         return line;
      char c;
      // The end of the pipe ends the line too, so a child that dies early yields an empty or
      // partial line at once, which the caller then rejects.
      if (read(fd, &c, 1) != 1 || c == '\n')
         return line;
      line += c;
   }
}

} // namespace

// Must produce the same bytes as large_body in the script. A line is 63 letters and a newline, 64
// bytes: the alphabet twice, then a to k.
std::string HttpTestServer::largeBody() {
   std::string line;
   for (int i = 0; i < 63; ++i)
      line += static_cast<char>('a' + i % 26);
   line += '\n';
   std::string body;
   // Room for one line more than the size, because the loop may overshoot by part of a line before
   // resize cuts it off.
   body.reserve(LargeBodySize + line.size());
   while (body.size() < LargeBodySize)
      body += line;
   body.resize(LargeBodySize);
   return body;
}

// A failure throws nothing: the constructor returns early, or finishes without setting the port.
HttpTestServer::HttpTestServer(const std::string& tlsDir) : mTls(!tlsDir.empty()) {
   int out[2];
   // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes as its
   // standard output stays open.
   if (pipe2(out, O_CLOEXEC) != 0)
      return;
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_adddup2(&actions, out[1], 1);
   posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
   // Named strings, because argv takes writable pointers that must stay valid until the spawn.
   std::string py = "python3", unbuffered = "-u", script = serverScriptPath();
   std::string size = std::to_string(LargeBodySize), dir = tlsDir;
   std::vector<char*> argv = {py.data(), unbuffered.data(), script.data(), size.data()};
   if (mTls)
      argv.push_back(dir.data());
   argv.push_back(nullptr);
   pid_t pid = 0;
   const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
   posix_spawn_file_actions_destroy(&actions);
   // The parent has to drop its own write end, or readLine would never see the pipe end when the
   // child dies.
   close(out[1]);
   if (rc != 0) {
      close(out[0]);
      return;
   }
   // Stored before the port is known, so the destructor also cleans up a child that never reported
   // one.
   mPid = pid;
   const std::string line = readLine(out[0], std::chrono::seconds(20));
   close(out[0]);
   // For "port 40123" the number starts at offset 5, just after the space.
   if (line.rfind("port ", 0) == 0)
      mPort = static_cast<unsigned>(std::atoi(line.c_str() + 5));
}

HttpTestServer::~HttpTestServer() {
   // Also keeps kill from being given 0 or a negative number, which would address whole groups of
   // processes.
   if (mPid <= 0)
      return;
   kill(mPid, SIGTERM);
   int status = 0;
   // Polls for ten seconds so the child can end on SIGTERM; after that SIGKILL ends it and the
   // blocking waitpid collects it, so no zombie is left behind.
   if (!waitFor([&] { return waitpid(mPid, &status, WNOHANG) == mPid; }, std::chrono::seconds(10))) {
      kill(mPid, SIGKILL);
      waitpid(mPid, &status, 0);
   }
}

std::string HttpTestServer::url(const std::string& path) const {
   return std::string(mTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(mPort) + path;
}

// Returns the directory that holds key.pem and cert.pem, or an empty string if openssl failed or
// is not installed.
std::string HttpTestServer::makeSelfSignedCertificate() {
   const std::string dir = makeTempDir();
   const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                           "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
                           dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
   if (std::system(cmd.c_str()) != 0)
      return "";
   return dir;
}

// Binds to port 0 so that the system assigns a free one, reads the number back and closes the
// socket without ever listening. Returns 0 if any step fails.
unsigned closedPort() {
   const int s = socket(AF_INET, SOCK_STREAM, 0);
   if (s < 0)
      return 0;
   sockaddr_in addr{};
   addr.sin_family = AF_INET;
   addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   socklen_t len = sizeof(addr);
   unsigned port = 0;
   if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
       getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port = ntohs(addr.sin_port);
   close(s);
   return port;
}
