/*
 * Exercises the console from the C++ side: logging, variables, registered functions, result
 * buffers, methods on objects and the script location put in front of messages. The tests act
 * through the Con functions and read the outcome back as text, with LogCapture collecting what was
 * printed meanwhile. ConsoleTest starts and stops the console around each test, which clears
 * variables and commands, while the fixtures based on EngineTest serve the tests that need
 * registered objects or a running script. Consumers and log files are attached by the tests
 * themselves, and those that attach one successfully detach it again.
 */
#include "console/console.h"
#include "console/consoleNamespace.h"
#include "console/consoleTypes.h"
#include "sim/simObject.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The console alone, without the simulation: most of the console does not need objects.
class ConsoleTest : public ::testing::Test {
protected:
   void SetUp() override {
      // Switched off before init, so that anything init prints is kept off the test output as
      // well.
      Con::setStdoutEnabled(false);
      Con::init();
   }
   void TearDown() override { Con::shutdown(); }
};

// A newline at the very end adds no empty entry: "a\nb\n" gives two lines, so the result can be
// compared with a count of printed lines.
std::vector<std::string> splitLines(const std::string& text) {
   std::vector<std::string> out;
   std::istringstream in(text);
   std::string line;
   while (std::getline(in, line))
      out.push_back(line);
   return out;
}

} // namespace

// Registered statically, like every engine function: it must be there after each init.
ConsoleFunction(conTestStaticAdd, S32, 3, 3, "conTestStaticAdd(a, b)") { return dAtoi(argv[1]) + dAtoi(argv[2]); }

// ---- log ----------------------------------------------------------------------------------------

TEST_F(ConsoleTest, EachPrintCallIsOneEntryAtItsLevel) {
   LogCapture cap;
   Con::printf("plain %d", 1);
   Con::warnf("careful %s", "now");
   Con::errorf("broken %.1f", 2.5);
   Con::printLine(Con::Warning, "direct");
   auto e = cap.entries();
   ASSERT_EQ(e.size(), 4u);
   EXPECT_EQ(e[0].text, "plain 1");
   EXPECT_EQ(e[0].level, Con::Normal);
   EXPECT_EQ(e[1].text, "careful now");
   EXPECT_EQ(e[1].level, Con::Warning);
   EXPECT_EQ(e[2].text, "broken 2.5");
   EXPECT_EQ(e[2].level, Con::Error);
   EXPECT_EQ(e[3].text, "direct");
   EXPECT_EQ(e[3].level, Con::Warning);
   // Sequence numbers have no gaps, whichever of the print calls made the entry.
   for (size_t i = 1; i < e.size(); ++i)
      EXPECT_EQ(e[i].sequence, e[i - 1].sequence + 1);
}

TEST_F(ConsoleTest, OnlyOneTrailingNewlineIsDropped) {
   // The entry count matters as much as the text: a newline inside does not split a print in two,
   // and an empty string still makes one entry.
   struct Case {
      const char* in;
      const char* out;
   } cases[] = {{"a\n", "a"}, {"a\n\n", "a\n"}, {"a\nb", "a\nb"}, {"\n", ""}, {"", ""}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.in);
      LogCapture cap;
      Con::printf("%s", c.in);
      ASSERT_EQ(cap.lines().size(), 1u);
      EXPECT_EQ(cap.lines()[0], c.out);
   }
}

TEST_F(ConsoleTest, LongLinesAreNotTruncated) {
   // The brackets add two characters, so a len of 511 prints a line of 513.
   for (size_t len : {511u, 512u, 513u, 5000u, 200000u}) {
      SCOPED_TRACE(len);
      std::string big(len, 'x');
      // A different last character shows that the end of the text came through, which a row of
      // equal letters would not.
      big.back() = 'E';
      LogCapture cap;
      Con::printf("<%s>", big.c_str());
      ASSERT_EQ(cap.lines().size(), 1u);
      EXPECT_EQ(cap.lines()[0], "<" + big + ">");
   }
}

TEST_F(ConsoleTest, MarksSelectLaterEntriesAndClearKeepsNumbering) {
   Con::printf("before");
   // The mark is the number the next entry will get, so getLog(mark) starts with the first line
   // printed after this point.
   U64 mark = Con::getLogMark();
   Con::printf("after");
   auto since = Con::getLog(mark);
   ASSERT_EQ(since.size(), 1u);
   EXPECT_EQ(since[0].text, "after");
   EXPECT_EQ(since[0].sequence, mark);

   // Clearing drops the entries but not the counter. Numbers are not reused, so a mark taken
   // earlier cannot select the wrong lines.
   Con::clearLog();
   EXPECT_TRUE(Con::getLog().empty());
   U64 next = Con::getLogMark();
   EXPECT_GT(next, mark);
   Con::printf("fresh");
   auto all = Con::getLog();
   ASSERT_EQ(all.size(), 1u);
   EXPECT_EQ(all[0].sequence, next);
   // A mark beyond the newest entry gives an empty list.
   EXPECT_TRUE(Con::getLog(next + 1).empty());
}

