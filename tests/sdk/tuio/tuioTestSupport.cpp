/*
 * Turns TUIO listener calls into stored values that a test can wait for, count and print, and
 * builds and sends TUIO frames as OSC datagrams. Each listener call is copied into a TuioEvent and
 * goes through record on the calling thread, while the test thread reads the same list under
 * mMutex. For sending, cursorBundle and objectBundle write a whole frame through OscBuilder and
 * return its bytes, which UdpSender passes to the loopback address. runPythonSender sends frames
 * from a separate process instead.
 */
#include "tuioTestSupport.h"

#include "sdk/tuio/TuioCursor.h"
#include "sdk/tuio/TuioObject.h"

#include "osc/OscOutboundPacketStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#ifndef TUIO_SENDER_SCRIPT
#error "TUIO_SENDER_SCRIPT must name tuioSender.py"
#endif

const char* tuioEventName(TuioEvent::Kind kind) {
   switch (kind) {
   case TuioEvent::AddObject: return "addObject";
   case TuioEvent::UpdateObject: return "updateObject";
   case TuioEvent::RemoveObject: return "removeObject";
   case TuioEvent::AddCursor: return "addCursor";
   case TuioEvent::UpdateCursor: return "updateCursor";
   case TuioEvent::RemoveCursor: return "removeCursor";
   case TuioEvent::Refresh: return "refresh";
   }
   // Reached only by a value outside the enum; with no default case, compilers can warn when a new
   // kind is not handled above.
   return "?";
}

std::string describe(const TuioEvent& e) {
   std::ostringstream s;
   s << tuioEventName(e.kind);
   // A refresh carries no session, id or position, so printing its default zeros would only
   // mislead.
   if (e.kind != TuioEvent::Refresh)
      s << " s=" << e.sessionId << " id=" << e.id << " (" << e.x << "," << e.y << ")";
   return s.str();
}

std::string describe(const std::vector<TuioEvent>& events) {
   std::string out;
   for (const TuioEvent& e : events)
      out += describe(e) + "\n";
   return out;
}

namespace {

// Copies the values out during the call, so a stored event does not depend on the cursor's later
// state or lifetime. Angle and rotation fields keep their zero defaults.
TuioEvent fromCursor(TuioEvent::Kind kind, const TuioCursor* c) {
   TuioEvent e;
   e.kind = kind;
   e.sessionId = c->getSessionID();
   e.id = c->getCursorID();
   e.x = c->getX();
   e.y = c->getY();
   e.xSpeed = c->getXSpeed();
   e.ySpeed = c->getYSpeed();
   e.motionSpeed = c->getMotionSpeed();
   e.motionAccel = c->getMotionAccel();
   return e;
}

TuioEvent fromObject(TuioEvent::Kind kind, const TuioObject* o) {
   TuioEvent e;
   e.kind = kind;
   e.sessionId = o->getSessionID();
   e.id = o->getSymbolID();
   e.x = o->getX();
   e.y = o->getY();
   e.angle = o->getAngle();
   e.xSpeed = o->getXSpeed();
   e.ySpeed = o->getYSpeed();
   e.motionSpeed = o->getMotionSpeed();
   e.motionAccel = o->getMotionAccel();
   e.rotationSpeed = o->getRotationSpeed();
   e.rotationAccel = o->getRotationAccel();
   return e;
}

} // namespace

// Takes the event by value so it can stamp the calling thread on its own copy. The hook is copied
// under the lock but run after the lock is released: mMutex is not recursive, so a hook that calls
// events(), clear() or setOnEvent() would otherwise deadlock.
void RecordingListener::record(TuioEvent e) {
   e.thread = std::this_thread::get_id();
   std::function<void(const TuioEvent&)> hook;
   {
      std::lock_guard<std::mutex> g(mMutex);
      mEvents.push_back(e);
      hook = mOnEvent;
   }
   mChanged.notify_all();
   if (hook)
      hook(e);
}

void RecordingListener::setOnEvent(std::function<void(const TuioEvent&)> f) {
   std::lock_guard<std::mutex> g(mMutex);
   mOnEvent = std::move(f);
}

