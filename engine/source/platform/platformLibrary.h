// A shared object loaded at run time (dlopen), closed when the last owner lets go of it.
//   DLibrary lib;
//   if (!lib.open("libfoo.so.1")) Con::errorf("%s", lib.getError());
//   auto fn = lib.bind<int (*)(int)>("foo_open");   // nullptr with getError() when missing
// Failures are not logged here (callers may probe for optional libraries); getError() tells why.
#pragma once

#include <string>

class DLibrary {
public:
   DLibrary() = default;
   ~DLibrary() { close(); }
   DLibrary(DLibrary&& other) noexcept;
   DLibrary& operator=(DLibrary&& other) noexcept;
   DLibrary(const DLibrary&) = delete;
   DLibrary& operator=(const DLibrary&) = delete;

   // Loads `path` (a name the loader searches for, or a path). Closes what was open before.
   bool open(const char* path);
   void close();
   bool isOpen() const { return mHandle != nullptr; }
   const std::string& getPath() const { return mPath; }

   // The address of `symbol`, nullptr (with the reason in getError()) when it is not there.
   void* bindSymbol(const char* symbol);
   template <typename F> F bind(const char* symbol) { return reinterpret_cast<F>(bindSymbol(symbol)); }

   // The text of the last failure of this object ("" after a success).
   const char* getError() const { return mError.c_str(); }

private:
   void* mHandle = nullptr;
   std::string mPath;
   std::string mError;
};