TEST_F(ConsoleTest, HistoryKeepsTheNewestEntries) {
   // Removes what was printed earlier, so that the kept entries are all h lines and their position
   // can be worked out from the count.
   Con::clearLog();
   // Has to be more than the history holds. The test does not fix the exact limit, it just
   // requires that some of the 20050 lines are dropped.
   const int total = 20000 + 50;
   for (int i = 0; i < total; ++i)
      Con::printf("h%d", i);
   auto all = Con::getLog();
   ASSERT_FALSE(all.empty());
   EXPECT_LT(all.size(), static_cast<size_t>(total));
   EXPECT_EQ(all.back().text, "h" + std::to_string(total - 1));
   // What is kept is a contiguous run ending at the newest entry.
   int first = total - static_cast<int>(all.size());
   // If 20000 entries were kept, first would be 50 and the oldest line "h50".
   EXPECT_EQ(all.front().text, "h" + std::to_string(first));
   Con::clearLog();
}

namespace {
// Global because a consumer is a plain function pointer and has no argument through which a test
// could pass its own storage.
std::vector<std::pair<Con::ConsoleLogLevel, std::string>> gConsumed;
void recordingConsumer(Con::ConsoleLogLevel level, const char* line) { gConsumed.emplace_back(level, line); }
} // namespace

TEST_F(ConsoleTest, ConsumersSeeEveryLineUntilRemoved) {
   gConsumed.clear();
   Con::addConsumer(recordingConsumer);
   Con::addConsumer(recordingConsumer);   // a second add does not double the calls
   Con::warnf("one\n");
   Con::errorf("two");
   // One removal is enough after the two adds: "three" must not arrive.
   Con::removeConsumer(recordingConsumer);
   Con::printf("three");
   ASSERT_EQ(gConsumed.size(), 2u);
   // Consumers get the line after its trailing newline was dropped, the same text as the log
   // entry.
   EXPECT_EQ(gConsumed[0], std::make_pair(Con::Warning, std::string("one")));
   EXPECT_EQ(gConsumed[1], std::make_pair(Con::Error, std::string("two")));
}

namespace {
int gEchoCalls = 0;
void echoingConsumer(Con::ConsoleLogLevel, const char* line) {
   ++gEchoCalls;
   Con::printf("echo of %s", line);   // must not loop back into the consumers
}
} // namespace

TEST_F(ConsoleTest, ConsumerThatPrintsIsNotReentered) {
   gEchoCalls = 0;
   Con::addConsumer(echoingConsumer);
   LogCapture cap;
   Con::printf("source");
   Con::removeConsumer(echoingConsumer);
   // The nested print is still logged, so there are two lines but a single consumer call. Without
   // that guard each echo would cause another one without end.
   EXPECT_EQ(gEchoCalls, 1);
   EXPECT_EQ(cap.lines(), (std::vector<std::string>{"source", "echo of source"}));
}

TEST_F(ConsoleTest, ColourBytesStayInTheEntryButNotInTheFile) {
   std::string path = makeTempDir() + "/console.log";
   Con::setLogFile(path.c_str());
   LogCapture cap;
   // \c2 red \cr plain, with \cp/\co around a word; tab and newline are text, not colour.
   Con::printLine(Con::Normal, "\x04red\x0F plain \x10pushed\x11\tend");
   Con::setLogFile(nullptr);
   // The four colour bytes are gone, the tab is kept, and the newline at the end is the one the
   // log file adds per line.
   EXPECT_EQ(readFile(path), "red plain pushed\tend\n");
   ASSERT_EQ(cap.lines().size(), 1u);
   EXPECT_EQ(cap.lines()[0], "\x04red\x0F plain \x10pushed\x11\tend");
}

TEST_F(ConsoleTest, LogFileGetsEachLineAndIsTruncatedOnOpen) {
   std::string path = makeTempDir() + "/console.log";
   // Existing contents are needed to show that opening the file empties it.
   writeFile(path, "old contents\n");
   Con::setLogFile(path.c_str());
   Con::printf("first");
   // The newline given here does not lead to a blank line in the file: it is dropped, and one is
   // written per entry.
   Con::warnf("second\n");
   // Flushed per line: readable before the file is closed.
   EXPECT_EQ(readFile(path), "first\nsecond\n");
   Con::setLogFile(nullptr);
   Con::printf("not in the file");
   // Passing null above detached the file, so later prints leave it unchanged.
   EXPECT_EQ(readFile(path), "first\nsecond\n");
}

