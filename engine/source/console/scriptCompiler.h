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
   /* name           words  operands                                                         */     \
   X(Move,           3)  /* d s                                                              */     \
   X(GetGlobal,      3)  /* d g                                                              */     \
   X(SetGlobal,      3)  /* g s                                                              */     \
   X(AppendGlobal,   4)  /* g sep s       $x = $x @ s in place (sep: 0 or the joining char)  */     \
   X(IncGlobal,      4)  /* d g delta     (d may be NoReg)                                   */     \
   X(GetLocalDyn,    5)  /* d n first cnt %name[...] read                                    */     \
   X(SetLocalDyn,    5)  /* n first cnt s                                                    */     \
   X(GetGlobalDyn,   5)  /* d n first cnt                                                    */     \
   X(SetGlobalDyn,   5)  /* n first cnt s                                                    */     \
   X(GetField,       6)  /* d obj n first cnt   (cnt 0: no [ ])                              */     \
   X(SetField,       6)  /* obj n first cnt s                                                */     \
   X(SetFieldQuiet,  6)  /* obj n first cnt s   no message if the object is gone             */     \
   X(Add, 4) X(Sub, 4) X(Mul, 4) X(Div, 4) X(Mod, 4)                   /* d a b              */     \
   X(BitAnd, 4) X(BitOr, 4) X(BitXor, 4) X(Shl, 4) X(Shr, 4)           /* d a b              */     \
   X(Lt, 4) X(Gt, 4) X(Le, 4) X(Ge, 4) X(Eq, 4) X(Ne, 4) X(StrEq, 4) X(StrNe, 4)  /* d a b   */     \
   X(AddK, 5) X(SubK, 5) X(MulK, 5) X(DivK, 5) X(ModK, 5)              /* d a k              */     \
   X(BitAndK, 5) X(BitOrK, 5) X(BitXorK, 5) X(ShlK, 5) X(ShrK, 5)      /* d a k              */     \
   X(LtK, 5) X(GtK, 5) X(LeK, 5) X(GeK, 5) X(EqK, 5) X(NeK, 5)         /* d a k              */     \
   X(Concat,         5)  /* d a b sep                                                        */     \
   X(Neg, 3) X(Not, 3) X(BitNot, 3)                                    /* d a                */     \
   X(Inc,            3)  /* r delta       a register in place                                */     \
   X(Jump,           2)  /* t                                                                */     \
   X(JumpIfTrue,     3)  /* a t                                                              */     \
   X(JumpIfFalse,    3)  /* a t                                                              */     \
   X(JLt, 4) X(JGt, 4) X(JLe, 4) X(JGe, 4) X(JEq, 4) X(JNe, 4) X(JStrEq, 4) X(JStrNe, 4)  /* a b t, when true */ \
   X(JNLt, 4) X(JNGt, 4) X(JNLe, 4) X(JNGe, 4) X(JNEq, 4) X(JNNe, 4) X(JNStrEq, 4) X(JNStrNe, 4) /* when false */ \
   X(JLtK, 5) X(JGtK, 5) X(JLeK, 5) X(JGeK, 5) X(JEqK, 5) X(JNeK, 5)         /* a k t, when true  */ \
   X(JNLtK, 5) X(JNGtK, 5) X(JNLeK, 5) X(JNGeK, 5) X(JNEqK, 5) X(JNNeK, 5)   /* a k t, when false */ \
   X(Call,           5)  /* d site argBase argc                                              */     \
   X(CallMethod,     5)  /* d site argBase argc   (argBase holds the object)                 */     \
   X(CallParent,     5)  /* d site argBase argc                                              */     \
   X(Return,         2)  /* s                                                                */     \
   X(ReturnVoid,     1)  /*                                                                  */     \
   X(DefineFunction, 2)  /* index into CodeBlock::mFunctions                                 */     \
   X(Tag,            3)  /* d k                                                              */     \
   X(ObjBegin,       9)  /* kind cls name copy argBase argc d t   (t: taken if none is made)  */     \
   X(ObjField,       5)  /* n first cnt s                                                    */     \
   X(ObjEnd,         4)  /* d parent t                                                       */

enum : U32 {
#define SCRIPT_OPCODE_ENUM(name, words) name,
   SCRIPT_OPCODES(SCRIPT_OPCODE_ENUM)
#undef SCRIPT_OPCODE_ENUM
   OpcodeCount
};

// Words per instruction, opcode included.
constexpr U8 InstructionWords[] = {
#define SCRIPT_OPCODE_WORDS(name, words) words,
   SCRIPT_OPCODES(SCRIPT_OPCODE_WORDS)
#undef SCRIPT_OPCODE_WORDS
};
static_assert(sizeof(InstructionWords) == OpcodeCount, "one size per opcode");

const char* opcodeName(U32 op);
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
   // Where the arguments are: NoReg for none of them out of place, else an index into
   // FuncCode::argSources of one word per argument, each a value operand (a local or a constant)
   // that the call reads where it is, or NoReg for an argument in its argument register. A local
   // passed along is not copied to pass it to an engine function.
   U32 argSources = ScriptOpcode::NoReg;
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
   std::vector<U32> argSources;              // see ScriptCallSite::argSources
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
CodeBlock* compile(std::string_view source, const char* fileName, bool isFile, U32& errorLine,
                   std::string& errorMessage);
// One line per instruction ("12: Concat 3 3 K0 0"), for tests and for looking at what code became.
std::string disassemble(const FuncCode& code);
} // namespace ScriptCompiler
