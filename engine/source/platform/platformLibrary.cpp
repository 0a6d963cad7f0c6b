#include "platform/platformLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace {
std::string lastLoaderError(const char* fallback) {
   const char* e = dlerror();
   return e ? std::string(e) : std::string(fallback);
}
} // namespace

DLibrary::DLibrary(DLibrary&& other) noexcept
   : mHandle(std::exchange(other.mHandle, nullptr)), mPath(std::move(other.mPath)), mError(std::move(other.mError)) {}

DLibrary& DLibrary::operator=(DLibrary&& other) noexcept {
   if (this != &other) {
      close();
      mHandle = std::exchange(other.mHandle, nullptr);
      mPath = std::move(other.mPath);
      mError = std::move(other.mError);
   }
   return *this;
}

bool DLibrary::open(const char* path) {
   close();
   mError.clear();
   if (!path || !*path) {
      mError = "DLibrary::open - no library name given";
      return false;
   }
   dlerror();   // clear a stale message
   mHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
   if (!mHandle) {
      mError = lastLoaderError("cannot open the library");
      return false;
   }
   mPath = path;
   return true;
}

void DLibrary::close() {
   if (mHandle) {
      dlclose(mHandle);
      mHandle = nullptr;
   }
   mPath.clear();
}

void* DLibrary::bindSymbol(const char* symbol) {
   if (!mHandle) {
      mError = "DLibrary::bind - no library is open";
      return nullptr;
   }
   if (!symbol || !*symbol) {
      mError = "DLibrary::bind - no symbol name given";
      return nullptr;
   }
   dlerror();
   void* addr = dlsym(mHandle, symbol);
   // A symbol may legitimately be null; only dlerror tells a miss apart.
   const char* e = dlerror();
   if (e) {
      mError = e;
      return nullptr;
   }
   if (!addr) {
      mError = std::string("DLibrary::bind - symbol \"") + symbol + "\" has no address";
      return nullptr;
   }
   mError.clear();
   return addr;
}
