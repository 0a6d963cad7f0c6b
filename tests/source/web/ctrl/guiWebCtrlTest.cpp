// GuiWebCtrl with the real web core and real pages: its fields, its view and textures, what it
// draws, the double buffer, the status fields and the JavaScript query.
#include "guiWebCtrlTestSupport.h"

#include "console/consoleTypes.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxTextureHandle.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

// ---- fields ---------------------------------------------------------------------------------------------

class GuiWebCtrlFields : public EngineTest {};

// Order is part of the check: row i of the table is compared with the i-th plain field of the
// class. A new field put among these nine, or a reordering, fails here even when the names and
// types stay right.
TEST_F(GuiWebCtrlFields, DeclaredFirstInOrderWithTypesDefaultsAndDocs) {
   struct Expected {
      const char* name;
      S32 type;
      const char* docs;   // nullptr: none
      const char* defaultText;
   };
   const Expected expected[] = {
      {"renderMode", TypeEnum, nullptr, "texture"},
      {"fps", TypeS32, "Refresh framerate for RENDER_TEXTURE mode, 20fps is the default", "20"},
      {"texSize", TypeS32,
       "The size of the backing texture in pixels for RENDER_TEXTURE mode.  In this mode, the extent of the Gui is "
       "clamped to this value.  Immutable once set.",
       "-1"},
      {"url", TypeRealString, "URL", ""},
      {"disableScrollBars", TypeBool, "Disable native web page scroll bars", "0"},
      {"statusBarMessage", TypeRealString, "", ""},
      {"pageTitle", TypeRealString, "", ""},
      {"loadProgress", TypeF32, "", "0"},
      {"opacity", TypeF32, "", "1"},
   };
   AbstractClassRep* rep = AbstractClassRep::findClassRep("GuiWebCtrl");
   ASSERT_NE(rep, nullptr);
   EXPECT_EQ(rep->getParentClass(), AbstractClassRep::findClassRep("GuiControl"));
   std::vector<const AbstractClassRep::Field*> fields;
   // Entries of another kind in the field list are left out; counted in, they would shift the
   // indices that pair each field with its row in the table.
   for (const auto& f : rep->getFieldList())
      if (f.kind == AbstractClassRep::Field::Normal)
         fields.push_back(&f);
   // Strictly greater, because the field just past the nine expected ones is read further down and
   // has to exist.
   ASSERT_GT(fields.size(), std::size(expected));

   // This control is never registered, so the defaults read are those of the constructor. That is
   // why texSize reads -1 here, while a control that went through onAdd reads 512.
   GuiWebCtrl fresh;
   for (size_t i = 0; i < std::size(expected); ++i) {
      const Expected& e = expected[i];
      SCOPED_TRACE(e.name);
      EXPECT_STREQ(fields[i]->pFieldname, e.name);
      EXPECT_EQ(fields[i]->type, e.type);
      // A missing doc text and an empty one count as different: renderMode must have a null
      // pointer, statusBarMessage an empty string. The "(none)" put in for null cannot pass for
      // the empty one.
      if (e.docs)
         EXPECT_STREQ(fields[i]->pFieldDocs ? fields[i]->pFieldDocs : "(none)", e.docs);
      else
         EXPECT_EQ(fields[i]->pFieldDocs, nullptr);
      EXPECT_EQ(field(&fresh, e.name), e.defaultText);
   }
   // GuiControl's own fields follow, all of them.
   EXPECT_STREQ(fields[std::size(expected)]->pFieldname, "profile");
   EXPECT_NE(rep->findField(StringTable->insert("extent")), nullptr);
   EXPECT_NE(rep->findField(StringTable->insert("tooltip")), nullptr);
}

