/*
 * Builds the syntax tree of a script by recursive descent. The source is lexed completely first,
 * then one cursor walks the tokens: the program level takes functions, packages and loose
 * statements, statements call into expressions, and expressions go down from assignment to
 * primary, one function per level of binding. Nodes and lists are placed in the arena and names
 * are interned, while a scope pointer gathers the local names of the body being read. Flags and
 * depth flow up from child to parent as nodes are made. Syntax errors are thrown and turned into a
 * false return at the outermost call.
 */
#include "console/scriptParser.h"

#include "console/consoleValue.h"
#include "console/scriptLexer.h"

#include <strings.h>
#include <unordered_map>

namespace {

// Thrown inside the parser only; ScriptParser::parse catches it.
struct ParseFailure {
   U32 line;
   std::string message;
};

// The locals of the function being parsed (or of the file's top level).
struct LocalScope {
   // A local's slot is its position in this list.
   std::vector<StringTableEntry> names;
   // Maps a name to its slot. It can hold fewer entries than names when a parameter name repeats.
   std::unordered_map<StringTableEntry, U32> index;
   U32 numParams = 0;
   void add(StringTableEntry name) {
      // emplace does nothing for a known name, and the size is read before the push, so it is the
      // new slot. Adding a, b, a gives slots 0 and 1.
      if (index.emplace(name, static_cast<U32>(names.size())).second)
         names.push_back(name);
   }
};

// Merges a child into its parent: flags are or-ed, and depth is raised to one more than the
// child's where that is larger. Optional parts may be passed as null.
void inherit(ExprNode* n, const ExprNode* child) {
   if (!child)
      return;
   n->flags |= child->flags;
   // The sum is capped at 0xFFFF because a wrapped depth would look shallow and slip under the
   // limit in checked.
   if (child->depth + 1 > n->depth)
      n->depth = static_cast<U16>(child->depth + 1 > 0xFFFF ? 0xFFFF : child->depth + 1);
}

// Tells which nodes may stand left of an assignment or before `++` and `--`. Parentheses leave no
// node behind, so `(%a)` counts too.
bool isLvalue(const ExprNode* e) {
   switch (e->kind) {
   case ExprKind::Local:
   case ExprKind::LocalArray:
   case ExprKind::Global:
   case ExprKind::GlobalArray:
   case ExprKind::Field: return true;
   default: return false;
   }
}

// Writes to these targets are marked with ExprWritesLocal.
bool isLocalTarget(const ExprNode* e) { return e->kind == ExprKind::Local || e->kind == ExprKind::LocalArray; }

// Depends on the order of ScriptTok: the keywords must stay together, with KwBreak first and
// KwWhile last. SPC, TAB and NL lie outside the range and so are not accepted as member names.
bool isKeyword(ScriptTok t) { return t >= ScriptTok::KwBreak && t <= ScriptTok::KwWhile; }

} // namespace

// State of one parse. Functions keep references to tokens while parsing further, which works
// because toks is filled before parsing starts and not changed afterwards.
struct ScriptParser::Impl {
   ScriptArena& arena;
   std::vector<ScriptToken> toks;
   size_t pos = 0;
   // Number of NestGuards now alive.
   U32 nesting = 0;
   // Points at a LocalScope on the stack of parseProgram or parseFunction, so it is valid only
   // while one of them runs.
   LocalScope* scope = nullptr;

   explicit Impl(ScriptArena& a) : arena(a) {}

   // ---- token helpers ----
   const ScriptToken& peek(size_t ahead = 0) const {
      // Looking past the end gives the last token, End. toks must not be empty.
      size_t i = pos + ahead;
      return i < toks.size() ? toks[i] : toks.back();
   }
   ScriptTok type(size_t ahead = 0) const { return peek(ahead).type; }
   const ScriptToken& next() {
      const ScriptToken& t = peek();
      // The cursor stays on End, so repeated calls at the end of the input keep returning it.
      if (pos < toks.size() - 1)
         ++pos;
      return t;
   }
   // Consumes the token only on a match, so callers can try one alternative after another.
   bool accept(ScriptTok t) {
      if (type() != t)
         return false;
      next();
      return true;
   }
   [[noreturn]] void fail(const std::string& what) { failAt(peek(), what); }
   [[noreturn]] void failAt(const ScriptToken& at, const std::string& what) {
      std::string_view raw = at.raw.substr(0, at.raw.find('\n'));
      // End has no raw text, so it is named in words. A typical message reads: expected ';' near
      // '}'.
      std::string near = at.type == ScriptTok::End ? std::string("end of file") : scriptPrintable(raw.substr(0, 40));
      throw ParseFailure{at.line, what + " near '" + near + "'"};
   }
   // what is put after the word "expected", so a literal token brings its own quotes.
   const ScriptToken& expect(ScriptTok t, const char* what) {
      if (type() != t)
         fail(std::string("expected ") + what);
      return next();
   }

