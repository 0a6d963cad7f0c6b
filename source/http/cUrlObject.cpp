#include "source/http/cUrlObject.h"

#include "console/console.h"

#include <curl/curl.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

IMPLEMENT_CONOBJECT(CUrlObject);

namespace {

// Requests and their redirects may reach these schemes only: a script's URL (or a server's
// redirect) must not read local files or speak other protocols.
constexpr const char* AllowedProtocols = "http,https";

long timeoutMs() {
   const char* text = Con::getVariable("$pref::HTTP::Timeout");
   if (!*text)
      return static_cast<long>(CUrlObject::DefaultTimeoutSeconds * 1000);
   const F64 seconds = dAtof(text);
   if (!(seconds > 0) || !std::isfinite(seconds)) {
      Con::warnf("CUrlObject: $pref::HTTP::Timeout \"%s\" is not a positive number of seconds; %g is used.", text,
                 static_cast<F64>(CUrlObject::DefaultTimeoutSeconds));
      return static_cast<long>(CUrlObject::DefaultTimeoutSeconds * 1000);
   }
   const F64 ms = std::ceil(seconds * 1000);
   return ms >= static_cast<F64>(LONG_MAX) ? LONG_MAX : static_cast<long>(ms);
}

// How long the wait for network activity lasts before a stop request is looked at again.
constexpr int StopCheckMs = 50;

} // namespace

// The easy handle runs on a multi handle of its own (which also keeps its connections between
// requests), so that the object can wait for the network in short steps and notice a stop request.
struct CUrlObject::Handle {
   CURL* curl = nullptr;
   CURLM* multi = nullptr;
   char error[CURL_ERROR_SIZE] = {};

   Handle(CURL* c, CURLM* m) : curl(c), multi(m) {}
   ~Handle() {
      curl_multi_cleanup(multi);
      curl_easy_cleanup(curl);
   }
   Handle(const Handle&) = delete;
   Handle& operator=(const Handle&) = delete;
};

CUrlObject::CUrlObject() {
   CURL* curl = curl_easy_init();
   CURLM* multi = curl ? curl_multi_init() : nullptr;
   if (curl && multi)
      handle = std::make_unique<Handle>(curl, multi);
   else if (curl)
      curl_easy_cleanup(curl);
}

CUrlObject::~CUrlObject() = default;

void CUrlObject::initPersistFields() { Parent::initPersistFields(); }

size_t CUrlObject::writeCallback(char* data, size_t size, size_t count, void* user) {
   const size_t bytes = size * count;
   CUrlObject* self = static_cast<CUrlObject*>(user);
   if (!self)
      return bytes;
   if (bytes > MaxResponseBytes - self->response.size()) {
      self->responseTooLarge = true;
      return 0;   // ends the transfer with a write error
   }
   self->response.append(data, bytes);
   return bytes;
}

size_t CUrlObject::headerCallback(char* data, size_t size, size_t count, void* user) {
   const size_t bytes = size * count;
   CUrlObject* self = static_cast<CUrlObject*>(user);
   // A blank line ends a response's header; a status line starts the next (after a redirect or
   // an interim response).
   if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
      self->headerComplete = false;
   else if ((bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n'))
      self->headerComplete = true;
   return bytes;
}

int CUrlObject::transfer() {
   CURL* curl = handle->curl;
   CURLM* multi = handle->multi;
   if (curl_multi_add_handle(multi, curl) != CURLM_OK)
      return CURLE_FAILED_INIT;
   // The request blocks the script that made it, so a request to stop that script (SIGINT or
   // SIGTERM, a watchdog) ends it too, instead of the game waiting out the time-out. onExit runs
   // with the request spent, so a request it makes still runs.
   CURLcode result = CURLE_OK;
   for (;;) {
      int running = 0;
      const CURLMcode mc = curl_multi_perform(multi, &running);
      if (mc != CURLM_OK) {
         std::snprintf(handle->error, sizeof(handle->error), "%s", curl_multi_strerror(mc));
         result = CURLE_FAILED_INIT;
         break;
      }
      bool done = false;
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
         if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) {
            result = msg->data.result;
            done = true;
         }
      if (done)
         break;
      if (Con::isInterruptRequested()) {
         stopAborted = true;
         result = CURLE_ABORTED_BY_CALLBACK;
         break;
      }
      curl_multi_poll(multi, nullptr, 0, StopCheckMs, nullptr);
   }
   curl_multi_remove_handle(multi, curl);
   return result;
}

S32 CUrlObject::post(const char* url, const char* params) {
   if (!handle)
      return -1;
   CURL* curl = handle->curl;
   curl_easy_setopt(curl, CURLOPT_URL, url);
   // The handle keeps its own copy of the body, so the script's text may go at once.
   curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(std::strlen(params)));
   curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, params);
   // Options stay on the handle: a post must not follow redirects because a get on the same
   // object once asked for it.
   curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
   return perform("post");
}

