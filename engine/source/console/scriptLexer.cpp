/*
 * Turns script source into a flat list of tokens in one forward pass, closed by an End token. The
 * main loop skips blanks and comments, looks at up to three characters to choose a kind of token,
 * and hands names, numbers and strings to scanners that move the shared cursor mPos and, for
 * strings, the line count. The first error stops the pass: its line, message and a printable
 * excerpt are stored and false is passed up. Raw views in the tokens point into the source, so
 * that text must outlive them.
 */
#include "console/scriptLexer.h"

#include <cstdlib>
#include <cstring>

namespace {

// Plain range tests do not depend on the locale, and bytes from 0x80 up are not name characters.
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have checked isHex, because whatever fails the first two tests is treated as 'A'
// to 'F'. For example 'b' gives 11.
int hexValue(char c) {
   if (isDigit(c))
      return c - '0';
   if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
   return c - 'A' + 10;
}

struct Keyword {
   const char* text;
   ScriptTok type;
};
// Keywords are lowercase; true and false are also accepted in any case.
const Keyword Keywords[] = {
   {"break", ScriptTok::KwBreak},         {"case", ScriptTok::KwCase},         {"continue", ScriptTok::KwContinue},
   {"datablock", ScriptTok::KwDatablock}, {"default", ScriptTok::KwDefault},   {"do", ScriptTok::KwDo},
   {"else", ScriptTok::KwElse},           {"for", ScriptTok::KwFor},           {"function", ScriptTok::KwFunction},
   {"if", ScriptTok::KwIf},               {"new", ScriptTok::KwNew},           {"package", ScriptTok::KwPackage},
   {"return", ScriptTok::KwReturn},       {"singleton", ScriptTok::KwSingleton}, {"switch", ScriptTok::KwSwitch},
   {"while", ScriptTok::KwWhile},
};

// Folds A-Z in a only, so b must be given in lowercase.
bool equalsNoCase(std::string_view a, const char* b) {
   size_t n = std::strlen(b);
   if (a.size() != n)
      return false;
   for (size_t i = 0; i < n; ++i) {
      char c = a[i];
      if (c >= 'A' && c <= 'Z')
         c = static_cast<char>(c - 'A' + 'a');
      if (c != b[i])
         return false;
   }
   return true;
}

} // namespace

std::string scriptPrintable(std::string_view text) {
   static const char Digits[] = "0123456789ABCDEF";
   std::string out;
   out.reserve(text.size());
   for (char c : text) {
      // Where char is signed, a byte from 0x80 up would be negative: it would pass the test for
      // control bytes and then index before Digits. As unsigned it is copied unchanged.
      auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) {
         out += "\\x";
         // The high and low half of the byte pick one digit each: 0x1F gives 1 and 15, written as
         // \x1F.
         out += Digits[u >> 4];
         out += Digits[u & 15];
      } else {
         out += c;
      }
   }
   return out;
}

// Returns false so that callers can record the error and leave in one statement.
bool ScriptLexer::fail(U32 line, const char* what, std::string_view near) {
   mErrorLine = line;
   mErrorText = what;
   // With no newline find gives npos, and substr then keeps the whole text.
   near = near.substr(0, near.find('\n'));
   // The cut to 40 bytes comes before escaping, so the stored excerpt can be up to 160 characters
   // long.
   mErrorNear = scriptPrintable(near.substr(0, 40));
   return false;
}

// The cursor must stand on a name start; for variables the caller has already stepped over the '%'
// or '$'.
void ScriptLexer::lexName(std::string& out) {
   // name ( "::" name )*
   size_t start = mPos;
   while (mPos < mSrc.size() && isNameChar(mSrc[mPos]))
      ++mPos;
   // The colons are taken only when another name follows. `a::b` is one name, while `a::` yields
   // the name a and two Colon tokens.
   while (mPos + 2 < mSrc.size() && mSrc[mPos] == ':' && mSrc[mPos + 1] == ':' && isNameStart(mSrc[mPos + 2])) {
      mPos += 2;
      while (mPos < mSrc.size() && isNameChar(mSrc[mPos]))
         ++mPos;
   }
   out.assign(mSrc.substr(start, mPos - start));
}

