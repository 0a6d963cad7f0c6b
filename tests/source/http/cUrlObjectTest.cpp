// The HTTP object against a local python3 http.server (and an HTTPS one with a self-signed
// certificate made for the run), driven through its script methods as a game script would.
#include "httpTestServer.h"

#include "source/http/cUrlObject.h"

#include "platform/platform.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

// Each test makes its requests from script and checks them from outside: by the console log, by
// the script variables that onLine fills, and in places by the object's stored response. The two
// servers are shared by the whole suite.
class CUrlObjectTest : public EngineTest {
protected:
   static void SetUpTestSuite() {
      curl_global_init(CURL_GLOBAL_SSL);
      sServer = new HttpTestServer();
      // Without a certificate there is no HTTPS server and the pointer stays null. Only the
      // certificate test asks for it, so the others run regardless.
      const std::string certDir = HttpTestServer::makeSelfSignedCertificate();
      sTlsServer = certDir.empty() ? nullptr : new HttpTestServer(certDir);
   }
   static void TearDownTestSuite() {
      delete sServer;
      delete sTlsServer;
      sServer = sTlsServer = nullptr;
   }

   void SetUp() override {
      // The base class goes first, as the console variables below are set on the engine it
      // prepares.
      EngineTest::SetUp();
      // A fatal failure in SetUp keeps the test body from running, so no test makes requests to a
      // server that did not start.
      ASSERT_TRUE(sServer && sServer->isRunning());
      // No test may hang the run for long: a server that never answers fails within this.
      Con::setVariable("$pref::HTTP::Timeout", "10");
   }

   static void defineOnLine() {
      Con::evaluate("function CUrlObject::onLine(%this, %text) { $Http::calls++; $Http::text = %text; }", false,
                    "test.cs");
   }

   // One request on a new object, made by the script method; the object is deleted after.
   static void request(const std::string& method, const std::string& url, const std::string& body = "") {
      // Cleared before each request, so that a request whose onLine never runs cannot pass on what
      // an earlier one left.
      Con::setVariable("$Http::calls", "0");
      Con::setVariable("$Http::text", "");
      // The URL and the body go in through variables and not in the script text, so quotes,
      // percent signs or spaces in them need no escaping.
      Con::setVariable("$url", url.c_str());
      Con::setVariable("$body", body.c_str());
      const std::string call = method == "post" ? "%r.post($url, $body);" : "%r.get($url);";
      // The request runs to its end inside this call, so the counters and the log can be read as
      // soon as it returns.
      Con::evaluate(("%r = new CUrlObject(); " + call + " %r.delete();").c_str(), false, "test.cs");
   }

   static S32 calls() { return Con::getIntVariable("$Http::calls"); }
   static std::string text() { return Con::getVariable("$Http::text"); }

   static HttpTestServer* sServer;
   static HttpTestServer* sTlsServer;
};

HttpTestServer* CUrlObjectTest::sServer = nullptr;
HttpTestServer* CUrlObjectTest::sTlsServer = nullptr;

// One row of the request table: what to send, and what the log and onLine must show for it.
struct RequestCase {
   const char* name;
   const char* method;   // "get" or "post"
   std::string url;
   std::string body;
   int result;            // libcurl's code in "HTTP return: %d"
   // False means that onLine must not be called at all; `text` is then not compared.
   bool onLine;
   std::string text;      // what onLine got
   std::string message;   // a console line that must appear ("" for none)
   // Value for the timeout setting, in seconds; rows that leave it null get 10.
   const char* timeout = nullptr;
};

