// The script lexer: turns source text into tokens for the parser. Identifiers keep their `::`
// parts (`Enemy::think`, `$pref::Audio::volume` are one token each); string literals come out
// decoded (escapes resolved, colour escapes as single control bytes); numbers come out parsed.
//
//   ScriptLexer lex(source);
//   std::vector<ScriptToken> tokens;
//   if (!lex.tokenize(tokens)) report(lex.errorLine(), lex.errorText());
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>
#include <vector>

// Colour escapes in strings become these bytes. 0x01 is kept for the tagged-string marker, and
// tab, newline and carriage return keep their meaning, so \c0..\c9 use the remaining low bytes.
namespace ScriptColor {
constexpr char TagMarker = 0x01;                 // first byte of a tagged string's value
constexpr char Colors[10] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0B, 0x0C, 0x0E};   // \c0..\c9
constexpr char Reset = 0x0F;                     // \cr
constexpr char Push = 0x10;                      // \cp
constexpr char Pop = 0x11;                       // \co
}

enum class ScriptTok : U8 {
   End,
   Ident,        // name, maybe with "::" parts
   LocalVar,     // %name (text without the '%')
   GlobalVar,    // $name (text with the '$')
   Number,
   String,       // "text"
   Tagged,       // 'text'
   // keywords
   KwBreak, KwCase, KwContinue, KwDatablock, KwDefault, KwDo, KwElse, KwFalse, KwFor, KwFunction,
   KwIf, KwNew, KwPackage, KwReturn, KwSingleton, KwSwitch, KwSwitchStr, KwTrue, KwWhile,
   // punctuation and operators
   LParen, RParen, LBracket, RBracket, LBrace, RBrace, Comma, Semicolon, Colon, Question, Dot,
   Plus, Minus, Star, Slash, Percent, Not, Tilde, Amp, Pipe, Caret, Shl, Shr,
   Lt, Gt, Le, Ge, Eq, Ne, StrEq, StrNe, AndAnd, OrOr,
   Concat, Spc, Tab, Nl,
   Assign, AddAssign, SubAssign, MulAssign, DivAssign, ModAssign, AndAssign, OrAssign, XorAssign,
   ShlAssign, ShrAssign,
   PlusPlus, MinusMinus,
};

struct ScriptToken {
   ScriptTok type = ScriptTok::End;
   U32 line = 1;
   std::string_view raw;   // the token as written (for error messages)
   std::string text;       // identifier/variable name or decoded string
   F64 number = 0;
};

class ScriptLexer {
public:
   explicit ScriptLexer(std::string_view source) : mSrc(source) {}
   // False on a lexical error (bad character, unterminated string or comment).
   bool tokenize(std::vector<ScriptToken>& out);
   U32 errorLine() const { return mErrorLine; }
   const std::string& errorText() const { return mErrorText; }
   const std::string& errorNear() const { return mErrorNear; }

private:
   bool fail(U32 line, const char* what, std::string_view near);
   bool lexString(ScriptToken& tok, char quote);
   void lexNumber(ScriptToken& tok);
   void lexName(std::string& out);

   std::string_view mSrc;
   size_t mPos = 0;
   U32 mLine = 1;
   U32 mErrorLine = 0;
   std::string mErrorText;
   std::string mErrorNear;
};

const char* scriptTokenName(ScriptTok t);

// Source text for an error message: control bytes (a stray NUL, say) show as \xNN, so they
// neither cut the line nor reach the log raw.
std::string scriptPrintable(std::string_view text);