// Expects a digit, or a '.' with a digit after it, under the cursor.
void ScriptLexer::lexNumber(ScriptToken& tok) {
   size_t start = mPos;
   // Without a hex digit after the x this is no hex number: `0xg` becomes the number 0 and the
   // name xg.
   if (mSrc[mPos] == '0' && mPos + 2 < mSrc.size() && (mSrc[mPos + 1] == 'x' || mSrc[mPos + 1] == 'X') &&
       isHex(mSrc[mPos + 2])) {
      mPos += 2;
      // Summing in floating point means a long literal loses precision instead of wrapping round.
      // 0x1F runs 1, then 1 * 16 + 15 = 31.
      F64 v = 0;
      while (mPos < mSrc.size() && isHex(mSrc[mPos]))
         v = v * 16 + hexValue(mSrc[mPos++]);
      tok.number = v;
      return;
   }
   while (mPos < mSrc.size() && isDigit(mSrc[mPos]))
      ++mPos;
   // A '.' belongs to the number unless a name follows it: `1234.field` is an object's field,
   // while `1.5` and `2.` are numbers.
   if (mPos < mSrc.size() && mSrc[mPos] == '.' && !(mPos + 1 < mSrc.size() && isNameStart(mSrc[mPos + 1]))) {
      ++mPos;
      while (mPos < mSrc.size() && isDigit(mSrc[mPos]))
         ++mPos;
   }
   if (mPos < mSrc.size() && (mSrc[mPos] == 'e' || mSrc[mPos] == 'E')) {
      // Looks ahead with its own position and moves the cursor only once an exponent digit is
      // found, so `2e` stays the number 2 followed by the name e.
      size_t p = mPos + 1;
      if (p < mSrc.size() && (mSrc[p] == '+' || mSrc[p] == '-'))
         ++p;
      if (p < mSrc.size() && isDigit(mSrc[p])) {
         while (p < mSrc.size() && isDigit(mSrc[p]))
            ++p;
         mPos = p;
      }
   }
   // strtod needs a terminated string, which a view into the source is not; the copy also stops it
   // at the end of this token.
   std::string text(mSrc.substr(start, mPos - start));
   tok.number = std::strtod(text.c_str(), nullptr);
}

// Decodes up to the matching quote; the other kind of quote is ordinary text inside. On failure
// tok is left half filled and tokenize does not add it to the list.
bool ScriptLexer::lexString(ScriptToken& tok, char quote) {
   // An unterminated string runs to the end of the source, so the error gives the line where it
   // opened.
   U32 startLine = mLine;
   size_t start = mPos;
   ++mPos;   // opening quote
   std::string& out = tok.text;
   for (;;) {
      if (mPos >= mSrc.size())
         return fail(startLine, "unterminated string", mSrc.substr(start, 20));
      char c = mSrc[mPos++];
      if (c == quote)
         break;
      // A string may span lines, and its newlines must still be counted or later tokens would
      // report wrong lines.
      if (c == '\n') {
         ++mLine;
         out += c;
         continue;
      }
      if (c != '\\') {
         out += c;
         continue;
      }
      if (mPos >= mSrc.size())
         return fail(startLine, "unterminated string", mSrc.substr(start, 20));
      char e = mSrc[mPos++];
      switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case 'x':
         // Takes exactly two digits: `\x414` is the byte 4 * 16 + 1 = 65 ('A') followed by the
         // character 4.
         if (mPos + 1 < mSrc.size() && isHex(mSrc[mPos]) && isHex(mSrc[mPos + 1])) {
            out += static_cast<char>(hexValue(mSrc[mPos]) * 16 + hexValue(mSrc[mPos + 1]));
            mPos += 2;
         } else {
            // Both the backslash and the x are consumed by now, so going back two shows the escape
            // from its start.
            return fail(mLine, "bad \\x escape (two hex digits expected)", mSrc.substr(mPos - 2, 4));
         }
         break;
      case 'c': {
         // At the end of the source k is '\0', which matches no branch and ends in the error.
         char k = mPos < mSrc.size() ? mSrc[mPos] : '\0';
         // `\c3` picks Colors[3], the byte 0x05.
         if (isDigit(k))
            out += ScriptColor::Colors[k - '0'];
         else if (k == 'r')
            out += ScriptColor::Reset;
         else if (k == 'p')
            out += ScriptColor::Push;
         else if (k == 'o')
            out += ScriptColor::Pop;
         else
            return fail(mLine, "bad colour escape", mSrc.substr(mPos - 2, 3));
         ++mPos;
         break;
      }
      // The backslash is dropped and the newline kept. It needs its own case because the line must
      // be counted.
      case '\n':
         ++mLine;
         out += '\n';
         break;
      default:
         // An unknown escape keeps the character, as most C-like scripts expect.
         out += e;
         break;
      }
   }
   // Values are C strings to the engine functions, so a NUL (written as \x00 or as the raw byte)
   // ends the text; keeping it would make the interpreter and the engine disagree on the value.
   if (size_t nul = out.find('\0'); nul != std::string::npos)
      out.resize(nul);
   // The raw text includes both quotes and the escapes as written.
   tok.raw = mSrc.substr(start, mPos - start);
   return true;
}