TEST_F(ConsoleTest, UnopenableLogFileIsReported) {
   // The capture must be in place before the call, because setLogFile itself prints the error. The
   // message has to name the path that failed.
   LogCapture cap;
   Con::setLogFile("/nonexistent-folder-for-tests/x.log");
   EXPECT_EQ(cap.count(Con::Error), 1u);
   EXPECT_TRUE(cap.contains("/nonexistent-folder-for-tests/x.log"));
}

// Many threads printing at once: every line arrives whole, once, in each thread's own order, both
// in the history and in the log file.
TEST(ConsoleLogThreaded, ConcurrentPrintsLoseAndTearNoLine) {
   // This test has no fixture and makes no Con::init call of its own: printing, marks and the log
   // file do not depend on one here.
   Con::setStdoutEnabled(false);
   const int threads = 8;
   const int perThread = 2000;
   std::string path = makeTempDir() + "/threads.log";
   Con::setLogFile(path.c_str());
   // Taken before the first thread starts, so that getLog(mark) returns their lines and none from
   // before.
   U64 mark = Con::getLogMark();

   std::vector<std::thread> workers;
   for (int t = 0; t < threads; ++t) {
      // t is captured by value, because the loop changes it while the threads run. perThread needs
      // no capture, being a constant known at compile time.
      workers.emplace_back([t] {
         // A payload long enough that an interleaved write would show inside it.
         std::string payload(120, static_cast<char>('a' + t));
         for (int i = 0; i < perThread; ++i) {
            // Rotates through the three ways to print, with i = 0, 1, 2 using printf, warnf and
            // printLine, so that they also compete with one another.
            if (i % 3 == 0)
               Con::printf("t%d n%d %s", t, i, payload.c_str());
            else if (i % 3 == 1)
               Con::warnf("t%d n%d %s", t, i, payload.c_str());
            else
               Con::printLine(Con::Error, "t" + std::to_string(t) + " n" + std::to_string(i) + " " + payload);
         }
      });
   }
   // All threads must be done before the file is detached, or their last lines would be missing
   // from it.
   for (auto& w : workers)
      w.join();
   Con::setLogFile(nullptr);

   // Used for the history and for the file alike. next[t] holds the number expected from thread t,
   // so one pass finds lost, repeated and reordered lines in spite of the mixing between threads.
   auto check = [&](const std::vector<std::string>& lines) {
      std::vector<int> next(threads, 0);
      size_t bad = 0;
      for (const std::string& line : lines) {
         int t = -1, n = -1;
         // The width of 255 in the scan leaves one byte for the terminator.
         char payload[256] = {0};
         // The order of the tests matters: t is known to be in range before it is used for the
         // payload letter. The length check catches extra text after the payload: for t = 2 and n
         // = 15 it expects 1 + 2 + 3 + 120 + 1 = 127 characters.
         if (std::sscanf(line.c_str(), "t%d n%d %255s", &t, &n, payload) != 3 || t < 0 || t >= threads ||
             std::string(payload) != std::string(120, static_cast<char>('a' + t)) ||
             line.size() != std::to_string(t).size() + std::to_string(n).size() + 3 + 120 + 1) {
            ++bad;
            // A damaged line may carry a t that is out of range, so it must not reach the lookup
            // in next.
            continue;
         }
         EXPECT_EQ(n, next[t]) << "thread " << t << " out of order";
         // Continues from the number seen and not from the one expected, so a single gap is
         // reported once and not again for each later line.
         next[t] = n + 1;
      }
      EXPECT_EQ(bad, 0u);
      // Catches lines lost at a thread's end, where no later line would reveal the gap.
      for (int t = 0; t < threads; ++t)
         EXPECT_EQ(next[t], perThread) << "thread " << t;
   };

   std::vector<std::string> logged;
   // Starting from 0 also requires the first entry's number to be above 0.
   U64 prev = 0;
   for (const auto& e : Con::getLog(mark)) {
      EXPECT_GT(e.sequence, prev);
      prev = e.sequence;
      logged.push_back(e.text);
   }
   // The history has to hold all 8 * 2000 = 16000 lines. Raising either constant beyond its limit
   // would drop the oldest ones and fail here.
   ASSERT_EQ(logged.size(), static_cast<size_t>(threads * perThread));
   {
      SCOPED_TRACE("history");
      check(logged);
   }
   std::vector<std::string> fileLines = splitLines(readFile(path));
   ASSERT_EQ(fileLines.size(), static_cast<size_t>(threads * perThread));
   {
      SCOPED_TRACE("log file");
      check(fileLines);
   }
   // Both must agree on the order across threads too, so an entry has to take its place in the
   // history and in the file in the same order.
   EXPECT_EQ(fileLines, logged);
}

