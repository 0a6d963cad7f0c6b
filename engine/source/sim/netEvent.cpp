// NetEvent and the event stream of NetConnection.
//
// In a packet, after the connection's own part: per event 1 (more), 1 ordered, [10 bits of its
// sequence number], its class number, its pack; then 0. Guaranteed ordered events are numbered
// as they are posted; a lost packet's events go back into the queue at their places, and the
// receiver holds an event that arrives ahead of a gap until the gap is filled. At most
// EventWindow numbers are outstanding, so the receiver can restore each number from its low bits.
#include "sim/netEvent.h"

#include "console/console.h"
#include "sim/netConnection.h"
#include "sim/simObjectPtr.h"

#include <algorithm>
#include <strings.h>

IMPLEMENT_ABSTRACT_CONOBJECT(NetEvent);

namespace {
constexpr U32 EventSeqBits = 10;
constexpr U32 EventSeqMask = (1u << EventSeqBits) - 1;
// Fewer than half the numbers: a number in flight is always within this of the receiver's next.
constexpr U32 EventWindow = (1u << (EventSeqBits - 1)) - 1;
// Well inside the largest datagram, so that an event with the header and the rest still fits.
constexpr U32 MaxEventBits = 32000u * 8u;

U32 widenEventSeq(U32 low, U32 reference) {
   const S64 ref = reference;
   S64 v = (ref & ~static_cast<S64>(EventSeqMask)) | low;
   if (v < ref - static_cast<S64>(EventSeqMask / 2))
      v += EventSeqMask + 1;
   else if (v > ref + static_cast<S64>(EventSeqMask / 2) && v > static_cast<S64>(EventSeqMask))
      v -= EventSeqMask + 1;
   return static_cast<U32>(v);
}

struct ClassTable {
   std::vector<AbstractClassRep*> list;
   U32 bits = 1;
   U32 signature = 0;
};

const ClassTable& classTable() {
   static ClassTable table = [] {
      ClassTable t;
      AbstractClassRep* base = NetEvent::getStaticClassRep();
      for (AbstractClassRep* rep : AbstractClassRep::getClassList()) {
         if (rep == base || !rep->isClass(base))
            continue;
         ConsoleObject* probe = rep->create();   // abstract classes make nothing
         if (!probe)
            continue;
         delete probe;
         t.list.push_back(rep);
      }
      // getClassList is in name order already; the same build on both ends numbers alike.
      t.bits = BitStream::bitsForRange(std::max<U32>(1, static_cast<U32>(t.list.size())));
      U32 h = 2166136261u;
      for (AbstractClassRep* rep : t.list) {
         for (const char* c = rep->getClassName(); *c; ++c)
            h = (h ^ static_cast<U8>(*c)) * 16777619u;
         h = (h ^ 0xffu) * 16777619u;
      }
      t.signature = h ^ static_cast<U32>(t.list.size());
      return t;
   }();
   return table;
}
} // namespace

const std::vector<AbstractClassRep*>& NetEventClasses::list() {
   return classTable().list;
}

S32 NetEventClasses::idOf(const AbstractClassRep* rep) {
   const auto& l = classTable().list;
   auto it = std::find(l.begin(), l.end(), rep);
   return it == l.end() ? -1 : static_cast<S32>(it - l.begin());
}

U32 NetEventClasses::idBits() {
   return classTable().bits;
}

U32 NetEventClasses::signature() {
   return classTable().signature;
}

// ---- sending --------------------------------------------------------------------------------------

bool NetConnection::postNetEvent(std::unique_ptr<NetEvent> event) {
   if (!event)
      return false;
   if (!mConnected || !mTransport)
      return false;
   if (NetEventClasses::idOf(event->getClassRep()) < 0) {
      Con::errorf("NetConnection: %s is not a registered event class; not sent", event->getClassName());
      return false;
   }
   // An event that no datagram could carry is refused now: once numbered, an ordered event
   // cannot be left out without stalling every later one.
   {
      BitStream probe;
      event->pack(this, &probe);
      if (!probe.isValid() || probe.getBitPosition() > MaxEventBits) {
         Con::errorf("NetConnection: a %s event of %u bytes is larger than a packet may be; not sent", event->getClassName(),
                     probe.getBytePosition());
         return false;
      }
   }
   QueuedEvent q;
   q.ordered = event->getGuarantee() == NetEvent::GuaranteedOrdered;
   if (q.ordered) {
      q.sequence = mNextSendEventSeq++;
      mOrderedOutstanding.insert(q.sequence);
   }
   q.event = std::move(event);
   mUnsentEvents.push_back(std::move(q));
   return true;
}

