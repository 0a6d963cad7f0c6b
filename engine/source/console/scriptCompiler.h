// The script compiler: syntax tree to register bytecode. A compiled file or eval'd text is a
// CodeBlock holding one FuncCode for its top-level statements and one per function it declares;
// a ScriptFunction (what a Namespace entry holds) points at one FuncCode and keeps its block alive.
//
//   std::string err; U32 line;
//   CodeBlock* block = ScriptCompiler::compile(source, "main.cs", line, err);   // nullptr: syntax error
//   ... run block->top() ...
//   block->release();
#pragma once

#include "console/console.h"
#include "console/consoleNamespace.h"
#include "console/consoleValue.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// ---- instruction layout ------------------------------------------------------------------------------
// Code is a stream of 32-bit words: an opcode followed by its operands, one word each. A frame has
// numRegs registers: the function's locals first (parameters, then every other %name), then
// temporaries. A value operand names a register, or a constant when it has KBit set. A jump target
// t is a signed word offset from the start of the jumping instruction. A plain number k takes two
// words (an F64 in native byte order) in the instruction itself. NoReg marks an absent optional
// operand.
//
//   d, a, b, s   value operands (d is always a register)
//   g            index into FuncCode::globals       n   index into FuncCode::names
//   site         index into FuncCode::sites          t   jump target
//   first, cnt   a run of cnt consecutive registers holding array indices (joined with '_')
namespace ScriptOpcode {
constexpr U32 KBit = 0x80000000u;
constexpr U32 NoReg = 0xFFFFFFFFu;

// ORDER: Add..StrNe (and AddK..NeK) follow ScriptOp Add..StrNe; JLt..JStrNe, JNLt..JNStrNe and the
// K forms follow ScriptOp Lt..StrNe. A K form takes its right operand as a plain number written
// into the instruction, for the common `%i < 10` and `%n - 1`. The numeric operators (Add..Ne,
// their K forms and their jumps) take registers only, never KBit operands, so they read values
// without a test. The interpreter's jump table is made from this same list.
#define SCRIPT_OPCODES(X)                                                                            \
   X(Move)          /* d s                                                                   */      \
   X(GetGlobal)     /* d g                                                                   */      \
   X(SetGlobal)     /* g s                                                                   */      \
   X(AppendGlobal)  /* g sep s        $x = $x @ s in place (sep: 0 or the joining character) */      \
   X(IncGlobal)     /* d g delta      (d may be NoReg)                                       */      \
   X(GetLocalDyn)   /* d n first cnt  %name[...] read                                        */      \
   X(SetLocalDyn)   /* n first cnt s                                                         */      \
   X(GetGlobalDyn)  /* d n first cnt                                                         */      \
   X(SetGlobalDyn)  /* n first cnt s                                                         */      \
   X(GetField)      /* d obj n first cnt   (cnt 0: no [ ])                                   */      \
   X(SetField)      /* obj n first cnt s                                                     */      \
   X(SetFieldQuiet) /* obj n first cnt s    no message if the object is gone (GetField said so) */    \
   X(Add) X(Sub) X(Mul) X(Div) X(Mod) X(BitAnd) X(BitOr) X(BitXor) X(Shl) X(Shr)   /* d a b */      \
   X(Lt) X(Gt) X(Le) X(Ge) X(Eq) X(Ne) X(StrEq) X(StrNe)                          /* d a b */      \
   X(AddK) X(SubK) X(MulK) X(DivK) X(ModK) X(BitAndK) X(BitOrK) X(BitXorK) X(ShlK) X(ShrK) /* d a k */ \
   X(LtK) X(GtK) X(LeK) X(GeK) X(EqK) X(NeK)                                     /* d a k  */      \
   X(Concat)        /* d a b sep                                                             */      \
   X(Neg) X(Not) X(BitNot) X(ToBool)                                              /* d a   */      \
   X(Inc)           /* r delta        a register in place                                    */      \
   X(Jump)          /* t                                                                     */      \
   X(JumpIfTrue)    /* a t                                                                   */      \
   X(JumpIfFalse)   /* a t                                                                   */      \
   X(JLt) X(JGt) X(JLe) X(JGe) X(JEq) X(JNe) X(JStrEq) X(JStrNe)         /* a b t  when true  */      \
   X(JNLt) X(JNGt) X(JNLe) X(JNGe) X(JNEq) X(JNNe) X(JNStrEq) X(JNStrNe) /* a b t  when false */      \
   X(JLtK) X(JGtK) X(JLeK) X(JGeK) X(JEqK) X(JNeK)                       /* a k t  when true  */      \
   X(JNLtK) X(JNGtK) X(JNLeK) X(JNGeK) X(JNEqK) X(JNNeK)                 /* a k t  when false */      \
   X(Call)          /* d site argBase argc                                                   */      \
   X(CallMethod)    /* d site argBase argc   (argBase holds the object)                      */      \
   X(CallParent)    /* d site argBase argc                                                   */      \
   X(Return)        /* s                                                                     */      \
   X(ReturnVoid)    /*                                                                       */      \
   X(DefineFunction)/* index into CodeBlock::mFunctions                                      */      \
   X(Tag)           /* d k                                                                   */      \
   X(ObjBegin)      /* kind cls name copy argBase argc d t   (t: where to go if none is made) */     \
   X(ObjField)      /* n first cnt s                                                         */      \
   X(ObjEnd)        /* d parent t                                                            */

enum : U32 {
#define SCRIPT_OPCODE_ENUM(name) name,
   SCRIPT_OPCODES(SCRIPT_OPCODE_ENUM)
#undef SCRIPT_OPCODE_ENUM
   OpcodeCount
};
} // namespace ScriptOpcode

