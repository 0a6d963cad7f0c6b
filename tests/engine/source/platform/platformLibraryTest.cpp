#include "platform/platformLibrary.h"

#include "support/engineTestSupport.h"

#include <string>
#include <utility>

TEST(DLibrary, BindsAFunctionOfARealLibrary) {
   DLibrary lib;
   ASSERT_TRUE(lib.open("libm.so.6")) << lib.getError();
   EXPECT_TRUE(lib.isOpen());
   EXPECT_EQ(lib.getPath(), "libm.so.6");
   auto cosine = lib.bind<double (*)(double)>("cos");
   ASSERT_NE(cosine, nullptr) << lib.getError();
   EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
   EXPECT_STREQ(lib.getError(), "");

   EXPECT_EQ(lib.bindSymbol("tamberlock_no_such_symbol"), nullptr);
   std::string err = lib.getError();
   EXPECT_NE(err.find("tamberlock_no_such_symbol"), std::string::npos) << err;
   EXPECT_NE(err.find("undefined symbol"), std::string::npos) << err;
   EXPECT_EQ(lib.bindSymbol(""), nullptr);
   EXPECT_NE(std::string(lib.getError()).find("no symbol name"), std::string::npos);
}

TEST(DLibrary, AMissingLibrarySaysWhy) {
   DLibrary lib;
   EXPECT_FALSE(lib.open("libtamberlockMissing.so.3"));
   EXPECT_FALSE(lib.isOpen());
   std::string err = lib.getError();
   EXPECT_NE(err.find("libtamberlockMissing.so.3"), std::string::npos) << err;
   EXPECT_NE(err.find("No such file"), std::string::npos) << err;
   EXPECT_EQ(lib.bindSymbol("cos"), nullptr);
   EXPECT_NE(std::string(lib.getError()).find("no library is open"), std::string::npos);

   EXPECT_FALSE(lib.open(nullptr));
   EXPECT_FALSE(lib.open(""));
   EXPECT_NE(std::string(lib.getError()).find("no library name"), std::string::npos);

   // A file that is not a shared object.
   std::string dir = makeTempDir();
   writeFile(dir + "/fake.so", "not an ELF file");
   EXPECT_FALSE(lib.open((dir + "/fake.so").c_str()));
   EXPECT_NE(std::string(lib.getError()).find("fake.so"), std::string::npos) << lib.getError();
}

TEST(DLibrary, MovesItsHandle) {
   DLibrary a;
   ASSERT_TRUE(a.open("libm.so.6"));
   DLibrary b(std::move(a));
   EXPECT_FALSE(a.isOpen());
   ASSERT_TRUE(b.isOpen());
   EXPECT_NE(b.bindSymbol("sqrt"), nullptr);

   DLibrary c;
   ASSERT_TRUE(c.open("libdl.so.2"));
   c = std::move(b);   // c's old library is closed, b's taken over
   EXPECT_FALSE(b.isOpen());
   EXPECT_EQ(c.getPath(), "libm.so.6");
   EXPECT_NE(c.bindSymbol("sqrt"), nullptr);
   c.close();
   EXPECT_FALSE(c.isOpen());
   c.close();
}
