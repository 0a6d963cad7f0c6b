// The simulated remote: the recording's reader, the playback thread, and the back end that puts
// the simulation behind a wiimote.
#include "sdk/wiimote/wiimoteSimulation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// A recording is a hand-made or recorded script of a few minutes at most; these bounds keep a
// wrong file (a video picked by mistake) from filling memory.
constexpr size_t MaxRecordingBytes = 1 << 20;
constexpr size_t MaxSteps = 100000;
// A day is 86,400,000 ms, which fits in 32 bits, so step times and the differences taken from them
// stay in uint32_t.
constexpr uint32_t MaxStepTimeMs = 24u * 60u * 60u * 1000u;
constexpr float MaxAccelG = 8.0f;
constexpr float MaxGyroDegreesPerSecond = 3000.0f;
constexpr uint32_t MaxUpdateAge = 1000000;

// Names are matched without regard to case; one name gives one mask, and a step joins several with
// '+'.
struct ButtonName {
   const char* name;
   uint16_t mask;
};
constexpr ButtonName ButtonNames[] = {
   {"UP", WiimoteButtons::Up},     {"DOWN", WiimoteButtons::Down}, {"LEFT", WiimoteButtons::Left},
   {"RIGHT", WiimoteButtons::Right}, {"A", WiimoteButtons::A},     {"B", WiimoteButtons::B},
   {"ONE", WiimoteButtons::One},   {"TWO", WiimoteButtons::Two},   {"PLUS", WiimoteButtons::Plus},
   {"MINUS", WiimoteButtons::Minus}, {"HOME", WiimoteButtons::Home},
};

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one. The casts matter too: tolower is undefined for a negative char.
bool equalsNoCase(std::string_view a, std::string_view b) {
   return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
          });
}

// Keeps empty parts: "1,,3" gives three parts and an empty string gives one empty part, so the
// result is never empty. The parts are views into s, so the text behind s must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
   std::vector<std::string_view> parts;
   size_t start = 0;
   while (true) {
      size_t p = s.find(sep, start);
      parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
      if (p == std::string_view::npos)
         return parts;
      start = p + 1;
   }
}

// The number must fill the whole text: "12x", " 12" and "+12" all fail, as does a value too large
// for T. A minus sign is accepted only when T is signed. After a failure `out` may still have been
// written.
template <typename T> bool parseInt(std::string_view s, T& out, int base = 10) {
   if (s.empty())
      return false;
   auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
   return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseFloat(std::string_view s, float limit, float& out) {
   if (s.empty())
      return false;
   auto r = std::from_chars(s.data(), s.data() + s.size(), out);
   // from_chars also reads "inf" and "nan", so the finite check is needed besides the limit. The
   // limit itself is allowed, with either sign.
   return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out) && std::fabs(out) <= limit;
}

// A failure in the second or third number leaves the earlier ones in `out`, so callers parse into
// a local array and copy it only on success.
bool parseVector(std::string_view s, float limit, std::array<float, 3>& out) {
   std::vector<std::string_view> parts = split(s, ',');
   if (parts.size() != 3)
      return false;
   for (size_t i = 0; i < 3; ++i)
      if (!parseFloat(parts[i], limit, out[i]))
         return false;
   return true;
}

// Takes "none", a hexadecimal mask, or names joined by '+'. "none" yields a mask of 0, which is
// still news (all buttons released), unlike a step that has no buttons key.
bool parseButtons(std::string_view s, uint16_t& out, std::string& why) {
   if (equalsNoCase(s, "none")) {
      out = 0;
      return true;
   }
   // A bare "0x" is too short for this branch and goes on to the names, where it is refused as an
   // unknown button.
   if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      uint32_t bits = 0;
      // from_chars does not accept a "0x" prefix, so it is cut off here. The value is parsed in 32
      // bits so that one too wide for the mask is refused rather than cut down to 16 bits.
      if (!parseInt(s.substr(2), bits, 16) || bits > 0xffff) {
         why = "bad button mask \"" + std::string(s) + "\"";
         return false;
      }
      if (bits & ~uint32_t(WiimoteButtons::AllMask)) {
         why = "button mask \"" + std::string(s) + "\" has bits of no button";
         return false;
      }
      out = static_cast<uint16_t>(bits);
      return true;
   }
   out = 0;
   // An empty part, as in "A+", matches no name and fails. Naming a button twice is harmless
   // because the masks are or-ed.
   for (std::string_view name : split(s, '+')) {
      const ButtonName* found = nullptr;
      for (const ButtonName& b : ButtonNames)
         if (equalsNoCase(name, b.name))
            found = &b;
      if (!found) {
         why = "unknown button \"" + std::string(name) + "\"";
         return false;
      }
      out |= found->mask;
   }
   return true;
}

