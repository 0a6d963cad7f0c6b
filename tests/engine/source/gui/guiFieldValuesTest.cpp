// Values a field's type cannot read, set by scripts on real engine objects: each keeps the
// engine's conversion and leaves one warning naming the object, the field, the value, what the
// field reads now and the script's file and line.
#include "guiTestSupport.h"

#include "sim/sim.h"

#include <string>
#include <vector>

namespace {

// Gives each test a profile named Looks and a control named Panel that uses it, so that script
// cases can set fields on both kinds of object.
class GuiFieldValuesTest : public GuiTest {
protected:
   // The base part must run first, as the script needs the engine it starts. Looks is created
   // before Panel because Panel's profile field refers to it.
   void SetUp() override {
      GuiTest::SetUp();
      run("new GuiControlProfile(Looks) {};\nnew GuiControl(Panel) { profile = Looks; };");
   }
   // `text` with "#Looks" and "#Panel" replaced by the objects' ids.
   std::string withIds(std::string text) {
      // Ids are handed out at run time and cannot be written into the expected texts. If Looks has
      // id 1234, "Looks(#Looks)" becomes "Looks(1234)". Both objects must exist, because the
      // lookup result is used without a null test.
      for (const char* name : {"Looks", "Panel"}) {
         std::string mark = std::string("#") + name;
         std::string id = Sim::findObject(name)->getIdString();
         // The search restarts from the beginning after each replacement. It ends because an id is
         // made of digits and so never brings the mark back.
         for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), id);
      }
      return text;
   }
};

} // namespace

TEST_F(GuiFieldValuesTest, AValueTheTypeCannotReadWarnsWhereTheScriptSetIt) {
   struct Case {
      const char* code;
      std::vector<std::string> lines;
   };
   // The cases run in order on the same two objects, so a value set by one is still there for the
   // next. The number after test.cs counts lines within the code string: two line breaks before
   // the vertSizing statement give (3). Objects still inside their new block are shown as "(new)"
   // instead of by id.
   const Case cases[] = {
      {"Looks.fontSize = \"abc\";",
       {"test.cs (1): GuiControlProfile Looks(#Looks): \"abc\" for field fontSize is not a number; the field reads \"0\"."}},
      {"Looks.fontSize = \"12px\";",
       {"test.cs (1): GuiControlProfile Looks(#Looks): \"12px\" for field fontSize is not a number; the field reads \"12\"."}},
      {"Panel.horizSizing = \"middle\";",
       {"test.cs (1): GuiControl Panel(#Panel): \"middle\" for field horizSizing is not one of right, width, left, "
        "center, relative; the field reads \"right\"."}},
      {"Looks.fillColor = \"red\";",
       {"test.cs (1): GuiControlProfile Looks(#Looks): \"red\" for field fillColor is not 3 or 4 numbers (red green "
        "blue [alpha], 0 to 255); the field reads \"0 0 0 255\"."}},
      {"Panel.position = \"-5 banana\";",
       {"test.cs (1): GuiControl Panel(#Panel): \"-5 banana\" for field position is not 2 numbers (x y); the field "
        "reads \"-5 0\"."}},
      {"Panel.visible = \"yes\";",
       {"test.cs (1): GuiControl Panel(#Panel): \"yes\" for field visible is not true, false or a number; the field "
        "reads \"0\"."}},
      {"Looks.fontColors[2] = \"blue\";",
       {"test.cs (1): GuiControlProfile Looks(#Looks): \"blue\" for field fontColors[2] is not 3 or 4 numbers (red "
        "green blue [alpha], 0 to 255); the field reads \"0 0 0 255\"."}},
      {"%p = Panel;\n\n%p.vertSizing = \"up\";\necho(%p.vertSizing);",
       {"test.cs (3): GuiControl Panel(#Panel): \"up\" for field vertSizing is not one of bottom, height, top, "
        "center, relative; the field reads \"bottom\".",
        "bottom"}},
      // The extent keeps to the control's minimum, and the warning says what it became.
      {"Panel.setFieldValue(\"extent\", \"wide\");",
       {"test.cs (1): GuiControl Panel(#Panel): \"wide\" for field extent is not 2 numbers (x y); the field reads "
        "\"8 2\"."}},
      {"new GuiControl(Fresh) {\n   extent = \"10 20 30\";\n};",
       {"test.cs (2): GuiControl Fresh (new): \"10 20 30\" for field extent is not 2 numbers (x y); the field reads "
        "\"10 20\"."}},
      {"new GuiControl() { minExtent = \"small\"; };",
       {"test.cs (1): GuiControl (new): \"small\" for field minExtent is not 2 numbers (x y); the field reads "
        "\"0 0\"."}},
      // What every type reads, blanks and empty text included, passes without a word.
      {"Looks.fontSize = \" 14 \"; Looks.fontSize = \"\"; Looks.fontSize = 0x10; Looks.border = -2.5e1;"
       "Panel.horizSizing = \"CENTER\"; Panel.horizSizing = 2; Looks.fillColor = \"1 2 3\";"
       "Looks.fillColor = \"1 2 3 4\"; Panel.position = \"\"; Panel.visible = \"TRUE\"; Panel.visible = 0;"
       "Looks.fontType = \"anything at all\";",
       {}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      std::vector<std::string> expected;
      for (const std::string& l : c.lines)
         expected.push_back(withIds(l));
      // Whole lists are compared, so a repeated warning fails as well, and the empty list in the
      // last case demands silence. Echoed text is captured along with warnings, which is why
      // "bottom" follows the warning in the vertSizing case.
      EXPECT_EQ(run(c.code), expected);
   }
}

TEST_F(GuiFieldValuesTest, EngineCodeSettingABadValueWarnsWithoutAScriptLine) {
   LogCapture cap;
   // The field is set from C++ with no script running, so the expected text lacks the "test.cs
   // (1): " prefix. The name goes through the string table because the engine identifies fields by
   // their interned pointer. The null argument means no array index.
   Sim::findObject("Looks")->setDataField(StringTable->insert("fontSize"), nullptr, "lots");
   EXPECT_EQ(cap.lines(), (std::vector<std::string>{withIds(
                             "GuiControlProfile Looks(#Looks): \"lots\" for field fontSize is not a number; the field "
                             "reads \"0\".")}));
   // The text alone does not show its level, so this checks that it was logged as a warning.
   EXPECT_EQ(cap.count(Con::Warning), 1u);
}
