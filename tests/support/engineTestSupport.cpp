#include "support/engineTestSupport.h"

#include "sim/sim.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

std::vector<std::string> LogCapture::lines() const {
   std::vector<std::string> out;
   for (const auto& e : entries())
      out.push_back(e.text);
   return out;
}

std::string LogCapture::text() const {
   std::string s;
   for (const auto& l : lines()) {
      if (!s.empty())
         s += '\n';
      s += l;
   }
   return s;
}

bool LogCapture::contains(const std::string& fragment) const {
   for (const auto& l : lines())
      if (l.find(fragment) != std::string::npos)
         return true;
   return false;
}

size_t LogCapture::count(Con::ConsoleLogLevel level) const {
   size_t n = 0;
   for (const auto& e : entries())
      n += e.level == level;
   return n;
}

void EngineTest::SetUp() {
   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();
}

void EngineTest::TearDown() {
   Sim::shutdown();
   Con::shutdown();
}

std::vector<std::string> EngineTest::run(const std::string& code) {
   LogCapture cap;
   Con::evaluate(code.c_str(), false, "test.cs");
   return cap.lines();
}

std::string EngineTest::runText(const std::string& code) {
   LogCapture cap;
   Con::evaluate(code.c_str(), false, "test.cs");
   return cap.text();
}

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
   auto deadline = std::chrono::steady_clock::now() + timeout;
   while (!cond()) {
      if (std::chrono::steady_clock::now() >= deadline)
         return cond();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
   }
   return true;
}

std::string makeTempDir() {
   char tmpl[] = "/tmp/tamberlockTestXXXXXX";
   const char* d = mkdtemp(tmpl);
   return d ? std::string(d) : std::string("/tmp");
}

void writeFile(const std::string& path, const std::string& text) {
   std::ofstream f(path, std::ios::binary);
   f << text;
}

std::string readFile(const std::string& path) {
   std::ifstream f(path, std::ios::binary);
   std::stringstream ss;
   ss << f.rdbuf();
   return ss.str();
}
