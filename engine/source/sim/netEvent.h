// NetEvent: a message from one end of a connection to the other, packed into the connection's
// packets between its own part and the ghosts. A guaranteed ordered event is processed exactly
// once on the other end, after every such event posted before it, whatever the network loses,
// duplicates or reorders; an unguaranteed one goes in one packet and is forgotten if that packet
// is lost. Events travel by class (each end numbers the registered event classes in name order,
// and the handshake checks that both have the same ones).
//   class ChatEvent : public NetEvent {
//   public:
//      std::string text;
//      void pack(NetConnection*, BitStream* s) override { s->writeString(text.c_str()); }
//      void unpack(NetConnection*, BitStream* s) override { text = s->readString(); }
//      void process(NetConnection*) override { Con::printf("%s", text.c_str()); }
//      DECLARE_CONOBJECT(ChatEvent);
//   };
//   IMPLEMENT_CONOBJECT(ChatEvent);
//   conn->postNetEvent(std::make_unique<ChatEvent>(...));
#pragma once

#include "console/consoleObject.h"
#include "core/bitStream.h"

#include <string>
#include <vector>

class NetConnection;

class NetEvent : public ConsoleObject {
   typedef ConsoleObject Parent;

public:
   enum Guarantee { GuaranteedOrdered, Unguaranteed };

   virtual Guarantee getGuarantee() const { return GuaranteedOrdered; }
   // Writer and reader must stay in step; a reader that finds nonsense marks the stream bad
   // (the connection drops).
   virtual void pack(NetConnection* conn, BitStream* stream) = 0;
   virtual void unpack(NetConnection* conn, BitStream* stream) = 0;
   // Runs on the receiving end once the packet has been read; the connection may be deleted by it.
   virtual void process(NetConnection* conn) = 0;
   // Sender: the packet that carried the event arrived (true), or an unguaranteed event's packet
   // was lost (false).
   virtual void notifyDelivered(NetConnection* conn, bool madeIt) {
      (void)conn;
      (void)madeIt;
   }

   DECLARE_CONOBJECT(NetEvent);
};

// The event classes both ends number alike: every registered class derived from NetEvent that
// can be made, in name order.
namespace NetEventClasses {
const std::vector<AbstractClassRep*>& list();
// The class's number, or -1 for a class that is not an event class.
S32 idOf(const AbstractClassRep* rep);
U32 idBits();
// The handshake's check: the count and a checksum of the names.
U32 signature();
} // namespace NetEventClasses