   // Held by the constructs that recurse, to bound how deep the parser's own call stack can go.
   struct NestGuard {
      Impl& p;
      explicit NestGuard(Impl& impl) : p(impl) {
         // When the limit is passed the constructor throws and the destructor does not run. The
         // count is not used again, since the exception ends the parse.
         if (++p.nesting > MaxNesting)
            p.fail("code nested too deeply");
      }
      ~NestGuard() { --p.nesting; }
   };

   template <class T> T* checked(T* node) {
      // Separate from the nesting limit: a long chain such as `1 + 1 + 1 ...` is built in a loop,
      // so its tree gets deeper while nesting stays the same.
      if (node->depth > MaxExprDepth)
         fail("expression too long or nested too deeply");
      return node;
   }

   // ---- names ----
   static StringTableEntry intern(std::string_view s) { return StringTable->insert(s); }

   // A member or field name: identifiers and keywords alike (`%o.class`, `datablock = X;`).
   bool atMemberName() const { return type() == ScriptTok::Ident || isKeyword(type()); }
   StringTableEntry memberName() {
      if (!atMemberName())
         fail("expected a field or method name");
      const ScriptToken& t = next();
      // A keyword is taken as spelled in the source, so `%o.True` names the field True.
      return intern(t.type == ScriptTok::Ident ? std::string_view(t.text) : t.raw);
   }

   // Index text of a constant index expression, or false when it is only known at run time.
   static bool constantText(const ExprNode* e, std::string& out) {
      // true, false and negated literals arrive here as numbers too, because parsePrimary and
      // parseUnary turn them into NumberExpr.
      if (e->kind == ExprKind::Number) {
         ConsoleValue::formatNumber(static_cast<const NumberExpr*>(e)->value, out);
         return true;
      }
      // A bare word is a StringExpr as well, so `$a[foo]` has a constant index.
      if (e->kind == ExprKind::String) {
         out.assign(static_cast<const StringExpr*>(e)->text);
         return true;
      }
      return false;
   }

   std::vector<ExprNode*> parseIndexList() {
      // '[' already consumed
      std::vector<ExprNode*> list;
      // At least one index is required; `[]` fails inside parseExpr.
      list.push_back(parseExpr());
      while (accept(ScriptTok::Comma))
         list.push_back(parseExpr());
      expect(ScriptTok::RBracket, "']'");
      return list;
   }

   // Turns a variable token, with its index list if there is one, into a node. Constant indexes
   // are folded into the name: `$a[x,y]` becomes the plain global `$ax_y`. One index that is not
   // constant makes the whole thing an array node.
   ExprNode* variable(const ScriptToken& t) {
      bool local = t.type == ScriptTok::LocalVar;
      std::string base = t.text;
      if (accept(ScriptTok::LBracket)) {
         std::vector<ExprNode*> index = parseIndexList();
         std::string folded = base;
         bool constant = true;
         std::string piece;
         for (size_t i = 0; i < index.size() && constant; ++i) {
            if (!constantText(index[i], piece)) {
               constant = false;
               break;
            }
            // The underscore separates indexes from each other, not the base name from the first
            // one.
            if (i)
               folded += '_';
            folded += piece;
         }
         if (!constant) {
            // Keeps the unfolded base name and the index expressions. No slot is added to the
            // scope here, even for a local.
            auto* a = arena.make<ArrayExpr>(local ? ExprKind::LocalArray : ExprKind::GlobalArray, t.line, intern(base),
                                            arena.copy(index));
            for (ExprNode* e : index)
               inherit(a, e);
            return checked(a);
         }
         base = folded;
      }
      StringTableEntry name = intern(base);
      // The first mention claims the slot, whether it reads or writes.
      if (local)
         scope->add(name);
      return arena.make<VarExpr>(local ? ExprKind::Local : ExprKind::Global, t.line, name);
   }

   std::vector<ExprNode*> parseArgs() {
      // '(' already consumed
      std::vector<ExprNode*> args;
      // Handles `()`. After a comma another expression must follow, so `f(1,)` is an error.
      if (accept(ScriptTok::RParen))
         return args;
      args.push_back(parseExpr());
      while (accept(ScriptTok::Comma))
         args.push_back(parseExpr());
      expect(ScriptTok::RParen, "')' or ','");
      return args;
   }