TEST_F(CUrlObjectTest, RequestsAgainstARealServer) {
   defineOnLine();
   // A port that refuses connections, for the row that must fail to connect. Zero would mean that
   // none was found.
   const unsigned deadPort = closedPort();
   ASSERT_NE(deadPort, 0u);
   const std::string noOnLine;
   // A result of 0 says that the transfer worked, not that the page was found: the 404 row has it
   // too. The zero-byte row sends "before", a zero byte and "after", 6 + 1 + 5 = 12 bytes, of
   // which onLine gets the first 6. The size limit of 67108864 bytes is 64 MiB. URLs of other
   // schemes are refused both when given directly and when reached by a redirect.
   const RequestCase cases[] = {
       {"get", "get", sServer->url("/echo?a=1"), "", 0, true, "method=GET path=/echo?a=1 body=", ""},
       {"post body and method", "post", sServer->url("/echo"), "name=v%20x&n=2", 0, true,
        "method=POST path=/echo body=name=v%20x&n=2", ""},
       {"post with an empty body", "post", sServer->url("/echo"), "", 0, true, "method=POST path=/echo body=", ""},
       {"redirect chain", "get", sServer->url("/chain/5"), "", 0, true, "end of chain method=GET body=", ""},
       {"endless redirect", "get", sServer->url("/loop"), "", CURLE_TOO_MANY_REDIRECTS, false, noOnLine,
        "the request failed: Maximum (255) redirects followed"},
       {"404 is a body like any", "get", sServer->url("/missing"), "", 0, true, "no such page", ""},
       {"empty body", "get", sServer->url("/empty"), "", 0, true, "", ""},
       {"large body", "get", sServer->url("/large"), "", 0, true, HttpTestServer::largeBody(), ""},
       {"zero byte in the body", "get", sServer->url("/zero"), "", 0, true, "before",
        "the response holds a zero byte; onLine gets the 6 byte(s) before it (of 12)"},
       {"body past the limit", "get", sServer->url("/endless"), "", CURLE_WRITE_ERROR, false, noOnLine,
        "the response is larger than 67108864 bytes; the request was stopped."},
       {"closed port", "get", "http://127.0.0.1:" + std::to_string(deadPort) + "/", "", CURLE_COULDNT_CONNECT, false,
        noOnLine, "the request failed: Failed to connect"},
       {"server that never answers", "get", sServer->url("/silent"), "", CURLE_OPERATION_TIMEDOUT, false, noOnLine,
        "the request failed: Operation timed out", "0.3"},
       {"post to a server that never answers", "post", sServer->url("/silent"), "x=1", CURLE_OPERATION_TIMEDOUT,
        false, noOnLine, "the request failed: Operation timed out", "0.3"},
       {"file URL", "get", "file:///etc/hostname", "", CURLE_UNSUPPORTED_PROTOCOL, false, noOnLine,
        "CUrlObject::get: only http and https URLs are fetched"},
       {"ftp URL", "get", "ftp://127.0.0.1:" + std::to_string(deadPort) + "/", "", CURLE_UNSUPPORTED_PROTOCOL, false,
        noOnLine, "only http and https URLs are fetched"},
       {"post to a file URL", "post", "file:///tmp/x", "a", CURLE_UNSUPPORTED_PROTOCOL, false, noOnLine,
        "CUrlObject::post: only http and https URLs are fetched"},
       {"redirect to a file URL", "get", sServer->url("/tofile"), "", CURLE_UNSUPPORTED_PROTOCOL, false, noOnLine,
        "only http and https URLs are fetched"},
       {"not a URL", "get", "::not a url::", "", CURLE_URL_MALFORMAT, false, noOnLine, "the request failed: "},
       {"header line larger than curl takes", "get", sServer->url("/bigheader"), "", CURLE_OUT_OF_MEMORY, false,
        noOnLine, "CUrlObject::get: the server's response header is too large (a header line over the 102400 bytes"},
   };
   for (const RequestCase& c : cases) {
      SCOPED_TRACE(c.name);
      // Set for each row, so that the 0.3 seconds of one row do not carry over to the next.
      Con::setVariable("$pref::HTTP::Timeout", c.timeout ? c.timeout : "10");
      // A new capture for each row: a line logged by an earlier one cannot satisfy this one's
      // checks.
      LogCapture log;
      request(c.method, c.url, c.body);
      EXPECT_TRUE(log.contains("HTTP return: " + std::to_string(c.result))) << log.text();
      EXPECT_EQ(calls(), c.onLine ? 1 : 0);
      if (c.onLine) {
         // The sizes are compared first and the text through EXPECT_TRUE, so a mismatch in the
         // large body prints two numbers and 200 characters instead of the whole of both texts.
         EXPECT_EQ(text().size(), c.text.size());
         EXPECT_TRUE(text() == c.text) << text().substr(0, 200);
      }
      if (!c.message.empty()) {
         EXPECT_TRUE(log.contains(c.message)) << log.text();
      }
      // A failed request logs exactly one error and a successful one none. The notice about the
      // zero byte must therefore not be logged as an error, since that row's result is 0.
      EXPECT_EQ(log.count(Con::Error), c.result == 0 ? 0u : 1u) << log.text();
   }
}

