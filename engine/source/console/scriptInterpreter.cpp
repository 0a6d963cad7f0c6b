#include "console/scriptInterpreter.h"

#include "console/consoleObject.h"
#include "console/scriptAst.h"
#include "console/scriptCompiler.h"
#include "console/taggedStringTable.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "sim/simObjectPtr.h"
#include "sim/simSet.h"

#include <cmath>
#include <cstdarg>
#include <functional>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <strings.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace ScriptOpcode;

namespace {

// Registers live in chunks that never move, so a frame's register pointer stays valid while
// engine code called from it runs more script above it.
constexpr U32 ChunkSize = 16 * 1024;
// Native re-entry (eval, exec, call, callbacks) uses real stack; allow this share of it.
constexpr uintptr_t MinStackBudget = 256 * 1024;
constexpr uintptr_t MaxStackBudget = 8 * 1024 * 1024;

const std::string_view EmptyText("", 0);

inline void clearValue(ConsoleValue& v) { v.setString(EmptyText); }

// Copies without dragging along stale text: a value that is only a number copies as one.
inline void copyValue(ConsoleValue& d, const ConsoleValue& s) {
   if (&d == &s)
      return;
   if (s.isNumber())
      d.setNumberFrom(s);
   else
      d = s;
}

inline void moveValue(ConsoleValue& d, ConsoleValue& s) {
   if (&d == &s)
      return;
   if (s.isNumber())
      d.setNumberFrom(s);
   else
      d = std::move(s);
}

// ConsoleValue::toInt, here so the `%` operator does not pay for a call; in range is one compare
// pair and a conversion.
inline S32 toInt(F64 v) {
   if (v > -2147483649.0 && v < 2147483648.0)
      return static_cast<S32>(v);
   return ConsoleValue::toInt(v);
}

// Bitwise operators work on 32-bit two's complement integers; larger values wrap, and values too
// large for 64 bits (or NaN) give 0.
inline S32 toBits(F64 v) {
#if defined(__SSE2__)
   // The conversion gives 0x8000000000000000 for what does not fit, whose low half is 0.
   return static_cast<S32>(static_cast<U32>(static_cast<U64>(_mm_cvttsd_si64(_mm_set_sd(v)))));
#else
   if (!(v > -9.2e18 && v < 9.2e18))
      return 0;
   return static_cast<S32>(static_cast<U32>(static_cast<U64>(static_cast<S64>(v))));
#endif
}

// ---- numbers ----
// Integers (ConsoleValue::hasInt) take integer arithmetic while the result stays within 2^53, where
// it is exactly what the floating-point rules give; anything else takes the floating-point path.
constexpr S64 MaxExact = ConsoleValue::MaxExactInt;

inline bool isExact(S64 v) { return static_cast<U64>(v + MaxExact) <= static_cast<U64>(2 * MaxExact); }

// S32 of a value as `%` reads it: truncated, saturating (ConsoleValue::toInt).
inline S32 toInt(const ConsoleValue& v) {
   if (v.hasInt()) {
      S64 i = v.intValue();
      return i > 2147483647 ? 2147483647 : i < -2147483648LL ? static_cast<S32>(-2147483648LL) : static_cast<S32>(i);
   }
   return toInt(v.getNumber());
}

inline S32 toBits(const ConsoleValue& v) {
   return v.hasInt() ? static_cast<S32>(static_cast<U32>(static_cast<U64>(v.intValue()))) : toBits(v.getNumber());
}

// The right operand of a binary instruction: a register, or the constant written into it.
struct RegOperand {
   const ConsoleValue& v;
   bool intOf(S64& out) const {
      out = v.intValue();
      return v.hasInt();
   }
   F64 number() const { return v.getNumber(); }
   S32 int32() const { return toInt(v); }
   S32 bits() const { return toBits(v); }
};

struct ConstOperand {
   F64 k;
   // -0 is no integer: its sign shows in a product.
   bool intOf(S64& out) const {
      if (!(k >= -static_cast<F64>(MaxExact) && k <= static_cast<F64>(MaxExact)))
         return false;
      out = static_cast<S64>(k);
      return static_cast<F64>(out) == k && (out != 0 || !std::signbit(k));
   }
   F64 number() const { return k; }
   S32 int32() const { return toInt(k); }
   S32 bits() const { return toBits(k); }
};

template <class B> __attribute__((always_inline)) inline void opAdd(ConsoleValue& d, const ConsoleValue& a, const B& b) {
   S64 y, r;
   if (a.hasInt() && b.intOf(y) && isExact(r = a.intValue() + y))
      d.setInt(r);
   else
      d.setNumber(a.getNumber() + b.number());
}

template <class B> __attribute__((always_inline)) inline void opSub(ConsoleValue& d, const ConsoleValue& a, const B& b) {
   S64 y, r;
   if (a.hasInt() && b.intOf(y) && isExact(r = a.intValue() - y))
      d.setInt(r);
   else
      d.setNumber(a.getNumber() - b.number());
}

// A zero product with a negative factor is -0 in floating point.
template <class B> __attribute__((always_inline)) inline void opMul(ConsoleValue& d, const ConsoleValue& a, const B& b) {
   S64 y, r;
   if (a.hasInt() && b.intOf(y) && !__builtin_mul_overflow(a.intValue(), y, &r) && isExact(r) &&
       (r != 0 || (a.intValue() >= 0 && y >= 0)))
      d.setInt(r);
   else
      d.setNumber(a.getNumber() * b.number());
}

// x % 0 and INT_MIN % -1 would trap; both give 0.
template <class B> __attribute__((always_inline)) inline void opMod(ConsoleValue& d, const ConsoleValue& a, const B& b) {
   S32 x = toInt(a), y = b.int32();
   d.setInt(y == 0 || y == -1 ? 0 : x % y);
}

template <class Cmp, class B> __attribute__((always_inline)) inline bool compare(const ConsoleValue& a, const B& b) {
   S64 y;
   if (a.hasInt() && b.intOf(y))
      return Cmp{}(a.intValue(), y);
   return Cmp{}(a.getNumber(), b.number());
}

inline F64 inlineNumber(const U32* at) {
   F64 v;
   std::memcpy(&v, at, sizeof(v));
   return v;
}

inline bool textEqualsNoCase(const ConsoleValue& a, const ConsoleValue& b) {
   std::string_view x = a.getView(), y = b.getView();
   return x.size() == y.size() && (x.empty() || strncasecmp(x.data(), y.data(), x.size()) == 0);
}

struct Frame {
   FuncCode* code;
   ConsoleValue* regs;
   ConsoleValue* limit;        // end of the chunk holding regs
   const U32* pc;              // where to carry on once a callee returns
   Namespace::Entry* entry;    // the definition running (for Parent::), nullptr for top-level code
   std::unordered_map<StringTableEntry, ConsoleValue>* dyn;   // computed local names, made on demand
   U32 retDest;                // the caller's register for the result
   U32 chunk;
   bool isBase;                // first frame of an entry from engine code: returning leaves run()
   bool isTopLevel;
};

// An object between ObjBegin and ObjEnd. Code in its block may delete it (a re-declared
// datablock is registered, so any script can reach it); the pointer then goes null, the rest of
// the block leaves it alone and the expression gives 0.
struct Pending {
   SimObjectPtr<SimObject> obj;
   U32 depth = 0;              // frames running when it began; dropped if its frame unwinds
   bool existing = false;      // a re-declared datablock: updated in place, never deleted here
   U32 kind = 0;
   std::string name;
   std::string className;
};

class Interpreter {
public:
   Interpreter() {
      mChunks.push_back(Chunk{std::make_unique<ConsoleValue[]>(ChunkSize), ChunkSize});
      pthread_attr_t attr;
      size_t size = 0;
      void* addr = nullptr;
      if (pthread_getattr_np(pthread_self(), &attr) == 0) {
         pthread_attr_getstack(&attr, &addr, &size);
         pthread_attr_destroy(&attr);
      }
      uintptr_t budget = size / 2;
      mStackBudget = budget < MinStackBudget ? MinStackBudget : budget > MaxStackBudget ? MaxStackBudget : budget;
   }

