// Linux side of the platform layer: a steady clock (with the test clock over it), files through
// stat, the program's own path from /proc, restart by fork and exec, and the main-thread queue.
#include "platform/platform.h"

#include "console/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {

// ---- time -------------------------------------------------------------------------------------

namespace {

// The origin is the first use, so values stay small and wrap only after 49 days of running.
const std::chrono::steady_clock::time_point& clockOrigin() {
   static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
   return origin;
}
// Taken during static initialisation, so the origin is fixed before any thread asks.
[[maybe_unused]] const auto& gClockOriginInit = clockOrigin();

std::atomic<bool> gTestClockInstalled{false};
std::atomic<U32> gTestClockMs{0};

U32 steadyMilliseconds() {
   auto elapsed = std::chrono::steady_clock::now() - clockOrigin();
   return static_cast<U32>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

} // namespace

U32 getRealMilliseconds() {
   if (gTestClockInstalled.load(std::memory_order_acquire))
      return gTestClockMs.load(std::memory_order_acquire);
   return steadyMilliseconds();
}

U32 getVirtualMilliseconds() {
   return getRealMilliseconds();
}

U32 getDoubleClickTime() {
   // The desktop default; there is no system setting to ask on a headless table.
   return 500;
}

void installTestClock(U32 startMs) {
   gTestClockMs.store(startMs, std::memory_order_release);
   gTestClockInstalled.store(true, std::memory_order_release);
}

void setTestClock(U32 ms) {
   gTestClockMs.store(ms, std::memory_order_release);
}

void advanceTestClock(U32 deltaMs) {
   gTestClockMs.fetch_add(deltaMs, std::memory_order_acq_rel);
}

void removeTestClock() {
   gTestClockInstalled.store(false, std::memory_order_release);
}

bool hasTestClock() {
   return gTestClockInstalled.load(std::memory_order_acquire);
}

void sleep(U32 ms) {
   std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- alerts -----------------------------------------------------------------------------------

void AlertOK(const char* windowTitle, const char* message) {
   Con::errorf("%s: %s", windowTitle ? windowTitle : "", message ? message : "");
}

bool AlertOKCancel(const char* windowTitle, const char* message) {
   AlertOK(windowTitle, message);
   return true;
}

// ---- files ------------------------------------------------------------------------------------

bool isFile(const char* path) {
   struct stat st;
   return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const char* path) {
   struct stat st;
   return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string getCurrentDirectory() {
   std::string buf(PATH_MAX, '\0');
   for (;;) {
      if (::getcwd(buf.data(), buf.size()))
         return std::string(buf.c_str());
      if (errno != ERANGE) {
         Con::errorf("Platform::getCurrentDirectory - %s", std::strerror(errno));
         return std::string();
      }
      buf.resize(buf.size() * 2);
   }
}

bool setCurrentDirectory(const char* path) {
   if (!path || !*path) {
      Con::errorf("Platform::setCurrentDirectory - no folder given");
      return false;
   }
   if (::chdir(path) != 0) {
      Con::errorf("Platform::setCurrentDirectory - cannot enter \"%s\": %s", path, std::strerror(errno));
      return false;
   }
   return true;
}

std::string getExecutablePath() {
   std::string buf(PATH_MAX, '\0');
   for (;;) {
      ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
      if (n < 0) {
         Con::errorf("Platform::getExecutablePath - %s", std::strerror(errno));
         return std::string();
      }
      if (static_cast<size_t>(n) < buf.size())
         return buf.substr(0, static_cast<size_t>(n));
      buf.resize(buf.size() * 2);
   }
}

// ---- process ----------------------------------------------------------------------------------

namespace {

// The child side of restartInstance runs between fork and exec of a threaded process, so it may
// only make async-signal-safe calls: no allocation, no locks, no console.
[[noreturn]] void restartChildFail(int reportFd, int err) {
   ssize_t ignored = ::write(reportFd, &err, sizeof(err));
   (void)ignored;
   ::_exit(127);
}

// Descriptors this process holds open (sockets bound to fixed ports above all) must not leak
// into the new instance, which binds the same ports itself. Marking them close-on-exec, rather
// than closing them, keeps the report pipe open until the exec succeeds.
void markDescriptorsCloseOnExec(int maxFd) {
#ifdef SYS_close_range
   constexpr unsigned CloseRangeCloexec = 1u << 2;   // CLOSE_RANGE_CLOEXEC
   if (::syscall(SYS_close_range, 3u, ~0u, CloseRangeCloexec) == 0)
      return;
#endif
   for (int fd = 3; fd < maxFd; ++fd) {
      int flags = ::fcntl(fd, F_GETFD);
      if (flags >= 0 && !(flags & FD_CLOEXEC))
         ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
   }
}

} // namespace

bool restartInstance(U32 waitMs) {
   const std::string exePath = getExecutablePath();
   if (exePath.empty()) {
      Con::errorf("Platform::restartInstance - the program file is unknown");
      return false;
   }
   // Everything the child needs is prepared before fork.
   char* const childArgv[] = {const_cast<char*>(exePath.c_str()), nullptr};
   struct rlimit fdLimit {};
   int maxFd = 1024;
   if (::getrlimit(RLIMIT_NOFILE, &fdLimit) == 0 && fdLimit.rlim_cur != RLIM_INFINITY)
      maxFd = static_cast<int>(fdLimit.rlim_cur < 65536 ? fdLimit.rlim_cur : 65536);

   // The pipe reports the outcome: end of file once the exec replaced the child (close-on-exec),
   // an errno value when it failed.
   int report[2];
   if (::pipe2(report, O_CLOEXEC) != 0) {
      Con::errorf("Platform::restartInstance - pipe: %s", std::strerror(errno));
      return false;
   }

   // Double fork: the middle process starts a new session and exits at once, so the new
   // instance is nobody's child (no zombie here, and it outlives us and our terminal).
   pid_t middle = ::fork();
   if (middle < 0) {
      int err = errno;
      ::close(report[0]);
      ::close(report[1]);
      Con::errorf("Platform::restartInstance - fork: %s", std::strerror(err));
      return false;
   }
   if (middle == 0) {
      ::close(report[0]);
      ::setsid();
      pid_t child = ::fork();
      if (child < 0)
         restartChildFail(report[1], errno);
      if (child > 0)
         ::_exit(0);
      // The new instance starts with default signal handling, whatever thread forked us.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      ::signal(SIGCHLD, SIG_DFL);
      markDescriptorsCloseOnExec(maxFd);
      ::execv(childArgv[0], childArgv);
      restartChildFail(report[1], errno);
   }

   ::close(report[1]);
   int status = 0;
   while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
   }

   bool started = false;
   int childErr = 0;
   bool timedOut = false;
   auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
   for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      struct pollfd pfd = {report[0], POLLIN, 0};
      int r = ::poll(&pfd, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (r < 0 && errno == EINTR)
         continue;
      if (r == 0) {
         timedOut = true;
         break;
      }
      if (r < 0) {
         childErr = errno;
         break;
      }
      ssize_t n = ::read(report[0], &childErr, sizeof(childErr));
      if (n < 0 && errno == EINTR)
         continue;
      started = (n == 0);
      if (n < 0)
         childErr = errno;
      break;
   }
   ::close(report[0]);

   if (timedOut) {
      Con::errorf("Platform::restartInstance - \"%s\" did not start within %u ms", exePath.c_str(), waitMs);
      return false;
   }
   if (!started) {
      Con::errorf("Platform::restartInstance - could not start \"%s\": %s", exePath.c_str(),
                  std::strerror(childErr ? childErr : EIO));
      return false;
   }
   return true;
}

// ---- main-thread call queue ------------------------------------------------------------------

namespace {

struct MainQueue {
   struct Call {
      std::function<void()> run;
      const void* replaceKey;
   };
   std::mutex mutex;
   std::deque<Call> calls;
   U64 dropped = 0;   // posts refused since the queue last had room
};

// Never destroyed: threads may still post while the process exits.
MainQueue& mainQueue() {
   static MainQueue* queue = new MainQueue;
   return *queue;
}

// The thread that ran static initialisation is the main thread until the main loop says otherwise.
std::atomic<std::thread::id> gMainThreadId{std::this_thread::get_id()};

} // namespace

bool postToMainThread(std::function<void()> call, const void* replaceKey) {
   if (!call)
      return false;
   MainQueue& q = mainQueue();
   U64 droppedBefore = 0;
   bool posted = false;
   {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (replaceKey) {
         auto it = std::find_if(q.calls.rbegin(), q.calls.rend(),
                                [replaceKey](const MainQueue::Call& c) { return c.replaceKey == replaceKey; });
         if (it != q.calls.rend())
            q.calls.erase(std::next(it).base());
      }
      if (q.calls.size() < MainThreadQueueLimit) {
         q.calls.push_back({std::move(call), replaceKey});
         posted = true;
         droppedBefore = std::exchange(q.dropped, 0);
      } else {
         ++q.dropped;
      }
      if (!posted && q.dropped != 1)
         return false;
   }
   // Printed outside the queue's lock: the console has its own.
   if (!posted)
      Con::warnf("Platform::postToMainThread - the main thread's call queue is full (%u calls); calls are "
                 "dropped until it has room again.",
                 MainThreadQueueLimit);
   else if (droppedBefore > 0)
      Con::warnf("Platform::postToMainThread - %llu call(s) were dropped while the main thread's call queue was "
                 "full.",
                 static_cast<unsigned long long>(droppedBefore));
   return posted;
}

U32 processMainThreadQueue() {
   // Taking the whole queue at once means calls posted by these calls wait for the next frame,
   // so a call that re-posts itself cannot stall the frame.
   std::deque<MainQueue::Call> batch;
   {
      MainQueue& q = mainQueue();
      std::lock_guard<std::mutex> lock(q.mutex);
      batch.swap(q.calls);
   }
   U32 count = 0;
   for (auto& call : batch) {
      try {
         call.run();
      } catch (const std::exception& e) {
         Con::errorf("Platform::processMainThreadQueue - a posted call failed: %s", e.what());
      } catch (...) {
         Con::errorf("Platform::processMainThreadQueue - a posted call failed");
      }
      ++count;
   }
   return count;
}

void setMainThread() {
   gMainThreadId.store(std::this_thread::get_id());
}

bool isMainThread() {
   return gMainThreadId.load() == std::this_thread::get_id();
}

namespace {
// 64 bits: it never wraps, so numbers taken at different times compare.
std::atomic<U64> gFrameNumber{0};
}

void beginFrame() {
   gFrameNumber.fetch_add(1, std::memory_order_acq_rel);
}

U64 getFrameNumber() {
   return gFrameNumber.load(std::memory_order_acquire);
}

void resetFrameNumber() {
   gFrameNumber.store(0, std::memory_order_release);
}

} // namespace Platform