S32 CUrlObject::get(const char* url) {
   if (!handle)
      return -1;
   CURL* curl = handle->curl;
   curl_easy_setopt(curl, CURLOPT_URL, url);
   // Back to a plain GET, without the body of an earlier post on this handle.
   curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
   curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
   curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(MaxRedirects));
   return perform("get");
}

S32 CUrlObject::perform(const char* method) {
   CURL* curl = handle->curl;
   curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
   curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
   curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
   curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
   // The request blocks the main loop, so it must end in bounded time; no signals, as the
   // program has other threads.
   curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs());
   curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
   curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CUrlObject::writeCallback);
   curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
   curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CUrlObject::headerCallback);
   curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
   curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, handle->error);
   handle->error[0] = '\0';

   // Each request hands on its own body only.
   response.clear();
   responseTooLarge = false;
   headerComplete = false;
   stopAborted = false;

   const CURLcode rc = static_cast<CURLcode>(transfer());
   Con::printf("HTTP return: %d", static_cast<S32>(rc));
   if (rc != CURLE_OK) {
      const char* why = handle->error[0] ? handle->error : curl_easy_strerror(rc);
      if (rc == CURLE_UNSUPPORTED_PROTOCOL)
         Con::errorf("CUrlObject::%s: only http and https URLs are fetched (%s).", method, why);
      else if (rc == CURLE_WRITE_ERROR && responseTooLarge)
         Con::errorf("CUrlObject::%s: the response is larger than %zu bytes; the request was stopped.", method,
                     MaxResponseBytes);
      else if (stopAborted)
         Con::errorf("CUrlObject::%s: the request was aborted: the script that made it is being stopped.", method);
      // curl says "out of memory" when one header line outgrows what it takes.
      else if (rc == CURLE_OUT_OF_MEMORY && !headerComplete)
         Con::errorf("CUrlObject::%s: the server's response header is too large (a header line over the %d "
                     "bytes curl takes); the request failed.",
                     method, CURL_MAX_HTTP_HEADER);
      else
         Con::errorf("CUrlObject::%s: the request failed: %s", method, why);
      return rc;
   }

   // Script texts end at a zero byte: say so rather than lose the rest silently.
   const size_t zero = response.find('\0');
   if (zero != std::string::npos)
      Con::warnf("CUrlObject::%s: the response holds a zero byte; onLine gets the %zu byte(s) before it (of %zu).",
                 method, zero, response.size());
   // A copy: onLine may delete this object, so nothing here touches it after the call.
   const std::string text(response.data(), zero == std::string::npos ? response.size() : zero);
   Con::executef(this, "onLine", text);
   return 0;
}

ConsoleMethod(CUrlObject, post, void, 4, 4, "(string url, string params)") { object->post(argv[2], argv[3]); }

ConsoleMethod(CUrlObject, get, void, 3, 3, "(string url)") { object->get(argv[2]); }