TEST_F(CUrlObjectTest, SelfSignedCertificateFailsVerification) {
   // A missing HTTPS server fails this test and does not skip it.
   ASSERT_TRUE(sTlsServer && sTlsServer->isRunning()) << "no TLS test server (openssl or python ssl missing)";
   defineOnLine();
   for (const char* method : {"get", "post"}) {
      SCOPED_TRACE(method);
      LogCapture log;
      // The body is used by the post only; the get ignores it.
      request(method, sTlsServer->url("/echo"), "secret=1");
      EXPECT_TRUE(log.contains("HTTP return: " + std::to_string(CURLE_PEER_FAILED_VERIFICATION))) << log.text();
      EXPECT_TRUE(log.contains("SSL certificate problem: self-signed certificate")) << log.text();
      // Nothing may reach the script from a server whose certificate was not accepted.
      EXPECT_EQ(calls(), 0);
   }
}

TEST_F(CUrlObjectTest, EachRequestHandsOnItsOwnBodyOnly) {
   defineOnLine();
   Con::setVariable("$echo", sServer->url("/echo").c_str());
   Con::setVariable("$loop", sServer->url("/loop").c_str());
   Con::setVariable("$chain", sServer->url("/chain/2").c_str());
   // The object lives in a global variable, so that all steps but the last use the same one and
   // anything left over from a request would show in the next.
   Con::evaluate("$r = new CUrlObject();", false, "test.cs");
   // `calls` is the running total after the step, and `text` is what the latest onLine received.
   // After the failed $loop request both therefore keep the values of the step before.
   struct Step {
      const char* call;
      int calls;
      const char* text;
   };
   const Step steps[] = {
       // Bodies do not pile up across requests, nor does a failed request's part carry over.
       {"$r.get($echo @ \"?1\");", 1, "method=GET path=/echo?1 body="},
       {"$r.get($echo @ \"?2\");", 2, "method=GET path=/echo?2 body="},
       {"$r.get($loop);", 2, "method=GET path=/echo?2 body="},
       {"$r.post($echo, \"k=v\");", 3, "method=POST path=/echo body=k=v"},
       // A get after a post is a plain GET, without the post's body.
       {"$r.get($echo);", 4, "method=GET path=/echo body="},
       // A post follows no redirect, whatever an earlier get on the object set: the 302's own
       // (empty) body is the answer, as on a fresh object.
       {"$r.post($chain, \"k=v\");", 5, ""},
       {"$r.get($chain);", 6, "end of chain method=GET body="},
       {"$r.post($chain, \"k=v\");", 7, ""},
       {"$fresh = new CUrlObject(); $fresh.post($chain, \"k=v\");", 8, ""},
   };
   // Only the counter needs a reset: the first step overwrites the text.
   Con::setVariable("$Http::calls", "0");
   for (const Step& s : steps) {
      SCOPED_TRACE(s.call);
      Con::evaluate(s.call, false, "test.cs");
      EXPECT_EQ(calls(), s.calls);
      EXPECT_EQ(text(), s.text);
   }
   CUrlObject* obj = nullptr;
   ASSERT_TRUE(Sim::findObject(Con::getVariable("$r"), obj));
   // The last request made on $r was the post to the chain, answered by a 302 with an empty body,
   // so none of the earlier bodies may be left here.
   EXPECT_EQ(obj->getResponse(), "");
}