void RecordingListener::addTuioObject(TuioObject* o) { record(fromObject(TuioEvent::AddObject, o)); }
void RecordingListener::updateTuioObject(TuioObject* o) { record(fromObject(TuioEvent::UpdateObject, o)); }
void RecordingListener::removeTuioObject(TuioObject* o) { record(fromObject(TuioEvent::RemoveObject, o)); }
void RecordingListener::addTuioCursor(TuioCursor* c) { record(fromCursor(TuioEvent::AddCursor, c)); }
void RecordingListener::updateTuioCursor(TuioCursor* c) { record(fromCursor(TuioEvent::UpdateCursor, c)); }
void RecordingListener::removeTuioCursor(TuioCursor* c) { record(fromCursor(TuioEvent::RemoveCursor, c)); }
// The frame time is dropped, so a recorded refresh shows only its place in the order and its
// thread.
void RecordingListener::refresh(TuioTime) {
   TuioEvent e;
   e.kind = TuioEvent::Refresh;
   record(e);
}

std::vector<TuioEvent> RecordingListener::events() const {
   std::lock_guard<std::mutex> g(mMutex);
   return mEvents;
}

// Filters the snapshot from events(), so the lock is held only for the copy and not while
// filtering.
std::vector<TuioEvent> RecordingListener::changes() const {
   std::vector<TuioEvent> out;
   for (const TuioEvent& e : events())
      if (e.kind != TuioEvent::Refresh)
         out.push_back(e);
   return out;
}

size_t RecordingListener::count(TuioEvent::Kind kind) const {
   std::lock_guard<std::mutex> g(mMutex);
   size_t n = 0;
   // The comparison adds 1 for a match and 0 otherwise.
   for (const TuioEvent& e : mEvents)
      n += e.kind == kind;
   return n;
}

// Checks the events already recorded first, then again after each wake-up, so a call that arrived
// before the wait still counts. On timeout it returns what pred says at that moment. pred runs
// with mMutex held and must use the vector it is given; calling events() or count() from it would
// deadlock.
bool RecordingListener::waitUntil(const std::function<bool(const std::vector<TuioEvent>&)>& pred,
                                  std::chrono::milliseconds timeout) const {
   std::unique_lock<std::mutex> g(mMutex);
   return mChanged.wait_for(g, timeout, [&] { return pred(mEvents); });
}

// Succeeds on n or more events, counted since the last clear(). It counts inside the predicate
// because count() would lock mMutex a second time.
bool RecordingListener::waitForCount(TuioEvent::Kind kind, size_t n, std::chrono::milliseconds timeout) const {
   return waitUntil(
      [&](const std::vector<TuioEvent>& events) {
         size_t c = 0;
         for (const TuioEvent& e : events)
            c += e.kind == kind;
         return c >= n;
      },
      timeout);
}

// Forgets the events but keeps the hook, and does not wake waiting threads.
void RecordingListener::clear() {
   std::lock_guard<std::mutex> g(mMutex);
   mEvents.clear();
}

// ---- datagrams ----

struct OscBuilder::Impl {
   // Must stay declared before stream: members are initialised in declaration order, and stream
   // writes straight into this storage. The size is fixed, so a datagram has to fit in 65536
   // bytes.
   std::vector<char> buffer = std::vector<char>(65536);
   osc::OutboundPacketStream stream{buffer.data(), buffer.size()};
};

OscBuilder::OscBuilder() : mImpl(new Impl) {}
OscBuilder::~OscBuilder() { delete mImpl; }
OscBuilder& OscBuilder::beginBundle() {
   mImpl->stream << osc::BeginBundleImmediate;
   return *this;
}
OscBuilder& OscBuilder::endBundle() {
   mImpl->stream << osc::EndBundle;
   return *this;
}
OscBuilder& OscBuilder::beginMessage(const char* address) {
   mImpl->stream << osc::BeginMessage(address);
   return *this;
}
OscBuilder& OscBuilder::endMessage() {
   mImpl->stream << osc::EndMessage;
   return *this;
}
OscBuilder& OscBuilder::add(int32_t v) {
   // The cast names oscpack's own 32-bit type, so the integer overload of the stream is the one
   // chosen.
   mImpl->stream << static_cast<osc::int32>(v);
   return *this;
}
OscBuilder& OscBuilder::add(float v) {
   mImpl->stream << v;
   return *this;
}
// Written with OSC type d, while the float overload writes f. A literal such as 0.5 without the f
// suffix lands here.
OscBuilder& OscBuilder::add(double v) {
   mImpl->stream << v;
   return *this;
}
OscBuilder& OscBuilder::add(const char* v) {
   mImpl->stream << v;
   return *this;
}
// Passes the size explicitly because OSC pads strings with zero bytes, at which a plain C string
// copy would stop.
std::string OscBuilder::bytes() const { return std::string(mImpl->stream.Data(), mImpl->stream.Size()); }

