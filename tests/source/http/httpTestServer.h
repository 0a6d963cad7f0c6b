// A local HTTP (or HTTPS) server for the HTTP object's tests: python3's http.server on a free
// port of 127.0.0.1, with a handler that reports what it saw and serves the awkward cases:
//   /echo            "method=<M> path=<P> body=<B>"
//   /chain/<n>       redirects n times, then "end of chain method=<M> body=<B>"
//   /loop            redirects to itself for ever
//   /missing         404 with "no such page"
//   /empty           200 with no body
//   /large           LargeBodySize bytes of largeBody()
//   /zero            "before", a zero byte, "after"
//   /tofile          redirects to a file:// URL
//   /silent          never answers
//   /stall?mark=F    the header and 4 of 100 body bytes, then nothing; makes file F once they are out
//   /bigheader       a 200,000-byte header line
//   /endless         a body longer than anything the object keeps
#pragma once

#include <string>
#include <sys/types.h>

class HttpTestServer {
public:
   static constexpr size_t LargeBodySize = 3u << 20;
   static std::string largeBody();

   // tlsDir: a folder with cert.pem and key.pem to serve HTTPS with; "" for plain HTTP.
   explicit HttpTestServer(const std::string& tlsDir = "");
   ~HttpTestServer();
   HttpTestServer(const HttpTestServer&) = delete;
   HttpTestServer& operator=(const HttpTestServer&) = delete;

   bool isRunning() const { return mPort != 0; }
   unsigned port() const { return mPort; }
   // "http://127.0.0.1:<port><path>" (or https).
   std::string url(const std::string& path) const;

   // Makes a self-signed certificate for "localhost" in a new folder; "" when openssl failed.
   static std::string makeSelfSignedCertificate();

private:
   pid_t mPid = -1;
   unsigned mPort = 0;
   bool mTls = false;
};

// A TCP port of 127.0.0.1 that nobody listens on (bound for a moment, then closed).
unsigned closedPort();
