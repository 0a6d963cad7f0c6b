// ShapeBase's script threads played on its shape instance: the server advances them a tick at a
// time and tells clients where each starts, pauses, turns or ends; a client advances its own by
// the frame time between updates.
#include "T3D/shapeBase.h"

#include "console/console.h"

// Brings the slot's instance thread in line with its sequence, direction, state and atEnd,
// creating or destroying it as needed. Callers change those fields first, then call this. A
// repeated call leaves a playing or paused thread where it stands, unless atEnd is set.
void ShapeBase::applyThread(U32 slot) {
   if (slot >= MaxScriptThreads)
      return;
   Thread& t = mScriptThread[slot];
   if (!mShapeInstance) {
      t.thread = nullptr;
      return;
   }
   if (t.sequence < 0) {
      if (t.thread) {
         mShapeInstance->destroyThread(t.thread);
         t.thread = nullptr;
      }
      return;
   }
   if (!t.thread && !(t.thread = mShapeInstance->addThread()))
      return;
   // Setting a sequence also sets the position, so it is done only on a change; otherwise every
   // pause or turn would jump the thread back to its start.
   if (t.thread->getSequence() != t.sequence)
      mShapeInstance->setSequence(t.thread, t.sequence, t.forward ? 0.0f : 1.0f);
   // Pause and Stop both freeze the thread with a scale of 0; they differ in that Stop also
   // rewinds it below.
   mShapeInstance->setTimeScale(t.thread, t.state == Thread::Play ? (t.forward ? 1.0f : -1.0f) : 0.0f);
   // The start is 0 forwards and 1 backwards, and the end is the opposite. A forward thread with
   // atEnd set is put at 1, so a new instance shows the final pose too.
   if (t.state == Thread::Stop)
      mShapeInstance->setPos(t.thread, t.forward ? 0.0f : 1.0f);
   else if (t.atEnd)
      mShapeInstance->setPos(t.thread, t.forward ? 1.0f : 0.0f);
}

void ShapeBase::applyAllThreads() {
   // A new instance: the threads of the old one went with it.
   for (U32 i = 0; i < MaxScriptThreads; ++i) {
      // Cleared first, or applyThread would take the stale pointer for a thread of the new
      // instance.
      mScriptThread[i].thread = nullptr;
      applyThread(i);
   }
}

void ShapeBase::advanceThreads(F32 dt) {
   if (!mShapeInstance)
      return;
   for (U32 i = 0; i < MaxScriptThreads; ++i) {
      Thread& t = mScriptThread[i];
      // A finished thread stays in Play with atEnd set, so skipping it here keeps its end from
      // being reported again each tick.
      if (!t.thread || t.state != Thread::Play || t.atEnd)
         continue;
      mShapeInstance->advanceTime(dt, t.thread);
      if (!t.thread->isAtEnd())
         continue;
      // Set before the script call, so that a playThread made inside onEndSequence can clear it
      // and have that last.
      t.atEnd = true;
      if (isServerObject()) {
         setMaskBits(ThreadMaskN << i);
         if (mDataBlock)
            Con::executef(mDataBlock, "onEndSequence", scriptThis(), static_cast<S32>(i));
         // The callback may have removed the shape, so the remaining slots are left alone.
         if (isRemoved())
            return;
      }
   }
}

void ShapeBase::advanceTime(F32 dt) {
   Parent::advanceTime(dt);
   if (isClientObject()) {
      advanceThreads(dt);
      updateAudioPos();
   }
}

bool ShapeBase::playThread(U32 slot) {
   if (slot >= MaxScriptThreads || mScriptThread[slot].sequence < 0)
      return false;
   Thread& t = mScriptThread[slot];
   // Played again after it ran out: from the start.
   if (t.atEnd && t.thread)
      mShapeInstance->setPos(t.thread, t.forward ? 0.0f : 1.0f);
   // Must precede applyThread, which would otherwise put the thread back at its end.
   t.atEnd = false;
   t.state = Thread::Play;
   applyThread(slot);
   setMaskBits(ThreadMaskN << slot);
   return true;
}

// Keeps atEnd, so a finished thread holds its last pose and the next playThread starts it over.
bool ShapeBase::pauseThread(U32 slot) {
   if (slot >= MaxScriptThreads || mScriptThread[slot].sequence < 0)
      return false;
   mScriptThread[slot].state = Thread::Pause;
   applyThread(slot);
   setMaskBits(ThreadMaskN << slot);
   return true;
}

bool ShapeBase::stopThread(U32 slot) {
   if (slot >= MaxScriptThreads || mScriptThread[slot].sequence < 0)
      return false;
   mScriptThread[slot].state = Thread::Stop;
   mScriptThread[slot].atEnd = false;
   applyThread(slot);
   setMaskBits(ThreadMaskN << slot);
   return true;
}

// Keeps the state: a playing thread runs back from where it is, while a stopped one jumps to its
// new start, 1 when turned backwards.
bool ShapeBase::setThreadDir(U32 slot, bool forward) {
   if (slot >= MaxScriptThreads || mScriptThread[slot].sequence < 0)
      return false;
   Thread& t = mScriptThread[slot];
   if (t.forward != forward) {
      t.forward = forward;
      t.atEnd = false;   // turned round, it has the whole way back to go
   }
   applyThread(slot);
   setMaskBits(ThreadMaskN << slot);
   return true;
}

namespace {
// Accepts 0 to 3 and ignores text after the digits: "2x" gives 2, "4" and "x" fail. On failure
// `slot` stays unset, so callers test the result before using it.
bool slotArg(const char* text, U32& slot) {
   char* end = nullptr;
   long v = std::strtol(text ? text : "", &end, 10);
   if (end == text || v < 0 || v >= ShapeBase::MaxScriptThreads)
      return false;
   slot = static_cast<U32>(v);
   return true;
}
} // namespace

ConsoleMethod(ShapeBase, playThread, bool, 3, 4, "(int slot, string sequenceName)") {
   U32 slot;
   if (!slotArg(argv[2], slot) || !object->isServerObject())
      return false;
   // argv[2] is the slot, so argc is 4 only when a sequence name follows; without one the slot's
   // present sequence is played.
   if (argc == 4) {
      TSShapeInstance* inst = object->getShapeInstance();
      S32 seq = inst ? inst->getShape()->findSequence(argv[3]) : -1;
      if (seq < 0) {
         Con::warnf("%s::playThread: no sequence \"%s\" in the shape", object->getClassName(), argv[3]);
         return false;
      }
      return object->setThreadSequence(slot, seq);
   }
   return object->playThread(slot);
}

ConsoleMethod(ShapeBase, stopThread, bool, 3, 3, "(int slot)") {
   U32 slot;
   return slotArg(argv[2], slot) && object->isServerObject() && object->stopThread(slot);
}

ConsoleMethod(ShapeBase, pauseThread, bool, 3, 3, "(int slot)") {
   U32 slot;
   return slotArg(argv[2], slot) && object->isServerObject() && object->pauseThread(slot);
}

ConsoleMethod(ShapeBase, setThreadDir, bool, 4, 4, "(int slot, bool isForward)") {
   U32 slot;
   return slotArg(argv[2], slot) && object->isServerObject() && object->setThreadDir(slot, dAtob(argv[3]));
}
