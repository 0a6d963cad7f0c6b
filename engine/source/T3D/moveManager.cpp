#include "T3D/moveManager.h"

#include "console/console.h"
#include "console/consoleTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

const Move NullMove;

namespace {
constexpr F32 kTwoPi = 6.2831853071795864769f;

F32 gForward, gBackward, gUp, gDown, gLeft, gRight;
F32 gPitch, gYaw, gRoll;
bool gFreeLook;
S32 gTriggerCount[Move::MaxTriggerKeys];
S32 gPrevTriggerCount[Move::MaxTriggerKeys];

S32 quantise(F32 v) {
   v = std::clamp(v, -1.0f, 1.0f);
   return static_cast<S32>(std::lround(v * 16.0f)) + 16;
}

U32 quantiseAngle(F32 a) {
   F32 turns = std::fmod(a, kTwoPi);
   if (turns < 0)
      turns += kTwoPi;
   return static_cast<U32>(std::lround(turns / kTwoPi * 65536.0f)) & 0xffff;
}

F32 angleOf(U32 q) {
   F32 a = static_cast<F32>(q) / 65536.0f * kTwoPi;
   return a > kTwoPi / 2 ? a - kTwoPi : a;
}
} // namespace

void Move::clamp() {
   px = quantise(x);
   py = quantise(y);
   pz = quantise(z);
   pyaw = quantiseAngle(yaw);
   ppitch = quantiseAngle(pitch);
   proll = quantiseAngle(roll);
   unclamp();
}

void Move::unclamp() {
   x = static_cast<F32>(px - 16) / 16.0f;
   y = static_cast<F32>(py - 16) / 16.0f;
   z = static_cast<F32>(pz - 16) / 16.0f;
   yaw = angleOf(pyaw);
   pitch = angleOf(ppitch);
   roll = angleOf(proll);
}

void Move::pack(BitStream* s, const Move* prev) const {
   if (!prev)
      prev = &NullMove;
   if (s->writeFlag(pyaw != prev->pyaw))
      s->writeInt(pyaw, 16);
   if (s->writeFlag(ppitch != prev->ppitch))
      s->writeInt(ppitch, 16);
   if (s->writeFlag(proll != prev->proll))
      s->writeInt(proll, 16);
   if (s->writeFlag(px != prev->px))
      s->writeInt(static_cast<U32>(px), 6);
   if (s->writeFlag(py != prev->py))
      s->writeInt(static_cast<U32>(py), 6);
   if (s->writeFlag(pz != prev->pz))
      s->writeInt(static_cast<U32>(pz), 6);
   s->writeFlag(freeLook);
   for (bool t : trigger)
      s->writeFlag(t);
}

void Move::unpack(BitStream* s, const Move* prev) {
   *this = prev ? *prev : NullMove;
   if (s->readFlag())
      pyaw = s->readInt(16);
   if (s->readFlag())
      ppitch = s->readInt(16);
   if (s->readFlag())
      proll = s->readInt(16);
   if (s->readFlag())
      px = static_cast<S32>(s->readInt(6));
   if (s->readFlag())
      py = static_cast<S32>(s->readInt(6));
   if (s->readFlag())
      pz = static_cast<S32>(s->readInt(6));
   // Values past the range a client can send are someone else's numbers.
   if (px > 32 || py > 32 || pz > 32)
      s->setError("a move outside its range");
   freeLook = s->readFlag();
   for (bool& t : trigger)
      t = s->readFlag();
   unclamp();
}

bool Move::operator==(const Move& o) const {
   return px == o.px && py == o.py && pz == o.pz && pyaw == o.pyaw && ppitch == o.ppitch && proll == o.proll &&
          freeLook == o.freeLook && std::equal(std::begin(trigger), std::end(trigger), std::begin(o.trigger));
}

void MoveManager::init() {
   Con::addVariable("mvForwardAction", TypeF32, &gForward);
   Con::addVariable("mvBackwardAction", TypeF32, &gBackward);
   Con::addVariable("mvUpAction", TypeF32, &gUp);
   Con::addVariable("mvDownAction", TypeF32, &gDown);
   Con::addVariable("mvLeftAction", TypeF32, &gLeft);
   Con::addVariable("mvRightAction", TypeF32, &gRight);
   Con::addVariable("mvFreeLook", TypeBool, &gFreeLook);
   Con::addVariable("mvPitch", TypeF32, &gPitch);
   Con::addVariable("mvYaw", TypeF32, &gYaw);
   Con::addVariable("mvRoll", TypeF32, &gRoll);
   for (S32 i = 0; i < Move::MaxTriggerKeys; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "mvTriggerCount%d", i);
      Con::addVariable(name, TypeS32, &gTriggerCount[i]);
   }
}

Move MoveManager::collect() {
   Move m;
   m.x = gRight - gLeft;
   m.y = gForward - gBackward;
   m.z = gUp - gDown;
   m.yaw = gYaw;
   m.pitch = gPitch;
   m.roll = gRoll;
   m.freeLook = gFreeLook;
   gYaw = gPitch = gRoll = 0;
   // A trigger is down while its count is odd, or when it was pressed and released within the
   // tick (the count moved by two or more).
   for (S32 i = 0; i < Move::MaxTriggerKeys; ++i) {
      m.trigger[i] = (gTriggerCount[i] & 1) || gTriggerCount[i] - gPrevTriggerCount[i] > 1;
      gPrevTriggerCount[i] = gTriggerCount[i] - (gTriggerCount[i] & 1);
   }
   m.clamp();
   return m;
}

void MoveList::pushMove(const Move& m) {
   Move copy = m;
   copy.id = mNextMoveId++;
   mMoves.push_back(copy);
   // A client that stalls must not grow the queue without end: the oldest moves go.
   while (mMoves.size() > MaxMoveQueueSize) {
      mMoves.pop_front();
      if (mFirstUnsent)
         --mFirstUnsent;
   }
}

bool MoveList::getNextMove(Move& out) {
   if (mMoves.empty())
      return false;
   out = mMoves.front();
   mMoves.pop_front();
   if (mFirstUnsent)
      --mFirstUnsent;
   return true;
}

void MoveList::writeMoves(BitStream* s) {
   U32 count = std::min<U32>(static_cast<U32>(mMoves.size()) - std::min<U32>(mFirstUnsent, static_cast<U32>(mMoves.size())),
                             MaxMoveCount);
   s->writeInt(count, 5);
   const Move* prev = nullptr;
   for (U32 i = 0; i < count; ++i) {
      const Move& m = mMoves[mFirstUnsent + i];
      m.pack(s, prev);
      prev = &m;
   }
   mFirstUnsent += count;
}

bool MoveList::readMoves(BitStream* s) {
   U32 count = s->readInt(5);
   if (count > MaxMoveCount) {
      s->setError("more moves in a packet than a client may send");
      return false;
   }
   Move prev;
   bool havePrev = false;
   for (U32 i = 0; i < count && s->isValid(); ++i) {
      Move m;
      m.unpack(s, havePrev ? &prev : nullptr);
      if (!s->isValid())
         return false;
      pushMove(m);
      prev = m;
      havePrev = true;
   }
   return s->isValid();
}
