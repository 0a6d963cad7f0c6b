// Script text as exec and eval take it: through the lexer, the parser and the compiler, then run
// with a bounded budget (a watchdog asks the interpreter to stop after RunBudget). Any text gives
// compiled code or one syntax error with its line, and runs without crashing or hanging; each
// input starts from a fresh console and simulation, so no state carries over.
#include "console/scriptCompiler.h"
#include "console/scriptLexer.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Long enough for real scripts' loops, short enough for a fuzzer's pace.
constexpr auto RunBudget = std::chrono::milliseconds(20);

// Asks the running script to stop once a run has lasted RunBudget.
class Watchdog {
public:
   Watchdog() : mThread([this] { watch(); }) {}
   ~Watchdog() {
      {
         std::lock_guard<std::mutex> g(mMutex);
         mQuit = true;
      }
      mChanged.notify_all();
      mThread.join();
   }
   void arm() {
      std::lock_guard<std::mutex> g(mMutex);
      mDeadline = std::chrono::steady_clock::now() + RunBudget;
      mArmed = true;
      mChanged.notify_all();
   }
   void disarm() {
      std::lock_guard<std::mutex> g(mMutex);
      mArmed = false;
   }

private:
   void watch() {
      std::unique_lock<std::mutex> g(mMutex);
      while (!mQuit) {
         if (!mArmed) {
            mChanged.wait(g);
            continue;
         }
         if (mChanged.wait_until(g, mDeadline) == std::cv_status::timeout && mArmed) {
            Con::requestInterrupt();
            mArmed = false;
         }
      }
   }

   std::mutex mMutex;
   std::condition_variable mChanged;
   std::chrono::steady_clock::time_point mDeadline;
   bool mArmed = false;
   bool mQuit = false;
   std::thread mThread;   // last: started once the rest is set
};

Watchdog* gWatchdog = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   gWatchdog = new Watchdog;
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   const std::string text(reinterpret_cast<const char*>(data), size);
   std::vector<ScriptToken> tokens;
   ScriptLexer lexer(text);
   const bool lexed = lexer.tokenize(tokens);

   U32 errorLine = 0;
   std::string error;
   CodeBlock* block = ScriptCompiler::compile(text, "fuzz.cs", false, errorLine, error);
   // Text the lexer refuses is no program.
   fuzz::check(lexed || !block, "scriptText", "compiled text that the lexer refused");
   if (!block) {
      fuzz::check(!error.empty(), "scriptText", "a syntax error without a message");
      return 0;
   }
   for (const auto& f : block->mFunctions)
      ScriptCompiler::disassemble(*f);
   block->release();

   // Run it as eval would, then start the next input from a fresh engine.
   gWatchdog->arm();
   Con::evaluate(text.c_str(), false, "fuzz.cs");
   gWatchdog->disarm();
   Con::clearInterrupt();
   Sim::shutdown();
   Con::shutdown();
   fuzz::initEngine();
   return 0;
}
