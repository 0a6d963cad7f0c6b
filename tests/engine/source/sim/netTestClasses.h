// The networked test classes the connection tests share: an object with a position, a name and
// a counter sent one step at a time, and a datablock with a speed.
#pragma once

#include "sim/netConnection.h"
#include "sim/netObject.h"
#include "sim/simDataBlock.h"

// A small networked object: a position under one bit, a name under another, a counter that may
// only be sent one step at a time (to show retained bits).
class NetTestObject : public NetObject {
   typedef NetObject Parent;

public:
   enum { PosMask = 1 << 0, NameMask = 1 << 1, StepMask = 1 << 2 };
   NetTestObject() { mNetFlags |= Ghostable; }
   S32 pos = 0;
   NetStringHandle label;
   S32 steps = 0;
   S32 sentSteps = 0;
   U32 packUpdate(NetConnection* c, U32 mask, BitStream* s) override {
      U32 ret = Parent::packUpdate(c, mask, s);
      if (s->writeFlag(mask & PosMask))
         s->writeS32(pos);
      if (s->writeFlag(mask & NameMask))
         c->packNetStringHandleU(s, label);
      if (s->writeFlag((mask & StepMask) && sentSteps < steps)) {
         ++sentSteps;
         s->writeS32(sentSteps);
         if (sentSteps < steps)
            ret |= StepMask;
      }
      return ret;
   }
   void unpackUpdate(NetConnection* c, BitStream* s) override {
      Parent::unpackUpdate(c, s);
      if (s->readFlag())
         pos = s->readS32();
      if (s->readFlag())
         label = c->unpackNetStringHandleU(s);
      if (s->readFlag())
         steps = s->readS32();
   }
   DECLARE_CONOBJECT(NetTestObject);
};

class NetTestData : public SimDataBlock {
   typedef SimDataBlock Parent;

public:
   F32 speed = 1.0f;
   void packData(BitStream* s) override {
      Parent::packData(s);
      s->writeF32(speed);
   }
   void unpackData(BitStream* s) override {
      Parent::unpackData(s);
      speed = s->readF32();
   }
   DECLARE_CONOBJECT(NetTestData);
};