   ~Interpreter() {
      while (mDepth > 0)
         popFrame();
      dropPending();
   }

   void runTopLevel(CodeBlock* block, ConsoleValue& result) {
      if (!pushBase(block->top(), nullptr, true, "top-level code")) {
         clearValue(result);
         return;
      }
      run();
      finishRun(result);
   }

   void callFunction(Namespace::Entry* entry, S32 argc, const char** argv, ConsoleValue& result) {
      auto* fn = static_cast<ScriptFunction*>(entry->mFunction.get());
      if (!fn) {
         clearValue(result);
         return;
      }
      Frame* f = pushBase(fn->code(), entry, false, entry->mFunctionName);
      if (!f) {
         clearValue(result);
         return;
      }
      U32 n = argc > 1 ? static_cast<U32>(argc - 1) : 0;
      if (n > f->code->numParams)
         n = f->code->numParams;
      for (U32 i = 0; i < n; ++i)
         f->regs[i].setString(argv[i + 1] ? argv[i + 1] : "");
      run();
      finishRun(result);
   }

   const char* currentFile() const {
      for (U32 i = mDepth; i-- > 0;) {
         const CodeBlock* b = mFrames[i].code->block;
         if (b->isFile())
            return b->fileName().c_str();
      }
      return "";
   }

   U32 depth() const { return mDepth; }

   const ConsoleValue* argumentValue(const char* const* argv, S32 i) const {
      if (!argv || argv != mNative.argv || !mNative.values || i < 1 || static_cast<U32>(i) >= mNative.argc)
         return nullptr;
      return mNative.values[i];
   }

   const char* pendingName(const SimObject* obj) const {
      for (const Pending& p : mPending)
         if (p.obj == obj)
            return p.name.c_str();
      return nullptr;
   }

   // The innermost frame's saved pc: the instruction that left the loop for engine code. Calls,
   // object building and field writes save it first, which covers what the console reports.
   const char* location() {
      if (mDepth == 0)
         return "";
      const Frame& f = mFrames[mDepth - 1];
      mLocation = locationOf(&f, f.pc);
      return mLocation.c_str();
   }

private:
   struct Chunk {
      std::unique_ptr<ConsoleValue[]> values;
      U32 size;
   };

   Frame mFrames[ScriptInterpreter::MaxCallDepth + 1];
   U32 mDepth = 0;
   std::vector<Chunk> mChunks;
   std::vector<Pending> mPending;
   ConsoleValue mResult;
   // Unwinding: after a stack overflow back to the outermost top-level code (which carries on),
   // after an interrupt out of every frame (the request clears once the last one has gone).
   enum class Abort : U8 { None, Overflow, Interrupt };
   Abort mAbort = Abort::None;
   uintptr_t mStackBase = 0;
   uintptr_t mStackBudget = 0;
   std::string mNameBuf, mScratch, mLocation;
   // The engine function running now for a script's call, and the values behind its arguments.
   struct NativeCall {
      const char* const* argv = nullptr;
      const ConsoleValue* const* values = nullptr;   // [1..argc), nullptr where none
      U32 argc = 0;
   } mNative;

   // ---- frames ----
   ConsoleValue* chunkEnd(U32 c) const { return mChunks[c].values.get() + mChunks[c].size; }

   // Where a frame of `n` registers that would like to start at `want` (in chunk `c`) goes.
   ConsoleValue* placeFrame(U32& c, ConsoleValue* want, U32 n) {
      if (want + n <= chunkEnd(c))
         return want;
      ++c;
      if (c == mChunks.size())
         mChunks.push_back(Chunk{nullptr, 0});
      if (mChunks[c].size < n) {
         // Chunks above the running frames are free, so a small one can be replaced.
         U32 size = n > ChunkSize ? n : ChunkSize;
         mChunks[c].values = std::make_unique<ConsoleValue[]>(size);
         mChunks[c].size = size;
      }
      return mChunks[c].values.get();
   }

   // A script-to-script call: the callee's registers start where the caller put the arguments,
   // so they need no copying.
   __attribute__((always_inline)) Frame* pushCall(Frame* caller, FuncCode* fc, const ScriptCallSite& cs, U32 argBase,
                                                  U32 argc, Namespace::Entry* entry, U32 dest) {
      ConsoleValue* regs = caller->regs + argBase;
      ConsoleValue* limit = caller->limit;
      U32 c = caller->chunk;
      U32 keep = argc < fc->numParams ? argc : fc->numParams;
      if (regs + fc->numRegs > limit) {
         ConsoleValue* want = regs;
         regs = placeFrame(c, want, fc->numRegs);
         limit = chunkEnd(c);
         for (U32 i = 0; i < keep; ++i)
            moveValue(regs[i], want[i]);
      }
      // Arguments the call reads where they are become the callee's parameters here.
      if (cs.argSources != NoReg) {
         const U32* src = caller->code->argSources.data() + cs.argSources;
         for (U32 i = 0; i < keep; ++i)
            if (src[i] != NoReg)
               copyValue(regs[i], operand(caller, src[i]));
      }
      for (U32 i = keep; i < fc->numLocals; ++i)
         clearValue(regs[i]);
      Frame* f = caller + 1;
      ++mDepth;
      f->code = fc;
      f->regs = regs;
      f->limit = limit;
      f->pc = fc->code.data();
      f->entry = entry;
      f->dyn = nullptr;
      f->retDest = dest;
      f->chunk = c;
      f->isBase = false;
      f->isTopLevel = false;
      fc->block->acquire();
      return f;
   }

