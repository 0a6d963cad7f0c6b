// A switch library that misbehaves the way a careless one might: it writes the login into its
// result text, and writes nothing at all for outlet 2.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int SmartPowerCtrl(const char*, int, int, const char* credential,
                                                                     int, int outlet, int, char* result) {
   if (outlet != 2)
      std::snprintf(result, 80, "outlet %d login %s", outlet, credential);
   return 0;
}
