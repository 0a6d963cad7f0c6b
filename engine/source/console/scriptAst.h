// The script syntax tree, made by the parser and read once by the compiler. Nodes live in a
// ScriptArena and are trivially destructible, so a tree of any shape is freed in one go (no
// recursive destructors) when the arena dies.
#pragma once

#include "core/stringTable.h"
#include "platform/types.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

template <class T> struct ScriptSpan {
   T* data = nullptr;
   U32 size = 0;
   T* begin() const { return data; }
   T* end() const { return data + size; }
   T& operator[](U32 i) const { return data[i]; }
   bool empty() const { return size == 0; }
};

class ScriptArena {
public:
   ScriptArena() = default;
   ScriptArena(const ScriptArena&) = delete;
   ScriptArena& operator=(const ScriptArena&) = delete;

   void* alloc(size_t bytes, size_t align);
   template <class T, class... A> T* make(A&&... args) {
      static_assert(std::is_trivially_destructible_v<T>, "arena nodes are never destroyed");
      return new (alloc(sizeof(T), alignof(T))) T(std::forward<A>(args)...);
   }
   template <class T> ScriptSpan<T> copy(const std::vector<T>& v) {
      static_assert(std::is_trivially_copyable_v<T>, "arena arrays are copied bytewise");
      ScriptSpan<T> s;
      s.size = static_cast<U32>(v.size());
      if (!v.empty()) {
         s.data = static_cast<T*>(alloc(sizeof(T) * v.size(), alignof(T)));
         std::memcpy(static_cast<void*>(s.data), v.data(), sizeof(T) * v.size());
      }
      return s;
   }
   std::string_view copyString(std::string_view s);

private:
   static constexpr size_t BlockSize = 32 * 1024;
   std::vector<std::unique_ptr<char[]>> mBlocks;
   char* mCur = nullptr;
   size_t mLeft = 0;
};

// ---- expressions ------------------------------------------------------------------------------------

enum class ExprKind : U8 {
   Number, String, Tagged, Local, LocalArray, Global, GlobalArray, Unary, Binary, Conditional,
   Assign, PostInc, Call, MethodCall, Field, Object,
};

enum class ScriptOp : U8 {
   None,
   // arithmetic and bitwise
   Add, Sub, Mul, Div, Mod, BitAnd, BitOr, BitXor, Shl, Shr,
   // comparisons
   Lt, Gt, Le, Ge, Eq, Ne, StrEq, StrNe,
   // joining
   Concat, Spc, Tab, Nl,
   // logic
   And, Or,
   // unary
   Neg, Not, BitNot,
};

// Summary bits about a subtree, used to decide when a result may be built in place.
enum ExprFlags : U8 {
   ExprWritesLocal = 1 << 0,    // assigns or increments some local (or a computed local name)
   ExprMayRunCode = 1 << 1,     // calls, methods, object creation: anything may change
};

struct ExprNode {
   ExprKind kind;
   U8 flags = 0;
   U16 depth = 1;    // height of the subtree, bounded by the parser
   U32 line = 0;
   ExprNode(ExprKind k, U32 l) : kind(k), line(l) {}
};

struct NumberExpr : ExprNode {
   F64 value;
   NumberExpr(U32 l, F64 v) : ExprNode(ExprKind::Number, l), value(v) {}
};
// A quoted string or a bare word (bare words read as their own text).
struct StringExpr : ExprNode {
   std::string_view text;
   StringExpr(U32 l, std::string_view t) : ExprNode(ExprKind::String, l), text(t) {}
};
struct TaggedExpr : ExprNode {
   std::string_view text;
   TaggedExpr(U32 l, std::string_view t) : ExprNode(ExprKind::Tagged, l), text(t) {}
};
// %name (name without '%') or $name (name with '$').
struct VarExpr : ExprNode {
   StringTableEntry name;
   VarExpr(ExprKind k, U32 l, StringTableEntry n) : ExprNode(k, l), name(n) {}
};
// %base[i, j] / $base[i, j] with an index that is only known when it runs.
struct ArrayExpr : ExprNode {
   StringTableEntry base;
   ScriptSpan<ExprNode*> index;
   ArrayExpr(ExprKind k, U32 l, StringTableEntry b, ScriptSpan<ExprNode*> i) : ExprNode(k, l), base(b), index(i) {}
};
struct UnaryExpr : ExprNode {
   ScriptOp op;
   ExprNode* operand;
   UnaryExpr(U32 l, ScriptOp o, ExprNode* e) : ExprNode(ExprKind::Unary, l), op(o), operand(e) {}
};
struct BinaryExpr : ExprNode {
   ScriptOp op;
   ExprNode* left;
   ExprNode* right;
   BinaryExpr(U32 l, ScriptOp o, ExprNode* a, ExprNode* b) : ExprNode(ExprKind::Binary, l), op(o), left(a), right(b) {}
};
struct ConditionalExpr : ExprNode {
   ExprNode* cond;
   ExprNode* a;
   ExprNode* b;
   ConditionalExpr(U32 l, ExprNode* c, ExprNode* x, ExprNode* y)
      : ExprNode(ExprKind::Conditional, l), cond(c), a(x), b(y) {}
};
// target = value, or target op= value (op != None). Targets: Local, LocalArray, Global,
// GlobalArray, Field.
struct AssignExpr : ExprNode {
   ScriptOp op;
   ExprNode* target;
   ExprNode* value;
   AssignExpr(U32 l, ScriptOp o, ExprNode* t, ExprNode* v)
      : ExprNode(ExprKind::Assign, l), op(o), target(t), value(v) {}
};
// target++ / target-- (the value is the one after the step).
struct PostIncExpr : ExprNode {
   ExprNode* target;
   S32 delta;
   PostIncExpr(U32 l, ExprNode* t, S32 d) : ExprNode(ExprKind::PostInc, l), target(t), delta(d) {}
};
enum class CallKind : U8 { Plain, Namespace, Parent };
struct CallExpr : ExprNode {
   CallKind callKind;
   StringTableEntry ns;    // Namespace calls
   StringTableEntry fn;
   ScriptSpan<ExprNode*> args;
   CallExpr(U32 l, CallKind k, StringTableEntry n, StringTableEntry f, ScriptSpan<ExprNode*> a)
      : ExprNode(ExprKind::Call, l), callKind(k), ns(n), fn(f), args(a) {}
};
struct MethodCallExpr : ExprNode {
   ExprNode* object;
   StringTableEntry method;
   ScriptSpan<ExprNode*> args;
   MethodCallExpr(U32 l, ExprNode* o, StringTableEntry m, ScriptSpan<ExprNode*> a)
      : ExprNode(ExprKind::MethodCall, l), object(o), method(m), args(a) {}
};
struct FieldExpr : ExprNode {
   ExprNode* object;
   StringTableEntry field;
   ScriptSpan<ExprNode*> index;   // empty: no [ ]
   FieldExpr(U32 l, ExprNode* o, StringTableEntry f, ScriptSpan<ExprNode*> i)
      : ExprNode(ExprKind::Field, l), object(o), field(f), index(i) {}
};