   // A frame entered from engine code; nullptr (with an error, and the run abandoned) when the
   // call depth or the real stack has run out.
   Frame* pushBase(FuncCode* fc, Namespace::Entry* entry, bool topLevel, const char* what) {
      // Engine code between two interrupted frames may call back into scripts: nothing runs.
      if (mAbort == Abort::Interrupt)
         return nullptr;
      uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
      if (mDepth == 0)
         mStackBase = here;
      bool stackLeft = mDepth == 0 || here >= mStackBase || mStackBase - here < mStackBudget;
      if (mDepth >= ScriptInterpreter::MaxCallDepth || !stackLeft) {
         overflow(what, !stackLeft);
         return nullptr;
      }
      U32 c = 0;
      ConsoleValue* want = mChunks[0].values.get();
      if (mDepth > 0) {
         const Frame& top = mFrames[mDepth - 1];
         c = top.chunk;
         want = top.regs + top.code->numRegs;
      }
      ConsoleValue* regs = placeFrame(c, want, fc->numRegs);
      for (U32 i = 0; i < fc->numLocals; ++i)
         clearValue(regs[i]);
      Frame* f = &mFrames[mDepth++];
      f->code = fc;
      f->regs = regs;
      f->pc = fc->code.data();
      f->entry = entry;
      f->dyn = nullptr;
      f->retDest = NoReg;
      f->chunk = c;
      f->limit = chunkEnd(c);
      f->isBase = true;
      f->isTopLevel = topLevel;
      fc->block->acquire();
      return f;
   }

   // Objects under construction only outlive their frame when an overflow unwinds it, so the
   // unwinding pops them (dropPending); a normal return never leaves one behind.
   __attribute__((always_inline)) void popFrame() {
      Frame* f = &mFrames[--mDepth];
      if (f->dyn) {
         delete f->dyn;
         f->dyn = nullptr;
      }
      f->code->block->release();
   }

   void dropPending() {
      while (!mPending.empty() && mPending.back().depth > mDepth) {
         Pending& p = mPending.back();
         if (!p.existing)
            delete p.obj.get();
         mPending.pop_back();
      }
   }

   void finishRun(ConsoleValue& result) {
      result = std::move(mResult);
      clearValue(mResult);
      if (mDepth == 0) {
         if (mAbort == Abort::Interrupt)
            Con::clearInterrupt();
         mAbort = Abort::None;
      }
   }

   // `throughEngine`: the real stack ran short (script calling engine code calling script...)
   // before the call depth limit did.
   __attribute__((noinline, cold)) void overflow(const char* what, bool throughEngine = false) {
      if (mDepth > 0) {
         const Frame& f = mFrames[mDepth - 1];
         if (throughEngine)
            report(Con::Error, &f, f.pc,
                   "Script stack overflow: calls through engine code nested too deeply (calling %s).", what ? what : "");
         else
            report(Con::Error, &f, f.pc, "Script stack overflow: more than %u nested calls (calling %s).",
                   ScriptInterpreter::MaxCallDepth, what ? what : "");
      } else {
         Con::errorf("Script stack overflow: no stack left to call %s.", what ? what : "");
      }
      if (mAbort == Abort::None)
         mAbort = Abort::Overflow;
   }

   // A stop request seen at a loop turn or call of frame `f`: one line where it was, then every
   // frame unwinds. False when this run's own base frame went.
   __attribute__((noinline, cold)) bool interrupt(Frame*& f, const U32* pc) {
      if (mAbort != Abort::Interrupt) {
         report(Con::Error, f, pc, "script interrupted");
         mAbort = Abort::Interrupt;
      }
      return unwind(f);
   }

   // Pops frames after an overflow until the outermost top-level code, which carries on. False
   // when this run's own base frame went (the caller of run() carries on unwinding).
   __attribute__((noinline, cold)) bool unwind(Frame*& f) {
      for (;;) {
         if (mAbort == Abort::None)
            return true;
         if (mAbort == Abort::Overflow && mDepth == 1 && f->isTopLevel) {
            mAbort = Abort::None;
            return true;
         }
         bool base = f->isBase;
         U32 dest = f->retDest;
         popFrame();
         dropPending();
         if (base) {
            clearValue(mResult);
            return false;
         }
         f = &mFrames[mDepth - 1];
         clearValue(f->regs[dest]);
      }
   }

   // ---- messages ----
   // One line, "<file> (<line>): <message>", for the instruction at `pc` of frame `f`.
   __attribute__((noinline, cold)) void report(Con::ConsoleLogLevel level, const Frame* f, const U32* pc,
                                               const char* fmt, ...) __attribute__((format(printf, 5, 6))) {
      char buf[1024];
      va_list args;
      va_start(args, fmt);
      std::vsnprintf(buf, sizeof(buf), fmt, args);
      va_end(args);
      std::string text = locationOf(f, pc);
      text += ": ";
      text += buf;
      Con::printLine(level, text);
   }

   static std::string locationOf(const Frame* f, const U32* pc) {
      U32 line = f->code->lineAt(static_cast<U32>(pc - f->code->code.data()));
      std::string text = f->code->block->fileName();
      text += " (";
      text += std::to_string(line);
      text += ")";
      return text;
   }

   // A value operand of frame `f`: a register, or a constant with KBit.
   static const ConsoleValue& operand(const Frame* f, U32 x) {
      return (x & KBit) ? f->code->consts[x & ~KBit] : f->regs[x];
   }

   // Argument i of a call from frame `f` whose argument registers start at `base`.
   static const ConsoleValue& argument(const Frame* f, const ScriptCallSite& cs, U32 base, U32 i) {
      if (cs.argSources != NoReg) {
         U32 src = f->code->argSources[cs.argSources + i];
         if (src != NoReg)
            return operand(f, src);
      }
      return f->regs[base + i];
   }