// ---- variables ----------------------------------------------------------------------------------

TEST_F(ConsoleTest, BoolVariablesReadTrueTextAndNonZeroNumbers) {
   struct Case {
      const char* value;   // nullptr: never set
      bool withFalseDefault;
      bool withTrueDefault;
   } cases[] = {
      {"1", true, true},      {"TRUE", true, true},   {"true", true, true},  {"tRuE", true, true},
      {"2.5", true, true},    {"-1", true, true},     {"0", false, false},   {"false", false, false},
      {"abc", false, false},  {"0.0", false, false},  {"", false, true},     {nullptr, false, true},
   };
   // The default counts for an empty or unset variable alone. "abc" is set, so it reads as false
   // even where the default is true.
   for (const Case& c : cases) {
      SCOPED_TRACE(c.value ? c.value : "(unset)");
      // Clears the value of the case before, so that the null case really is unset.
      Con::removeVariable("$conTestBool");
      if (c.value)
         Con::setVariable("$conTestBool", c.value);
      EXPECT_EQ(Con::getBoolVariable("$conTestBool", false), c.withFalseDefault);
      EXPECT_EQ(Con::getBoolVariable("conTestBool", true), c.withTrueDefault);
   }
}

TEST_F(ConsoleTest, IntAndFloatVariablesUseTheDefaultOnlyWhenEmpty) {
   struct Case {
      const char* value;
      S32 asInt;
      F32 asFloat;
   } cases[] = {
      {"12", 12, 12.0f}, {"12abc", 12, 12.0f}, {"2.9", 2, 2.9f}, {"-3.5", -3, -3.5f},
      {"abc", 0, 0.0f},  {"0", 0, 0.0f},       {"", 7, 7.5f},    {nullptr, 7, 7.5f},
   };
   // A leading number is enough, so "12abc" reads as 12. Text without one reads as 0 and not as
   // the default, and integers are cut toward zero: 2.9 gives 2, -3.5 gives -3.
   for (const Case& c : cases) {
      SCOPED_TRACE(c.value ? c.value : "(unset)");
      Con::removeVariable("$conTestNum");
      if (c.value)
         Con::setVariable("$conTestNum", c.value);
      EXPECT_EQ(Con::getIntVariable("$conTestNum", 7), c.asInt);
      EXPECT_FLOAT_EQ(Con::getFloatVariable("$conTestNum", 7.5f), c.asFloat);
   }
}

TEST_F(ConsoleTest, VariableNamesIgnoreCaseAndTheDollarIsOptional) {
   Con::setVariable("pref::Audio::volume", "0.8");
   EXPECT_STREQ(Con::getVariable("$PREF::audio::VOLUME"), "0.8");
   EXPECT_STREQ(Con::getVariable("Pref::Audio::Volume"), "0.8");
   Con::setIntVariable("$count", 3);
   EXPECT_STREQ(Con::getVariable("count"), "3");
   Con::setFloatVariable("$ratio", 0.25f);
   // 0.25 has an exact binary form, so the text shows no rounding.
   EXPECT_STREQ(Con::getVariable("$ratio"), "0.25");
   Con::setBoolVariable("$flag", true);
   EXPECT_STREQ(Con::getVariable("$flag"), "1");
   // Reading an unset variable gives empty text, not null, so the result can be used as a string
   // directly.
   EXPECT_STREQ(Con::getVariable("$neverSetAnywhere"), "");
   Con::setVariable("$nullValue", nullptr);
   EXPECT_STREQ(Con::getVariable("$nullValue"), "");
}

TEST_F(ConsoleTest, LookedUpVariablesAreStableUntilShutdown) {
   // With false the lookup does not create the variable, which is how a caller can tell that it
   // does not exist.
   EXPECT_EQ(Con::lookupVariable(StringTable->insert("$conTestStable"), false), nullptr);
   Con::Variable* v = Con::lookupVariable(StringTable->insert("$conTestStable"), true);
   ASSERT_NE(v, nullptr);
   // The string table gives one pointer for all spellings that differ in case, so names can be
   // compared as pointers.
   EXPECT_EQ(v->name, StringTable->insert("$CONTESTSTABLE"));
   v->setString("x");
   // Many more variables do not move this one, and removing it leaves it usable (reads as unset).
   for (int i = 0; i < 2000; ++i)
      Con::setIntVariable(("$conTestFill" + std::to_string(i)).c_str(), i);
   EXPECT_EQ(Con::lookupVariable(StringTable->insert("$conteststable"), false), v);
   EXPECT_STREQ(Con::getVariable("$conTestStable"), "x");
   // Removal takes away the value but not the Variable object, so code that kept the pointer may
   // go on using it.
   EXPECT_TRUE(Con::removeVariable("$conTestStable"));
   EXPECT_STREQ(Con::getVariable("$conTestStable"), "");
   // Writing through the old pointer makes the variable set again, and a lookup by name sees the
   // new value.
   v->setString("again");
   EXPECT_STREQ(Con::getVariable("$conTestStable"), "again");
   // A name given without '$' to lookupVariable still finds the '$' variable.
   EXPECT_EQ(Con::lookupVariable(StringTable->insert("conTestStable"), false), v);
}