// On success the list ends with End and is therefore not empty, which the parser's lookahead
// depends on. On failure it holds the tokens found before the error.
bool ScriptLexer::tokenize(std::vector<ScriptToken>& out) {
   out.clear();
   const size_t n = mSrc.size();
   for (;;) {
      // whitespace and comments
      for (;;) {
         if (mPos >= n)
            break;
         char c = mSrc[mPos];
         if (c == '\n') {
            ++mLine;
            ++mPos;
         } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++mPos;
         } else if (c == '/' && mPos + 1 < n && mSrc[mPos + 1] == '/') {
            // Stops at the newline, leaving it for the next turn to count.
            while (mPos < n && mSrc[mPos] != '\n')
               ++mPos;
         } else if (c == '/' && mPos + 1 < n && mSrc[mPos + 1] == '*') {
            U32 startLine = mLine;
            size_t end = mSrc.find("*/", mPos + 2);
            if (end == std::string_view::npos)
               return fail(startLine, "unterminated comment", "/*");
            for (size_t i = mPos; i < end; ++i)
               if (mSrc[i] == '\n')
                  ++mLine;
            mPos = end + 2;
         } else {
            break;
         }
      }

      ScriptToken tok;
      // Set after the blanks are skipped and before the token is read, so a string over several
      // lines carries its first line.
      tok.line = mLine;
      if (mPos >= n) {
         tok.type = ScriptTok::End;
         out.push_back(std::move(tok));
         return true;
      }
      size_t start = mPos;
      char c = mSrc[mPos];
      // Past the end these become '\0', which matches no second or third operator character, so
      // the cases below need no bounds checks.
      char c1 = mPos + 1 < n ? mSrc[mPos + 1] : '\0';
      char c2 = mPos + 2 < n ? mSrc[mPos + 2] : '\0';

      auto op = [&](ScriptTok t, size_t len) {
         tok.type = t;
         mPos += len;
      };

      if (isNameStart(c)) {
         lexName(tok.text);
         tok.type = ScriptTok::Ident;
         // The whole name is compared, so `a::break` is not a keyword. A keyword keeps its text as
         // well.
         std::string_view w(tok.text);
         if (w == "SPC")
            tok.type = ScriptTok::Spc;
         else if (w == "TAB")
            tok.type = ScriptTok::Tab;
         else if (w == "NL")
            tok.type = ScriptTok::Nl;
         else if (equalsNoCase(w, "true"))
            tok.type = ScriptTok::KwTrue;
         else if (equalsNoCase(w, "false"))
            tok.type = ScriptTok::KwFalse;
         else if (w == "switch" && mPos < n && mSrc[mPos] == '$') {
            // The '$' must touch the word. It is consumed here and thus becomes part of the
            // token's raw text.
            ++mPos;
            tok.type = ScriptTok::KwSwitchStr;
         } else {
            for (const Keyword& k : Keywords) {
               if (w == k.text) {
                  tok.type = k.type;
                  break;
               }
            }
         }
      } else if (isDigit(c) || (c == '.' && isDigit(c1))) {
         // `.5` starts a number here, while a '.' without a digit after it goes on to become Dot.
         tok.type = ScriptTok::Number;
         lexNumber(tok);
      } else if (c == '"' || c == '\'') {
         tok.type = c == '"' ? ScriptTok::String : ScriptTok::Tagged;
         if (!lexString(tok, c))
            return false;
      } else if (c == '%' && isNameStart(c1)) {
         // A '%' touching a name is a variable, so `a %b` gives a name and a local; modulo before
         // a name needs a space.
         ++mPos;
         lexName(tok.text);
         tok.type = ScriptTok::LocalVar;
      } else if (c == '$' && isNameStart(c1)) {
         ++mPos;
         lexName(tok.text);
         // Put back after the scan, because lexName replaces the whole text.
         tok.text.insert(tok.text.begin(), '$');
         tok.type = ScriptTok::GlobalVar;
      } else {
         switch (c) {
         case '(': op(ScriptTok::LParen, 1); break;
         case ')': op(ScriptTok::RParen, 1); break;
         case '[': op(ScriptTok::LBracket, 1); break;
         case ']': op(ScriptTok::RBracket, 1); break;
         case '{': op(ScriptTok::LBrace, 1); break;
         case '}': op(ScriptTok::RBrace, 1); break;
         case ',': op(ScriptTok::Comma, 1); break;
         case ';': op(ScriptTok::Semicolon, 1); break;
         case ':': op(ScriptTok::Colon, 1); break;
         case '?': op(ScriptTok::Question, 1); break;
         case '.': op(ScriptTok::Dot, 1); break;
         case '@': op(ScriptTok::Concat, 1); break;
         case '~': op(ScriptTok::Tilde, 1); break;
         case '+':
            if (c1 == '+') op(ScriptTok::PlusPlus, 2);
            else if (c1 == '=') op(ScriptTok::AddAssign, 2);
            else op(ScriptTok::Plus, 1);
            break;
         case '-':
            if (c1 == '-') op(ScriptTok::MinusMinus, 2);
            else if (c1 == '=') op(ScriptTok::SubAssign, 2);
            else op(ScriptTok::Minus, 1);
            break;
         case '*': c1 == '=' ? op(ScriptTok::MulAssign, 2) : op(ScriptTok::Star, 1); break;
         case '/': c1 == '=' ? op(ScriptTok::DivAssign, 2) : op(ScriptTok::Slash, 1); break;
         case '%': c1 == '=' ? op(ScriptTok::ModAssign, 2) : op(ScriptTok::Percent, 1); break;
         case '^': c1 == '=' ? op(ScriptTok::XorAssign, 2) : op(ScriptTok::Caret, 1); break;
         case '&':
            if (c1 == '&') op(ScriptTok::AndAnd, 2);
            else if (c1 == '=') op(ScriptTok::AndAssign, 2);
            else op(ScriptTok::Amp, 1);
            break;
         case '|':
            if (c1 == '|') op(ScriptTok::OrOr, 2);
            else if (c1 == '=') op(ScriptTok::OrAssign, 2);
            else op(ScriptTok::Pipe, 1);
            break;
         case '<':
            // The longest spelling is tried first: `<<=`, then `<<`, `<=` and `<`.
            if (c1 == '<') c2 == '=' ? op(ScriptTok::ShlAssign, 3) : op(ScriptTok::Shl, 2);
            else if (c1 == '=') op(ScriptTok::Le, 2);
            else op(ScriptTok::Lt, 1);
            break;
         case '>':
            if (c1 == '>') c2 == '=' ? op(ScriptTok::ShrAssign, 3) : op(ScriptTok::Shr, 2);
            else if (c1 == '=') op(ScriptTok::Ge, 2);
            else op(ScriptTok::Gt, 1);
            break;
         case '=': c1 == '=' ? op(ScriptTok::Eq, 2) : op(ScriptTok::Assign, 1); break;
         case '!':
            // `!$=` needs all three characters, so `!$flag` still reads as Not followed by a
            // global.
            if (c1 == '=') op(ScriptTok::Ne, 2);
            else if (c1 == '$' && c2 == '=') op(ScriptTok::StrNe, 3);
            else op(ScriptTok::Not, 1);
            break;
         case '$':
            // Globals were taken by the branch above, so a '$' that reaches this case is either
            // `$=` or an error.
            if (c1 == '=') {
               op(ScriptTok::StrEq, 2);
               break;
            }
            return fail(mLine, "bad character", mSrc.substr(mPos, 1));
         default:
            return fail(mLine, "bad character", mSrc.substr(mPos, 1));
         }
      }
      // Strings have set their raw text already; for the other tokens it is whatever the cursor
      // passed since start, including a sigil.
      if (tok.raw.empty())
         tok.raw = mSrc.substr(start, mPos - start);
      out.push_back(std::move(tok));
   }
}

// Gives a wording for the tokens that carry a value, and for End; keywords and operators share the
// general "token".
const char* scriptTokenName(ScriptTok t) {
   switch (t) {
   case ScriptTok::End: return "end of file";
   case ScriptTok::Ident: return "name";
   case ScriptTok::LocalVar: return "local variable";
   case ScriptTok::GlobalVar: return "global variable";
   case ScriptTok::Number: return "number";
   case ScriptTok::String: return "string";
   case ScriptTok::Tagged: return "tagged string";
   default: return "token";
   }
}