   // ---- look-ups ----
   __attribute__((noinline)) static SimObject* findObject(const ConsoleValue& v) {
      if (v.isNumber()) {
         // An id kept as a number (what `new` and getId give) needs no text.
         F64 n = v.getNumber();
         if (!(n >= 1 && n <= 4294967295.0))
            return nullptr;
         SimObjectId id = static_cast<SimObjectId>(n);
         return static_cast<F64>(id) == n ? Sim::findObject(id) : nullptr;
      }
      const char* s = v.getString();
      if (!*s)
         return nullptr;
      return Sim::findObject(s);
   }

   __attribute__((noinline)) static Namespace::Entry* resolveCall(const ScriptCallSite& cs) {
      Namespace* ns = cs.ns ? Namespace::findExisting(cs.ns) : Namespace::global();
      return ns ? ns->lookup(cs.fn) : nullptr;
   }

   __attribute__((noinline)) static Namespace::Entry* resolveParent(Namespace::Entry* cur, StringTableEntry fn) {
      if (cur->mFunctionName == fn)
         return cur->getParentEntry();
      Namespace* ns = cur->mNamespace;
      return ns && ns->mParent ? ns->mParent->lookup(fn) : nullptr;
   }

   static bool isScript(const Namespace::Entry* e) { return e->mType == Namespace::Entry::ScriptFunctionType; }

   // Remembers a look-up for the current generation. A script entry without a body counts as
   // not found.
   __attribute__((noinline)) static void cacheSite(ScriptCallSite& cs, Namespace::Entry* e, const void* key) {
      cs.generation = Namespace::getGeneration();
      cs.key = key;
      cs.code = nullptr;
      if (e && isScript(e)) {
         if (e->mFunction)
            cs.code = static_cast<ScriptFunction*>(e->mFunction.get())->code();
         else
            e = nullptr;
      }
      cs.entry = e;
   }

   // The object an engine method reached as `Ns::fn(%obj, ...)` or `Parent::fn(%obj, ...)` runs
   // on. Methods of an engine class need an object of that class; `ok` is false (with a message)
   // when there is none.
   // `first` is the call's first argument, nullptr when it has none.
   __attribute__((noinline)) bool namespaceObject(Namespace::Entry* e, const ConsoleValue* first, const Frame* f,
                                                  const U32* pc, SimObject*& obj) {
      obj = nullptr;
      Namespace* ns = e->mNamespace;
      if (!ns || !ns->mName)
         return true;
      obj = first ? findObject(*first) : nullptr;
      AbstractClassRep* rep = AbstractClassRep::findClassRep(ns->mName);
      if (!rep)
         return true;
      if (!obj) {
         report(Con::Warning, f, pc, "Unable to find object: '%s' attempting to call function '%s'",
                first ? first->getString() : "", e->mFunctionName);
         return false;
      }
      if (!obj->getClassRep()->isClass(rep)) {
         report(Con::Error, f, pc, "%s::%s: object %s(%u) is a %s, not a %s.", ns->mName, e->mFunctionName,
                obj->getName() ? obj->getName() : "", obj->getId(), obj->getClassName(), ns->mName);
         return false;
      }
      return true;
   }

   // Engine callbacks take text: argv[0] the name, then the arguments (a method's object as its id).
   // While one runs, the values behind its arguments can be asked for (argumentValue).
   __attribute__((noinline)) void callNative(Namespace::Entry* e, const Frame* f, const ScriptCallSite& cs, U32 base,
                                             U32 argc, SimObject* obj, ConsoleValue& result) {
      constexpr U32 SmallArgs = 24;
      const char* small[SmallArgs];
      const ConsoleValue* values[SmallArgs];
      std::unique_ptr<const char*[]> big;
      const char** argv = small;
      if (argc + 1 > SmallArgs) {
         big = std::make_unique<const char*[]>(argc + 1);
         argv = big.get();
      }
      argv[0] = cs.fn;
      for (U32 i = 0; i < argc; ++i) {
         const ConsoleValue& v = argument(f, cs, base, i);
         argv[i + 1] = v.getString();
         if (argv == small)
            values[i + 1] = &v;
      }
      if (obj && argc > 0) {
         argv[1] = obj->getIdString();
         values[1] = nullptr;
      }
      NativeCall outer = mNative;
      mNative = NativeCall{argv, argv == small ? values : nullptr, argc + 1};
      const char* r = e->execute(static_cast<S32>(argc + 1), argv, obj);
      mNative = outer;
      result.setString(r ? r : "");
   }

   const std::string& buildName(std::string& buf, const char* base, const ConsoleValue* idx, U32 cnt) {
      buf.assign(base);
      for (U32 i = 0; i < cnt; ++i) {
         if (i)
            buf += '_';
         buf.append(idx[i].getView());
      }
      return buf;
   }

   // The array text of a field access, built in the caller's buffer: setting a field may run
   // script code that accesses fields itself.
   const char* arrayText(std::string& buf, const ConsoleValue* idx, U32 cnt) {
      if (cnt == 0)
         return nullptr;
      return buildName(buf, "", idx, cnt).c_str();
   }

   __attribute__((noinline)) ConsoleValue* dynamicLocal(Frame* f, bool create) {
      StringTableEntry ste = create ? StringTable->insert(mNameBuf) : StringTable->lookup(mNameBuf);
      if (!ste)
         return nullptr;
      auto it = f->code->localIndex.find(ste);
      if (it != f->code->localIndex.end())
         return &f->regs[it->second];
      if (!f->dyn) {
         if (!create)
            return nullptr;
         f->dyn = new std::unordered_map<StringTableEntry, ConsoleValue>;
      }
      if (create)
         return &(*f->dyn)[ste];
      auto d = f->dyn->find(ste);
      return d == f->dyn->end() ? nullptr : &d->second;
   }

   __attribute__((noinline)) Con::Variable* dynamicGlobal(bool create) {
      StringTableEntry ste = create ? StringTable->insert(mNameBuf) : StringTable->lookup(mNameBuf);
      return ste ? Con::lookupVariable(ste, create) : nullptr;
   }

