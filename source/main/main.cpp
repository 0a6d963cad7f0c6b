// Process entry. The arguments arrive as UTF-8 words already (the shell split them), so the entry
// only copies them into storage it owns for the whole run and hands them to gameMain.
#include "source/main/gameMain.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
   std::vector<std::string> words(argv, argv + argc);
   std::vector<const char*> args;
   args.reserve(words.size() + 1);
   for (const std::string& w : words)
      args.push_back(w.c_str());
   args.push_back(nullptr);
   return gameMain(static_cast<S32>(words.size()), args.data());
}