// alive and sets are written as given and not checked against each other, so a test can build a
// frame whose lists disagree. For alive {5} and one row the bundle holds four messages: source,
// alive 5, set, fseq. An empty alive list still sends the alive message, with no ids after the
// word.
std::string cursorBundle(const std::vector<int32_t>& alive, const std::vector<CursorRow>& sets, int32_t fseq) {
   OscBuilder b;
   b.beginBundle();
   b.beginMessage("/tuio/2Dcur").add("source").add("test@localhost").endMessage();
   b.beginMessage("/tuio/2Dcur").add("alive");
   for (int32_t id : alive)
      b.add(id);
   b.endMessage();
   for (const CursorRow& r : sets)
      b.beginMessage("/tuio/2Dcur")
         .add("set")
         .add(r.session)
         .add(r.x)
         .add(r.y)
         .add(r.xSpeed)
         .add(r.ySpeed)
         .add(r.motionAccel)
         .endMessage();
   b.beginMessage("/tuio/2Dcur").add("fseq").add(fseq).endMessage();
   b.endBundle();
   return b.bytes();
}

std::string objectBundle(const std::vector<int32_t>& alive, const std::vector<ObjectRow>& sets, int32_t fseq) {
   OscBuilder b;
   b.beginBundle();
   b.beginMessage("/tuio/2Dobj").add("source").add("test@localhost").endMessage();
   b.beginMessage("/tuio/2Dobj").add("alive");
   for (int32_t id : alive)
      b.add(id);
   b.endMessage();
   // The receiver tells these arguments apart by position alone, so their order is part of the
   // format: both speeds come before both accelerations.
   for (const ObjectRow& r : sets)
      b.beginMessage("/tuio/2Dobj")
         .add("set")
         .add(r.session)
         .add(r.symbol)
         .add(r.x)
         .add(r.y)
         .add(r.angle)
         .add(r.xSpeed)
         .add(r.ySpeed)
         .add(r.rotationSpeed)
         .add(r.motionAccel)
         .add(r.rotationAccel)
         .endMessage();
   b.beginMessage("/tuio/2Dobj").add("fseq").add(fseq).endMessage();
   b.endBundle();
   return b.bytes();
}

// If the socket cannot be created, mFd stays negative and send returns false. SOCK_CLOEXEC keeps
// the socket from being inherited by programs that runCommand starts.
UdpSender::UdpSender(int port) : mFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), mPort(port) {}

UdpSender::~UdpSender() {
   if (mFd >= 0)
      ::close(mFd);
}

bool UdpSender::send(const std::string& datagram) const { return send(datagram.data(), datagram.size()); }

// True means the system accepted the whole datagram, not that anyone received it.
bool UdpSender::send(const void* data, size_t size) const {
   sockaddr_in to{};
   to.sin_family = AF_INET;
   to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   to.sin_port = htons(static_cast<uint16_t>(mPort));
   return ::sendto(mFd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) ==
          static_cast<ssize_t>(size);
}

namespace {

// Wraps the text in single quotes, where the shell leaves everything but a single quote alone.
// Each such quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
   std::string out = "'";
   for (char c : s) {
      if (c == '\'')
         out += "'\\''";
      else
         out += c;
   }
   return out + "'";
}

} // namespace

// Blocks until the command ends. A command killed by a signal also gives -1, while one the shell
// cannot find gives the shell's own status, 127.
int runCommand(const std::string& commandLine) {
   int status = std::system(commandLine.c_str());
   if (status == -1 || !WIFEXITED(status))
      return -1;
   return WEXITSTATUS(status);
}

// Quoting keeps the JSON, with its double quotes and spaces, a single argument. The call returns
// only after the script has exited.
bool runPythonSender(int port, const std::string& framesJson, bool separate) {
   std::string cmd = "python3 " + shellQuote(TUIO_SENDER_SCRIPT) + " " + std::to_string(port) + " " +
                     shellQuote(framesJson) + (separate ? " --separate" : "");
   return runCommand(cmd) == 0;
}
