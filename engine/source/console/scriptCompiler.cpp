/*
 * Turns a parsed script into register bytecode. ScriptCompiler::compile parses into an arena that
 * lives for the call, then a FunctionCompiler walks the top-level statements and appends words,
 * constants, names and line marks to a FuncCode; a function found on the way gets a
 * FunctionCompiler of its own and joins the same CodeBlock. Expressions are told where their
 * result is wanted and answer with the operand that holds it: a register, or a constant marked
 * with KBit. Jumps hold distances from the start of their own instruction, filled in once their
 * label is bound. disassemble and lineAt read the finished code back.
 */
#include "console/scriptCompiler.h"

#include "console/scriptParser.h"

#include <algorithm>
#include <cstring>

using namespace ScriptOpcode;

namespace {

U32 gLiveBlocks = 0;

// "No register wanted, and the value is not used either": lets assignments and calls skip making
// a copy of their result that nobody reads.
constexpr U32 Discard = 0xFFFFFFFEu;

bool isRegister(U32 want) { return want != NoReg && want != Discard; }

char concatSeparator(ScriptOp op) {
   switch (op) {
   case ScriptOp::Spc: return ' ';
   case ScriptOp::Tab: return '\t';
   case ScriptOp::Nl: return '\n';
   default: return 0;
   }
}

bool isConcat(ScriptOp op) {
   return op == ScriptOp::Concat || op == ScriptOp::Spc || op == ScriptOp::Tab || op == ScriptOp::Nl;
}
// Relies on the declaration order in ScriptOp, where Lt to StrNe sit together; an operator put
// between them would count as a comparison here and shift the opcode offsets worked out from the
// same order.
bool isComparison(ScriptOp op) { return op >= ScriptOp::Lt && op <= ScriptOp::StrNe; }
// Operators with an opcode of their own in Add..StrNe.
bool hasOpcode(ScriptOp op) { return op >= ScriptOp::Add && op <= ScriptOp::StrNe; }

// True when `pred` holds for `e` or any node below it.
template <class Pred> bool anyNode(const ExprNode* e, const Pred& pred) {
   if (!e)
      return false;
   if (pred(e))
      return true;
   auto anyOf = [&](const ScriptSpan<ExprNode*>& list) {
      for (const ExprNode* c : list)
         if (anyNode(c, pred))
            return true;
      return false;
   };
   // A node kind with children needs a case here. If it fell to the default, mentionsLocal and
   // mentionsGlobal would miss reads below it, and an in-place append could overwrite a value
   // still to be read.
   switch (e->kind) {
   case ExprKind::LocalArray:
   case ExprKind::GlobalArray: return anyOf(static_cast<const ArrayExpr*>(e)->index);
   case ExprKind::Unary: return anyNode(static_cast<const UnaryExpr*>(e)->operand, pred);
   case ExprKind::Binary: {
      auto* b = static_cast<const BinaryExpr*>(e);
      return anyNode(b->left, pred) || anyNode(b->right, pred);
   }
   case ExprKind::Conditional: {
      auto* c = static_cast<const ConditionalExpr*>(e);
      return anyNode(c->cond, pred) || anyNode(c->a, pred) || anyNode(c->b, pred);
   }
   case ExprKind::Assign: {
      auto* a = static_cast<const AssignExpr*>(e);
      return anyNode(a->target, pred) || anyNode(a->value, pred);
   }
   case ExprKind::PostInc: return anyNode(static_cast<const PostIncExpr*>(e)->target, pred);
   case ExprKind::Call: return anyOf(static_cast<const CallExpr*>(e)->args);
   case ExprKind::MethodCall: {
      auto* m = static_cast<const MethodCallExpr*>(e);
      return anyNode(m->object, pred) || anyOf(m->args);
   }
   case ExprKind::Field: {
      auto* f = static_cast<const FieldExpr*>(e);
      return anyNode(f->object, pred) || anyOf(f->index);
   }
   case ExprKind::Object: {
      auto* o = static_cast<const ObjectExpr*>(e);
      if (anyNode(o->className, pred) || anyNode(o->name, pred) || anyNode(o->copySource, pred) || anyOf(o->args))
         return true;
      for (const FieldInit& f : o->fields)
         if (anyOf(f.index) || anyNode(f.value, pred))
            return true;
      for (const ObjectExpr* c : o->children)
         if (anyNode(c, pred))
            return true;
      return false;
   }
   default: return false;
   }
}

// Compiles one function body. Registers 0 to numLocals - 1 are the locals and the temporaries form
// a stack above them, with mTop as the next free one: with 3 locals the first temporary is
// register 3. Expression methods note mTop as `mark` on entry and put it back, leaving at most
// their result at `mark`, so a caller can rely on consecutive numbers. Constants, labels and line
// marks belong to this body and are not shared with an inner function.
class FunctionCompiler {
public:
   FunctionCompiler(CodeBlock* block, FuncCode& fc) : mBlock(block), mF(fc) {}

   void compileBody(const ScriptFunctionBody& body) {
      mF.numParams = body.numParams;
      mF.numLocals = body.locals.size;
      mF.localNames.assign(body.locals.begin(), body.locals.end());
      for (U32 i = 0; i < body.locals.size; ++i)
         mF.localIndex[body.locals[i]] = i;   // a repeated parameter name: the last one wins
      mTop = mF.numLocals;
      mF.numRegs = mF.numLocals;
      for (const StmtNode* s : body.body)
         stmt(s);
      // Closes the body even when its last statement already returned: control that runs off the
      // end stops here, and a label bound after the last statement has an instruction to land on.
      emit(ReturnVoid);
   }

private:
   struct Label {
      U32 pos = NoReg;
      std::vector<std::pair<U32, U32>> refs;   // (word to fill, start of its instruction)
   };
   struct Loop {
      U32 breakLabel;
      U32 continueLabel;
   };