void NetConnection::writeEvents(BitStream& s, PacketNotify* notify) {
   const U32 maxBits = mMaxPacketBytes * 8;
   const U32 idBits = NetEventClasses::idBits();
   while (!mUnsentEvents.empty()) {
      QueuedEvent& q = mUnsentEvents.front();
      if (q.ordered && !mOrderedOutstanding.empty() && q.sequence >= *mOrderedOutstanding.begin() + EventWindow)
         break;   // the receiver could not place it yet
      const U32 start = s.getBitPosition();
      const size_t stringsBefore = notify->strings.size();
      s.writeFlag(true);
      s.writeFlag(q.ordered);
      if (q.ordered)
         s.writeInt(q.sequence & EventSeqMask, EventSeqBits);
      s.writeInt(static_cast<U32>(NetEventClasses::idOf(q.event->getClassRep())), idBits);
      q.event->pack(this, &s);
      if (notify->hasContent && s.getBitPosition() > maxBits) {
         s.setBitPosition(start);
         notify->strings.resize(stringsBefore);
         break;
      }
      notify->events.push_back({std::move(q.event), q.sequence, q.ordered});
      notify->hasContent = true;
      mUnsentEvents.pop_front();
   }
   s.writeFlag(false);
}

void NetConnection::eventsReceived(PacketNotify* n) {
   for (PacketNotify::SentEvent& e : n->events) {
      if (e.ordered)
         mOrderedOutstanding.erase(e.sequence);
      e.event->notifyDelivered(this, true);
   }
   n->events.clear();
}

void NetConnection::eventsDropped(PacketNotify* n) {
   for (PacketNotify::SentEvent& e : n->events) {
      if (!e.ordered) {
         e.event->notifyDelivered(this, false);
         continue;
      }
      // Back into the queue before the first later event.
      auto at = std::find_if(mUnsentEvents.begin(), mUnsentEvents.end(),
                             [&](const QueuedEvent& q) { return q.ordered && q.sequence > e.sequence; });
      QueuedEvent q;
      q.event = std::move(e.event);
      q.sequence = e.sequence;
      q.ordered = true;
      mUnsentEvents.insert(at, std::move(q));
   }
   n->events.clear();
}

void NetConnection::clearEvents() {
   mUnsentEvents.clear();
   mOrderedOutstanding.clear();
   mWaitingEvents.clear();
   mReadyEvents.clear();
}

// ---- receiving ------------------------------------------------------------------------------------

void NetConnection::readEvents(BitStream& s) {
   const auto& classes = NetEventClasses::list();
   const U32 idBits = NetEventClasses::idBits();
   while (s.isValid() && s.readFlag()) {
      const bool ordered = s.readFlag();
      const U32 seq = ordered ? widenEventSeq(s.readInt(EventSeqBits), mNextRecvEventSeq) : 0;
      const U32 classId = s.readInt(idBits);
      if (!s.isValid())
         return;
      if (classId >= classes.size()) {
         readError(s, "an event of unknown class " + std::to_string(classId));
         return;
      }
      if (ordered && seq >= mNextRecvEventSeq + EventWindow) {
         readError(s, "an event numbered beyond what may be outstanding");
         return;
      }
      std::unique_ptr<NetEvent> ev(static_cast<NetEvent*>(classes[classId]->create()));
      ev->unpack(this, &s);
      if (!s.isValid())
         return;
      if (!ordered) {
         mReadyEvents.push_back(std::move(ev));
         continue;
      }
      if (seq < mNextRecvEventSeq)
         continue;   // already had it (its acknowledgement was lost)
      mWaitingEvents.emplace(seq, std::move(ev));
      for (auto it = mWaitingEvents.find(mNextRecvEventSeq); it != mWaitingEvents.end();
           it = mWaitingEvents.find(mNextRecvEventSeq)) {
         mReadyEvents.push_back(std::move(it->second));
         mWaitingEvents.erase(it);
         ++mNextRecvEventSeq;
      }
   }
}

void NetConnection::processReadyEvents() {
   if (mReadyEvents.empty())
      return;
   std::vector<std::unique_ptr<NetEvent>> ready;
   ready.swap(mReadyEvents);
   SimObjectPtr<NetConnection> self(this);
   for (auto& ev : ready) {
      ev->process(this);
      if (!self || isRemoved())
         return;   // an event's script deleted the connection: the rest go with it
   }
}