// MotionPlus is not a word accepted here: playback itself reports it as the extension once a
// command has enabled it.
bool parseExtension(std::string_view s, WiimoteExtension& out) {
   if (equalsNoCase(s, "none"))
      out = WiimoteExtension::None;
   else if (equalsNoCase(s, "nunchuk"))
      out = WiimoteExtension::Nunchuk;
   else if (equalsNoCase(s, "classic"))
      out = WiimoteExtension::Classic;
   else
      return false;
   return true;
}

bool parseYesNo(std::string_view s, bool& out) {
   if (equalsNoCase(s, "yes") || s == "1" || equalsNoCase(s, "true"))
      out = true;
   else if (equalsNoCase(s, "no") || s == "0" || equalsNoCase(s, "false"))
      out = false;
   else
      return false;
   return true;
}

// One "key=value" of a step; false with `why` set when it is not understood.
bool parseStepKey(std::string_view key, std::string_view value, WiimoteRecording::Step& step, std::string& why) {
   // Each key writes its own field of the reading, so keys may come in any order, and a key
   // repeated within a step replaces its earlier value.
   WiimoteInput& in = step.input;
   if (equalsNoCase(key, "buttons")) {
      uint16_t bits = 0;
      if (!parseButtons(value, bits, why))
         return false;
      in.buttons = bits;
   } else if (equalsNoCase(key, "accel")) {
      std::array<float, 3> g{};
      if (!parseVector(value, MaxAccelG, g)) {
         why = "accel wants x,y,z in g, each within -8..8";
         return false;
      }
      in.accel = g;
   } else if (equalsNoCase(key, "pitch") || equalsNoCase(key, "roll")) {
      float deg = 0;
      if (!parseFloat(value, 180.0f, deg)) {
         why = std::string(key) + " wants degrees within -180..180";
         return false;
      }
      (equalsNoCase(key, "pitch") ? in.pitch : in.roll) = deg;
   } else if (equalsNoCase(key, "age")) {
      uint32_t age = 0;
      if (!parseInt(value, age) || age > MaxUpdateAge) {
         why = "age wants a count of readings, 0..1000000";
         return false;
      }
      in.updateAge = age;
   } else if (equalsNoCase(key, "battery")) {
      // Parsed as unsigned, so a minus sign already fails; after the range check the value fits in
      // uint8_t.
      unsigned percent = 0;
      if (!parseInt(value, percent) || percent > 100) {
         why = "battery wants a percentage, 0..100";
         return false;
      }
      in.batteryPercent = static_cast<uint8_t>(percent);
   } else if (equalsNoCase(key, "extension")) {
      WiimoteExtension ext;
      if (!parseExtension(value, ext)) {
         why = "extension wants none, nunchuk or classic";
         return false;
      }
      in.extension = ext;
   } else if (equalsNoCase(key, "motionplus")) {
      if (equalsNoCase(value, "present"))
         in.motionPlusDetected = true;
      else if (equalsNoCase(value, "absent"))
         in.motionPlusDetected = false;
      else {
         why = "motionplus wants present or absent";
         return false;
      }
   } else if (equalsNoCase(key, "motionplus-extension")) {
      WiimoteExtension ext;
      if (!parseExtension(value, ext)) {
         why = "motionplus-extension wants none, nunchuk or classic";
         return false;
      }
      // The reading only tells whether something is plugged into the MotionPlus. Which extension
      // it is stays with the step, for play() to report when it becomes visible.
      step.motionPlusPort = ext;
      in.motionPlusExtension = ext != WiimoteExtension::None;
   } else if (equalsNoCase(key, "gyro")) {
      std::array<float, 3> rates{};
      if (!parseVector(value, MaxGyroDegreesPerSecond, rates)) {
         why = "gyro wants yaw,pitch,roll in degrees per second, each within -3000..3000";
         return false;
      }
      in.motionPlusRates = rates;
   } else {
      why = "unknown step key \"" + std::string(key) + "\"";
      return false;
   }
   return true;
}

