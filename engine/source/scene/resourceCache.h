// Resource files that several objects share: one loaded copy per path (case does not count, as
// the engine's paths do not), kept while some object holds it, and a bounded read of a whole
// file (a file larger than its format could need is refused before it is read).
//   static ResourceCache<InteriorResource> cache;
//   if (auto r = cache.find(path)) return r;
//   std::string bytes, error;
//   if (!readResourceFile(path, MaxBytes, &bytes, &error)) ...
//   cache.insert(path, loaded);
#pragma once

#include "platform/types.h"

#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <string>

template <class T> class ResourceCache {
public:
   std::shared_ptr<T> find(const char* path) const {
      auto it = mEntries.find(key(path));
      return it == mEntries.end() ? nullptr : it->second.lock();
   }
   void insert(const char* path, const std::shared_ptr<T>& resource) { mEntries[key(path)] = resource; }
   void clear() { mEntries.clear(); }

private:
   static std::string key(const char* path) {
      std::string k = path ? path : "";
      for (char& c : k)
         c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return k;
   }
   std::map<std::string, std::weak_ptr<T>> mEntries;
};

// The whole file in `out`; false with "cannot open the file", "cannot read the file" or "larger
// than <n> bytes" in `error`.
inline bool readResourceFile(const char* path, U64 maxBytes, std::string* out, std::string* error) {
   std::ifstream in(path, std::ios::binary);
   if (!in) {
      *error = "cannot open the file";
      return false;
   }
   in.seekg(0, std::ios::end);
   std::streamoff size = in.tellg();
   in.seekg(0);
   if (size < 0 || static_cast<U64>(size) > maxBytes) {
      *error = "larger than " + std::to_string(maxBytes) + " bytes";
      return false;
   }
   out->resize(static_cast<size_t>(size));
   if (size > 0 && !in.read(out->data(), size)) {
      *error = "cannot read the file";
      return false;
   }
   return true;
}