   CodeBlock* mBlock;
   FuncCode& mF;
   U32 mTop = 0;
   std::vector<Label> mLabels;
   std::vector<Loop> mLoops;
   // Keyed by the bits of the number, so 0 and -0 get separate constants although they compare
   // equal.
   std::unordered_map<U64, U32> mNumberConsts;
   std::vector<F64> mConstNumbers;   // each constant read as a number, for the K opcodes
   std::unordered_map<std::string, U32> mStringConsts;
   std::unordered_map<Con::Variable*, U32> mGlobalIndex;
   std::unordered_map<StringTableEntry, U32> mNameIndex;
   U32 mLastLine = 0;

   // ---- emitting ----
   U32 pc() const { return static_cast<U32>(mF.code.size()); }
   void emit(U32 w) { mF.code.push_back(w); }
   template <class... W> void emit(U32 w, W... rest) {
      emit(w);
      emit(static_cast<U32>(rest)...);
   }
   void line(U32 l) {
      if (l == 0 || l == mLastLine)
         return;
      if (!mF.lines.empty() && mF.lines.back().pc == pc())
         mF.lines.back().line = l;
      else
         mF.lines.push_back(ScriptLineMark{pc(), l});
      mLastLine = l;
   }

   U32 newLabel() {
      mLabels.emplace_back();
      return static_cast<U32>(mLabels.size() - 1);
   }
   // Fixes the label at the next word to be emitted and fills in the jumps that were waiting. A
   // jump that starts at word 10 and has its target bound at word 25 gets 15.
   void bind(U32 label) {
      Label& l = mLabels[label];
      l.pos = pc();
      for (auto [word, at] : l.refs)
         mF.code[word] = l.pos - at;
      l.refs.clear();
   }
   // The target word of the instruction that started at `at`.
   void emitTarget(U32 label, U32 at) {
      Label& l = mLabels[label];
      if (l.pos != NoReg) {
         // A backward distance wraps around: from word 30 to word 10 it is 0xFFFFFFEC, which is
         // -20 when read as signed, as disassemble does.
         emit(l.pos - at);
      } else {
         l.refs.emplace_back(pc(), at);
         emit(0u);
      }
   }
   void jump(U32 label) {
      U32 at = pc();
      emit(Jump);
      emitTarget(label, at);
   }
   void emitNumber(F64 v) {
      U32 w[2];
      std::memcpy(w, &v, sizeof(w));
      emit(w[0], w[1]);
   }
   F64 constantNumber(U32 k) const { return mConstNumbers[k & ~KBit]; }

   // ---- registers and tables ----
   U32 temp() {
      U32 r = mTop++;
      if (mTop > mF.numRegs)
         mF.numRegs = mTop;
      return r;
   }
   bool isLocalRegister(U32 op) const { return !(op & KBit) && op < mF.numLocals; }
   U32 slot(StringTableEntry name) const {
      auto it = mF.localIndex.find(name);
      return it->second;   // the parser numbered every static local name
   }

   U32 constNumber(F64 v) {
      U64 bits;
      std::memcpy(&bits, &v, sizeof(bits));
      auto it = mNumberConsts.find(bits);
      if (it != mNumberConsts.end())
         return it->second | KBit;
      ConsoleValue c(v);
      // Makes the text before the constant is copied into the pool, so a later read as text finds
      // it ready.
      c.getString();
      U32 idx = static_cast<U32>(mF.consts.size());
      mF.consts.push_back(c);
      mConstNumbers.push_back(v);
      mNumberConsts.emplace(bits, idx);
      return idx | KBit;
   }
   U32 constString(std::string_view s) {
      std::string key(s);
      auto it = mStringConsts.find(key);
      if (it != mStringConsts.end())
         return it->second | KBit;
      ConsoleValue c(s);
      U32 idx = static_cast<U32>(mF.consts.size());
      // Reading the number first caches it in c, so the copy pushed next holds both text and
      // number. Text such as "12" gives 12 here and "abc" gives 0.
      mConstNumbers.push_back(c.getNumber());
      mF.consts.push_back(c);
      mStringConsts.emplace(std::move(key), idx);
      return idx | KBit;
   }
   U32 global(StringTableEntry name) {
      Con::Variable* v = Con::lookupVariable(name, true);
      auto it = mGlobalIndex.find(v);
      if (it != mGlobalIndex.end())
         return it->second;
      U32 idx = static_cast<U32>(mF.globals.size());
      mF.globals.push_back(v);
      mGlobalIndex.emplace(v, idx);
      return idx;
   }
   U32 name(StringTableEntry n) {
      auto it = mNameIndex.find(n);
      if (it != mNameIndex.end())
         return it->second;
      U32 idx = static_cast<U32>(mF.names.size());
      mF.names.push_back(n);
      mNameIndex.emplace(n, idx);
      return idx;
   }
   U32 site(StringTableEntry ns, StringTableEntry fn) {
      ScriptCallSite s;
      s.ns = ns;
      s.fn = fn;
      mF.sites.push_back(s);
      return static_cast<U32>(mF.sites.size() - 1);
   }

