#include "core/stringTable.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// Entries live for the whole process, so each test uses names no other test can have interned.
std::string unique(const std::string& stem) {
   static int serial = 0;
   return "stt" + std::to_string(++serial) + "_" + stem;
}

std::string upper(std::string s) {
   for (char& c : s)
      if (c >= 'a' && c <= 'z')
         c = static_cast<char>(c - 'a' + 'A');
   return s;
}

} // namespace

TEST(StringTable, InterningIgnoresCaseAndKeepsTheFirstSpelling) {
   const std::string name = unique("MixedCase");
   StringTableEntry first = StringTable->insert(name);
   EXPECT_EQ(std::string(first), name);
   EXPECT_EQ(StringTable->insert(upper(name)), first);
   EXPECT_EQ(StringTable->lookup(upper(name)), first);
   EXPECT_STREQ(StringTable->insert(upper(name)), name.c_str());
}

TEST(StringTable, CaseSensitiveEntriesAreSeparate) {
   const std::string name = unique("Tagged");
   StringTableEntry exact = StringTable->insert(name, true);
   StringTableEntry shouted = StringTable->insert(upper(name), true);
   EXPECT_NE(exact, shouted);
   EXPECT_STREQ(shouted, upper(name).c_str());
   EXPECT_EQ(StringTable->lookup(upper(name), true), shouted);
   // The case-insensitive side has neither until it is asked to intern one.
   EXPECT_EQ(StringTable->lookup(name), nullptr);
   StringTableEntry folded = StringTable->insert(upper(name));
   EXPECT_NE(folded, exact);
   EXPECT_NE(folded, shouted);
}

TEST(StringTable, LookupNeverAdds) {
   const std::string name = unique("Absent");
   EXPECT_EQ(StringTable->lookup(name), nullptr);
   EXPECT_EQ(StringTable->lookup(name), nullptr);
   StringTableEntry added = StringTable->insert(name);
   EXPECT_EQ(StringTable->lookup(name), added);
}

// Names are hashed and compared a word at a time: every length around the word size, a
// difference at every position, and case differences at every position must all be told apart
// (or not) exactly as a character-by-character comparison would.
TEST(StringTable, EveryLengthAndPositionIsCompared) {
   for (size_t len = 0; len <= 40; ++len) {
      // A prefix of its own per length, so no change below can spell another iteration's name.
      std::string base = unique("every");
      for (size_t i = 0; i < len; ++i)
         base += static_cast<char>('a' + (i * 7) % 26);
      SCOPED_TRACE("length " + std::to_string(base.size()));
      StringTableEntry entry = StringTable->insert(base);
      EXPECT_EQ(StringTable->lookup(upper(base)), entry);
      for (size_t at = 0; at < base.size(); ++at) {
         std::string other = base;
         other[at] = static_cast<char>(other[at] ^ 0x01);   // never the same letter in the other case
         EXPECT_EQ(StringTable->lookup(other), nullptr) << "changed at " << at << ": " << other;
         std::string recased = base;
         if (recased[at] >= 'a' && recased[at] <= 'z')
            recased[at] = static_cast<char>(recased[at] - 'a' + 'A');
         EXPECT_EQ(StringTable->lookup(recased), entry) << "recased at " << at;
      }
      // A prefix or an extension is another name.
      EXPECT_EQ(StringTable->lookup(base.substr(0, base.size() - 1)), nullptr);
      EXPECT_EQ(StringTable->lookup(base + "x"), nullptr);
   }
}

// Only ASCII letters fold: the characters next to them in the code table, and bytes of other
// encodings, keep their identity.
TEST(StringTable, OnlyAsciiLettersFold) {
   using namespace std::string_literals;
   const std::string stem = unique("fold");
   const std::pair<std::string, std::string> distinct[] = {
      {"@", "`"},                 // 0x40 / 0x60: next to 'A' and 'a'
      {"[", "{"},                 // 0x5B / 0x7B: next to 'Z' and 'z'
      {"\xC1", "\xE1"},           // Latin-1 capital and small A with acute
      {"\xC3\x81", "\xC3\xA1"},   // the same in UTF-8
      {"a\0b"s, "a\0c"s},         // text after an embedded zero counts
   };
   for (const auto& [a, b] : distinct) {
      SCOPED_TRACE(a + " / " + b);
      EXPECT_NE(StringTable->insert(stem + a), StringTable->insert(stem + b));
   }
   EXPECT_EQ(StringTable->insert(stem + "AZ"), StringTable->insert(stem + "az"));
}

TEST(StringTable, ManyEntriesKeepTheirTextAndIdentity) {
   const std::string stem = unique("many");
   constexpr int Count = 50000;   // several times the first table, so it grows while in use
   std::vector<StringTableEntry> entries;
   entries.reserve(Count);
   for (int i = 0; i < Count; ++i)
      entries.push_back(StringTable->insert(stem + std::to_string(i)));
   for (int i = 0; i < Count; ++i) {
      const std::string name = stem + std::to_string(i);
      ASSERT_STREQ(entries[i], name.c_str());
      ASSERT_EQ(StringTable->lookup(upper(name)), entries[i]);
   }
}

TEST(StringTable, LongTextIsStoredWhole) {
   std::string big = unique("big");
   for (int i = 0; big.size() < 100000; ++i)
      big += static_cast<char>('a' + i % 26);
   StringTableEntry entry = StringTable->insert(big);
   EXPECT_EQ(std::string(entry), big);
   EXPECT_EQ(StringTable->lookup(upper(big)), entry);
   big.back() = big.back() == 'a' ? 'b' : 'a';
   EXPECT_EQ(StringTable->lookup(big), nullptr);
}

// Readers take no lock while other threads add entries and grow the table: every thread must
// see one entry per name, whoever interned it first and in whatever case.
TEST(StringTableThreaded, ConcurrentInterningAgreesOnEveryEntry) {
   const std::string stem = unique("shared");
   constexpr int Threads = 6;
   constexpr int Names = 20000;
   std::vector<std::vector<StringTableEntry>> seen(Threads, std::vector<StringTableEntry>(Names));
   std::latch start(Threads);   // all at once, so the inserts and growths overlap
   std::vector<std::thread> workers;
   for (int t = 0; t < Threads; ++t) {
      workers.emplace_back([&, t] {
         start.arrive_and_wait();
         for (int k = 0; k < Names; ++k) {
            const int i = (t % 2) ? Names - 1 - k : k;   // half the threads run the other way
            std::string name = stem + std::to_string(i);
            if (t % 3 == 0)
               name = upper(name);
            StringTableEntry looked = StringTable->lookup(name);
            StringTableEntry entry = StringTable->insert(name);
            if (looked && looked != entry)
               entry = nullptr;   // a look-up that found an entry must have found the one entry
            seen[t][i] = entry;
         }
      });
   }
   for (std::thread& w : workers)
      w.join();
   for (int i = 0; i < Names; ++i) {
      ASSERT_NE(seen[0][i], nullptr) << i;
      for (int t = 1; t < Threads; ++t)
         ASSERT_EQ(seen[t][i], seen[0][i]) << "thread " << t << ", name " << i;
      ASSERT_EQ(StringTable->lookup(stem + std::to_string(i)), seen[0][i]);
   }
}
