// HTTP requests from scripts. A script makes a CUrlObject and calls get(url) or post(url, params);
// the call blocks until the request ends (at most $pref::HTTP::Timeout seconds, or until the
// running script is asked to stop, as SIGINT and SIGTERM do), and when it succeeded the object's onLine(%this, %text) gets the
// response body.
//   %req = new CUrlObject();  %req.get("http://host/page");   // -> CUrlObject::onLine(%req, body)
// Only http and https URLs are fetched (redirects too), and TLS certificates are verified.
#pragma once

#include "sim/simObject.h"

#include <memory>
#include <string>

class CUrlObject : public SimObject {
   typedef SimObject Parent;

public:
   // Used when $pref::HTTP::Timeout is unset or not a positive number of seconds.
   static constexpr F32 DefaultTimeoutSeconds = 30.0f;
   static constexpr S32 MaxRedirects = 255;
   // A body larger than this ends the request as failed instead of taking the game's memory.
   static constexpr size_t MaxResponseBytes = 64u << 20;

   CUrlObject();
   ~CUrlObject() override;

   // Each returns libcurl's result code (0: success, the body went to onLine), or -1 when the
   // object has no handle and nothing was done.
   S32 post(const char* url, const char* params);
   S32 get(const char* url);

   // The body of the last request (what onLine was or would have been given).
   const std::string& getResponse() const { return response; }

   static void initPersistFields();
   DECLARE_CONOBJECT(CUrlObject);

private:
   struct Handle;
   static size_t writeCallback(char* data, size_t size, size_t count, void* user);
   static size_t headerCallback(char* data, size_t size, size_t count, void* user);
   S32 perform(const char* method);
   // Runs the request to its end, or until a stop request (Con::requestInterrupt); curl's result.
   int transfer();

   std::unique_ptr<Handle> handle;   // the libcurl easy handle; null when it could not be made
   std::string response;
   bool responseTooLarge = false;
   bool headerComplete = false;   // the current response's header has ended
   bool stopAborted = false;      // the last transfer was given up for a stop request
};