   // Puts operand `op` where the caller wants it.
   U32 place(U32 op, U32 want) {
      // Without a fixed register the operand is returned as it is, so the caller may be holding a
      // local itself or a constant, not a copy; code that runs before the operand is read could
      // still change the local.
      if (!isRegister(want) || want == op)
         return op;
      emit(Move, want, op);
      return want;
   }
   // The register for the result of an instruction that has read all its operands (those sit at
   // `mark` and above, so the first of them may be reused).
   U32 target(U32 want, U32 mark) {
      // With `mark` at 5 and operands in 5 and 6, the result goes to 5 and 6 is free again. Code
      // emitted between this call and the instruction could overwrite the operands, so the
      // instruction has to follow directly.
      mTop = mark;
      return isRegister(want) ? want : temp();
   }
   // Leaves `result` where the caller wants it, with the temporaries above `mark` released; a
   // temporary result ends up at `mark`.
   U32 finish(U32 mark, U32 result, U32 want) {
      if (isRegister(want)) {
         if (result != want)
            emit(Move, want, result);
         mTop = mark;
         return want;
      }
      // A temporary is moved down to `mark`: with 3 locals, `mark` 4 and the result in 6, this
      // emits Move 4, 6 and leaves mTop at 5. A constant, a local or a register below `mark` needs
      // no new temporary and is returned unchanged.
      if (!(result & KBit) && result >= mF.numLocals && result >= mark) {
         if (result != mark)
            emit(Move, mark, result);
         mTop = mark;
         return temp();
      }
      mTop = mark;
      return result;
   }

   // Evaluates `list` into consecutive new temporaries; returns the first (0 when empty).
   U32 run(const ScriptSpan<ExprNode*>& list) {
      U32 first = mTop;
      for (const ExprNode* e : list) {
         // Takes the register before compiling the element, so the elements land side by side
         // whatever temporaries they use; mTop then drops back to just past it.
         U32 r = temp();
         expr(e, r);
         mTop = r + 1;
      }
      return list.empty() ? 0 : first;
   }

   // Evaluates call arguments into consecutive new temporaries (`first` and on), except locals
   // and constants that nothing after them in the list can change: the call reads those where
   // they are. Returns the index into argSources for the site, or NoReg when every argument is
   // in its temporary. `skip` leading arguments are already in place (a method's object).
   U32 callArgs(const ScriptSpan<ExprNode*>& list, U32 skip) {
      std::vector<U32> sources(skip + list.size, NoReg);
      bool any = false;
      // Whether an argument after i assigns some local: then a local before it is read first.
      std::vector<bool> writesLater(list.size + 1, false);
      // For f(%a, %b = 1, %c) the flags come out as true, true, false, false. %a checks entry 1,
      // so it is copied before the assignment runs; %c checks entry 3 and is read from its own
      // register.
      for (U32 i = list.size; i-- > 0;)
         writesLater[i] = writesLater[i + 1] || (list[i]->flags & ExprWritesLocal);
      for (U32 i = 0; i < list.size; ++i) {
         const ExprNode* e = list[i];
         // The register is reserved even when the argument is read elsewhere, so argument i keeps
         // its place in the window that starts at the call's base.
         U32 r = temp();
         U32 source = NoReg;
         if (e->kind == ExprKind::Local && !writesLater[i + 1])
            source = slot(static_cast<const VarExpr*>(e)->name);
         else if (e->kind == ExprKind::Number)
            source = constNumber(static_cast<const NumberExpr*>(e)->value);
         else if (e->kind == ExprKind::String)
            source = constString(static_cast<const StringExpr*>(e)->text);
         if (source != NoReg) {
            sources[skip + i] = source;
            any = true;
         } else {
            expr(e, r);
         }
         mTop = r + 1;
      }
      if (!any)
         return NoReg;
      U32 at = static_cast<U32>(mF.argSources.size());
      mF.argSources.insert(mF.argSources.end(), sources.begin(), sources.end());
      return at;
   }

   // ---- expressions ----
   static bool leftmostIsLocal(const ExprNode* e, const FunctionCompiler& c, U32 reg) {
      // And and Or compile to jumps that yield 0 or 1, so they do not build on their left operand
      // and the walk stops there.
      while (e->kind == ExprKind::Binary && static_cast<const BinaryExpr*>(e)->op != ScriptOp::And &&
             static_cast<const BinaryExpr*>(e)->op != ScriptOp::Or)
         e = static_cast<const BinaryExpr*>(e)->left;
      return e->kind == ExprKind::Local && c.slot(static_cast<const VarExpr*>(e)->name) == reg;
   }
   // A computed name is resolved against the locals when it runs, so a LocalArray has to count as
   // a mention of the register.
   bool mentionsLocal(const ExprNode* e, U32 reg) const {
      return anyNode(e, [&](const ExprNode* n) {
         return n->kind == ExprKind::LocalArray ||
                (n->kind == ExprKind::Local && slot(static_cast<const VarExpr*>(n)->name) == reg);
      });
   }
   static bool mentionsGlobal(const ExprNode* e, StringTableEntry g) {
      return anyNode(e, [&](const ExprNode* n) {
         return n->kind == ExprKind::GlobalArray ||
                (n->kind == ExprKind::Global && static_cast<const VarExpr*>(n)->name == g);
      });
   }

