/*
 * Checks how NetStringHandle and the shared NetStringTable count, find and reuse texts. The table
 * outlives a single test, so the fixture clears it before and after each one, and the index and
 * count checks rely on that. Handles sit in inner scopes where a test needs their references
 * dropped.
 */
#include "sim/netStringTable.h"

#include <gtest/gtest.h>

namespace {

class NetStringTableTest : public ::testing::Test {
protected:
   void SetUp() override { NetStringTable::get().clear(); }
   void TearDown() override { NetStringTable::get().clear(); }
};

TEST_F(NetStringTableTest, handlesShareOneCountedEntryPerText) {
   NetStringTable& t = NetStringTable::get();
   {
      NetStringHandle a("Blue");
      NetStringHandle b("Blue");
      NetStringHandle c("blue");   // texts keep their case
      EXPECT_EQ(a, b);
      EXPECT_NE(a.getIndex(), c.getIndex());
      EXPECT_EQ(t.getRefCount(a.getIndex()), 2u);
      NetStringHandle copy = a;
      EXPECT_EQ(t.getRefCount(a.getIndex()), 3u);
      NetStringHandle moved = std::move(copy);
      // Moving passes the reference on, so the count stays at 3 for a, b and moved.
      EXPECT_TRUE(copy.isNull());
      EXPECT_EQ(t.getRefCount(a.getIndex()), 3u);
      EXPECT_STREQ(moved.getString(), "Blue");
   }
   EXPECT_EQ(t.getLiveCount(), 0u);
}

TEST_F(NetStringTableTest, idsOfDroppedTextsAreReusedAndStaleIdsFindNothing) {
   NetStringTable& t = NetStringTable::get();
   U32 first;
   {
      NetStringHandle a("one");
      first = a.getIndex();
   }
   EXPECT_EQ(t.lookupString(first), nullptr);
   EXPECT_TRUE(NetStringHandle::fromIndex(first).isNull());
   NetStringHandle b("two");
   // The slot freed by "one" is given to "two", so an old id can come to name another text.
   EXPECT_EQ(b.getIndex(), first);
   EXPECT_STREQ(t.lookupString(first), "two");
   EXPECT_EQ(t.lookupString(9999), nullptr);
   EXPECT_STREQ(t.lookupString(0), "");
}

TEST_F(NetStringTableTest, emptyTextsNeedNoEntry) {
   NetStringHandle e("");
   EXPECT_TRUE(e.isNull());
   EXPECT_STREQ(e.getString(), "");
   EXPECT_EQ(NetStringTable::get().getLiveCount(), 0u);
   NetStringTable::get().removeString(0);   // harmless
   NetStringTable::get().removeString(12345);
}

} // namespace