struct FieldInit {
   StringTableEntry name;
   ScriptSpan<ExprNode*> index;
   ExprNode* value;
   U32 line;
};
enum class ObjectKind : U8 { New, Datablock, Singleton };
struct ObjectExpr : ExprNode {
   ObjectKind objectKind;
   ExprNode* className;   // a bare word or a parenthesised expression
   ExprNode* name;        // nullptr: unnamed
   ExprNode* copySource;  // nullptr: none
   ScriptSpan<ExprNode*> args;
   ScriptSpan<FieldInit> fields;
   ScriptSpan<ObjectExpr*> children;
   ObjectExpr(U32 l, ObjectKind k) : ExprNode(ExprKind::Object, l), objectKind(k) {}
};

// ---- statements -------------------------------------------------------------------------------------

enum class StmtKind : U8 { Expr, Block, If, While, DoWhile, For, Break, Continue, Return, Switch, Function };

struct StmtNode {
   StmtKind kind;
   U32 line;
   StmtNode(StmtKind k, U32 l) : kind(k), line(l) {}
};
struct ExprStmt : StmtNode {
   ExprNode* expr;
   ExprStmt(U32 l, ExprNode* e) : StmtNode(StmtKind::Expr, l), expr(e) {}
};
struct BlockStmt : StmtNode {
   ScriptSpan<StmtNode*> body;
   BlockStmt(U32 l, ScriptSpan<StmtNode*> b) : StmtNode(StmtKind::Block, l), body(b) {}
};
struct IfArm {
   ExprNode* cond;
   StmtNode* body;
};
// if / else if chains are kept flat so a long chain does not nest.
struct IfStmt : StmtNode {
   ScriptSpan<IfArm> arms;
   StmtNode* elseBody;   // may be nullptr
   IfStmt(U32 l, ScriptSpan<IfArm> a, StmtNode* e) : StmtNode(StmtKind::If, l), arms(a), elseBody(e) {}
};
struct LoopStmt : StmtNode {
   ExprNode* init = nullptr;   // for only
   ExprNode* cond = nullptr;   // nullptr: always
   ExprNode* step = nullptr;   // for only
   StmtNode* body = nullptr;
   LoopStmt(StmtKind k, U32 l) : StmtNode(k, l) {}
};
struct ReturnStmt : StmtNode {
   ExprNode* value;   // may be nullptr
   ReturnStmt(U32 l, ExprNode* v) : StmtNode(StmtKind::Return, l), value(v) {}
};
struct SwitchCase {
   ScriptSpan<ExprNode*> values;
   ScriptSpan<StmtNode*> body;
   U32 line;
};
struct SwitchStmt : StmtNode {
   bool isString;
   bool hasDefault;
   ExprNode* value;
   ScriptSpan<SwitchCase> cases;
   ScriptSpan<StmtNode*> defaultBody;
   SwitchStmt(U32 l) : StmtNode(StmtKind::Switch, l), isString(false), hasDefault(false), value(nullptr) {}
};

// A function body with its locals already numbered: parameters first, then every other %name in
// order of first use. Computed names (%a[%i]) are looked up against this list when they run.
struct ScriptFunctionBody {
   ScriptSpan<StringTableEntry> locals;
   U32 numParams = 0;
   ScriptSpan<StmtNode*> body;
};

struct FunctionStmt : StmtNode {
   StringTableEntry ns;        // nullptr: global
   StringTableEntry name;
   StringTableEntry package;   // nullptr: not in a package
   ScriptFunctionBody fn;
   FunctionStmt(U32 l) : StmtNode(StmtKind::Function, l), ns(nullptr), name(nullptr), package(nullptr) {}
};

struct ScriptProgram {
   ScriptFunctionBody top;     // the file's own statements (run in one frame)
};