TEST_F(ConsoleTest, BoundVariablesReadAndWriteTheirStorage) {
   S32 count = 5;
   F32 speed = 1.5f;
   bool on = false;
   StringTableEntry label = StringTable->insert("start");
   // Binding passes an address and a type, so reads and writes by name act on these locals
   // directly. The type must match what the address points at.
   Con::addVariable("$conTestCount", TypeS32, &count);
   Con::addVariable("conTestSpeed", TypeF32, &speed);
   Con::addVariable("$conTestOn", TypeBool, &on);
   Con::addVariable("$conTestLabel", TypeString, &label);

   EXPECT_STREQ(Con::getVariable("$conTestCount"), "5");
   count = 9;   // changed by the engine: the script sees it at once
   EXPECT_STREQ(Con::getVariable("$conTestCount"), "9");
   // The text passes through the S32, so the fraction is lost: "2.7" is stored as 2 and reads back
   // as "2".
   Con::setVariable("$conTestCount", "2.7");
   EXPECT_EQ(count, 2);
   EXPECT_STREQ(Con::getVariable("$conTestCount"), "2");   // what the storage kept

   Con::setVariable("$conTestSpeed", "0.5");
   EXPECT_FLOAT_EQ(speed, 0.5f);
   EXPECT_FLOAT_EQ(Con::getFloatVariable("$conTestSpeed"), 0.5f);

   Con::setVariable("$conTestOn", "TRUE");
   EXPECT_TRUE(on);
   EXPECT_TRUE(Con::getBoolVariable("$conTestOn"));
   on = false;
   EXPECT_STREQ(Con::getVariable("$conTestOn"), "0");

   // The storage is a string table pointer, so the write points label at another string and leaves
   // the characters of "start" alone.
   Con::setVariable("$conTestLabel", "finish");
   EXPECT_STREQ(label, "finish");

   Con::Variable* v = Con::lookupVariable(StringTable->insert("$conTestCount"), false);
   ASSERT_NE(v, nullptr);
   EXPECT_TRUE(v->isBound());
   // The calls on the Variable itself reach the storage too: setNumber and set write it, and get
   // reads it anew, which is why it sees the 13 assigned directly.
   v->setNumber(41);
   EXPECT_EQ(count, 41);
   v->set(ConsoleValue(std::string_view("12")));
   EXPECT_EQ(count, 12);
   count = 13;
   EXPECT_EQ(v->get().getInt(), 13);

   // Removing a bound variable unbinds it: the storage is no longer written.
   EXPECT_TRUE(Con::removeVariable("$conTestCount"));
   // The name now belongs to an ordinary variable, so the 100 does not reach count.
   Con::setVariable("$conTestCount", "100");
   EXPECT_EQ(count, 13);
}

TEST_F(ConsoleTest, DeleteVariablesRemovesOnlyThePrefix) {
   S32 bound = 1;
   Con::setVariable("$pref::a", "1");
   Con::setVariable("$PREF::Net::port", "28000");
   Con::addVariable("$pref::bound", TypeS32, &bound);
   Con::setVariable("$prefix", "kept");
   Con::setVariable("$other::a", "kept");
   // The prefix is given without '$' and ignores case, so "$PREF::Net::port" goes too. Its "::" is
   // part of the match, which is what spares "$prefix".
   Con::deleteVariables("pref::");
   EXPECT_STREQ(Con::getVariable("$pref::a"), "");
   EXPECT_STREQ(Con::getVariable("$pref::net::port"), "");
   EXPECT_STREQ(Con::getVariable("$pref::bound"), "");
   EXPECT_STREQ(Con::getVariable("$prefix"), "kept");
   EXPECT_STREQ(Con::getVariable("$other::a"), "kept");
   // Deleting by prefix also unbinds: this set must not write to the local.
   Con::setVariable("$pref::bound", "5");
   EXPECT_EQ(bound, 1);
}