TEST_F(GuiWebCtrlFields, RenderModeReadsAndTakesItsNames) {
   GuiWebCtrl ctrl;
   const StringTableEntry renderMode = StringTable->insert("renderMode");
   // Names and numbers are both taken, but only names are read back. Each case asks for another
   // mode than the one before it, and the first differs from the default "texture", so a write
   // that did nothing would show.
   const std::pair<const char*, const char*> cases[] = {
      {"native", "native"}, {"popup", "popup"}, {"texture", "texture"}, {"2", "native"}, {"3", "popup"}, {"1", "texture"},
   };
   for (const auto& [given, read] : cases) {
      SCOPED_TRACE(given);
      ctrl.setDataField(renderMode, nullptr, given);
      EXPECT_EQ(field(&ctrl, "renderMode"), read);
   }
}

TEST(GuiWebCtrlOpacity, AlphaIsTheTruncatedProductLimitedAsAnUnsignedNumber) {
   // The product with 255 is cut, not rounded: 0.5 gives 127.5 and so 127, and 0.999 gives 254.745
   // and so 254. A negative product becomes a huge unsigned number: -1 gives -255, which is
   // limited to 255, fully opaque. But -0.001 gives -0.255, which is cut to 0 first. Infinity
   // gives 0 like NaN, although 100 gives 255.
   const std::pair<F32, U8> cases[] = {
      {0.5f, 127},  {1.5f, 255},  {-1.0f, 255}, {1.0f, 255},   {0.0f, 0},    {0.25f, 63},
      {0.999f, 254}, {-0.001f, 0}, {100.0f, 255}, {std::numeric_limits<F32>::quiet_NaN(), 0},
      {std::numeric_limits<F32>::infinity(), 0},
   };
   for (const auto& [opacity, alpha] : cases) {
      SCOPED_TRACE(opacity);
      EXPECT_EQ(GuiWebCtrl::opacityToAlpha(opacity), alpha);
   }
}

// ---- view and textures ----------------------------------------------------------------------------------

TEST_F(WebCtrlTest, OnAddMakesTheViewAndTwoTexturesOfTexSize) {
   // No texSize is given, so onAdd puts 512 in place of the -1. The number does not come from the
   // extent: the 1200 pixel wide control further down gets 512 as well.
   GuiWebCtrl* ctrl = addWebCtrl("position = \"0 0\"; extent = \"400 300\";");
   ASSERT_NE(ctrl, nullptr);
   EXPECT_GE(ctrl->getViewId(), 0);
   EXPECT_EQ(field(ctrl, "texSize"), "512");
   GFXTexHandle* shown = ctrl->getDisplayedTexture();
   ASSERT_NE(shown, nullptr);
   EXPECT_EQ(shown->getWidth(), 512);
   EXPECT_EQ(shown->getHeight(), 512);
   // Not filled yet: the texture has no alpha of its own, so it shows black.
   EXPECT_EQ(shown->getPointer()->getPixels()[0], 0xFF000000u);

   // A second control alive beside the first must get a view of its own, and a texSize within the
   // range is kept as given.
   GuiWebCtrl* other = addWebCtrl("position = \"0 0\"; extent = \"100 100\"; texSize = 128;", "Other");
   ASSERT_NE(other, nullptr);
   EXPECT_NE(other->getViewId(), ctrl->getViewId());
   EXPECT_EQ(other->getDisplayedTexture()->getWidth(), 128);
}

TEST_F(WebCtrlTest, ATexSizeThatCannotBeAllocatedIsReportedAndReplaced) {
   for (const char* size : {"0", "-7", "100000"}) {
      SCOPED_TRACE(size);
      // The capture has to stand before the control is made, since the warning comes out of onAdd
      // while the object is being registered. A new one for each size keeps the line of one case
      // from satisfying the next.
      LogCapture log;
      GuiWebCtrl* ctrl = addWebCtrl(std::string("extent = \"64 64\"; texSize = ") + size + ";", nullptr);
      ASSERT_NE(ctrl, nullptr);
      EXPECT_EQ(field(ctrl, "texSize"), "512");
      EXPECT_TRUE(log.contains("GuiWebCtrl::onAdd - texSize " + std::string(size) + " is outside 1..4096; using 512."))
         << log.text();
      ctrl->deleteObject();
   }
}