   // Compiles `e` and returns the operand holding its value. If `want` is a register, the value
   // ends up there and mTop is back where it was; otherwise the answer may be a constant, a
   // local's own register or a temporary at the old mTop, which is then still held. With Discard
   // the answer may be a dummy constant.
   U32 expr(const ExprNode* e, U32 want) {
      U32 mark = mTop;
      switch (e->kind) {
      case ExprKind::Number: return place(constNumber(static_cast<const NumberExpr*>(e)->value), want);
      case ExprKind::String: return place(constString(static_cast<const StringExpr*>(e)->text), want);
      case ExprKind::Tagged: {
         U32 d = target(want, mark);
         emit(Tag, d, constString(static_cast<const TaggedExpr*>(e)->text));
         return finish(mark, d, want);
      }
      case ExprKind::Local: return place(slot(static_cast<const VarExpr*>(e)->name), want);
      case ExprKind::Global: {
         U32 d = target(want, mark);
         emit(GetGlobal, d, global(static_cast<const VarExpr*>(e)->name));
         return finish(mark, d, want);
      }
      case ExprKind::LocalArray:
      case ExprKind::GlobalArray: {
         auto* a = static_cast<const ArrayExpr*>(e);
         U32 first = run(a->index);
         U32 d = target(want, mark);
         emit(e->kind == ExprKind::LocalArray ? GetLocalDyn : GetGlobalDyn, d, name(a->base), first, a->index.size);
         return finish(mark, d, want);
      }
      case ExprKind::Unary: {
         auto* u = static_cast<const UnaryExpr*>(e);
         U32 a = expr(u->operand, NoReg);
         U32 d = target(want, mark);
         U32 op = u->op == ScriptOp::Neg ? Neg : u->op == ScriptOp::Not ? Not : BitNot;
         emit(op, d, a);
         return finish(mark, d, want);
      }
      case ExprKind::Binary: return binary(static_cast<const BinaryExpr*>(e), want);
      case ExprKind::Conditional: {
         auto* c = static_cast<const ConditionalExpr*>(e);
         U32 d = isRegister(want) ? want : temp();
         U32 m2 = mTop;
         U32 elseLabel = newLabel(), endLabel = newLabel();
         condJump(c->cond, elseLabel, false);
         expr(c->a, d);
         mTop = m2;
         jump(endLabel);
         bind(elseLabel);
         expr(c->b, d);
         mTop = m2;
         bind(endLabel);
         return finish(mark, d, want);
      }
      case ExprKind::Assign: return assign(static_cast<const AssignExpr*>(e), want);
      case ExprKind::PostInc: return postInc(static_cast<const PostIncExpr*>(e), want);
      case ExprKind::Call: {
         auto* c = static_cast<const CallExpr*>(e);
         U32 base = mTop;
         U32 sources = callArgs(c->args, 0);
         // Set after the arguments, since a call among them may have recorded its own line.
         line(e->line);
         U32 s = site(c->ns, c->fn);
         mF.sites[s].argSources = sources;
         U32 d = isRegister(want) ? want : base;
         U32 op = c->callKind == CallKind::Parent ? CallParent : Call;
         emit(op, d, s, base, c->args.size);
         mTop = mark;
         if (!isRegister(want))
            return temp();   // == base == mark
         return want;
      }
      case ExprKind::MethodCall: {
         auto* m = static_cast<const MethodCallExpr*>(e);
         U32 base = temp();
         expr(m->object, base);
         mTop = base + 1;
         // The object stays in its register: the call writes the object's id there.
         U32 sources = callArgs(m->args, 1);
         line(e->line);
         U32 s = site(nullptr, m->method);
         mF.sites[s].argSources = sources;
         U32 d = isRegister(want) ? want : base;
         emit(CallMethod, d, s, base, m->args.size + 1);
         mTop = mark;
         if (!isRegister(want))
            return temp();
         return want;
      }
      case ExprKind::Field: {
         auto* f = static_cast<const FieldExpr*>(e);
         U32 obj = expr(f->object, NoReg);
         U32 first = run(f->index);
         U32 d = target(want, mark);
         line(e->line);
         emit(GetField, d, obj, name(f->field), first, f->index.size);
         return finish(mark, d, want);
      }
      case ExprKind::Object: return object(static_cast<const ObjectExpr*>(e), want, NoReg);
      }
      return place(constString(""), want);
   }

   U32 binary(const BinaryExpr* b, U32 want) {
      if (b->op == ScriptOp::And || b->op == ScriptOp::Or)
         return logical(b, want);
      U32 mark = mTop;
      U32 a;
      // In `%s = %s @ %a @ %s` the outer step finds %s on its right, so the left part goes to a
      // temporary: written into %s, it would change what the right side reads. In `%s = %s @ %a @
      // %b` both steps pass the test and work in %s.
      if (isRegister(want) && isLocalRegister(want) && leftmostIsLocal(b->left, *this, want) &&
          !mentionsLocal(b->right, want)) {
         // `%s = %s @ x @ y` builds into %s itself: each step appends in place.
         a = expr(b->left, want);
      } else {
         a = expr(b->left, NoReg);
         if (isLocalRegister(a) && (b->right->flags & ExprWritesLocal)) {
            // The right side may assign this local before the operator reads it.
            U32 t = temp();
            emit(Move, t, a);
            a = t;
         }
      }
      U32 c = expr(b->right, NoReg);
      if (isNumeric(b->op))
         a = reg(a);   // before target() frees the operands' temporaries
      U32 d = target(want, mark);
      emitBinary(b->op, d, a, c);
      return finish(mark, d, want);
   }

   // Yields 1 or 0, not the value of an operand: 3 && 5 gives 1. For And with a false left side
   // the first jump goes to shortLabel, the right side is skipped and 0 is stored. The result
   // register is written after the operands were tested, so it may be a local they read.
   U32 logical(const BinaryExpr* b, U32 want) {
      U32 mark = mTop;
      U32 d = isRegister(want) ? want : temp();
      U32 shortLabel = newLabel(), endLabel = newLabel();
      bool isAnd = b->op == ScriptOp::And;
      // And: a false operand decides (0); Or: a true one does (1).
      condJump(b->left, shortLabel, !isAnd);
      condJump(b->right, shortLabel, !isAnd);
      emit(Move, d, constNumber(isAnd ? 1 : 0));
      jump(endLabel);
      bind(shortLabel);
      emit(Move, d, constNumber(isAnd ? 0 : 1));
      bind(endLabel);
      return finish(mark, d, want);
   }