TEST_F(ConsoleTest, VariablesDoNotSurviveShutdown) {
   Con::setVariable("$conTestSession", "1");
   Con::shutdown();
   EXPECT_FALSE(Con::isActive());
   // Starts a second session, in which the name must read as never set.
   Con::init();
   EXPECT_TRUE(Con::isActive());
   EXPECT_STREQ(Con::getVariable("$conTestSession"), "");
}

// ---- functions ----------------------------------------------------------------------------------

namespace {
int gCalls = 0;
// argc includes the function's own name in argv[0], so a call with one argument returns 2.
S32 countArgs(SimObject*, S32 argc, const char**) {
   ++gCalls;
   return argc;
}
const char* nullResult(SimObject*, S32, const char**) { return nullptr; }
const char* joinArgs(SimObject*, S32 argc, const char** argv) {
   std::string s;
   for (S32 i = 0; i < argc; ++i)
      s += std::string(i ? "|" : "") + argv[i];
   // s ends with this function, so its text has to be copied into a console buffer before a
   // pointer to it can be returned.
   return Con::getReturnString(s);
}
F32 half(SimObject*, S32, const char** argv) { return static_cast<F32>(dAtof(argv[1]) / 2); }
bool isPositive(SimObject*, S32, const char** argv) { return dAtof(argv[1]) > 0; }
void doNothing(SimObject*, S32, const char**) { ++gCalls; }
} // namespace

TEST_F(ConsoleTest, WrongArgumentCountPrintsOneWarningWithTheUsage) {
   // The limits count the name as well: 2 and 3 mean one or two real arguments.
   Con::addCommand(nullptr, "conTestCount", countArgs, "conTestCount(a[, b])", 2, 3);
   Con::addCommand("ConTestNs", "count", countArgs, "ConTestNs::count(a)", 2, 2);
   // A maximum of 0 means no upper limit, so nine entries are accepted as well as one.
   Con::addCommand(nullptr, "conTestAny", countArgs, "conTestAny(...)", 1, 0);
   struct Case {
      const char* fn;
      S32 argc;
      bool runs;
      const char* warning;
   } cases[] = {
      {"conTestCount", 1, false, "conTestCount: wrong number of arguments. Usage: conTestCount(a[, b])"},
      {"conTestCount", 2, true, nullptr},
      {"conTestCount", 3, true, nullptr},
      {"conTestCount", 4, false, "conTestCount: wrong number of arguments. Usage: conTestCount(a[, b])"},
      {"ConTestNs::count", 3, false, "ConTestNs::count: wrong number of arguments. Usage: ConTestNs::count(a)"},
      {"ConTestNs::count", 2, true, nullptr},
      {"conTestAny", 1, true, nullptr},
      {"conTestAny", 9, true, nullptr},
   };
   // Slot 0 is filled with the function name for each case. The nine slots are just enough for the
   // largest argc in the table.
   const char* argv[] = {nullptr, "a", "b", "c", "d", "e", "f", "g", "h"};
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.fn) + " argc " + std::to_string(c.argc));
      argv[0] = c.fn;
      gCalls = 0;
      LogCapture cap;
      const char* r = Con::execute(c.argc, argv);
      if (c.runs) {
         EXPECT_EQ(gCalls, 1);
         EXPECT_EQ(std::string(r), std::to_string(c.argc));
         EXPECT_TRUE(cap.lines().empty());
      } else {
         // The count is checked before the call, so a refused function must not have run at all.
         // The caller gets empty text and one warning.
         EXPECT_EQ(gCalls, 0);
         EXPECT_STREQ(r, "");
         ASSERT_EQ(cap.entries().size(), 1u);
         EXPECT_EQ(cap.entries()[0].level, Con::Warning);
         EXPECT_EQ(cap.entries()[0].text, c.warning);
      }
   }
}

TEST_F(ConsoleTest, CallbackResultsBecomeText) {
   Con::addCommand(nullptr, "conTestHalf", half, "conTestHalf(x)", 2, 2);
   Con::addCommand(nullptr, "conTestPositive", isPositive, "conTestPositive(x)", 2, 2);
   Con::addCommand(nullptr, "conTestNothing", doNothing, "conTestNothing()", 1, 1);
   Con::addCommand(nullptr, "conTestNull", nullResult, "conTestNull()", 1, 1);
   Con::addCommand(nullptr, "conTestJoin", joinArgs, "conTestJoin(...)", 1, 0);
   // executef turns its C++ arguments into text first: 5 arrives as "5", is halved, and the F32
   // result comes back as "2.5".
   EXPECT_STREQ(Con::executef("conTestHalf", 5), "2.5");
   EXPECT_STREQ(Con::executef("conTestHalf", "8"), "4");
   EXPECT_STREQ(Con::executef("conTestPositive", 3), "1");
   EXPECT_STREQ(Con::executef("conTestPositive", -3), "0");
   gCalls = 0;
   EXPECT_STREQ(Con::executef("conTestNothing"), "");
   EXPECT_EQ(gCalls, 1);
   // A null result from a callback reaches the caller as empty text, just like the result of a
   // void function.
   EXPECT_STREQ(Con::executef("conTestNull"), "");
   EXPECT_STREQ(Con::executef("conTestJoin", "x", 2, 0.5, std::string("s")), "conTestJoin|x|2|0.5|s");
   // Names ignore case.
   EXPECT_STREQ(Con::executef("CONTESTHALF", 1), "0.5");
}