uint32_t steadyMilliseconds() {
   static const auto origin = std::chrono::steady_clock::now();
   return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count());
}

const char* reportTypeText(WiimoteReportType type) {
   switch (type) {
      case WiimoteReportType::Buttons: return "0x30";
      case WiimoteReportType::ButtonsAccel: return "0x31";
      case WiimoteReportType::ButtonsAccelIr: return "0x33";
      case WiimoteReportType::ButtonsAccelIrExt: return "0x37";
   }
   return "?";
}

} // namespace

// ---- recording ----------------------------------------------------------------------------------

std::optional<WiimoteRecording> WiimoteRecording::parse(std::string_view text, const std::string& name,
                                                         std::string& error) {
   WiimoteRecording rec;
   size_t lineNo = 0;
   // Captures by reference, so the message carries the line being read at the time of the call. It
   // returns nullopt, letting callers set the error and leave in one statement.
   auto fail = [&](const std::string& why) {
      error = name + ":" + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
   };
   for (std::string_view line : split(text, '\n')) {
      ++lineNo;
      // A '#' starts a comment anywhere, even in the middle of a word.
      if (size_t hash = line.find('#'); hash != std::string_view::npos)
         line = line.substr(0, hash);
      // Words are cut at any white space, so the '\r' of a Windows line ending disappears here as
      // well.
      std::vector<std::string_view> words;
      size_t i = 0;
      while (i < line.size()) {
         while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
         size_t start = i;
         while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
         if (i > start)
            words.push_back(line.substr(start, i - start));
      }
      if (words.empty())
         continue;

      // The first character of the line decides: a digit makes it a step, anything else a line of
      // settings. A negative time such as "-5" is therefore refused as a setting without '='.
      bool isStep = std::isdigit(static_cast<unsigned char>(words[0][0]));
      if (!isStep) {
         if (!rec.steps.empty())
            return fail("settings come before the first step");
         for (std::string_view w : words) {
            // The first '=' divides the word; any further ones belong to the value.
            size_t eq = w.find('=');
            if (eq == std::string_view::npos)
               return fail("expected key=value, got \"" + std::string(w) + "\"");
            std::string_view key = w.substr(0, eq), value = w.substr(eq + 1);
            if (equalsNoCase(key, "connect-failures")) {
               int n = 0;
               if (!parseInt(value, n) || n < -1)
                  return fail("connect-failures wants a count, or -1 for every connect");
               rec.connectFailures = n;
            } else if (equalsNoCase(key, "balance-board")) {
               if (!parseYesNo(value, rec.balanceBoard))
                  return fail("balance-board wants yes or no");
            } else {
               return fail("unknown setting \"" + std::string(key) + "\"");
            }
         }
         continue;
      }

      Step step;
      if (!parseInt(words[0], step.timeMs) || step.timeMs > MaxStepTimeMs)
         return fail("bad step time \"" + std::string(words[0]) + "\" (milliseconds, at most a day)");
      // Equal times are allowed and play in file order: 100, 100, 250 is accepted, while 100, 50
      // is not. play() depends on this order, as it only ever looks at the next step.
      if (!rec.steps.empty() && step.timeMs < rec.steps.back().timeMs)
         return fail("step time " + std::to_string(step.timeMs) + " is before the step above it");
      if (rec.steps.size() >= MaxSteps)
         return fail("more than " + std::to_string(MaxSteps) + " steps");
      for (size_t w = 1; w < words.size(); ++w) {
         size_t eq = words[w].find('=');
         if (eq == std::string_view::npos)
            return fail("expected key=value, got \"" + std::string(words[w]) + "\"");
         std::string why;
         if (!parseStepKey(words[w].substr(0, eq), words[w].substr(eq + 1), step, why))
            return fail(why);
      }
      rec.steps.push_back(std::move(step));
   }
   // A recording without steps is valid: the remote connects and then sends only what commands
   // cause.
   return rec;
}

