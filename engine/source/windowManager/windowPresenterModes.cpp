/*
 * Turns the text of a video mode preference into a VideoMode. The text is split at white space,
 * each number is checked in full, and the result is built in a copy that reaches the caller only
 * when every check has passed. The start-up query leans on that: after a bad text it still holds a
 * default mode to return.
 */
#include "windowManager/windowPresenter.h"

#include "console/console.h"
#include "console/consoleValue.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// A size past this is no screen's; the number was a typo.
constexpr long MaxModeSide = 16384;

// strtol leaves errno alone on success, so it is cleared first to make an overflow show. The end
// check turns down "32x", but `out` is written even then.
bool readWhole(const std::string& word, long& out) {
   char* end = nullptr;
   errno = 0;
   out = std::strtol(word.c_str(), &end, 10);
   return end != word.c_str() && *end == '\0' && errno == 0;
}

} // namespace

namespace WindowPresenter {

bool parseVideoMode(const char* text, VideoMode& inOut, std::string* error) {
   auto fail = [&](const std::string& why) {
      if (error)
         *error = why;
      return false;
   };
   std::istringstream in(text ? text : "");
   std::vector<std::string> words;
   for (std::string w; in >> w;)
      words.push_back(w);
   if (words.size() < 2)
      return fail("it needs at least a width and a height");
   long width = 0, height = 0;
   if (!readWhole(words[0], width) || !readWhole(words[1], height))
      return fail("the width and height must be whole numbers");
   if (width < 1 || height < 1 || width > MaxModeSide || height > MaxModeSide)
      return fail("the size must be 1 to " + std::to_string(MaxModeSide) + " a side");
   // The sides are range-checked by now, so narrowing to S32 loses nothing. "800 600" changes only
   // the size; a later bad word drops this copy whole.
   VideoMode mode = inOut;
   mode.width = static_cast<S32>(width);
   mode.height = static_cast<S32>(height);
   if (words.size() > 2)
      mode.fullScreen = ConsoleValue::parseBool(words[2].c_str());
   long number = 0;
   if (words.size() > 3) {
      if (!readWhole(words[3], number) || (number != 16 && number != 24 && number != 32))
         return fail("the bit depth must be 16, 24 or 32");
      mode.bitDepth = static_cast<U32>(number);
   }
   if (words.size() > 4) {
      // 0 passes; words after this fifth one are ignored.
      if (!readWhole(words[4], number) || number < 0 || number > 1000)
         return fail("the refresh rate must be a whole number of hertz");
      mode.refreshRate = static_cast<U32>(number);
   }
   inOut = mode;
   return true;
}

VideoMode getStartupVideoMode() {
   VideoMode mode;
   const char* pref = Con::getVariable("pref::Video::mode");
   if (!pref || !*pref)
      return mode;
   std::string why;
   if (!parseVideoMode(pref, mode, &why))
      Con::warnf("$pref::Video::mode \"%s\" is not a video mode (%s); using %d x %d.", pref, why.c_str(), mode.width,
                 mode.height);
   return mode;
}

} // namespace WindowPresenter