   // Jumps to `label` when `e` is true (`when`) or false (!`when`); otherwise falls through.
   void condJump(const ExprNode* e, U32 label, bool when) {
      U32 mark = mTop;
      // A literal is decided now: `while (1)` emits no test at its entry and a plain Jump at its
      // end.
      if (e->kind == ExprKind::Number) {
         if ((static_cast<const NumberExpr*>(e)->value != 0) == when)
            jump(label);
         return;
      }
      if (e->kind == ExprKind::Unary && static_cast<const UnaryExpr*>(e)->op == ScriptOp::Not) {
         condJump(static_cast<const UnaryExpr*>(e)->operand, label, !when);
         return;
      }
      if (e->kind == ExprKind::Binary) {
         auto* b = static_cast<const BinaryExpr*>(e);
         if (isComparison(b->op)) {
            U32 a = expr(b->left, NoReg);
            if (isLocalRegister(a) && (b->right->flags & ExprWritesLocal)) {
               U32 t = temp();
               emit(Move, t, a);
               a = t;
            }
            U32 c = expr(b->right, NoReg);
            // The offset is the operator's place after Lt, so Ge gives 3 and selects the fourth
            // jump of its group. The opcode groups have to keep the order of ScriptOp. The negated
            // jumps form a group of their own: "not less" and "greater or equal" are different
            // answers when an operand is NaN.
            U32 k = static_cast<U32>(b->op) - static_cast<U32>(ScriptOp::Lt);
            bool numeric = isNumeric(b->op);
            if (numeric)
               a = reg(a);
            U32 at = pc();
            if (numeric && (c & KBit)) {
               emit((when ? JLtK : JNLtK) + k, a);
               emitNumber(constantNumber(c));
            } else {
               emit((when ? JLt : JNLt) + k, a, c);
            }
            emitTarget(label, at);
            mTop = mark;
            return;
         }
         if (b->op == ScriptOp::And || b->op == ScriptOp::Or) {
            bool isAnd = b->op == ScriptOp::And;
            // For `%a && %b` jumping when false, either false operand jumps straight to `label`.
            // For `%a || %b` jumping when false, a true %a jumps over the second test to `skip`,
            // and `label` is reached when both are false.
            if (isAnd != when) {
               // And jumping when false / Or jumping when true: either operand decides.
               condJump(b->left, label, when);
               condJump(b->right, label, when);
            } else {
               U32 skip = newLabel();
               condJump(b->left, skip, !when);
               condJump(b->right, label, when);
               bind(skip);
            }
            return;
         }
      }
      U32 a = expr(e, NoReg);
      U32 at = pc();
      emit(when ? JumpIfTrue : JumpIfFalse, a);
      emitTarget(label, at);
      mTop = mark;
   }

   // Appends to a global in place when the value is `$g @ x @ y ...` and the rest can neither
   // read nor change $g.
   bool appendToGlobal(StringTableEntry g, const ExprNode* value) {
      // Collects the joins from the outermost inwards: `$g @ "a" @ "b"` gives "b" and then "a", so
      // the steps are emitted in reverse to append "a" first.
      std::vector<const BinaryExpr*> steps;
      const ExprNode* e = value;
      while (e->kind == ExprKind::Binary && isConcat(static_cast<const BinaryExpr*>(e)->op)) {
         steps.push_back(static_cast<const BinaryExpr*>(e));
         e = static_cast<const BinaryExpr*>(e)->left;
      }
      if (steps.empty() || e->kind != ExprKind::Global || static_cast<const VarExpr*>(e)->name != g)
         return false;
      // Checks the steps before emitting the first, because returning false after an append would
      // leave $g changed and the caller would compile the value again.
      for (const BinaryExpr* s : steps)
         if ((s->right->flags & ExprMayRunCode) || mentionsGlobal(s->right, g))
            return false;
      U32 gi = global(g);
      for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
         U32 mark = mTop;
         U32 v = expr((*it)->right, NoReg);
         emit(AppendGlobal, gi, static_cast<U32>(static_cast<U8>(concatSeparator((*it)->op))), v);
         mTop = mark;
      }
      return true;
   }