std::optional<WiimoteRecording> WiimoteRecording::load(const std::string& path, std::string& error) {
   std::ifstream file(path, std::ios::binary);
   if (!file) {
      error = path + ": cannot be read";
      return std::nullopt;
   }
   // Reads one byte more than allowed: a file of exactly 1048576 bytes passes, while a longer one
   // fills 1048577 and is refused without reading the rest.
   std::string text(MaxRecordingBytes + 1, '\0');
   file.read(text.data(), static_cast<std::streamsize>(text.size()));
   // A file shorter than the buffer sets the end and fail flags, which is the normal case here;
   // only bad() means a real read error. gcount() then gives the true length.
   if (file.bad()) {
      error = path + ": cannot be read";
      return std::nullopt;
   }
   text.resize(static_cast<size_t>(file.gcount()));
   if (text.size() > MaxRecordingBytes) {
      error = path + ": larger than " + std::to_string(MaxRecordingBytes) + " bytes, not a recording";
      return std::nullopt;
   }
   if (text.find('\0') != std::string::npos) {
      error = path + ": not a text file";
      return std::nullopt;
   }
   return parse(text, path, error);
}

// ---- simulation ---------------------------------------------------------------------------------

WiimoteSimulation::WiimoteSimulation(WiimoteRecording recording)
   : mRecording(std::move(recording)), mFailuresLeft(mRecording.connectFailures), mClock(&steadyMilliseconds) {}

// The playback thread uses this object's members, so it has to be joined before they are
// destroyed.
WiimoteSimulation::~WiimoteSimulation() {
   close();
}

// Any negative count becomes -1, which makes every connect fail until another count is set.
void WiimoteSimulation::setConnectFailures(int count) {
   std::lock_guard<std::mutex> lock(mMutex);
   mFailuresLeft = count < -1 ? -1 : count;
}

int WiimoteSimulation::connectAttempts() const {
   std::lock_guard<std::mutex> lock(mMutex);
   return mAttempts;
}

// A replaced clock may jump ahead while the playback thread sleeps in real time, so the thread
// sleeps at most pollMs before reading it again. An empty function restores the steady clock.
void WiimoteSimulation::setClock(std::function<uint32_t()> clock, uint32_t pollMs) {
   std::lock_guard<std::mutex> lock(mMutex);
   if (clock) {
      mClock = std::move(clock);
      // Zero in mPollMs means that sleeps are not capped, so a poll time of 0 is raised to 1.
      mPollMs = pollMs == 0 ? 1 : pollMs;
   } else {
      mClock = &steadyMilliseconds;
      mPollMs = 0;
   }
}

// Makes a playback thread that is waiting for a step read the clock again at once, for use after
// the clock has been moved. Once the steps are over it has no effect.
void WiimoteSimulation::wake() {
   std::lock_guard<std::mutex> lock(mMutex);
   mWake.notify_all();
}

size_t WiimoteSimulation::stepsPlayed() const {
   std::lock_guard<std::mutex> lock(mMutex);
   return mPlayed;
}

// Stays true during close() until the playback thread has ended.
bool WiimoteSimulation::isConnected() const {
   std::lock_guard<std::mutex> lock(mMutex);
   return mConnected;
}

std::vector<std::string> WiimoteSimulation::calls() const {
   std::lock_guard<std::mutex> lock(mMutex);
   return mCalls;
}

void WiimoteSimulation::clearCalls() {
   std::lock_guard<std::mutex> lock(mMutex);
   mCalls.clear();
}

// The caller must hold mMutex; this function does not take it.
void WiimoteSimulation::logCall(std::string call) {
   // Bounded, so a remote driven for hours does not keep every command.
   constexpr size_t MaxCalls = 10000;
   // Drops the older half at once rather than one entry per call: at 10000 entries the oldest 5000
   // go, and the new call makes 5001.
   if (mCalls.size() >= MaxCalls)
      mCalls.erase(mCalls.begin(), mCalls.begin() + MaxCalls / 2);
   mCalls.push_back(std::move(call));
}

bool WiimoteSimulation::open(std::string& error) {
   std::lock_guard<std::mutex> lock(mMutex);
   // Every attempt counts, including those refused below.
   ++mAttempts;
   if (mConnected) {
      error = "the simulated remote is connected already";
      return false;
   }
   // With 2 failures left, two connects fail and the third succeeds. -1 is never counted down, so
   // it never reaches 0.
   if (mFailuresLeft != 0) {
      if (mFailuresLeft > 0)
         --mFailuresLeft;
      logCall("connect failed");
      error = "simulated connection failure";
      return false;
   }
   // A new connection starts afresh: playback begins at the first step, and commands and
   // MotionPlus state left from the last connection are dropped.
   mConnected = true;
   mStop = false;
   mPlayed = 0;
   mCommands.clear();
   mMotionPlusPresent = mMotionPlusEnabled = false;
   mMotionPlusPort = WiimoteExtension::None;
   logCall("connect");
   return true;
}