TEST_F(CUrlObjectTest, StopRequestAbortsATransferInProgressThreaded) {
   defineOnLine();
   // The server creates this file once the header and part of the body are out, which tells the
   // test that the transfer is under way.
   const std::string mark = makeTempDir() + "/headers-sent";
   // Longer than any wait here: only the quit request can end the request in time.
   Con::setVariable("$pref::HTTP::Timeout", "60");
   // The main thread is busy inside the request, so the interrupt has to come from another one. If
   // the mark never appears no interrupt is made, and the request runs into its 60 second timeout
   // and fails the check on the time.
   std::thread quitter([&] {
      if (waitFor([&] { return Platform::isFile(mark.c_str()); }, std::chrono::seconds(20)))
         Con::requestInterrupt();
   });
   LogCapture log;
   const auto start = std::chrono::steady_clock::now();
   request("get", sServer->url("/stall?mark=" + mark));
   const auto took = std::chrono::steady_clock::now() - start;
   // Joined before the checks, since the thread uses `mark` by reference.
   quitter.join();
   // Well under the 60 second timeout, so the request cannot have ended by that.
   EXPECT_LT(took, std::chrono::seconds(20));
   EXPECT_TRUE(log.contains("HTTP return: " + std::to_string(CURLE_ABORTED_BY_CALLBACK))) << log.text();
   EXPECT_TRUE(log.contains("CUrlObject::get: the request was aborted: the script that made it is being stopped."))
       << log.text();
   // The script that made it stops there, which spends the request.
   EXPECT_TRUE(log.contains("test.cs (1): script interrupted")) << log.text();
   // The four bytes that had already arrived are not handed on.
   EXPECT_EQ(calls(), 0);

   // Made after the stop (as onExit would), a request still runs.
   LogCapture after;
   request("post", sServer->url("/echo"), "bye=1");
   EXPECT_TRUE(after.contains("HTTP return: 0")) << after.text();
   EXPECT_EQ(text(), "method=POST path=/echo body=bye=1");
}

TEST_F(CUrlObjectTest, WithoutOnLineTheRequestIsStillMade) {
   LogCapture log;
   Con::setVariable("$url", sServer->url("/echo").c_str());
   // No onLine is defined here. The object is kept in $r so that its response can be read
   // afterwards.
   Con::evaluate("$r = new CUrlObject(); $r.post($url, \"seen=1\");", false, "test.cs");
   EXPECT_TRUE(log.contains("HTTP return: 0")) << log.text();
   // A missing onLine is no fault: neither an error nor a warning may be logged.
   EXPECT_EQ(log.count(Con::Error) + log.count(Con::Warning), 0u) << log.text();
   CUrlObject* obj = nullptr;
   ASSERT_TRUE(Sim::findObject(Con::getVariable("$r"), obj));
   EXPECT_EQ(obj->getResponse(), "method=POST path=/echo body=seen=1");
}

TEST_F(CUrlObjectTest, OnLineMayDeleteItsOwnObject) {
   // The object is deleted while its own get is still running, so get must not touch the object
   // once onLine has returned.
   Con::evaluate("function CUrlObject::onLine(%this, %text) { $Http::text = %text; %this.delete(); }", false,
                 "test.cs");
   Con::setVariable("$url", sServer->url("/echo").c_str());
   Con::evaluate("$r = new CUrlObject(); $r.get($url);", false, "test.cs");
   EXPECT_EQ(text(), "method=GET path=/echo body=");
   // A result of "0" shows that the deletion really took place.
   EXPECT_EQ(Con::evaluate("return isObject($r);", false, "test.cs"), std::string("0"));
}

TEST_F(CUrlObjectTest, TimeoutSettingThatIsNotANumberFallsBackToTheDefault) {
   defineOnLine();
   // One value that is no number, one that is zero and one that is negative: each is replaced by
   // the default, and the request is still made.
   for (const char* value : {"abc", "0", "-5"}) {
      SCOPED_TRACE(value);
      Con::setVariable("$pref::HTTP::Timeout", value);
      LogCapture log;
      request("get", sServer->url("/echo"));
      EXPECT_TRUE(log.contains(std::string("$pref::HTTP::Timeout \"") + value +
                               "\" is not a positive number of seconds; 30 is used."))
          << log.text();
      EXPECT_EQ(calls(), 1);
   }
}

TEST_F(CUrlObjectTest, WrongArgumentCountsPrintTheUsageAndSendNothing) {
   defineOnLine();
   Con::evaluate("$r = new CUrlObject();", false, "test.cs");
   // `usage` is the part of the usage line that names the arguments, which is enough to tell the
   // methods apart.
   const struct {
      const char* call;
      const char* usage;
   } cases[] = {
       {"$r.get();", "(string url)"},
       {"$r.get(\"http://127.0.0.1:1/\", 2);", "(string url)"},
       {"$r.post(\"http://127.0.0.1:1/\");", "(string url, string params)"},
   };
   for (const auto& c : cases) {
      SCOPED_TRACE(c.call);
      LogCapture log;
      Con::evaluate(c.call, false, "test.cs");
      EXPECT_TRUE(log.contains(c.usage)) << log.text();
      // The other tests find this line after each request, failed ones included, so its absence
      // shows that none was made.
      EXPECT_FALSE(log.contains("HTTP return")) << log.text();
   }
}

} // namespace
