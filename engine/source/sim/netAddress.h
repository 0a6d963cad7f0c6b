// NetAddress: an IPv4 address and UDP port, as scripts write them ("127.0.0.1:28000", also with
// the engine's "IP:" prefix, or "localhost:28000"). Names are not looked up (that would block the
// main loop on a name server): an address is numeric or "localhost".
//   std::string why;
//   std::optional<NetAddress> a = NetAddress::parse("IP:10.0.0.2:28000", why);
#pragma once

#include "platform/types.h"

#include <optional>
#include <string>
#include <string_view>

struct NetAddress {
   U32 ip = 0;       // host byte order
   U16 port = 0;
   bool valid = false;

   bool isValid() const { return valid; }
   // "a.b.c.d:port".
   std::string toString() const;
   bool operator==(const NetAddress& o) const { return valid == o.valid && ip == o.ip && port == o.port; }
   bool operator!=(const NetAddress& o) const { return !(*this == o); }
   bool operator<(const NetAddress& o) const { return ip != o.ip ? ip < o.ip : port < o.port; }

   // Nullopt, with the reason in `error`, for anything but "[IP:]a.b.c.d:port" or "localhost:port".
   static std::optional<NetAddress> parse(std::string_view text, std::string& error);
   static NetAddress make(U32 ip, U16 port) { return NetAddress{ip, port, true}; }
};