   U32 assign(const AssignExpr* a, U32 want) {
      U32 mark = mTop;
      const ExprNode* t = a->target;
      switch (t->kind) {
      case ExprKind::Local: {
         U32 r = slot(static_cast<const VarExpr*>(t)->name);
         if (a->op == ScriptOp::None) {
            expr(a->value, r);
         } else {
            // Treats `%s @= x` as `%s = %s @ x`, so binary() can append in place and keeps a copy
            // of the local if the value assigns it. The node lives on the stack, as nothing keeps
            // it after the call.
            BinaryExpr combined(a->line, a->op, const_cast<ExprNode*>(t), a->value);
            combined.flags = a->value->flags;
            binary(&combined, r);
         }
         mTop = mark;
         return place(r, want);
      }
      case ExprKind::Global: {
         StringTableEntry g = static_cast<const VarExpr*>(t)->name;
         if (a->op == ScriptOp::None) {
            if (appendToGlobal(g, a->value)) {
               if (want == Discard)
                  return constString("");
               U32 d = target(want, mark);
               emit(GetGlobal, d, global(g));
               return finish(mark, d, want);
            }
            U32 v = expr(a->value, NoReg);
            emit(SetGlobal, global(g), v);
            return finish(mark, v, want);
         }
         // Reads the global before the value is compiled, so in `$x += f()` a change to $x made by
         // f is overwritten by the old number plus the result.
         U32 tmp = temp();
         emit(GetGlobal, tmp, global(g));
         combine(a->op, tmp, a->value);
         emit(SetGlobal, global(g), tmp);
         return finish(mark, tmp, want);
      }
      case ExprKind::LocalArray:
      case ExprKind::GlobalArray: {
         auto* arr = static_cast<const ArrayExpr*>(t);
         bool local = t->kind == ExprKind::LocalArray;
         // The index is evaluated once and its registers serve both the read and the write, so
         // `%a[%i++] += 1` steps %i once.
         U32 first = run(arr->index);
         U32 n = name(arr->base);
         U32 v;
         if (a->op == ScriptOp::None) {
            v = expr(a->value, NoReg);
         } else {
            v = temp();
            emit(local ? GetLocalDyn : GetGlobalDyn, v, n, first, arr->index.size);
            combine(a->op, v, a->value);
         }
         emit(local ? SetLocalDyn : SetGlobalDyn, n, first, arr->index.size, v);
         return finish(mark, v, want);
      }
      case ExprKind::Field: {
         auto* f = static_cast<const FieldExpr*>(t);
         U32 obj = expr(f->object, NoReg);
         if (isLocalRegister(obj) && (a->value->flags & ExprWritesLocal)) {
            // The value may assign the local holding the object: keep the object it started with.
            U32 keep = temp();
            emit(Move, keep, obj);
            obj = keep;
         }
         U32 first = run(f->index);
         U32 n = name(f->field);
         U32 v;
         if (a->op == ScriptOp::None) {
            v = expr(a->value, NoReg);
         } else {
            v = temp();
            line(a->line);
            emit(GetField, v, obj, n, first, f->index.size);
            combine(a->op, v, a->value);
         }
         line(a->line);
         emit(a->op == ScriptOp::None ? SetField : SetFieldQuiet, obj, n, first, f->index.size, v);
         return finish(mark, v, want);
      }
      default: return place(constString(""), want);
      }
   }

   // A register holding operand `op` (constants are copied into a new temporary). The numeric
   // opcodes take registers only; call this while the other operands' temporaries are held.
   U32 reg(U32 op) {
      if (!(op & KBit))
         return op;
      U32 t = temp();
      emit(Move, t, op);
      return t;
   }

   static bool isNumeric(ScriptOp op) { return hasOpcode(op) && op != ScriptOp::StrEq && op != ScriptOp::StrNe; }

   void emitBinary(ScriptOp op, U32 d, U32 a, U32 c) {
      // AddK to NeK have to follow the same order as Add to Ne. `%a * 3` has k = 2 and becomes
      // AddK + 2, d, a and the two words of 3.0, five words in total.
      U32 k = static_cast<U32>(op) - static_cast<U32>(ScriptOp::Add);
      if (isConcat(op)) {
         emit(Concat, d, a, c, static_cast<U32>(static_cast<U8>(concatSeparator(op))));
      } else if (!isNumeric(op)) {
         emit(Add + k, d, a, c);
      } else if (c & KBit) {
         emit(AddK + k, d, a);   // `a` is a register: see reg()
         emitNumber(constantNumber(c));
      } else {
         emit(Add + k, d, a, c);
      }
   }

   // reg = reg op value
   void combine(ScriptOp op, U32 reg, const ExprNode* value) {
      // `reg` has to be a temporary held by the caller, so the value is compiled into registers
      // above it and cannot overwrite it before the operator reads it.
      U32 mark = mTop;
      U32 v = expr(value, NoReg);
      emitBinary(op, reg, reg, v);
      mTop = mark;
   }

   U32 postInc(const PostIncExpr* p, U32 want) {
      U32 mark = mTop;
      const ExprNode* t = p->target;
      U32 delta = static_cast<U32>(p->delta);
      switch (t->kind) {
      case ExprKind::Local: {
         U32 r = slot(static_cast<const VarExpr*>(t)->name);
         emit(Inc, r, delta);
         return place(r, want);
      }
      case ExprKind::Global: {
         // NoReg in the destination word says that the new value is not wanted, which saves a
         // register.
         U32 d = want == Discard ? NoReg : target(want, mark);
         emit(IncGlobal, d, global(static_cast<const VarExpr*>(t)->name), delta);
         if (d == NoReg)
            return constString("");
         return finish(mark, d, want);
      }
      case ExprKind::LocalArray:
      case ExprKind::GlobalArray: {
         auto* arr = static_cast<const ArrayExpr*>(t);
         bool local = t->kind == ExprKind::LocalArray;
         U32 first = run(arr->index);
         U32 n = name(arr->base);
         U32 v = temp();
         emit(local ? GetLocalDyn : GetGlobalDyn, v, n, first, arr->index.size);
         emit(Inc, v, delta);
         emit(local ? SetLocalDyn : SetGlobalDyn, n, first, arr->index.size, v);
         return finish(mark, v, want);
      }
      case ExprKind::Field: {
         auto* f = static_cast<const FieldExpr*>(t);
         U32 obj = expr(f->object, NoReg);
         U32 first = run(f->index);
         U32 n = name(f->field);
         U32 v = temp();
         line(p->line);
         emit(GetField, v, obj, n, first, f->index.size);
         emit(Inc, v, delta);
         emit(SetFieldQuiet, obj, n, first, f->index.size, v);
         return finish(mark, v, want);
      }
      default: return place(constString(""), want);
      }
   }