   template <class T> T* withArgs(T* n, const std::vector<ExprNode*>& args) {
      // The arguments are merged first, so that the depth test sees the deepest of them.
      for (ExprNode* a : args)
         inherit(n, a);
      return checked(n);
   }

   // Splits at the last `::`, so `A::B::f(` calls f in the namespace `A::B`. A name without `::`
   // makes a plain call.
   ExprNode* call(const ScriptToken& t) {
      // name '(' already consumed
      std::vector<ExprNode*> args = parseArgs();
      std::string_view full(t.text);
      size_t sep = full.rfind("::");
      CallExpr* c;
      if (sep == std::string_view::npos) {
         c = arena.make<CallExpr>(t.line, CallKind::Plain, nullptr, intern(full), arena.copy(args));
      } else {
         std::string_view ns = full.substr(0, sep);
         std::string_view fn = full.substr(sep + 2);
         // Accepts `parent` in any case. The length is tested first because a view has no
         // terminator and strncasecmp looks at six characters only.
         bool parent = ns.size() == 6 && strncasecmp(ns.data(), "parent", 6) == 0;
         c = arena.make<CallExpr>(t.line, parent ? CallKind::Parent : CallKind::Namespace,
                                  parent ? nullptr : intern(ns), intern(fn), arena.copy(args));
      }
      // Enclosing expressions pick this flag up through inherit.
      c->flags |= ExprMayRunCode;
      return withArgs(c, args);
   }

   // Parses `new Class(name : source, args) { fields and child objects }`; the part in braces may
   // be left out. The cursor must be on the new, datablock or singleton keyword.
   ObjectExpr* parseObject() {
      NestGuard guard(*this);
      const ScriptToken& kw = next();
      ObjectKind kind = kw.type == ScriptTok::KwNew         ? ObjectKind::New
                        : kw.type == ScriptTok::KwDatablock ? ObjectKind::Datablock
                                                            : ObjectKind::Singleton;
      auto* obj = arena.make<ObjectExpr>(kw.line, kind);
      obj->flags |= ExprMayRunCode;
      if (accept(ScriptTok::LParen)) {
         // In parentheses the class is an expression. A plain class name is stored as a StringExpr
         // below, so className is an expression either way.
         obj->className = parseExpr();
         expect(ScriptTok::RParen, "')'");
      } else if (type() == ScriptTok::Ident) {
         const ScriptToken& c = next();
         obj->className = arena.make<StringExpr>(c.line, arena.copyString(c.text));
      } else {
         fail("expected a class name");
      }
      inherit(obj, obj->className);
      expect(ScriptTok::LParen, "'('");
      std::vector<ExprNode*> args;
      // The name is optional: `new X()`, `new X(: Src)` and `new X(, 1)` are accepted without one.
      if (type() != ScriptTok::RParen && type() != ScriptTok::Colon && type() != ScriptTok::Comma) {
         obj->name = parseExpr();
         inherit(obj, obj->name);
      }
      if (accept(ScriptTok::Colon)) {
         obj->copySource = parseExpr();
         inherit(obj, obj->copySource);
      }
      while (accept(ScriptTok::Comma))
         args.push_back(parseExpr());
      expect(ScriptTok::RParen, "')'");
      // Reported at the keyword, since the cursor has already passed the ')'.
      if (kind == ObjectKind::Datablock && !obj->name)
         failAt(kw, "a datablock needs a name");
      obj->args = arena.copy(args);
      for (ExprNode* a : args)
         inherit(obj, a);

      std::vector<FieldInit> fields;
      std::vector<ObjectExpr*> children;
      if (accept(ScriptTok::LBrace)) {
         while (!accept(ScriptTok::RBrace)) {
            ScriptTok t = type();
            // Keywords are also valid field names, so the token after decides: `datablock = X;`
            // and `new[0] = 1;` are fields, while `new X();` is a child object.
            bool child = (t == ScriptTok::KwNew || t == ScriptTok::KwSingleton || t == ScriptTok::KwDatablock) &&
                         type(1) != ScriptTok::Assign && type(1) != ScriptTok::LBracket;
            if (child) {
               ObjectExpr* c = parseObject();
               children.push_back(c);
               // The child's flags and depth count for the parent, like those of any
               // subexpression.
               inherit(obj, c);
               expect(ScriptTok::Semicolon, "';' after the object");
               continue;
            }
            // Running out of input gets its own message, because the missing brace is then the
            // likely cause.
            if (!atMemberName())
               fail(type() == ScriptTok::End ? "expected '}'" : "expected a field assignment");
            FieldInit f{};
            f.line = peek().line;
            f.name = memberName();
            std::vector<ExprNode*> index;
            if (accept(ScriptTok::LBracket))
               index = parseIndexList();
            f.index = arena.copy(index);
            expect(ScriptTok::Assign, "'='");
            f.value = parseExpr();
            expect(ScriptTok::Semicolon, "';'");
            for (ExprNode* e : index)
               inherit(obj, e);
            inherit(obj, f.value);
            fields.push_back(f);
         }
      }
      // The vectors end with this function, so the tree gets arena copies of them.
      obj->fields = arena.copy(fields);
      obj->children = arena.copy(children);
      return checked(obj);
   }