   __attribute__((noinline)) void concat(ConsoleValue& d, const ConsoleValue& a, const ConsoleValue& b, char sep) {
      std::string_view sepText(&sep, sep ? 1 : 0);
      if (&d == &a) {
         if (&b == &d) {
            mScratch.assign(d.getView());
            d.append(sepText);
            d.append(mScratch);
         } else {
            if (sep)
               d.append(sepText);
            d.append(b.getView());
         }
         return;
      }
      if (&d == &b) {
         mScratch.assign(a.getView());
         mScratch.append(sepText);
         mScratch.append(b.getView());
         d.setString(mScratch);
         return;
      }
      d.setString(a.getView());
      if (sep)
         d.append(sepText);
      d.append(b.getView());
   }

   // ---- objects ----
   __attribute__((noinline)) bool objBegin(Frame* f, const U32* pc) {
      ConsoleValue* R = f->regs;
      const ConsoleValue* K = f->code->consts.data();
      auto val = [&](U32 x) -> const ConsoleValue& { return (x & KBit) ? K[x & ~KBit] : R[x]; };
      U32 kind = pc[1];
      Pending p;
      p.kind = kind;
      p.depth = mDepth;
      p.className.assign(val(pc[2]).getView());
      if (pc[3] != NoReg)
         p.name.assign(val(pc[3]).getView());
      U32 argBase = pc[5], argc = pc[6];
      ConsoleValue& d = R[pc[7]];
      d.setNumber(0);
      const bool isDatablock = kind == static_cast<U32>(ObjectKind::Datablock);

      if (kind == static_cast<U32>(ObjectKind::Singleton) && !p.name.empty()) {
         if (SimObject* o = Sim::findObject(p.name.c_str())) {
            d.setNumber(o->getId());
            return false;
         }
      }
      if (isDatablock) {
         if (p.name.empty()) {
            report(Con::Error, f, pc, "A datablock of class %s needs a name.", p.className.c_str());
            return false;
         }
         if (SimObject* o = Sim::findObject(p.name.c_str())) {
            auto* db = dynamic_cast<SimDataBlock*>(o);
            if (!db || strcasecmp(o->getClassName(), p.className.c_str()) != 0) {
               report(Con::Error, f, pc, "Cannot re-declare %s as a datablock of class %s: it is a %s.",
                      p.name.c_str(), p.className.c_str(), o->getClassName());
               return false;
            }
            p.obj = db;
            p.existing = true;
         }
      }
      if (!p.obj) {
         ConsoleObject* co = AbstractClassRep::create(p.className.c_str());
         auto* obj = dynamic_cast<SimObject*>(co);
         if (!obj) {
            delete co;
            report(Con::Error, f, pc, "Unable to create an object of unknown class '%s'.", p.className.c_str());
            return false;
         }
         if (isDatablock && !dynamic_cast<SimDataBlock*>(obj)) {
            delete obj;
            report(Con::Error, f, pc, "%s is not a datablock class.", p.className.c_str());
            return false;
         }
         p.obj = obj;
      }
      if (pc[4] != NoReg) {
         const char* src = val(pc[4]).getString();
         if (*src) {
            SimObject* from = Sim::findObject(src);
            if (!from)
               report(Con::Error, f, pc, "Unable to find copy source '%s' for the new %s.", src, p.className.c_str());
            else if (from != p.obj)
               p.obj->assignFieldsFrom(from);
         }
      }
      if (!p.existing) {
         constexpr U32 SmallArgs = 16;
         const char* small[SmallArgs];
         std::unique_ptr<const char*[]> big;
         const char** argv = small;
         if (argc > SmallArgs) {
            big = std::make_unique<const char*[]>(argc);
            argv = big.get();
         }
         for (U32 i = 0; i < argc; ++i)
            argv[i] = R[argBase + i].getString();
         if (!p.obj->processArguments(static_cast<S32>(argc), argv)) {
            report(Con::Error, f, pc, "The new %s refused its arguments.", p.className.c_str());
            delete p.obj.get();
            return false;
         }
      }
      mPending.push_back(std::move(p));
      return true;
   }

   __attribute__((noinline)) bool objEnd(Frame* f, const U32* pc) {
      ConsoleValue& d = f->regs[pc[1]];
      d.setNumber(0);
      if (mPending.empty())
         return false;
      Pending p = std::move(mPending.back());
      mPending.pop_back();
      if (!p.obj)
         return false;   // deleted by code in its own block
      std::string err;
      if (p.existing) {
         auto* db = static_cast<SimDataBlock*>(p.obj.get());
         if (!db->preload(true, err))
            report(Con::Error, f, pc, "Preload of datablock %s failed: %s", p.name.c_str(), err.c_str());
         if (p.obj)
            d.setNumber(p.obj->getId());
         return true;
      }
      SimObject* obj = p.obj;
      bool ok = p.name.empty() ? obj->registerObject() : obj->registerObject(p.name.c_str());
      if (!ok) {
         report(Con::Error, f, pc, "Unable to register the new %s%s%s.", p.className.c_str(), p.name.empty() ? "" : " ",
                p.name.c_str());
         delete obj;
         return false;
      }
      // From here script code (onAdd, preload) may delete it; a delete from inside onAdd waits
      // for the next event, one from anywhere else happens at once.
      if (p.kind == static_cast<U32>(ObjectKind::Datablock)) {
         if (p.obj)
            Sim::getDataBlockGroup()->addObject(obj);
         if (p.obj && !static_cast<SimDataBlock*>(obj)->preload(true, err)) {
            report(Con::Error, f, pc, "Preload of datablock %s failed: %s", p.name.c_str(), err.c_str());
            if (p.obj)
               p.obj->deleteObject();
            return false;
         }
      } else if (p.obj) {
         // Looked up by id only now: code in this object's block (or its onAdd) may have deleted
         // the parent, and then the object goes to the root group.
         SimObject* parent = pc[2] != NoReg ? findObject(f->regs[pc[2]]) : nullptr;
         if (auto* group = dynamic_cast<SimGroup*>(parent)) {
            group->addObject(obj);
         } else {
            Sim::getRootGroup()->addObject(obj);
            if (auto* set = dynamic_cast<SimSet*>(parent); set && p.obj)
               set->addObject(obj);
         }
      }
      if (!p.obj)
         return false;
      d.setNumber(p.obj->getId());
      return true;
   }