   U32 object(const ObjectExpr* o, U32 want, U32 parent) {
      U32 mark = mTop;
      // The result register comes first: it must outlive the operand temporaries below.
      U32 d = isRegister(want) ? want : temp();
      U32 operands = mTop;
      U32 cls = expr(o->className, NoReg);
      U32 nm = o->name ? expr(o->name, NoReg) : NoReg;
      U32 copy = o->copySource ? expr(o->copySource, NoReg) : NoReg;
      // Noted before run(), whose answer for an empty list is 0 and not the next free register.
      U32 argBase = mTop;
      run(o->args);
      line(o->line);
      U32 failLabel = newLabel();
      U32 at = pc();
      emit(ObjBegin, static_cast<U32>(o->objectKind), cls, nm, copy, argBase, o->args.size, d);
      emitTarget(failLabel, at);
      mTop = operands;
      for (const FieldInit& f : o->fields) {
         U32 fm = mTop;
         U32 first = run(f.index);
         U32 v = expr(f.value, NoReg);
         line(f.line);
         emit(ObjField, name(f.name), first, f.index.size, v);
         mTop = fm;
      }
      line(o->line);
      at = pc();
      emit(ObjEnd, d, parent);
      // Shares its label with ObjBegin. Taking this jump skips the children; taking the one in
      // ObjBegin skips the fields and ObjEnd as well.
      emitTarget(failLabel, at);
      for (const ObjectExpr* c : o->children) {
         U32 cm = mTop;
         // Children are made after the ObjEnd of their parent and receive its register d in their
         // own ObjEnd. A child picks a temporary above the ones in use, and resetting mTop to cm
         // releases it before the next child.
         object(c, Discard, d);
         mTop = cm;
      }
      bind(failLabel);
      return finish(mark, d, want);
   }

   // ---- statements ----
   void stmt(const StmtNode* s) {
      U32 mark = mTop;
      line(s->line);
      switch (s->kind) {
      case StmtKind::Expr: expr(static_cast<const ExprStmt*>(s)->expr, Discard); break;
      case StmtKind::Block:
         for (const StmtNode* c : static_cast<const BlockStmt*>(s)->body)
            stmt(c);
         break;
      case StmtKind::If: {
         auto* i = static_cast<const IfStmt*>(s);
         U32 endLabel = newLabel();
         for (U32 k = 0; k < i->arms.size; ++k) {
            const IfArm& arm = i->arms[k];
            U32 nextLabel = newLabel();
            line(arm.cond->line);
            condJump(arm.cond, nextLabel, false);
            stmt(arm.body);
            if (k + 1 < i->arms.size || i->elseBody)
               jump(endLabel);
            bind(nextLabel);
         }
         if (i->elseBody)
            stmt(i->elseBody);
         bind(endLabel);
         break;
      }
      case StmtKind::While:
      case StmtKind::For:
      case StmtKind::DoWhile: loop(static_cast<const LoopStmt*>(s)); break;
      case StmtKind::Break:
         // A switch adds nothing to mLoops, so break inside one leaves the loop around it. Outside
         // a loop the statement emits nothing.
         if (!mLoops.empty())
            jump(mLoops.back().breakLabel);
         break;
      case StmtKind::Continue:
         if (!mLoops.empty())
            jump(mLoops.back().continueLabel);
         break;
      case StmtKind::Return: {
         auto* r = static_cast<const ReturnStmt*>(s);
         // The value is compiled before the opcode is written, because the arguments of emit() are
         // evaluated before its body runs.
         if (r->value)
            emit(Return, expr(r->value, NoReg));
         else
            emit(ReturnVoid);
         break;
      }
      case StmtKind::Switch: switchStmt(static_cast<const SwitchStmt*>(s)); break;
      case StmtKind::Function: {
         auto* f = static_cast<const FunctionStmt*>(s);
         auto code = std::make_unique<FuncCode>();
         code->block = mBlock;
         code->name = f->name;
         code->ns = f->ns;
         code->package = f->package;
         FunctionCompiler inner(mBlock, *code);
         inner.compileBody(f->fn);
         // Read after compileBody, since functions defined inside this one have already joined the
         // list and taken the indexes before it.
         U32 idx = static_cast<U32>(mBlock->mFunctions.size());
         mBlock->mFunctions.push_back(std::move(code));
         emit(DefineFunction, idx);
         break;
      }
      }
      mTop = mark;
   }

   // Loops test at the bottom, so each pass costs one conditional jump.
   void loop(const LoopStmt* l) {
      // `for (%i = 0; %i < 3; %i++)` becomes the init, a jump to endLabel unless %i < 3, the body
      // at topLabel, the step at contLabel and a jump back to topLabel while %i < 3. The condition
      // is therefore compiled twice, once for entry and once for the turn back.
      U32 topLabel = newLabel(), contLabel = newLabel(), endLabel = newLabel();
      U32 mark = mTop;
      if (l->init)
         expr(l->init, Discard);
      mTop = mark;
      // Do-while skips this entry test, so its body is entered before the condition is first
      // checked.
      if (l->kind != StmtKind::DoWhile && l->cond)
         condJump(l->cond, endLabel, false);
      bind(topLabel);
      mLoops.push_back(Loop{endLabel, contLabel});
      stmt(l->body);
      mLoops.pop_back();
      bind(contLabel);
      if (l->step) {
         line(l->step->line);
         expr(l->step, Discard);
         mTop = mark;
      }
      // The turn back names the loop's test (or the loop itself), where an interrupt reports it.
      if (l->cond) {
         line(l->cond->line);
         condJump(l->cond, topLabel, true);
      } else {
         line(l->line);
         jump(topLabel);
      }
      bind(endLabel);
   }