   // Parses the smallest units of an expression. t stays usable after next() because it refers
   // into toks.
   ExprNode* parsePrimary() {
      const ScriptToken& t = peek();
      switch (t.type) {
      case ScriptTok::Number: next(); return arena.make<NumberExpr>(t.line, t.number);
      case ScriptTok::KwTrue: next(); return arena.make<NumberExpr>(t.line, 1.0);
      case ScriptTok::KwFalse: next(); return arena.make<NumberExpr>(t.line, 0.0);
      case ScriptTok::String: next(); return arena.make<StringExpr>(t.line, arena.copyString(t.text));
      case ScriptTok::Tagged: next(); return arena.make<TaggedExpr>(t.line, arena.copyString(t.text));
      case ScriptTok::LocalVar:
      case ScriptTok::GlobalVar: next(); return variable(t);
      case ScriptTok::Ident:
         next();
         // A name followed by '(' is a call; a name alone is a string of its own text, so `foo`
         // and "foo" give the same kind of node.
         if (accept(ScriptTok::LParen))
            return call(t);
         return arena.make<StringExpr>(t.line, arena.copyString(t.text));
      case ScriptTok::LParen: {
         // Parentheses only group: the inner node is returned as it is, and the guard limits how
         // many can be stacked.
         NestGuard guard(*this);
         next();
         ExprNode* e = parseExpr();
         expect(ScriptTok::RParen, "')'");
         return e;
      }
      case ScriptTok::KwNew:
      case ScriptTok::KwDatablock:
      case ScriptTok::KwSingleton: return parseObject();
      case ScriptTok::PlusPlus:
      case ScriptTok::MinusMinus: fail("'++' and '--' go after a variable or field");
      default: fail("expected an expression");
      }
   }

   ExprNode* parsePostfix() {
      ExprNode* e = parsePrimary();
      // Each turn wraps what was read so far, so `%a.b.c(1)` becomes a call of c on the field b of
      // `%a`.
      for (;;) {
         if (type() == ScriptTok::Dot) {
            const ScriptToken& dot = next();
            StringTableEntry name = memberName();
            // The '(' after the member name is what separates a method call from a field.
            if (accept(ScriptTok::LParen)) {
               std::vector<ExprNode*> args = parseArgs();
               auto* m = arena.make<MethodCallExpr>(dot.line, e, name, arena.copy(args));
               m->flags |= ExprMayRunCode;
               inherit(m, e);
               e = withArgs(m, args);
            } else {
               std::vector<ExprNode*> index;
               if (accept(ScriptTok::LBracket))
                  index = parseIndexList();
               auto* f = arena.make<FieldExpr>(dot.line, e, name, arena.copy(index));
               inherit(f, e);
               e = withArgs(f, index);
            }
         } else if (type() == ScriptTok::PlusPlus || type() == ScriptTok::MinusMinus) {
            const ScriptToken& op = next();
            // The result of `%i++` is not a target itself, so a second `++` after it is refused.
            // The error points at the operator, which is already consumed.
            if (!isLvalue(e))
               failAt(op, "'++' and '--' need a variable or field");
            auto* p = arena.make<PostIncExpr>(op.line, e, op.type == ScriptTok::PlusPlus ? 1 : -1);
            inherit(p, e);
            if (isLocalTarget(e))
               p->flags |= ExprWritesLocal;
            // Writing a field is marked like a call, the same rule as in parseExpr. A write to a
            // global adds neither flag.
            if (e->kind == ExprKind::Field)
               p->flags |= ExprMayRunCode;
            e = checked(p);
         } else {
            return e;
         }
      }
   }