void WiimoteSimulation::start(WiimoteBackend::Sink sink) {
   std::lock_guard<std::mutex> lock(mMutex);
   // Does nothing without a connection or when playback already runs; assigning to a joinable
   // std::thread would end the program.
   if (!mConnected || mThread.joinable())
      return;
   mSink = std::move(sink);
   // Steps are timed from the connect, not from whenever the new thread first runs.
   mStartTime = mClock();
   // The new thread's first step is to take the lock, so it sees mThreadId set.
   mThread = std::thread(&WiimoteSimulation::play, this);
   mThreadId = mThread.get_id();
}

// Must not be called from the playback thread, which cannot join itself. Without a connection it
// does nothing and logs nothing.
void WiimoteSimulation::close() {
   {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mConnected)
         return;
      mStop = true;
      mWake.notify_all();
   }
   // Joined without the lock, because play() needs it to see mStop and finish. A sink call in
   // progress is waited for.
   if (mThread.joinable())
      mThread.join();
   std::lock_guard<std::mutex> lock(mMutex);
   // Cleared only after the join: until then the thread may be calling mSink without holding the
   // lock.
   mConnected = false;
   mStop = false;
   mSink = nullptr;
   mThreadId = std::thread::id();
   logCall("disconnect");
}

// Without playback mThreadId is the default id, which equals that of no running thread.
bool WiimoteSimulation::isPlaybackThread() const {
   std::lock_guard<std::mutex> lock(mMutex);
   return mThreadId == std::this_thread::get_id();
}

// Only queues the change. The resulting reading comes from play(), so the sink is never called on
// the commanding thread. The call is logged even when there is no connection.
void WiimoteSimulation::command(bool enableMotionPlus) {
   std::lock_guard<std::mutex> lock(mMutex);
   logCall(enableMotionPlus ? "enableMotionPlus" : "disableMotionPlus");
   if (!mConnected)
      return;
   mCommands.push_back(Command{enableMotionPlus});
   mWake.notify_all();
}