   // ---- the loop ----
   void run();
};

void Interpreter::run() {
   Frame* f = &mFrames[mDepth - 1];
   FuncCode* fc;
   const ConsoleValue* K;
   ConsoleValue* R;
   const U32* pc;
#define LOAD_FRAME()                                                                                         \
   do {                                                                                                      \
      fc = f->code;                                                                                          \
      K = fc->consts.data();                                                                                 \
      R = f->regs;                                                                                           \
      pc = f->pc;                                                                                            \
   } while (0)
#define V(x) (((x) & KBit) ? &K[(x) & ~KBit] : &R[(x)])
#define NUM(x) (V(x)->getNumber())
#define KNUM(at) (inlineNumber(pc + (at)))
#define RN(x) (R[(x)].getNumber())

   static const void* const Labels[] = {
#define SCRIPT_OPCODE_LABEL(name, words) &&op_##name,
      SCRIPT_OPCODES(SCRIPT_OPCODE_LABEL)
#undef SCRIPT_OPCODE_LABEL
   };
#define OP(name) op_##name:
#define NEXT goto* Labels[pc[0]]
// Every taken jump (each loop turn is one) and every call looks at the stop request first.
#define CHECK_INTERRUPT()                                                                                    \
   if (__builtin_expect(Con::isInterruptRequested(), 0))                                                     \
   goto interrupted
#define JUMP_BY(off)                                                                                         \
   do {                                                                                                      \
      CHECK_INTERRUPT();                                                                                     \
      pc += static_cast<S32>(off);                                                                           \
   } while (0)

   // The call being made (see the call instructions).
   ScriptCallSite* site = nullptr;
   Namespace::Entry* callee = nullptr;
   SimObject* callObj = nullptr;

   LOAD_FRAME();
   NEXT;
   {
      OP(Move) copyValue(R[pc[1]], *V(pc[2])); pc += 3; NEXT;

      // ---- variables ----
      OP(GetGlobal) copyValue(R[pc[1]], fc->globals[pc[2]]->get()); pc += 3; NEXT;
      OP(SetGlobal) fc->globals[pc[1]]->set(*V(pc[2])); pc += 3; NEXT;
      OP(AppendGlobal) {
         Con::Variable* var = fc->globals[pc[1]];
         char sep = static_cast<char>(pc[2]);
         std::string_view piece = V(pc[3])->getView();
         if (var->isBound()) {
            mScratch.assign(var->get().getView());
            if (sep)
               mScratch += sep;
            mScratch.append(piece);
            var->setString(mScratch);
         } else {
            ConsoleValue& v = var->value();
            if (sep)
               v.append(std::string_view(&sep, 1));
            v.append(piece);
         }
         pc += 4;
         NEXT;
      }
      OP(IncGlobal) {
         {
            // Its own block: a computed jump may not leave the scope of a value with a destructor.
            Con::Variable* var = fc->globals[pc[2]];
            ConsoleValue n;
            opAdd(n, var->get(), ConstOperand{static_cast<F64>(static_cast<S32>(pc[3]))});
            var->set(n);
            if (pc[1] != NoReg)
               R[pc[1]].setNumberFrom(n);
         }
         pc += 4;
         NEXT;
      }
      OP(GetLocalDyn) {
         buildName(mNameBuf, fc->names[pc[2]], R + pc[3], pc[4]);
         ConsoleValue* v = dynamicLocal(f, false);
         if (v)
            copyValue(R[pc[1]], *v);
         else
            clearValue(R[pc[1]]);
         pc += 5;
         NEXT;
      }
      OP(SetLocalDyn) {
         buildName(mNameBuf, fc->names[pc[1]], R + pc[2], pc[3]);
         copyValue(*dynamicLocal(f, true), *V(pc[4]));
         pc += 5;
         NEXT;
      }
      OP(GetGlobalDyn) {
         buildName(mNameBuf, fc->names[pc[2]], R + pc[3], pc[4]);
         Con::Variable* var = dynamicGlobal(false);
         if (var)
            copyValue(R[pc[1]], var->get());
         else
            clearValue(R[pc[1]]);
         pc += 5;
         NEXT;
      }
      OP(SetGlobalDyn) {
         buildName(mNameBuf, fc->names[pc[1]], R + pc[2], pc[3]);
         dynamicGlobal(true)->set(*V(pc[4]));
         pc += 5;
         NEXT;
      }
      OP(GetField) {
         const ConsoleValue* objText = V(pc[2]);
         StringTableEntry field = fc->names[pc[3]];
         if (SimObject* obj = findObject(*objText)) {
            std::string array;
            const char* v = obj->getDataField(field, arrayText(array, R + pc[4], pc[5]));
            R[pc[1]].setString(v ? v : "");
         } else {
            report(Con::Warning, f, pc, "Unable to find object: '%s' attempting to access field '%s'",
                   objText->getString(), field);
            clearValue(R[pc[1]]);
         }
         pc += 6;
         NEXT;
      }
      OP(SetField)
      OP(SetFieldQuiet) {
         const ConsoleValue* objText = V(pc[1]);
         StringTableEntry field = fc->names[pc[2]];
         if (SimObject* obj = findObject(*objText)) {
            std::string array;
            f->pc = pc;
            obj->setDataField(field, arrayText(array, R + pc[3], pc[4]), V(pc[5])->getString());
         }
         else if (pc[0] == SetField)
            report(Con::Warning, f, pc, "Unable to find object: '%s' attempting to set field '%s'",
                   objText->getString(), field);
         pc += 6;
         NEXT;
      }

      // ---- arithmetic ----
#define REG(at) (RegOperand{R[pc[(at)]]})
#define KON(at) (ConstOperand{KNUM(at)})
      // One body per operator for both forms: `right` is REG(3) (the b register) or KON(3) (the
      // constant), `size` the instruction's words.
#define ARITH(op, fn, right, size) OP(op) fn(R[pc[1]], R[pc[2]], right); pc += (size); NEXT;
#define BITS(op, expr, right, size)                                                                          \
   OP(op) {                                                                                                  \
      S32 x = toBits(R[pc[2]]), y = (right).bits();                                                          \
      R[pc[1]].setInt(expr);                                                                                 \
      pc += (size);                                                                                          \
      NEXT;                                                                                                  \
   }
#define COMPARE(op, cmp, right, size) OP(op) R[pc[1]].setInt(compare<cmp>(R[pc[2]], right) ? 1 : 0); pc += (size); NEXT;
#define BINARY_BOTH(op, fn) ARITH(op, fn, REG(3), 4) ARITH(op##K, fn, KON(3), 5)
#define BITS_BOTH(op, expr) BITS(op, expr, REG(3), 4) BITS(op##K, expr, KON(3), 5)
#define COMPARE_BOTH(op, cmp) COMPARE(op, cmp, REG(3), 4) COMPARE(op##K, cmp, KON(3), 5)
      BINARY_BOTH(Add, opAdd)
      BINARY_BOTH(Sub, opSub)
      BINARY_BOTH(Mul, opMul)
      BINARY_BOTH(Mod, opMod)
      OP(Div) R[pc[1]].setNumber(RN(pc[2]) / RN(pc[3])); pc += 4; NEXT;
      OP(DivK) R[pc[1]].setNumber(RN(pc[2]) / KNUM(3)); pc += 5; NEXT;
      BITS_BOTH(BitAnd, x & y)
      BITS_BOTH(BitOr, x | y)
      BITS_BOTH(BitXor, x ^ y)
      BITS_BOTH(Shl, static_cast<S32>(static_cast<U32>(x) << (y & 31)))
      BITS_BOTH(Shr, x >> (y & 31))
      COMPARE_BOTH(Lt, std::less<>)
      COMPARE_BOTH(Gt, std::greater<>)
      COMPARE_BOTH(Le, std::less_equal<>)
      COMPARE_BOTH(Ge, std::greater_equal<>)
      COMPARE_BOTH(Eq, std::equal_to<>)
      COMPARE_BOTH(Ne, std::not_equal_to<>)
#undef BINARY_BOTH
#undef BITS_BOTH
#undef COMPARE_BOTH
#undef ARITH
#undef BITS
#undef COMPARE
      OP(StrEq) R[pc[1]].setInt(textEqualsNoCase(*V(pc[2]), *V(pc[3])) ? 1 : 0); pc += 4; NEXT;
      OP(StrNe) R[pc[1]].setInt(textEqualsNoCase(*V(pc[2]), *V(pc[3])) ? 0 : 1); pc += 4; NEXT;
      OP(Concat) concat(R[pc[1]], *V(pc[2]), *V(pc[3]), static_cast<char>(pc[4])); pc += 5; NEXT;
      OP(Neg) {
         // -0 stays a double (setNumber keeps its sign).
         const ConsoleValue& a = *V(pc[2]);
         if (a.hasInt() && a.intValue() != 0)
            R[pc[1]].setInt(-a.intValue());
         else
            R[pc[1]].setNumber(-a.getNumber());
         pc += 3;
         NEXT;
      }
      OP(Not) R[pc[1]].setInt(V(pc[2])->getBool() ? 0 : 1); pc += 3; NEXT;
      OP(BitNot) R[pc[1]].setInt(~toBits(*V(pc[2]))); pc += 3; NEXT;
      OP(Inc) opAdd(R[pc[1]], R[pc[1]], ConstOperand{static_cast<F64>(static_cast<S32>(pc[2]))}); pc += 3; NEXT;

      // ---- jumps ----
      OP(Jump) JUMP_BY(pc[1]); NEXT;
      OP(JumpIfTrue) if (V(pc[1])->getBool()) JUMP_BY(pc[2]); else pc += 3; NEXT;
      OP(JumpIfFalse) if (V(pc[1])->getBool()) pc += 3; else JUMP_BY(pc[2]); NEXT;
#define CMPJUMP(op, test, when)                                                                              \
   OP(op) if ((test) == (when)) JUMP_BY(pc[3]); else pc += 4;                                                \
   NEXT;
#define CMPJUMPK(op, cmp, when)                                                                              \
   OP(op) if (compare<cmp>(R[pc[1]], KON(2)) == (when)) JUMP_BY(pc[4]); else pc += 5;                         \
   NEXT;
#define NUMJUMP(op, cmp, when) CMPJUMP(op, (compare<cmp>(R[pc[1]], REG(2))), when)
      NUMJUMP(JLt, std::less<>, true)
      NUMJUMP(JGt, std::greater<>, true)
      NUMJUMP(JLe, std::less_equal<>, true)
      NUMJUMP(JGe, std::greater_equal<>, true)
      NUMJUMP(JEq, std::equal_to<>, true)
      NUMJUMP(JNe, std::not_equal_to<>, true)
      CMPJUMP(JStrEq, textEqualsNoCase(*V(pc[1]), *V(pc[2])), true)
      CMPJUMP(JStrNe, textEqualsNoCase(*V(pc[1]), *V(pc[2])), false)
      NUMJUMP(JNLt, std::less<>, false)
      NUMJUMP(JNGt, std::greater<>, false)
      NUMJUMP(JNLe, std::less_equal<>, false)
      NUMJUMP(JNGe, std::greater_equal<>, false)
      NUMJUMP(JNEq, std::equal_to<>, false)
      NUMJUMP(JNNe, std::not_equal_to<>, false)
      CMPJUMP(JNStrEq, textEqualsNoCase(*V(pc[1]), *V(pc[2])), false)
      CMPJUMP(JNStrNe, textEqualsNoCase(*V(pc[1]), *V(pc[2])), true)
      CMPJUMPK(JLtK, std::less<>, true)
      CMPJUMPK(JGtK, std::greater<>, true)
      CMPJUMPK(JLeK, std::less_equal<>, true)
      CMPJUMPK(JGeK, std::greater_equal<>, true)
      CMPJUMPK(JEqK, std::equal_to<>, true)
      CMPJUMPK(JNeK, std::not_equal_to<>, true)
      CMPJUMPK(JNLtK, std::less<>, false)
      CMPJUMPK(JNGtK, std::greater<>, false)
      CMPJUMPK(JNLeK, std::less_equal<>, false)
      CMPJUMPK(JNGeK, std::greater_equal<>, false)
      CMPJUMPK(JNEqK, std::equal_to<>, false)
      CMPJUMPK(JNNeK, std::not_equal_to<>, false)
#undef CMPJUMP
#undef CMPJUMPK
#undef NUMJUMP

      // ---- calls ----
      // Each call instruction finds what it calls (and, for an engine method, its object); they
      // share one way of making the call.
      OP(Call) {
         CHECK_INTERRUPT();
         site = &fc->sites[pc[2]];
         if (site->generation != Namespace::getGeneration())
            cacheSite(*site, resolveCall(*site), nullptr);
         callee = site->entry;
         callObj = nullptr;
         if (!callee) {
            if (site->ns)
               report(Con::Error, f, pc, "Unknown command %s::%s.", site->ns, site->fn);
            else
               report(Con::Error, f, pc, "Unknown command %s.", site->fn);
            goto callFailed;
         }
         if (!site->code && site->ns &&
             !namespaceObject(callee, pc[4] > 0 ? &argument(f, *site, pc[3], 0) : nullptr, f, pc, callObj))
            goto callFailed;
         goto invoke;
      }
      OP(CallMethod) {
         CHECK_INTERRUPT();
         site = &fc->sites[pc[2]];
         callObj = findObject(R[pc[3]]);
         if (!callObj) {
            report(Con::Warning, f, pc, "Unable to find object: '%s' attempting to call function '%s'",
                   R[pc[3]].getString(), site->fn);
            goto callFailed;
         }
         {
            Namespace* ns = callObj->getNamespace();
            if (site->generation != Namespace::getGeneration() || site->key != ns)
               cacheSite(*site, ns ? ns->lookup(site->fn) : nullptr, ns);
         }
         callee = site->entry;
         if (!callee) {
            report(Con::Error, f, pc, "Unknown command %s. Object %s(%u) %s", site->fn,
                   callObj->getName() ? callObj->getName() : "", callObj->getId(), callObj->getClassName());
            goto callFailed;
         }
         R[pc[3]].setInt(callObj->getId());
         goto invoke;
      }
      OP(CallParent) {
         CHECK_INTERRUPT();
         site = &fc->sites[pc[2]];
         {
            Namespace::Entry* cur = f->entry;
            if (cur && (site->generation != Namespace::getGeneration() || site->key != cur))
               cacheSite(*site, resolveParent(cur, site->fn), cur);
            callee = cur ? site->entry : nullptr;
         }
         callObj = nullptr;
         if (!callee) {
            report(Con::Error, f, pc, "Unknown command Parent::%s.", site->fn);
            goto callFailed;
         }
         if (!site->code &&
             !namespaceObject(callee, pc[4] > 0 ? &argument(f, *site, pc[3], 0) : nullptr, f, pc, callObj))
            goto callFailed;
         goto invoke;
      }
   invoke:
      if (site->code) {
         if (mDepth >= ScriptInterpreter::MaxCallDepth) {
            f->pc = pc;
            overflow(callee->mFunctionName);
            clearValue(R[pc[1]]);
            pc += 5;
            goto unwind;
         }
         f->pc = pc + 5;
         f = pushCall(f, site->code, *site, pc[3], pc[4], callee, pc[1]);
         LOAD_FRAME();
         NEXT;
      }
      f->pc = pc;
      callNative(callee, f, *site, pc[3], pc[4], callObj, R[pc[1]]);
      pc += 5;
      if (mAbort != Abort::None)
         goto unwind;
      NEXT;
   callFailed:
      clearValue(R[pc[1]]);
      pc += 5;
      NEXT;

      OP(Return) {
         U32 src = pc[1];
         ConsoleValue& dst = f->isBase ? mResult : (f - 1)->regs[f->retDest];
         if (src & KBit)
            copyValue(dst, K[src & ~KBit]);
         else
            moveValue(dst, R[src]);
         goto leave;
      }
      OP(ReturnVoid) clearValue(f->isBase ? mResult : (f - 1)->regs[f->retDest]);
      leave : {
         bool base = f->isBase;
         popFrame();
         if (base)
            return;
         f = &mFrames[mDepth - 1];
         LOAD_FRAME();
         NEXT;
      }

      // ---- declarations ----
      OP(DefineFunction) {
         CodeBlock* block = fc->block;
         FuncCode* fn = block->mFunctions[pc[1]].get();
         Namespace* ns = fn->ns ? Namespace::find(fn->ns) : Namespace::global();
         f->pc = pc;
         ns->addFunction(fn->name, std::make_shared<ScriptFunction>(block, fn), fn->package);
         pc += 2;
         NEXT;
      }
      OP(Tag) R[pc[1]].setString(TaggedStringTable::makeValue(TaggedStringTable::add(V(pc[2])->getView())));
         pc += 3;
         NEXT;
      OP(ObjBegin) f->pc = pc;
         pc += objBegin(f, pc) ? 9 : static_cast<S32>(pc[8]);
         if (mAbort != Abort::None)
            goto unwind;
         NEXT;
      OP(ObjField) if (!mPending.empty() && mPending.back().obj) {
            std::string array;
            f->pc = pc;
            mPending.back().obj->setDataField(fc->names[pc[1]], arrayText(array, R + pc[2], pc[3]),
                                              V(pc[4])->getString());
         }
         pc += 5;
         if (mAbort != Abort::None)
            goto unwind;
         NEXT;
      OP(ObjEnd) f->pc = pc;
         pc += objEnd(f, pc) ? 4 : static_cast<S32>(pc[3]);
         if (mAbort != Abort::None)
            goto unwind;
         NEXT;
   }

unwind:
   f->pc = pc;
   if (!unwind(f))
      return;
   LOAD_FRAME();
   NEXT;

interrupted:
   f->pc = pc;
   if (!interrupt(f, pc))
      return;
   LOAD_FRAME();
   NEXT;
#undef OP
#undef NEXT
#undef REG
#undef KON
#undef CHECK_INTERRUPT
#undef JUMP_BY
#undef V
#undef NUM
#undef KNUM
#undef RN
#undef LOAD_FRAME
}

Interpreter* gInterpreter = nullptr;

} // namespace