   // Recurses for stacked operators such as `-!%x`. Postfix parts bind tighter, so `-%a.b` negates
   // the field.
   ExprNode* parseUnary() {
      ScriptOp op;
      switch (type()) {
      case ScriptTok::Minus: op = ScriptOp::Neg; break;
      case ScriptTok::Not: op = ScriptOp::Not; break;
      case ScriptTok::Tilde: op = ScriptOp::BitNot; break;
      default: return parsePostfix();
      }
      NestGuard guard(*this);
      const ScriptToken& t = next();
      ExprNode* e = parseUnary();
      // Folds the sign into the literal, which lets constantText accept `-1` as a constant index.
      // Changing the node in place is fine because nothing else refers to it yet.
      if (op == ScriptOp::Neg && e->kind == ExprKind::Number) {
         auto* n = static_cast<NumberExpr*>(e);
         n->value = -n->value;
         return n;
      }
      auto* u = arena.make<UnaryExpr>(t.line, op, e);
      inherit(u, e);
      return checked(u);
   }

   // Binding power of a binary operator token (higher binds tighter); 0: not one.
   static int binaryPower(ScriptTok t, ScriptOp& op) {
      switch (t) {
      case ScriptTok::OrOr: op = ScriptOp::Or; return 1;
      case ScriptTok::AndAnd: op = ScriptOp::And; return 2;
      case ScriptTok::Pipe: op = ScriptOp::BitOr; return 3;
      case ScriptTok::Caret: op = ScriptOp::BitXor; return 4;
      case ScriptTok::Amp: op = ScriptOp::BitAnd; return 5;
      case ScriptTok::Eq: op = ScriptOp::Eq; return 6;
      case ScriptTok::Ne: op = ScriptOp::Ne; return 6;
      case ScriptTok::StrEq: op = ScriptOp::StrEq; return 6;
      case ScriptTok::StrNe: op = ScriptOp::StrNe; return 6;
      case ScriptTok::Lt: op = ScriptOp::Lt; return 7;
      case ScriptTok::Gt: op = ScriptOp::Gt; return 7;
      case ScriptTok::Le: op = ScriptOp::Le; return 7;
      case ScriptTok::Ge: op = ScriptOp::Ge; return 7;
      // Joining text binds looser than arithmetic and tighter than comparison: `"n" @ 1 + 2` joins
      // "n" with 3, and `%a @ %b $= %c` compares the joined text.
      case ScriptTok::Concat: op = ScriptOp::Concat; return 8;
      case ScriptTok::Spc: op = ScriptOp::Spc; return 8;
      case ScriptTok::Tab: op = ScriptOp::Tab; return 8;
      case ScriptTok::Nl: op = ScriptOp::Nl; return 8;
      case ScriptTok::Shl: op = ScriptOp::Shl; return 9;
      case ScriptTok::Shr: op = ScriptOp::Shr; return 9;
      case ScriptTok::Plus: op = ScriptOp::Add; return 10;
      case ScriptTok::Minus: op = ScriptOp::Sub; return 10;
      case ScriptTok::Star: op = ScriptOp::Mul; return 11;
      case ScriptTok::Slash: op = ScriptOp::Div; return 11;
      case ScriptTok::Percent: op = ScriptOp::Mod; return 11;
      default: return 0;
      }
   }

   // Precedence climbing: takes operators whose power is at least minPower and leaves weaker ones
   // to the caller. In `1 + 2 * 3` the right side of '+' is read with minimum 11, so it takes `2 *
   // 3` whole.
   ExprNode* parseBinary(int minPower) {
      ExprNode* left = parseUnary();
      for (;;) {
         ScriptOp op = ScriptOp::None;
         int power = binaryPower(type(), op);
         if (power == 0 || power < minPower)
            return left;
         const ScriptToken& t = next();
         // Asking for one more than this power groups equal operators to the left: in `1 - 2 - 3`
         // the right side stops after 2, giving `(1 - 2) - 3`. The rising minimum also bounds this
         // recursion, so it needs no guard.
         ExprNode* right = parseBinary(power + 1);
         auto* b = arena.make<BinaryExpr>(t.line, op, left, right);
         inherit(b, left);
         inherit(b, right);
         left = checked(b);
      }
   }

   ExprNode* parseConditional() {
      ExprNode* c = parseBinary(1);
      if (type() != ScriptTok::Question)
         return c;
      // Taken after the '?' is seen, so expressions without a conditional do not add to the
      // nesting count.
      NestGuard guard(*this);
      const ScriptToken& q = next();
      // The middle part may hold an assignment, as the ':' ends it clearly.
      ExprNode* a = parseExpr();
      expect(ScriptTok::Colon, "':'");
      // Recursing here groups to the right: `a ? b : c ? d : e` means `a ? b : (c ? d : e)`.
      ExprNode* b = parseConditional();
      auto* n = arena.make<ConditionalExpr>(q.line, c, a, b);
      inherit(n, c);
      inherit(n, a);
      inherit(n, b);
      return checked(n);
   }