TEST_F(ConsoleTest, StaticRegistrationsComeBackAfterEachInit) {
   EXPECT_STREQ(Con::executef("conTestStaticAdd", 2, 3), "5");
   Con::shutdown();
   // Static registration lasts as long as the program, but the function can be called just between
   // init and shutdown.
   EXPECT_FALSE(Con::isFunction("conTestStaticAdd"));
   Con::init();
   EXPECT_STREQ(Con::executef("conTestStaticAdd", 20, 3), "23");
}

TEST_F(ConsoleTest, IsFunctionLooksInTheGlobalOrANamedNamespace) {
   Con::addCommand(nullptr, "conTestGlobalFn", countArgs, "", 1, 0);
   Con::addCommand("ConTestSpace", "inner", countArgs, "", 1, 0);
   EXPECT_TRUE(Con::isFunction("conTestGlobalFn"));
   EXPECT_TRUE(Con::isFunction("CONTESTGLOBALFN"));
   EXPECT_TRUE(Con::isFunction("ConTestSpace::inner"));
   EXPECT_TRUE(Con::isFunction("contestspace::INNER"));
   // A bare name is looked up in the global namespace, so a function of ConTestSpace is not found
   // without its prefix.
   EXPECT_FALSE(Con::isFunction("inner"));
   EXPECT_FALSE(Con::isFunction("ConTestSpace::missing"));
   EXPECT_FALSE(Con::isFunction("NoSuchSpaceAnywhere::inner"));
   EXPECT_FALSE(Con::isFunction(""));
   EXPECT_FALSE(Con::isFunction("conTestNeverDefinedFn"));
}

TEST_F(ConsoleTest, UnknownCommandFromCxxIsOneErrorLine) {
   const char* argv[] = {"conTestNoSuchCommand", "1"};
   LogCapture cap;
   // execute reports an unknown name as an error, while executef, tested next, skips it without a
   // word. Both return empty text.
   EXPECT_STREQ(Con::execute(2, argv), "");
   ASSERT_EQ(cap.entries().size(), 1u);
   EXPECT_EQ(cap.entries()[0].level, Con::Error);
   EXPECT_EQ(cap.entries()[0].text, "conTestNoSuchCommand: Unknown command.");
}

TEST_F(ConsoleTest, ExecutefOnAMissingFunctionDoesNothing) {
   LogCapture cap;
   // Suits optional callbacks: the engine can call a function that scripts may not have defined,
   // and nothing is logged.
   EXPECT_STREQ(Con::executef("conTestNoSuchFunction", 1, "two"), "");
   EXPECT_STREQ(Con::executef("NoSuchSpace::fn"), "");
   EXPECT_TRUE(cap.lines().empty());
}

// ---- result buffers -------------------------------------------------------------------------------

TEST_F(ConsoleTest, ReturnBuffersStayValidForSeveralCalls) {
   // Keeps bare pointers to 32 results and reads them after the last call, so no buffer may be
   // reused within that many calls. The four ways to get a buffer take turns, to show that they do
   // not overwrite one another.
   std::vector<const char*> results;
   for (int i = 0; i < 32; ++i) {
      if (i % 4 == 0)
         results.push_back(Con::getIntReturn(i));
      else if (i % 4 == 1)
         results.push_back(Con::getFloatReturn(i + 0.5));
      else if (i % 4 == 2)
         results.push_back(Con::getReturnString("s" + std::to_string(i)));
      else {
         char* buf = Con::getReturnBuffer(16);
         // The longest text, "b31", needs four bytes with its terminator and fits the 16 asked
         // for.
         std::snprintf(buf, 16, "b%d", i);
         results.push_back(buf);
      }
   }
   for (int i = 0; i < 32; ++i) {
      SCOPED_TRACE(i);
      std::string expected = i % 4 == 0   ? std::to_string(i)
                             : i % 4 == 1 ? std::to_string(i) + ".5"
                             : i % 4 == 2 ? "s" + std::to_string(i)
                                          : "b" + std::to_string(i);
      EXPECT_EQ(results[i], expected);
   }
   EXPECT_STREQ(Con::getFloatReturn(3.0), "3");
   // Floats are written with six significant digits and without trailing zeros, hence "3" and not
   // "3.000000".
   EXPECT_STREQ(Con::getFloatReturn(1.0 / 3.0), "0.333333");
   EXPECT_STREQ(Con::getIntReturn(-7), "-7");
}

