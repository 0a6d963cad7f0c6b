/*
 * Converts between address text and the numeric ip and port. Parsing drops an optional prefix,
 * splits at the last colon, then checks the port before the host; parseNumber does the digit
 * checks for both. The first failure fills error and ends the parse; success leaves error alone.
 */
#include "sim/netAddress.h"

#include <strings.h>

std::string NetAddress::toString() const {
   if (!valid)
      return "";
   return std::to_string((ip >> 24) & 0xff) + "." + std::to_string((ip >> 16) & 0xff) + "." +
          std::to_string((ip >> 8) & 0xff) + "." + std::to_string(ip & 0xff) + ":" + std::to_string(port);
}

namespace {
// A decimal number of one to five digits no larger than `max`.
bool parseNumber(std::string_view s, U32 max, U32& out) {
   // The cap of five digits keeps v at 99999 or less, so it cannot overflow. Leading zeros count
   // as digits: "00080" gives 80, "000080" fails.
   if (s.empty() || s.size() > 5)
      return false;
   U32 v = 0;
   for (char c : s) {
      if (c < '0' || c > '9')
         return false;
      v = v * 10 + static_cast<U32>(c - '0');
   }
   if (v > max)
      return false;
   out = v;
   return true;
}
} // namespace

std::optional<NetAddress> NetAddress::parse(std::string_view text, std::string& error) {
   std::string_view t = text;
   if (t.size() >= 3 && strncasecmp(t.data(), "IP:", 3) == 0)
      t.remove_prefix(3);
   size_t colon = t.rfind(':');
   if (colon == std::string_view::npos) {
      error = "no port in \"" + std::string(text) + "\" (give address:port)";
      return std::nullopt;
   }
   std::string_view host = t.substr(0, colon);
   U32 port = 0;
   if (!parseNumber(t.substr(colon + 1), 65535, port) || port == 0) {
      error = "\"" + std::string(t.substr(colon + 1)) + "\" is not a port (1 to 65535)";
      return std::nullopt;
   }
   U32 ip = 0;
   if (host.size() == 9 && strncasecmp(host.data(), "localhost", 9) == 0) {
      ip = 0x7f000001u;
   } else {
      // Exactly four dot-separated parts of one to three digits, each at most 255.
      int parts = 0;
      size_t pos = 0;
      bool ok = true;
      while (ok) {
         size_t dot = host.find('.', pos);
         std::string_view part = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
         U32 v = 0;
         // An empty part fails in parseNumber, so "1..2.3" and a trailing dot are refused; a fifth
         // part ends the loop.
         ok = part.size() <= 3 && parseNumber(part, 255, v) && ++parts <= 4;
         ip = (ip << 8) | v;
         if (dot == std::string_view::npos)
            break;
         pos = dot + 1;
      }
      if (!ok || parts != 4) {
         error = "\"" + std::string(host) + "\" is not a numeric IPv4 address (names are not looked up)";
         return std::nullopt;
      }
   }
   return NetAddress::make(ip, static_cast<U16>(port));
}
