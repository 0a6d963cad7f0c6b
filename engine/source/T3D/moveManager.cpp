/*
 * Turns console input variables into moves, and moves into bits and back. Scripts write the shared
 * input array whose fields init binds to console names; collect sums one position's fields into a
 * move; clamp then rounds that move to small integers and rebuilds the floats from them. The
 * integers are what gets sent, stored and compared, so clamp must run before a move is packed,
 * recorded or tested for equality. Pack and unpack write a move as differences from a previous
 * one, while the record pair stores every field in full.
 */
#include "T3D/moveManager.h"

#include "console/console.h"
#include "console/consoleTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

// The baseline when pack or unpack is given no previous move; the writer and the reader must start
// from equal values, or the fields left out would decode differently.
const Move NullMove;

namespace {
constexpr F32 kTwoPi = 6.2831853071795864769f;

// One position's move input variables.
struct MoveInput {
   F32 forward = 0, backward = 0, up = 0, down = 0, left = 0, right = 0;
   bool freeLook = false;
   bool deviceIsKeyboardMouse = false;
   // Turns gathered since the last move: collect zeroes these three once it has used them, while
   // the speeds and axes below keep counting in every move until they are changed.
   F32 pitch = 0, yaw = 0, roll = 0;
   F32 pitchUpSpeed = 0, pitchDownSpeed = 0, yawLeftSpeed = 0, yawRightSpeed = 0, rollLeftSpeed = 0, rollRightSpeed = 0;
   F32 xAxisL = 0, yAxisL = 0, xAxisR = 0, yAxisR = 0;
   S32 triggerCount[Move::MaxTriggerKeys] = {};
   S32 prevTriggerCount[Move::MaxTriggerKeys] = {};
};

// Static storage matters here: init hands out the addresses of these fields as console variables.
MoveInput gInput[MoveManager::PositionCount];

// Maps -1..1 to 0..32 in steps of 1/16, with 16 as rest: 0.5 gives 8 + 16 = 24, and anything past
// 1 gives 32. Those 33 values are why the field takes 6 bits.
S32 quantise(F32 v) {
   v = std::clamp(v, -1.0f, 1.0f);
   return static_cast<S32>(std::lround(v * 16.0f)) + 16;
}

// Wraps the angle into one turn and cuts it into 65536 steps: -pi/2 becomes 3/4 of a turn, 49152.
// The mask is for angles just under a full turn, which round up to 65536 and must become 0 to fit
// 16 bits.
U32 quantiseAngle(F32 a) {
   F32 turns = std::fmod(a, kTwoPi);
   if (turns < 0)
      turns += kTwoPi;
   return static_cast<U32>(std::lround(turns / kTwoPi * 65536.0f)) & 0xffff;
}

// Gives the half-turn range above -pi up to pi, so 49152 comes back as -pi/2 and not 3pi/2; small
// turns to either side stay small numbers.
F32 angleOf(U32 q) {
   F32 a = static_cast<F32>(q) / 65536.0f * kTwoPi;
   return a > kTwoPi / 2 ? a - kTwoPi : a;
}

// A NaN or infinity typed into a variable must not reach a quantiser.
F32 finite(F32 v) {
   return std::isfinite(v) ? v : 0.0f;
}
} // namespace

void Move::clamp() {
   px = quantise(finite(x));
   py = quantise(finite(y));
   pz = quantise(finite(z));
   pyaw = quantiseAngle(finite(yaw));
   ppitch = quantiseAngle(finite(pitch));
   proll = quantiseAngle(finite(roll));
   // Replaces the floats with their rounded values, so whoever runs this move locally uses exactly
   // the numbers a receiver rebuilds from the integers.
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

// A field equal to the previous move's costs one flag bit, so steady input packs small. The id,
// send count and checksum are not written; MoveList sends the checksum separately after each move.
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
   s->writeFlag(deviceIsKeyboardMouse);
   for (bool t : trigger)
      s->writeFlag(t);
}

void Move::unpack(BitStream* s, const Move* prev) {
   // The copy of the previous move below brings its id, send count and checksum along; the id is
   // put back and the other two reset, so that only input carries over.
   const U32 keepId = id;
   *this = prev ? *prev : NullMove;
   id = keepId;
   sendCount = 0;
   checksum = ChecksumMismatch;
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
   deviceIsKeyboardMouse = s->readFlag();
   for (bool& t : trigger)
      t = s->readFlag();
   // Runs even after an error, so a caller must check the stream before using the move, as
   // MoveList does.
   unclamp();
}

// Needs no previous move, so a record can be read alone. The order and widths must match
// readRecord exactly, since nothing in the stream marks the fields.
void Move::writeRecord(BitStream* s) const {
   s->writeInt(static_cast<U32>(px), 6);
   s->writeInt(static_cast<U32>(py), 6);
   s->writeInt(static_cast<U32>(pz), 6);
   s->writeInt(pyaw, 16);
   s->writeInt(ppitch, 16);
   s->writeInt(proll, 16);
   s->writeU32(id);
   s->writeU32(sendCount);
   s->writeU32(checksum);
   s->writeFlag(freeLook);
   s->writeFlag(deviceIsKeyboardMouse);
   for (bool t : trigger)
      s->writeFlag(t);
}