   // ScriptOp::None is returned both for a plain '=' and for a token that is no assignment;
   // isAssign tells the two apart.
   static ScriptOp assignOp(ScriptTok t, bool& isAssign) {
      isAssign = true;
      switch (t) {
      case ScriptTok::Assign: return ScriptOp::None;
      case ScriptTok::AddAssign: return ScriptOp::Add;
      case ScriptTok::SubAssign: return ScriptOp::Sub;
      case ScriptTok::MulAssign: return ScriptOp::Mul;
      case ScriptTok::DivAssign: return ScriptOp::Div;
      case ScriptTok::ModAssign: return ScriptOp::Mod;
      case ScriptTok::AndAssign: return ScriptOp::BitAnd;
      case ScriptTok::OrAssign: return ScriptOp::BitOr;
      case ScriptTok::XorAssign: return ScriptOp::BitXor;
      case ScriptTok::ShlAssign: return ScriptOp::Shl;
      case ScriptTok::ShrAssign: return ScriptOp::Shr;
      default: isAssign = false; return ScriptOp::None;
      }
   }

   ExprNode* parseExpr() {
      // The left side is read as a full conditional and judged afterwards, so `%a + %b = 1` is
      // refused because its left side is a sum.
      ExprNode* target = parseConditional();
      bool isAssign = false;
      ScriptOp op = assignOp(type(), isAssign);
      if (!isAssign)
         return target;
      if (!isLvalue(target))
         fail("cannot assign to this");
      NestGuard guard(*this);
      const ScriptToken& t = next();
      // The recursion makes assignment group to the right: `%a = %b = 1` assigns `%b` first in the
      // tree.
      ExprNode* value = parseExpr();
      auto* a = arena.make<AssignExpr>(t.line, op, target, value);
      // The target counts as well, since its object or index expressions may contain calls.
      inherit(a, target);
      inherit(a, value);
      if (isLocalTarget(target))
         a->flags |= ExprWritesLocal;
      if (target->kind == ExprKind::Field)
         a->flags |= ExprMayRunCode;
      return checked(a);
   }

   // ---- statements ----
   ScriptSpan<StmtNode*> parseBlockBody() {
      // '{' already consumed
      std::vector<StmtNode*> body;
      while (!accept(ScriptTok::RBrace)) {
         // Checked before parsing on, so an unclosed block reports the missing brace and not a
         // missing expression.
         if (type() == ScriptTok::End)
            fail("expected '}'");
         // A lone ';' gives null and leaves no node in the body.
         if (StmtNode* s = parseStatement())
            body.push_back(s);
      }
      return arena.copy(body);
   }

   // Statements up to the next case label, default label or the closing brace.
   ScriptSpan<StmtNode*> parseCaseBody() {
      std::vector<StmtNode*> body;
      // The token that ends the body is left for parseSwitch. A nested switch consumes its own
      // labels, so they do not end this body.
      while (type() != ScriptTok::KwCase && type() != ScriptTok::KwDefault && type() != ScriptTok::RBrace) {
         if (type() == ScriptTok::End)
            fail("expected '}'");
         if (StmtNode* s = parseStatement())
            body.push_back(s);
      }
      return arena.copy(body);
   }

   // Handles both switch keywords; isString records which one was written.
   StmtNode* parseSwitch() {
      const ScriptToken& kw = next();
      auto* s = arena.make<SwitchStmt>(kw.line);
      s->isString = kw.type == ScriptTok::KwSwitchStr;
      expect(ScriptTok::LParen, "'('");
      s->value = parseExpr();
      expect(ScriptTok::RParen, "')'");
      expect(ScriptTok::LBrace, "'{'");
      std::vector<SwitchCase> cases;
      while (!accept(ScriptTok::RBrace)) {
         if (type() == ScriptTok::KwCase) {
            SwitchCase c{};
            c.line = next().line;
            std::vector<ExprNode*> values;
            // Read below the level of assignment and `?:`, so those need parentheses in a case
            // value.
            values.push_back(parseBinary(1));
            // `or` is an ordinary name to the lexer and has meaning only here, in any case. `case
            // 1 or 2:` gives one case with two values.
            while (type() == ScriptTok::Ident && strcasecmp(peek().text.c_str(), "or") == 0) {
               next();
               values.push_back(parseBinary(1));
            }
            expect(ScriptTok::Colon, "':'");
            c.values = arena.copy(values);
            c.body = parseCaseBody();
            cases.push_back(c);
         } else if (type() == ScriptTok::KwDefault) {
            // The default label may stand anywhere among the cases. Its body is kept apart from
            // them, so its position is not recorded.
            if (s->hasDefault)
               fail("a second default label");
            next();
            expect(ScriptTok::Colon, "':'");
            s->hasDefault = true;
            s->defaultBody = parseCaseBody();
         } else {
            fail("expected 'case' or 'default'");
         }
      }
      s->cases = arena.copy(cases);
      return s;
   }

