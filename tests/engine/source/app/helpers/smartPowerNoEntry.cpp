// A loadable library that is not a switch library: it has an entry, but not under the name the
// program looks for.
extern "C" __attribute__((visibility("default"))) int SmartPowerControl(const char*, int, int, const char*, int, int,
                                                                        int, char* result) {
   if (result)
      result[0] = '\0';
   return 0;
}