bool Move::readRecord(BitStream* s) {
   *this = NullMove;
   px = static_cast<S32>(s->readInt(6));
   py = static_cast<S32>(s->readInt(6));
   pz = static_cast<S32>(s->readInt(6));
   pyaw = s->readInt(16);
   ppitch = s->readInt(16);
   proll = s->readInt(16);
   id = s->readU32();
   sendCount = s->readU32();
   checksum = s->readU32();
   freeLook = s->readFlag();
   deviceIsKeyboardMouse = s->readFlag();
   for (bool& t : trigger)
      t = s->readFlag();
   // Six bits can hold up to 63 while quantise stops at 32; the values are read unsigned, so only
   // the upper end needs a test.
   if (px > 32 || py > 32 || pz > 32)
      s->setError("a move outside its range");
   unclamp();
   return s->isValid();
}

bool Move::operator==(const Move& o) const {
   // Compares the integers and flags only: the floats, id, send count and checksum play no part,
   // so a resent move still equals its first copy.
   return px == o.px && py == o.py && pz == o.pz && pyaw == o.pyaw && ppitch == o.ppitch && proll == o.proll &&
          freeLook == o.freeLook && deviceIsKeyboardMouse == o.deviceIsKeyboardMouse &&
          std::equal(std::begin(trigger), std::end(trigger), std::begin(o.trigger));
}

void MoveManager::init() {
   struct FloatVar {
      const char* name;
      F32 MoveInput::*field;
   };
   static const FloatVar floats[] = {
      {"mvForwardAction", &MoveInput::forward},   {"mvBackwardAction", &MoveInput::backward},
      {"mvUpAction", &MoveInput::up},             {"mvDownAction", &MoveInput::down},
      {"mvLeftAction", &MoveInput::left},         {"mvRightAction", &MoveInput::right},
      {"mvPitch", &MoveInput::pitch},             {"mvYaw", &MoveInput::yaw},
      {"mvRoll", &MoveInput::roll},               {"mvPitchUpSpeed", &MoveInput::pitchUpSpeed},
      {"mvPitchDownSpeed", &MoveInput::pitchDownSpeed}, {"mvYawLeftSpeed", &MoveInput::yawLeftSpeed},
      {"mvYawRightSpeed", &MoveInput::yawRightSpeed},   {"mvRollLeftSpeed", &MoveInput::rollLeftSpeed},
      {"mvRollRightSpeed", &MoveInput::rollRightSpeed}, {"mvXAxis_L", &MoveInput::xAxisL},
      {"mvYAxis_L", &MoveInput::yAxisL},          {"mvXAxis_R", &MoveInput::xAxisR},
      {"mvYAxis_R", &MoveInput::yAxisR},
   };
   struct BoolVar {
      const char* name;
      bool MoveInput::*field;
   };
   static const BoolVar bools[] = {
      {"mvFreeLook", &MoveInput::freeLook},
      {"mvDeviceIsKeyboardMouse", &MoveInput::deviceIsKeyboardMouse},
   };
   char name[48];
   for (U32 p = 0; p < PositionCount; ++p) {
      MoveInput& in = gInput[p];
      in = MoveInput();
      for (const FloatVar& v : floats) {
         std::snprintf(name, sizeof(name), "%s%u", v.name, p);
         Con::addVariable(name, TypeF32, &(in.*v.field));
         // Position 0 answers to two names for the same field, such as mvYaw0 and mvYaw, so a
         // write through either is seen by both.
         if (p == 0)
            Con::addVariable(v.name, TypeF32, &(in.*v.field));
      }
      for (const BoolVar& v : bools) {
         std::snprintf(name, sizeof(name), "%s%u", v.name, p);
         Con::addVariable(name, TypeBool, &(in.*v.field));
         if (p == 0)
            Con::addVariable(v.name, TypeBool, &(in.*v.field));
      }
      for (S32 t = 0; t < Move::MaxTriggerKeys; ++t) {
         // The underscore keeps the two numbers apart: trigger 2 of position 1 is
         // mvTriggerCount2_1.
         std::snprintf(name, sizeof(name), "mvTriggerCount%d_%u", t, p);
         Con::addVariable(name, TypeS32, &in.triggerCount[t]);
         if (p == 0) {
            std::snprintf(name, sizeof(name), "mvTriggerCount%d", t);
            Con::addVariable(name, TypeS32, &in.triggerCount[t]);
         }
      }
   }
}

Move MoveManager::collect(U32 position) {
   MoveInput& in = gInput[std::min<U32>(position, PositionCount - 1)];
   Move m;
   // Each term is checked alone, so one bad variable counts as 0 without spoiling the others. The
   // sum may leave -1..1, as with right and xAxisL both at 1; clamp cuts it back later.
   m.x = finite(in.right) - finite(in.left) + finite(in.xAxisL);
   m.y = finite(in.forward) - finite(in.backward) + finite(in.yAxisL);
   m.z = finite(in.up) - finite(in.down);
   m.pitch = finite(in.pitch) + finite(in.pitchUpSpeed) - finite(in.pitchDownSpeed) + finite(in.yAxisR);
   m.yaw = finite(in.yaw) + finite(in.yawLeftSpeed) - finite(in.yawRightSpeed) + finite(in.xAxisR);
   m.roll = finite(in.roll) + finite(in.rollRightSpeed) - finite(in.rollLeftSpeed);
   m.freeLook = in.freeLook;
   m.deviceIsKeyboardMouse = in.deviceIsKeyboardMouse;
   in.yaw = in.pitch = in.roll = 0;
   // A trigger is down while its count is odd, or when it was pressed and released within the
   // tick (the count moved by two or more).
   for (S32 i = 0; i < Move::MaxTriggerKeys; ++i) {
      m.trigger[i] = (in.triggerCount[i] & 1) || in.triggerCount[i] - in.prevTriggerCount[i] > 1;
      in.prevTriggerCount[i] = in.triggerCount[i] - (in.triggerCount[i] & 1);
   }
   return m;
}