// Holds mMutex throughout, except while waiting or inside the sink. Each round looks at the stop
// flag first, then at one command, then at the next step, so commands go ahead of steps that are
// due.
void WiimoteSimulation::play() {
   std::unique_lock<std::mutex> lock(mMutex);
   // The sink runs unlocked: it reaches the remote's callback, which may give commands.
   auto emit = [this, &lock](const WiimoteInput& in) {
      // Other threads may queue commands or ask for a stop while the lock is released, so each
      // branch that emits goes back to the loop's checks afterwards.
      lock.unlock();
      mSink(in);
      lock.lock();
   };
   const uint32_t start = mStartTime;
   WiimoteInput first;
   first.connect = true;
   first.balanceBoard = mRecording.balanceBoard;
   emit(first);

   size_t next = 0;
   while (!mStop) {
      if (!mCommands.empty()) {
         // Copied and removed before the sink runs, since a command given from the callback may
         // add to mCommands and move its storage.
         Command cmd = mCommands.front();
         mCommands.erase(mCommands.begin());
         WiimoteInput in;
         // Enabling an absent or already enabled MotionPlus gives no reading, nor does disabling
         // one that is not enabled.
         if (cmd.enableMotionPlus && mMotionPlusPresent && !mMotionPlusEnabled) {
            mMotionPlusEnabled = true;
            in.motionPlusEnabled = true;
            in.extension = WiimoteExtension::MotionPlus;
            emit(in);
         } else if (!cmd.enableMotionPlus && mMotionPlusEnabled) {
            mMotionPlusEnabled = false;
            in.motionPlusEnabled = false;
            // With the MotionPlus off, whatever sits in its port shows through again: a nunchuk
            // plugged in there is now reported as the extension, an empty port as none.
            in.extension = mMotionPlusPort;
            emit(in);
         }
         continue;
      }
      if (next >= mRecording.steps.size()) {
         // The thread outlives the last step so that it can still answer commands; only close()
         // ends it.
         mWake.wait(lock, [this] { return mStop || !mCommands.empty(); });
         continue;
      }
      const WiimoteRecording::Step& step = mRecording.steps[next];
      // Unsigned subtraction stays right when the clock wraps: a start of 4294967290 and a clock
      // of 10 give 16.
      uint32_t elapsed = mClock() - start;
      if (elapsed < step.timeMs) {
         uint32_t waitMs = step.timeMs - elapsed;
         if (mPollMs && waitMs > mPollMs)
            waitMs = mPollMs;
         // Has no condition, so a stop, a command, wake() or a timeout all lead back to the checks
         // above. For a step at 500 with 480 elapsed it waits 20 ms, or 5 if the poll time is 5.
         mWake.wait_for(lock, std::chrono::milliseconds(waitMs));
         continue;
      }
      // A copy, because an extension may be filled in below and the recording must stay as it was
      // for the next connection.
      WiimoteInput in = step.input;
      if (step.motionPlusPort) {
         mMotionPlusPort = *step.motionPlusPort;
         // A MotionPlus that is not enabled passes its port's extension through.
         if (mMotionPlusPresent && !mMotionPlusEnabled && !in.extension)
            in.extension = mMotionPlusPort;
      }
      if (in.motionPlusDetected) {
         // Worked out before the state changes: it tells whether the remote had an extension to
         // lose, either the enabled MotionPlus or one passed through from its port.
         bool hadExtension = mMotionPlusEnabled || (mMotionPlusPresent && mMotionPlusPort != WiimoteExtension::None);
         mMotionPlusPresent = *in.motionPlusDetected;
         if (!mMotionPlusPresent) {
            // Pulling the MotionPlus out takes what was plugged into it along.
            mMotionPlusEnabled = false;
            mMotionPlusPort = WiimoteExtension::None;
            if (hadExtension && !in.extension)
               in.extension = WiimoteExtension::None;
         }
      }
      ++next;
      emit(in);
      // Counted once the remote has taken the reading, so a count seen means the reading is in.
      mPlayed = next;
   }
}

// ---- back end -----------------------------------------------------------------------------------

class SimulatedBackend : public WiimoteBackend {
public:
   explicit SimulatedBackend(std::shared_ptr<WiimoteSimulation> sim) : mSim(std::move(sim)) {}
   ~SimulatedBackend() override { close(); }

   bool open(std::string& error) override {
      mOpened = mSim->open(error);
      return mOpened;
   }
   void start(Sink sink) override { mSim->start(std::move(sink)); }
   void close() override {
      // Repeated calls do nothing, so the destructor may follow an explicit close().
      if (mOpened)
         mSim->close();
      mOpened = false;
   }
   bool isBackendThread() const override { return mSim->isPlaybackThread(); }

   // This command is only logged and causes no reading. logCall() expects the lock to be held, so
   // it is taken here. A mask of 3 is logged as "setLEDs 3".
   void setLEDs(uint8_t mask) override {
      std::lock_guard<std::mutex> lock(mSim->mMutex);
      mSim->logCall("setLEDs " + std::to_string(mask));
   }
   void setReportType(WiimoteReportType type, bool continuous) override {
      std::lock_guard<std::mutex> lock(mSim->mMutex);
      // ButtonsAccel with continuous set is logged as "setReportType 0x31 continuous".
      mSim->logCall(std::string("setReportType ") + reportTypeText(type) + (continuous ? " continuous" : ""));
   }
   void enableMotionPlus(bool enable) override { mSim->command(enable); }
   void calibrateAtRest() override {
      std::lock_guard<std::mutex> lock(mSim->mMutex);
      mSim->logCall("calibrateAtRest");
   }

private:
   std::shared_ptr<WiimoteSimulation> mSim;
   // Only a connection this back end made is closed by it: another remote may share the simulation.
   bool mOpened = false;
};

// The back end shares ownership, so the simulation lives at least as long as it does. The pointer
// must not be null, as it is used without a check.
std::unique_ptr<WiimoteBackend> createSimulatedBackend(std::shared_ptr<WiimoteSimulation> simulation) {
   return std::make_unique<SimulatedBackend>(std::move(simulation));
}