   // An `else if` chain is gathered in a loop into one node with several arms, so a long chain
   // does not add nesting.
   StmtNode* parseIf() {
      const ScriptToken& kw = next();
      std::vector<IfArm> arms;
      StmtNode* elseBody = nullptr;
      for (;;) {
         expect(ScriptTok::LParen, "'('");
         IfArm arm{};
         arm.cond = parseExpr();
         expect(ScriptTok::RParen, "')'");
         arm.body = parseStatementOrEmpty();
         arms.push_back(arm);
         // The innermost if looks for an else first, so in `if (a) if (b) x(); else y();` the else
         // belongs to `if (b)`.
         if (!accept(ScriptTok::KwElse))
            break;
         if (accept(ScriptTok::KwIf))
            continue;
         elseBody = parseStatementOrEmpty();
         break;
      }
      return arena.make<IfStmt>(kw.line, arena.copy(arms), elseBody);
   }

   // A loop or if body; a lone ';' is an empty body.
   StmtNode* parseStatementOrEmpty() {
      // Noted before parsing, because an empty body has consumed its ';' by the time the block is
      // made.
      U32 line = peek().line;
      StmtNode* s = parseStatement();
      return s ? s : arena.make<BlockStmt>(line, ScriptSpan<StmtNode*>());
   }

   StmtNode* parseStatement() {
      // Nested blocks, loops and ifs pass through here on the way down, so this one guard limits
      // them.
      NestGuard guard(*this);
      const ScriptToken& t = peek();
      switch (t.type) {
      // The one case that returns null; callers must drop it or replace it with an empty block.
      case ScriptTok::Semicolon: next(); return nullptr;
      case ScriptTok::LBrace: next(); return arena.make<BlockStmt>(t.line, parseBlockBody());
      case ScriptTok::KwIf: return parseIf();
      case ScriptTok::KwWhile: {
         next();
         auto* l = arena.make<LoopStmt>(StmtKind::While, t.line);
         expect(ScriptTok::LParen, "'('");
         l->cond = parseExpr();
         expect(ScriptTok::RParen, "')'");
         l->body = parseStatementOrEmpty();
         return l;
      }
      case ScriptTok::KwDo: {
         next();
         auto* l = arena.make<LoopStmt>(StmtKind::DoWhile, t.line);
         l->body = parseStatementOrEmpty();
         expect(ScriptTok::KwWhile, "'while'");
         expect(ScriptTok::LParen, "'('");
         l->cond = parseExpr();
         expect(ScriptTok::RParen, "')'");
         expect(ScriptTok::Semicolon, "';'");
         return l;
      }
      case ScriptTok::KwFor: {
         next();
         auto* l = arena.make<LoopStmt>(StmtKind::For, t.line);
         expect(ScriptTok::LParen, "'('");
         // The three parts of the header are optional, and `for (;;)` is accepted. An omitted part
         // is not assigned.
         if (type() != ScriptTok::Semicolon)
            l->init = parseExpr();
         expect(ScriptTok::Semicolon, "';'");
         if (type() != ScriptTok::Semicolon)
            l->cond = parseExpr();
         expect(ScriptTok::Semicolon, "';'");
         if (type() != ScriptTok::RParen)
            l->step = parseExpr();
         expect(ScriptTok::RParen, "')'");
         l->body = parseStatementOrEmpty();
         return l;
      }
      case ScriptTok::KwSwitch:
      case ScriptTok::KwSwitchStr: return parseSwitch();
      case ScriptTok::KwBreak:
      case ScriptTok::KwContinue:
         next();
         expect(ScriptTok::Semicolon, "';'");
         return arena.make<StmtNode>(t.type == ScriptTok::KwBreak ? StmtKind::Break : StmtKind::Continue, t.line);
      case ScriptTok::KwReturn: {
         next();
         // Stays null for a bare `return;`.
         ExprNode* v = nullptr;
         if (type() != ScriptTok::Semicolon)
            v = parseExpr();
         expect(ScriptTok::Semicolon, "';'");
         return arena.make<ReturnStmt>(t.line, v);
      }
      // fail does not return, so these cases cannot fall through into the next.
      case ScriptTok::KwFunction: fail("a function can only be declared at the top level");
      case ScriptTok::KwPackage: fail("a package can only be declared at the top level");
      case ScriptTok::KwCase:
      case ScriptTok::KwDefault: fail("a case label outside a switch");
      case ScriptTok::KwElse: fail("'else' without 'if'");
      default: break;
      }
      // Whatever starts no statement above must be an expression closed by ';'.
      ExprNode* e = parseExpr();
      expect(ScriptTok::Semicolon, "';'");
      return arena.make<ExprStmt>(t.line, e);
   }