class CodeBlock;
struct FuncCode;

// One call site's cached look-up, valid while the namespace generation is unchanged.
struct ScriptCallSite {
   StringTableEntry ns = nullptr;     // namespace of Ns::fn calls
   StringTableEntry fn = nullptr;
   U32 generation = 0;                // 0: nothing cached
   const void* key = nullptr;         // method calls: the object's namespace; parent calls: the caller's entry
   Namespace::Entry* entry = nullptr;
   FuncCode* code = nullptr;          // the entry's compiled body when it is a script function
};

struct ScriptLineMark {
   U32 pc;
   U32 line;
};

struct FuncCode {
   CodeBlock* block = nullptr;
   StringTableEntry name = nullptr;   // nullptr for a file's top level
   StringTableEntry ns = nullptr;
   StringTableEntry package = nullptr;
   std::vector<U32> code;
   std::vector<ConsoleValue> consts;          // text and number both ready
   std::vector<Con::Variable*> globals;
   std::vector<StringTableEntry> names;
   std::vector<ScriptCallSite> sites;
   std::vector<ScriptLineMark> lines;         // by increasing pc
   std::vector<StringTableEntry> localNames;  // by slot
   std::unordered_map<StringTableEntry, U32> localIndex;
   U32 numParams = 0;
   U32 numLocals = 0;
   U32 numRegs = 0;

   U32 lineAt(U32 pc) const;
};

// Compiled code, shared by the functions it declares and by every frame running it. Main thread
// only, so the count is a plain integer: a frame takes a reference for as long as it runs, which
// keeps a function alive while a script redefines it from inside itself.
class CodeBlock {
public:
   CodeBlock(std::string fileName, bool isFile);
   CodeBlock(const CodeBlock&) = delete;
   CodeBlock& operator=(const CodeBlock&) = delete;

   void acquire() { ++mRefCount; }
   void release() {
      if (--mRefCount == 0)
         delete this;
   }
   const std::string& fileName() const { return mFileName; }   // as given, or "<input>"
   bool isFile() const { return mIsFile; }                      // names a real script file
   FuncCode* top() { return mFunctions.front().get(); }
   std::vector<std::unique_ptr<FuncCode>> mFunctions;            // [0]: the top level

   static U32 liveCount();   // blocks alive now (for tests)

private:
   ~CodeBlock();
   U32 mRefCount = 1;
   std::string mFileName;
   bool mIsFile;
};

class ScriptFunction {
public:
   ScriptFunction(CodeBlock* block, FuncCode* code) : mBlock(block), mCode(code) { block->acquire(); }
   ~ScriptFunction() { mBlock->release(); }
   ScriptFunction(const ScriptFunction&) = delete;
   ScriptFunction& operator=(const ScriptFunction&) = delete;
   FuncCode* code() const { return mCode; }
   CodeBlock* block() const { return mBlock; }

private:
   CodeBlock* mBlock;
   FuncCode* mCode;
};

namespace ScriptCompiler {
// The compiled block (one reference, owned by the caller), or nullptr with the syntax error's
// line and message. `isFile`: fileName names a real file.
CodeBlock* compile(std::string_view source, const char* fileName, bool isFile, U32& errorLine, std::string& errorMessage);
} // namespace ScriptCompiler