TEST_F(ConsoleTest, ReturnStringMayCopyFromAnEarlierResult) {
   // A huge result, then enough small ones to come back round to its slot with a view of itself.
   std::string huge(300000, 'h');
   const char* big = Con::getReturnString(huge);
   // The view points into the returned buffer, not into the local string, so the first copy below
   // already reads from console memory.
   std::string_view tail(big + huge.size() - 5, 5);
   // Each result is the source of the next call. When source and target share a buffer, the text
   // must be copied out before that buffer is changed.
   for (int i = 0; i < 200; ++i) {
      const char* r = Con::getReturnString(tail);
      tail = std::string_view(r, 5);
   }
   EXPECT_EQ(tail, "hhhhh");
}

// ---- methods on objects ---------------------------------------------------------------------------

namespace {
std::string gSeenThis;
const char* recordThis(SimObject* obj, S32 argc, const char** argv) {
   // The object arrives twice, as a pointer and as its id in argv[1]. The suffix appears if the
   // pointer is missing, so one comparison covers both.
   gSeenThis = std::string(argv[1]) + (obj ? "" : " (no object)");
   return Con::getIntReturn(argc);
}
} // namespace

class ConsoleMethodCallTest : public EngineTest {};

TEST_F(ConsoleMethodCallTest, MethodsGetTheObjectIdAsSecondArgument) {
   // The minimum is 2 because the method name and the object id come before the arguments a script
   // passes.
   Con::addCommand("SimObject", "conTestRecordThis", recordThis, "obj.conTestRecordThis(...)", 2, 0);
   SimObject* obj = new SimObject;
   ASSERT_TRUE(obj->registerObject());
   gSeenThis.clear();
   // The 4 is the name, the id, "x" and 2.
   EXPECT_STREQ(Con::executef(obj, "conTestRecordThis", "x", 2), "4");
   EXPECT_EQ(gSeenThis, obj->getIdString());
   obj->deleteObject();
}

TEST_F(ConsoleMethodCallTest, MissingMethodIsSkippedSilently) {
   SimObject* obj = new SimObject;
   ASSERT_TRUE(obj->registerObject());
   LogCapture cap;
   EXPECT_STREQ(Con::executef(obj, "conTestNoSuchMethod", 1), "");
   // The cast selects the overload that takes an object. A null object is skipped as quietly as a
   // missing method.
   EXPECT_STREQ(Con::executef(static_cast<SimObject*>(nullptr), "conTestNoSuchMethod"), "");
   EXPECT_TRUE(cap.lines().empty());
   obj->deleteObject();
}

// ---- where a script asked ---------------------------------------------------------------------------

ConsoleFunction(consoleTestReportFromEngine, void, 1, 1, "consoleTestReportFromEngine()") {
   // Takes its location from the script line that called this function, since no scope has
   // replaced it yet.
   Con::scriptWarnf("engine says %d", 1);
   {
      std::string where = "elsewhere.cs (9)";
      // Replaces the location until the end of this block, so messages name "elsewhere.cs (9)" and
      // not the line being run.
      Con::ScriptLocationScope at(where);
      Con::scriptErrorf("asked %s", "earlier");
      // The extra parentheses are needed: without them C++ would read this line as the declaration
      // of a function named none.
      Con::ScriptLocationScope none((std::string()));   // an empty location leaves the current one
      Con::scriptErrorf("still earlier");
   }
   // Another thread has no script line, whatever the main thread runs.
   std::thread other([] { Con::scriptErrorf("from another thread"); });
   // Waiting here makes the thread's line the last of the four, so the expected order is fixed.
   other.join();
}

class ScriptLocationTest : public EngineTest {};

TEST_F(ScriptLocationTest, ThreadedScriptMessagesNameTheLineOnlyOnTheMainThread) {
   EXPECT_EQ(run("\nconsoleTestReportFromEngine();"),
             (std::vector<std::string>{"test.cs (2): engine says 1", "elsewhere.cs (9): asked earlier",
                                       "elsewhere.cs (9): still earlier", "from another thread"}));
   LogCapture cap;
   // With no script running there is no location to name, so the text is logged without a prefix.
   Con::scriptErrorf("no script runs");
   EXPECT_EQ(cap.lines(), (std::vector<std::string>{"no script runs"}));
}