   // package is the interned name of the enclosing package, or null for a function outside one.
   FunctionStmt* parseFunction(StringTableEntry package) {
      const ScriptToken& kw = expect(ScriptTok::KwFunction, "'function'");
      const ScriptToken& nameTok = expect(ScriptTok::Ident, "a function name");
      auto* f = arena.make<FunctionStmt>(kw.line);
      std::string_view full(nameTok.text);
      size_t sep = full.rfind("::");
      if (sep == std::string_view::npos) {
         f->name = intern(full);
      } else {
         // Splits at the last `::`, as call does, so declarations and calls of the same name
         // divide alike.
         f->ns = intern(full.substr(0, sep));
         f->name = intern(full.substr(sep + 2));
      }
      f->package = package;

      LocalScope locals;
      // Saved so that statements after this function add their locals to the file's scope again.
      LocalScope* outer = scope;
      scope = &locals;
      expect(ScriptTok::LParen, "'('");
      std::vector<StringTableEntry> params;
      if (type() != ScriptTok::RParen) {
         do {
            const ScriptToken& p = expect(ScriptTok::LocalVar, "a parameter (%name)");
            // Interned without the '%', the same form variable uses, so uses in the body find the
            // parameter's slot.
            params.push_back(intern(p.text));
         } while (accept(ScriptTok::Comma));
      }
      expect(ScriptTok::RParen, "')'");
      // Parameters take the first slots, in order, even when a name repeats (the last one wins
      // for lookups by name).
      for (StringTableEntry p : params) {
         // Overwrites an earlier entry, where add would keep it. For (%a, %b, %a) the slots are a,
         // b, a and the name a maps to slot 2.
         locals.index[p] = static_cast<U32>(locals.names.size());
         locals.names.push_back(p);
      }
      locals.numParams = static_cast<U32>(params.size());
      expect(ScriptTok::LBrace, "'{'");
      // Must come before the names are copied, since locals first mentioned in the body are added
      // after the parameters while it is parsed.
      f->fn.body = parseBlockBody();
      f->fn.locals = arena.copy(locals.names);
      f->fn.numParams = locals.numParams;
      scope = outer;
      return f;
   }

   // Functions and loose statements go into one body in source order.
   void parseProgram(ScriptProgram& out) {
      LocalScope top;
      scope = &top;
      std::vector<StmtNode*> body;
      while (type() != ScriptTok::End) {
         if (type() == ScriptTok::KwFunction) {
            body.push_back(parseFunction(nullptr));
         } else if (type() == ScriptTok::KwPackage) {
            next();
            const ScriptToken& name = expect(ScriptTok::Ident, "a package name");
            StringTableEntry pkg = intern(name.text);
            expect(ScriptTok::LBrace, "'{'");
            while (!accept(ScriptTok::RBrace)) {
               if (type() != ScriptTok::KwFunction)
                  fail("a package holds only function declarations");
               // A package makes no node of its own; its functions join the program's body and
               // carry its name.
               body.push_back(parseFunction(pkg));
            }
            // The ';' after a package's closing brace is optional.
            accept(ScriptTok::Semicolon);
         } else if (StmtNode* s = parseStatement()) {
            body.push_back(s);
         }
      }
      // out is written only once everything has parsed, so a syntax error leaves it as it was.
      out.top.body = arena.copy(body);
      out.top.locals = arena.copy(top.names);
      out.top.numParams = 0;
      // top ends with this function, so the pointer to it is cleared.
      scope = nullptr;
   }
};

// The source must stay in place during the call because tokens view it. The tree does not:
// literals are copied into the arena and names are interned. The error fields are set only on
// failure.
bool ScriptParser::parse(std::string_view source, ScriptProgram& out) {
   Impl impl(mArena);
   ScriptLexer lexer(source);
   if (!lexer.tokenize(impl.toks)) {
      mErrorLine = lexer.errorLine();
      mErrorMessage = lexer.errorText() + " near '" + lexer.errorNear() + "'";
      return false;
   }
   try {
      // Only ParseFailure is caught; other exceptions, such as running out of memory, go on to the
      // caller.
      impl.parseProgram(out);
   } catch (const ParseFailure& f) {
      mErrorLine = f.line;
      mErrorMessage = f.message;
      return false;
   }
   return true;
}
