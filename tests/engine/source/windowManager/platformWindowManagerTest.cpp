/*
 * Checks the shared window manager against the window system: creating windows with and without a
 * device, under a parent and under a handle that is no window, and both ways of getting rid of
 * them. A test takes the raw handle from the returned object, asks WindowSystem what was really
 * made, and compares that with the manager's list. The manager outlives a test, so the fixture
 * empties it afterwards; destroyAllWindows also clears the parent window, so one test's parent
 * does not reach the next.
 */
#include "windowManager/platformWindowManager.h"

#include "support/engineTestSupport.h"

#include <memory>

namespace {

class PlatformWindowManagerTest : public ::testing::Test {
protected:
   void SetUp() override { Con::setStdoutEnabled(false); }
   void TearDown() override { PlatformWindowManager::get()->destroyAllWindows(); }
   PlatformWindowManager* mgr() { return PlatformWindowManager::get(); }
};

} // namespace

TEST_F(PlatformWindowManagerTest, CreatesTheGameWindowShownAndInFront) {
   // Just the address of this int matters: it goes in as the device and must come back from
   // getDevice().
   int device = 0;
   LogCapture cap;
   VideoMode mode;
   // Width and height keep VideoMode's defaults, which the rectangle check below pins at 1024 by
   // 768.
   mode.x = 20;
   mode.y = 30;
   PlatformWindow* w = mgr()->createWindow(&device, mode);
   ASSERT_NE(w, nullptr);
   EXPECT_EQ(cap.count(Con::Warning), 0u);
   EXPECT_EQ(cap.count(Con::Error), 0u);
   WindowHandle h = w->getHandle();

   EXPECT_EQ(WindowSystem::getClassName(h), "TamberlockWindow");
   EXPECT_EQ(WindowSystem::getWindowText(h), "Quillmark");
   EXPECT_EQ(WindowSystem::findWindow("TamberlockWindow", "Quillmark"), h);
   EXPECT_EQ(WindowSystem::getWindowLong(h, GWL_EXSTYLE), static_cast<intptr_t>(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE));
   EXPECT_EQ(WindowSystem::getWindowLong(h, GWL_STYLE),
             static_cast<intptr_t>(WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE));
   EXPECT_EQ(WindowSystem::getParent(h), 0u);
   EXPECT_TRUE(w->isVisible());
   EXPECT_EQ(WindowSystem::getForegroundWindow(), h);
   EXPECT_EQ(WindowSystem::getUserData(h), w);
   EXPECT_EQ(w->getDevice(), &device);

   WindowRect r;
   ASSERT_TRUE(WindowSystem::getWindowRect(h, r));
   // Right and bottom are position plus size: 20 + 1024 = 1044 and 30 + 768 = 798. The framebuffer
   // is 1024 wide too, so the border styles take nothing from the drawable width.
   EXPECT_EQ(r, (WindowRect{20, 30, 20 + 1024, 30 + 768}));
   EXPECT_EQ(w->lockFramebuffer().getWidth(), 1024);

   EXPECT_EQ(mgr()->getFirstWindow(), w);
   EXPECT_EQ(mgr()->findWindow(h), w);
   ASSERT_EQ(mgr()->getWindows().size(), 1u);
}

TEST_F(PlatformWindowManagerTest, NoDeviceIsAWarningOnly) {
   LogCapture cap;
   PlatformWindow* w = mgr()->createWindow(nullptr, VideoMode());
   ASSERT_NE(w, nullptr);
   EXPECT_TRUE(cap.contains("Win32WindowManager::createWindow - created a window with no device!"));
   EXPECT_EQ(cap.count(Con::Warning), 1u);
   EXPECT_TRUE(w->isOpen());
}

TEST_F(PlatformWindowManagerTest, InsideAParentWindowItIsAChild) {
   // Made directly through WindowSystem, so the manager does not list the host and the test has to
   // destroy it at the end.
   WindowHandle host = WindowSystem::createWindow("Host", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 900, 0,
                                                  nullptr, nullptr);
   mgr()->setParentWindow(host);
   PlatformWindow* w = mgr()->createWindow(nullptr, VideoMode());
   ASSERT_NE(w, nullptr);
   WindowHandle h = w->getHandle();
   EXPECT_EQ(WindowSystem::getParent(h), host);
   EXPECT_EQ(WindowSystem::getWindowLong(h, GWL_STYLE),
             static_cast<intptr_t>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
   EXPECT_TRUE(w->isVisible());
   // A child is not a top-level window: look-ups by title do not see it.
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark"), 0u);

   mgr()->destroyAllWindows();
   // Works from the copied handle, since w points to a deleted object by now.
   EXPECT_FALSE(WindowSystem::isWindow(h));
   EXPECT_EQ(mgr()->getParentWindow(), 0u);
   WindowSystem::destroyWindow(host);
}

TEST_F(PlatformWindowManagerTest, ARefusedWindowIsReportedAndNotListed) {
   mgr()->setParentWindow(987654321);   // not a window
   LogCapture cap;
   EXPECT_EQ(mgr()->createWindow(nullptr, VideoMode()), nullptr);
   EXPECT_TRUE(cap.contains("Win32WindowManager::createWindow - Could not create window!"));
   // Creation fails before the device check, so the null device adds no second message.
   EXPECT_FALSE(cap.contains("no device"));
   EXPECT_TRUE(mgr()->getWindows().empty());
   EXPECT_EQ(mgr()->getFirstWindow(), nullptr);
}

TEST_F(PlatformWindowManagerTest, OwnersDeleteWindowsAndShutdownDeletesTheRest) {
   PlatformWindow* a = mgr()->createWindow(nullptr, VideoMode());
   PlatformWindow* b = mgr()->createWindow(nullptr, VideoMode());
   PlatformWindow* c = mgr()->createWindow(nullptr, VideoMode());
   ASSERT_TRUE(a && b && c);
   // Handles are copied while the objects live, because destroyAllWindows deletes a and c before
   // the last checks.
   WindowHandle ha = a->getHandle(), hc = c->getHandle();
   EXPECT_EQ(mgr()->getWindows(), (std::vector<PlatformWindow*>{a, b, c}));
   delete b;   // the owner (a canvas) lets its window go
   // Deleting b took it off the list and kept the order of the others, so the shutdown below does
   // not meet a dead pointer.
   EXPECT_EQ(mgr()->getWindows(), (std::vector<PlatformWindow*>{a, c}));
   mgr()->destroyAllWindows();
   EXPECT_TRUE(mgr()->getWindows().empty());
   EXPECT_FALSE(WindowSystem::isWindow(ha));
   EXPECT_FALSE(WindowSystem::isWindow(hc));
}