TEST_F(WebCtrlTest, OtherModesHaveAViewButNoTextures) {
   for (const char* mode : {"native", "popup"}) {
      SCOPED_TRACE(mode);
      GuiWebCtrl* ctrl = addWebCtrl(std::string("renderMode = \"") + mode + "\"; extent = \"64 64\";", nullptr);
      ASSERT_NE(ctrl, nullptr);
      EXPECT_GE(ctrl->getViewId(), 0);
      // Code that asks for the displayed texture must expect null in these two modes; only texture
      // mode allocates any.
      EXPECT_EQ(ctrl->getDisplayedTexture(), nullptr);
      ctrl->deleteObject();
   }
}

// ---- what the control draws ---------------------------------------------------------------------------

TEST_F(WebCtrlTest, TheTextureShowsThePageOneToOneCutToTheExtent) {
   GuiWebCtrl* ctrl = addWebCtrl("position = \"100 50\"; extent = \"400 300\"; url = \"file:///blocks.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl)) << field(ctrl, "loadProgress");
   // A loaded page is not yet a drawn one: until the first filled texture is shown, the control is
   // black. The wait is for the control's last pixel, (399, 299), which is canvas (499, 349).
   ASSERT_TRUE(framesUntil([&] { return windowColor(399 + 100, 299 + 50) == "32 64 192"; })) << windowColor(499, 349);

   struct Probe {
      S32 x, y;   // in the control
      const char* color;
   };
   // The probes sit on both sides of the blocks' edges, so a shift or a scaling by one pixel
   // shows. Red reaches to (39, 29) and (40, 29) is already white; the blue block starts at (390,
   // 290), with (389, 289) still white.
   const Probe probes[] = {
      {0, 0, "255 0 0"},       {39, 29, "255 0 0"},     {40, 29, "255 255 255"}, {390, 290, "32 64 192"},
      {399, 299, "32 64 192"}, {389, 289, "255 255 255"}, {200, 150, "255 255 255"},
   };
   for (const Probe& p : probes) {
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
      EXPECT_EQ(windowColor(100 + p.x, 50 + p.y), p.color);
   }
   // What lies beyond the extent on the page is not drawn: the screen shows there.
   EXPECT_EQ(windowColor(100 + 400, 50 + 10), "20 30 60");
   EXPECT_EQ(windowColor(100 + 10, 50 + 300), "20 30 60");
   EXPECT_EQ(windowColor(99, 49), "20 30 60");
   // The texture holds the page's pixels as opaque words.
   const U32* texels = ctrl->getDisplayedTexture()->getPointer()->getPixels();
   EXPECT_EQ(texels[0], 0xFFFF0000u);
   // Rows in the texture are 512 texels long, its own width and not the extent's 400, so page
   // pixel (399, 299) is at 299 * 512 + 399. The word holds alpha, red, green and blue from the
   // top: 20, 40 and C0 in hex are 32, 64 and 192.
   EXPECT_EQ(texels[299 * 512 + 399], 0xFF2040C0u);
}

TEST_F(WebCtrlTest, AnExtentWiderThanTheTextureRepeatsIt) {
   GuiWebCtrl* ctrl = addWebCtrl("position = \"0 0\"; extent = \"600 100\"; texSize = 512; url = \"file:///blocks.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl));
   ASSERT_TRUE(framesUntil([&] { return windowColor(5, 5) == "255 0 0"; }));
   // The second copy starts at x 512: 517 shows texel 5, inside the red block, and 557 shows texel
   // 45, past its end at 39. At 600 the control itself ends.
   EXPECT_EQ(windowColor(512 + 5, 5), "255 0 0");
   EXPECT_EQ(windowColor(512 + 45, 5), "255 255 255");
   EXPECT_EQ(windowColor(600, 5), "20 30 60");
}

TEST_F(WebCtrlTest, ARepeatedTextureLinesUpWhereTheControlIsPartlyOffScreen) {
   // Control pixel x shows texel x % 512; the canvas starts at control pixel 600.
   GuiWebCtrl* ctrl = addWebCtrl("position = \"-600 0\"; extent = \"1200 100\"; url = \"file:///blocks.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl));
   // Control pixel 1024 is twice 512, so a new copy starts there, at canvas x 1024 - 600 = 424.
   // The wait looks 5 pixels into that copy, at 429.
   ASSERT_TRUE(framesUntil([&] { return windowColor(1024 - 600 + 5, 5) == "255 0 0"; })) << windowColor(429, 5);
   EXPECT_EQ(windowColor(0, 5), "255 255 255");                // texel 88
   // This is the last column before the seam, and the page has a colour of its own there. Were the
   // copies off by one to the left, the red of texel 0 would show instead.
   EXPECT_EQ(windowColor(1024 - 600 - 1, 5), "255 0 255");     // texel 511
   EXPECT_EQ(windowColor(1024 - 600 + 39, 29), "255 0 0");     // texel 39
   EXPECT_EQ(windowColor(1024 - 600 + 40, 5), "255 255 255");
   EXPECT_EQ(windowColor(1024 - 600 + 5, 100), "20 30 60");
}

TEST_F(WebCtrlTest, OpacityIsTheModulationAlpha) {
   // On a black screen the white page's colour equals the alpha itself: opacity 0.5 gives alpha
   // 127 and so "127 127 127". The usual "20 30 60" background would mix into each result.
   Con::evaluate("WebScreenProfile.fillColor = \"0 0 0\";", false, "test.cs");
   GuiWebCtrl* ctrl = addWebCtrl("position = \"10 10\"; extent = \"100 100\"; url = \"file:///white.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl));
   ASSERT_TRUE(framesUntil([&] { return windowColor(50, 50) == "255 255 255"; }));
   const std::pair<const char*, const char*> cases[] = {
      {"0.5", "127 127 127"}, {"1.5", "255 255 255"}, {"-1", "255 255 255"}, {"0", "0 0 0"}, {"0.25", "63 63 63"},
   };
   for (const auto& [opacity, color] : cases) {
      SCOPED_TRACE(opacity);
      ctrl->setDataField(StringTable->insert("opacity"), nullptr, opacity);
      // One frame is enough, because the opacity is applied when the control draws; the page does
      // not have to be painted again.
      frame();
      EXPECT_EQ(windowColor(50, 50), color);
      // The control starts at (10, 10), so this pixel belongs to the screen and must stay black
      // whatever the opacity is.
      EXPECT_EQ(windowColor(5, 5), "0 0 0");
   }
}

TEST_F(WebCtrlTest, NativeModeDrawsOnlyTheBorderAndTheChildren) {
   GuiWebCtrl* ctrl = addWebCtrl("renderMode = \"native\"; profile = \"WebBorderProfile\"; position = \"100 100\"; "
                                 "extent = \"200 100\"; url = \"file:///white.html\";\n"
                                 "new GuiControl(PageChild) { profile = \"WebScreenProfile\"; position = \"10 10\"; "
                                 "extent = \"20 20\"; };");
   ASSERT_NE(ctrl, nullptr);
   Con::evaluate("WebScreenProfile.fillColor = \"0 0 255\";", false, "test.cs");
   ASSERT_TRUE(waitForPage(ctrl));
   for (int i = 0; i < 10; ++i)
      frame();
   // The canvas's own frame (the page window is composed above it by the window system).
   ASSERT_TRUE(GFX->hasPresentedFrame());
   auto presented = [](S32 x, S32 y) {
      // The presented frame is stored row by row in the canvas's width, so the pixel is at y *
      // width + x.
      return rgbText(GFX->getPresentedFrame()[static_cast<size_t>(y) * GFX->getPresentedSize().x + x]);
   };
   // The border is probed at two opposite corners: the extent of 200 by 100 from (100, 100) ends
   // at (299, 199).
   EXPECT_EQ(presented(100, 100), "255 255 0");
   EXPECT_EQ(presented(299, 199), "255 255 0");
   // The page is white, so blue in the middle shows that the control painted neither page nor fill
   // and the screen behind it is seen.
   EXPECT_EQ(presented(150, 150), "0 0 255");
   EXPECT_EQ(presented(115, 115), "0 0 255");   // the child
}

// ---- the double buffer ------------------------------------------------------------------------------------

TEST_F(WebCtrlTest, TheBackTextureIsFilledLockedAndOnlyThenShown) {
   // The high fps and a page that keeps changing make swaps frequent, so the six waited for below
   // come soon.
   GuiWebCtrl* ctrl = addWebCtrl("position = \"0 0\"; extent = \"64 64\"; texSize = 64; fps = 1000; "
                                 "url = \"file:///animate.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(framesUntil([&] { return field(ctrl, "loadProgress") == "1"; }));

   std::set<GFXTextureObject*> shown;
   GFXTextureObject* lockedBefore = ctrl->getLockedTexture();
   GFXTextureObject* shownBefore = ctrl->getDisplayedTexture()->getPointer();
   int swaps = 0;
   bool inStep = true;
   // The condition doubles as the probe. With textures A and B, if A is shown and B is locked, B
   // may be shown next only because the look before saw it locked. The locked pointer may also be
   // null, which passes the first check because the shown one is not.
   ASSERT_TRUE(framesUntil([&] {
      GFXTextureObject* locked = ctrl->getLockedTexture();
      GFXTextureObject* now = ctrl->getDisplayedTexture()->getPointer();
      inStep = inStep && locked != now;
      if (now != shownBefore) {
         // Shown only after it was handed over, locked, at the end of an earlier frame.
         inStep = inStep && lockedBefore == now;
         ++swaps;
      }
      shown.insert(now);
      lockedBefore = locked;
      shownBefore = now;
      // A first misstep ends the wait too, so it is reported by the inStep check below and not as
      // a wait that ran out.
      return swaps >= 6 || !inStep;
   }));
   EXPECT_TRUE(inStep);
   // Six swaps must have gone back and forth between the same two textures; a third pointer would
   // mean that one was allocated anew on the way.
   EXPECT_EQ(shown.size(), 2u);
}

TEST_F(WebCtrlTest, RemovingTheControlWhileItsTextureIsHandedOverIsSafe) {
   // The web thread may still be filling the back texture when the control goes; the texture
   // must outlive that copy. A page that keeps the web thread busy and many short-lived controls
   // give the race every chance.
   for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(round);
      GuiWebCtrl* ctrl = addWebCtrl("extent = \"256 256\"; texSize = 256; fps = 1000; url = \"file:///busy.html\";", nullptr);
      ASSERT_NE(ctrl, nullptr);
      // A locked texture means that it has been handed over, so the deletion that follows falls
      // into the time the web thread may be writing to it.
      ASSERT_TRUE(framesUntil([&] { return ctrl->getLockedTexture() != nullptr; }));
      ctrl->deleteObject();
      frame();
   }
   // These frames let work still under way come to its end after the last control has gone, while
   // the test is still running.
   for (int i = 0; i < 20; ++i)
      frame();
}

// ---- loading, status and the JavaScript query -------------------------------------------------------------

TEST_F(WebCtrlTest, LoadUrlBeforeOnAddIsKeptAndLoadedByOnAdd) {
   auto* ctrl = new GuiWebCtrl;
   ctrl->setURL("file:///blocks.html");   // what loadURL does; there is no view to load it into yet
   EXPECT_EQ(field(ctrl, "url"), "file:///blocks.html");
   // Until onAdd runs the view id is -1, and the JavaScript query gives an empty string without
   // needing a view.
   EXPECT_EQ(ctrl->getViewId(), -1);
   EXPECT_EQ(ctrl->getJavaScriptValue(), "");

   ctrl->resize(Point2I(0, 0), Point2I(100, 100));
   ASSERT_TRUE(ctrl->registerObject("Late"));
   screen->addObject(ctrl);
   ASSERT_TRUE(waitForPage(ctrl));
   EXPECT_EQ(field(ctrl, "pageTitle"), "Blocks");
}

TEST_F(WebCtrlTest, LoadUrlLoadsAtOnceAndTheFieldFollows) {
   GuiWebCtrl* ctrl = addWebCtrl("extent = \"100 100\"; url = \"file:///white.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl));
   EXPECT_EQ(field(ctrl, "pageTitle"), "White");
   Con::evaluate("Page.loadURL(\"file:///seite-ü.html\");", false, "test.cs");
   EXPECT_EQ(field(ctrl, "url"), "file:///seite-ü.html");
   // The fields of the page before stay until the next frame; the title is the new page's.
   EXPECT_TRUE(framesUntil([&] { return field(ctrl, "pageTitle") == "Umlaut file"; })) << field(ctrl, "pageTitle");
   EXPECT_TRUE(waitForPage(ctrl, "found"));
}

TEST_F(WebCtrlTest, TitleProgressAndHoveredLinkOfAServedPageReachTheFields) {
   const std::string server = webServerUrl();
   ASSERT_FALSE(server.empty());
   GuiWebCtrl* ctrl = addWebCtrl("position = \"100 50\"; extent = \"400 300\"; url = \"" + server + "click.html\";");
   ASSERT_NE(ctrl, nullptr);
   // No frame has run since the control was made, so the field still holds its default; the page's
   // values come in with the frames.
   EXPECT_EQ(field(ctrl, "loadProgress"), "0");
   ASSERT_TRUE(waitForPage(ctrl, "|none"));
   EXPECT_EQ(field(ctrl, "pageTitle"), "Click page");
   EXPECT_EQ(field(ctrl, "statusBarMessage"), "");

   moveTo(100 + 60, 50 + 160);   // over the link
   ASSERT_TRUE(framesUntil([&] { return field(ctrl, "statusBarMessage") == "http://example.invalid/next"; }))
      << field(ctrl, "statusBarMessage");
   moveTo(100 + 300, 50 + 250);   // off it
   ASSERT_TRUE(framesUntil([&] { return field(ctrl, "statusBarMessage").empty(); })) << field(ctrl, "statusBarMessage");
   // Scripts may write the status fields, but the next frame puts the page's values back.
   ctrl->setDataField(StringTable->insert("pageTitle"), nullptr, "mine");
   frame();
   EXPECT_EQ(field(ctrl, "pageTitle"), "Click page");
}

TEST_F(WebCtrlTest, GetJavaScriptValueGivesWhatGetResultReturns) {
   GuiWebCtrl* ctrl = addWebCtrl("extent = \"100 100\"; url = \"file:///result42.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl, "42"));
   EXPECT_EQ(field(ctrl, "pageTitle"), "Grüße – 42");
   const char* argv[] = {"getJavaScriptValue", ""};
   EXPECT_STREQ(Con::execute(ctrl, 2, argv), "42");
   EXPECT_EQ(runText("echo(\"value=\" @ Page.getJavaScriptValue());"), "value=42");

   Con::evaluate("Page.loadURL(\"file:///noresult.html\");", false, "test.cs");
   // The title is waited for because this page has no getResult() that could tell when it is
   // ready.
   ASSERT_TRUE(framesUntil([&] { return field(ctrl, "pageTitle") == "No result"; }));
   // Made only after the wait, so the complaint found in it belongs to the query below.
   LogCapture log;
   // The brackets tell an empty answer, "[]", from a variable that was never set.
   Con::evaluate("$value = \"[\" @ Page.getJavaScriptValue() @ \"]\";", false, "test.cs");
   EXPECT_STREQ(Con::getVariable("$value"), "[]");
   EXPECT_TRUE(log.contains("has no function getResult()")) << log.text();
}

TEST_F(WebCtrlTest, APageThatCannotBeLoadedLeavesTheControlWorking) {
   GuiWebCtrl* ctrl = addWebCtrl("extent = \"100 100\"; url = \"file:///missing.html\";");
   ASSERT_NE(ctrl, nullptr);
   // A fixed number of frames gives the failed load time to happen. The control must then answer
   // with an empty string and still take a new address.
   for (int i = 0; i < 30; ++i)
      frame();
   EXPECT_EQ(ctrl->getJavaScriptValue(), "");
   Con::evaluate("Page.loadURL(\"file:///white.html\");", false, "test.cs");
   ASSERT_TRUE(waitForPage(ctrl));
}

// An fps that means something else than it says is taken with a warning, once per value; the
// page goes on as the rule has it.
TEST_F(WebCtrlTest, AnFpsBelowOneOrAboveTheCeilingGetsOneWarningPerValue) {
   GuiWebCtrl* ctrl = addWebCtrl("extent = \"64 64\"; texSize = 64; url = \"file:///white.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl));
   struct Case {
      const char* fps;
      const char* line;   // "" for none
   };
   // Both ends of the range, 1 and 1000, are taken without a word; only values outside it are
   // reported.
   const Case cases[] = {
      {"0", "GuiWebCtrl: fps 0 of Page is below 1; its page is redrawn at most once a second."},
      {"-5", "GuiWebCtrl: fps -5 of Page is below 1; its page is redrawn at most once a second."},
      {"1000000", "GuiWebCtrl: fps 1000000 of Page is above 1000; its page is redrawn whenever it changes, without a "
                  "pause."},
      {"1", ""},
      {"1000", ""},
      {"20", ""},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.fps);
      LogCapture log;
      ctrl->setDataField(StringTable->insert("fps"), nullptr, c.fps);
      // Several frames pass with each value, so a warning repeated every frame would show up as
      // extra lines.
      for (int i = 0; i < 5; ++i)
         frame();
      std::vector<std::string> said;
      for (const std::string& line : log.lines())
         if (line.rfind("GuiWebCtrl", 0) == 0)
            said.push_back(line);
      // Whole lists are compared, so the number of lines counts as well as the text; an empty
      // expected line stands for an empty list.
      EXPECT_EQ(said, *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>());
   }
   EXPECT_EQ(ctrl->getJavaScriptValue(), "ready");
}

// A multi-megabyte address is loaded as given, with a warning, and lines that name it show its
// start only.
TEST_F(WebCtrlTest, AHugeAddressIsLoadedWithAWarningAndCutInTheLog) {
   GuiWebCtrl* ctrl = addWebCtrl("extent = \"64 64\"; texSize = 64; url = \"file:///white.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl));
   // A page in the address itself, padded past two megabytes with a comment.
   const std::string url = "data:text/html,<title>In the address</title><!--" + std::string(2 * 1024 * 1024, 'z') + "-->";
   LogCapture log;
   ctrl->setURL(url.c_str());
   // The number is the full length in bytes: 48 before the padding, 2097152 of padding and 3 after
   // it, 2097203 in all.
   EXPECT_TRUE(log.contains("GuiWebCtrl::setURL - Page is given an address of " + std::to_string(url.size()) +
                            " bytes; it is loaded as it is."))
      << log.text().substr(0, 2000);
   EXPECT_TRUE(framesUntil([&] { return field(ctrl, "pageTitle") == "In the address"; }));
   // Checked after the page has loaded, so lines written during the load are covered too, not only
   // the warning from setURL.
   for (const std::string& line : log.lines())
      EXPECT_LT(line.size(), 1000u) << line.substr(0, 300);
}