void ScriptInterpreter::init() {
   if (!gInterpreter)
      gInterpreter = new Interpreter;
}

void ScriptInterpreter::shutdown() {
   delete gInterpreter;
   gInterpreter = nullptr;
}

void ScriptInterpreter::runTopLevel(CodeBlock* block, ConsoleValue& result) {
   if (!gInterpreter) {
      result.clear();
      return;
   }
   gInterpreter->runTopLevel(block, result);
}

void ScriptInterpreter::callFunction(Namespace::Entry* entry, S32 argc, const char** argv, ConsoleValue& result) {
   if (!gInterpreter || !entry) {
      result.clear();
      return;
   }
   gInterpreter->callFunction(entry, argc, argv, result);
}

const char* ScriptInterpreter::currentFile() { return gInterpreter ? gInterpreter->currentFile() : ""; }

const char* ScriptInterpreter::location() { return gInterpreter ? gInterpreter->location() : ""; }

U32 ScriptInterpreter::depth() { return gInterpreter ? gInterpreter->depth() : 0; }

const ConsoleValue* ScriptInterpreter::argumentValue(const char* const* argv, S32 i) {
   return gInterpreter ? gInterpreter->argumentValue(argv, i) : nullptr;
}

const char* ScriptInterpreter::pendingName(const SimObject* obj) {
   return gInterpreter && obj ? gInterpreter->pendingName(obj) : nullptr;
}