   void switchStmt(const SwitchStmt* s) {
      U32 mark = mTop;
      U32 v = expr(s->value, NoReg);
      if (isLocalRegister(v) || (!s->isString && (v & KBit))) {
         // The case values may be calls; keep the value the switch started with (and numeric
         // tests want it in a register).
         U32 t = temp();
         emit(Move, t, v);
         v = t;
      }
      std::vector<U32> bodies;
      U32 defaultLabel = newLabel(), endLabel = newLabel();
      // Emits the tests of the cases first, in source order, and the bodies after them. The first
      // value that matches jumps to its body, so later case values are not evaluated. A body ends
      // with a jump to endLabel and does not fall through into the next.
      for (const SwitchCase& c : s->cases) {
         U32 body = newLabel();
         bodies.push_back(body);
         for (const ExprNode* value : c.values) {
            U32 cm = mTop;
            line(value->line);
            U32 b = expr(value, NoReg);
            U32 at = pc();
            if (!s->isString && (b & KBit)) {
               emit(JEqK, v);
               emitNumber(constantNumber(b));
            } else {
               emit(s->isString ? JStrEq : JEq, v, b);
            }
            emitTarget(body, at);
            mTop = cm;
         }
      }
      // Reached when no value matched. Without a default, defaultLabel stays unbound, which does
      // no harm because nothing refers to it.
      jump(s->hasDefault ? defaultLabel : endLabel);
      mTop = mark;
      for (size_t i = 0; i < s->cases.size; ++i) {
         bind(bodies[i]);
         for (const StmtNode* st : s->cases[static_cast<U32>(i)].body)
            stmt(st);
         jump(endLabel);
      }
      if (s->hasDefault) {
         bind(defaultLabel);
         for (const StmtNode* st : s->defaultBody)
            stmt(st);
      }
      bind(endLabel);
   }
};

} // namespace

CodeBlock::CodeBlock(std::string fileName, bool isFile) : mFileName(std::move(fileName)), mIsFile(isFile) {
   ++gLiveBlocks;
}

CodeBlock::~CodeBlock() { --gLiveBlocks; }

U32 CodeBlock::liveCount() { return gLiveBlocks; }

const char* ScriptOpcode::opcodeName(U32 op) {
   static const char* const Names[] = {
#define SCRIPT_OPCODE_NAME(name, words) #name,
      SCRIPT_OPCODES(SCRIPT_OPCODE_NAME)
#undef SCRIPT_OPCODE_NAME
   };
   return op < OpcodeCount ? Names[op] : "?";
}

std::string ScriptCompiler::disassemble(const FuncCode& fc) {
   std::string out;
   size_t pc = 0;
   while (pc < fc.code.size()) {
      U32 op = fc.code[pc];
      // An unknown opcode has no known length and a cut-off one would read past the end, so the
      // listing stops here.
      if (op >= OpcodeCount || pc + InstructionWords[op] > fc.code.size()) {
         out += std::to_string(pc) + ": ? " + std::to_string(op) + "\n";
         break;
      }
      U32 words = InstructionWords[op];
      // Which words are a jump target, and where an inline number starts (0: none).
      U32 target = 0, number = 0;
      // The positions mirror what the compiler emits: JLtK has its opcode at 0, a register at 1,
      // the number in 2 and 3 and the target at 4. The range tests depend on the order of the
      // opcodes.
      if (op == Jump)
         target = 1;
      else if (op == JumpIfTrue || op == JumpIfFalse)
         target = 2;
      else if ((op >= JLt && op <= JNStrNe) || op == ObjEnd)
         target = 3;
      else if (op >= JLtK && op <= JNNeK)
         target = 4, number = 2;
      else if (op >= AddK && op <= NeK)
         number = 3;
      else if (op == ObjBegin)
         target = 8;
      out += std::to_string(pc) + ": " + opcodeName(op);
      for (U32 i = 1; i < words; ++i) {
         U32 w = fc.code[pc + i];
         out += ' ';
         if (i == target) {
            // Prints the absolute position: a distance of -20 at word 30 shows as @10.
            out += '@' + std::to_string(static_cast<S64>(pc) + static_cast<S32>(w));
         } else if (number && i == number) {
            F64 v;
            std::memcpy(&v, &fc.code[pc + i], sizeof(v));
            std::string text;
            ConsoleValue::formatNumber(v, text);
            out += '#' + text;
            ++i;
         } else if (w == NoReg) {
            out += '-';
         } else if (w & KBit) {
            out += 'K' + std::to_string(w & ~KBit);
         } else {
            out += std::to_string(w);
         }
      }
      out += '\n';
      pc += words;
   }
   return out;
}

U32 FuncCode::lineAt(U32 pc) const {
   auto it = std::upper_bound(lines.begin(), lines.end(), pc,
                              [](U32 p, const ScriptLineMark& m) { return p < m.pc; });
   if (it == lines.begin())
      return lines.empty() ? 0 : lines.front().line;
   return (it - 1)->line;
}

CodeBlock* ScriptCompiler::compile(std::string_view source, const char* fileName, bool isFile, U32& errorLine,
                                   std::string& errorMessage) {
   // Holds the tree for the length of this call. Nothing in the block may point into it:
   // constString copies its text, and names are kept as string table entries.
   ScriptArena arena;
   ScriptParser parser(arena);
   ScriptProgram program;
   if (!parser.parse(source, program)) {
      errorLine = parser.errorLine();
      errorMessage = parser.errorMessage();
      return nullptr;
   }
   auto* block = new CodeBlock(fileName ? fileName : "<input>", isFile);
   auto top = std::make_unique<FuncCode>();
   top->block = block;
   FuncCode* topCode = top.get();
   // The top level goes in first and so has index 0. topCode stays valid while inner functions are
   // added, since growth of the vector moves the owning pointers and not the FuncCode objects.
   block->mFunctions.push_back(std::move(top));
   FunctionCompiler compiler(block, *topCode);
   compiler.compileBody(program.top);
   return block;
}
