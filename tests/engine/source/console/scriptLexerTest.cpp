/*
 * Checks how ScriptLexer cuts script source into tokens, covering their types, decoded text,
 * numeric values and line numbers, and the errors it gives for text it cannot cut. Two helpers run
 * a new lexer over a source string and expect success, one returning whole tokens and the other
 * just their types. The error test drives the lexer directly because it needs the false result,
 * the line and the message. A successful list closes with an End token, which the expected sizes
 * and sequences include.
 */
#include "console/scriptLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<ScriptToken> lex(const std::string& src) {
   ScriptLexer lexer(src);
   std::vector<ScriptToken> toks;
   // An ASSERT cannot be used in a function that returns a value, so a failure is recorded with
   // the lexer's message and the vector is returned regardless.
   EXPECT_TRUE(lexer.tokenize(toks)) << lexer.errorText();
   return toks;
}

std::vector<ScriptTok> types(const std::string& src) {
   std::vector<ScriptTok> out;
   for (const ScriptToken& t : lex(src))
      out.push_back(t.type);
   return out;
}

} // namespace

TEST(ScriptLexer, NumbersInEveryWrittenForm) {
   struct Case {
      const char* text;
      double value;
   } cases[] = {
      {"42", 42}, {"0x1F", 31}, {"0XfF", 255}, {"2.5", 2.5}, {"15e-1", 1.5}, {"1.5E+000", 1.5}, {".5", 0.5}, {"007", 7},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      auto toks = lex(c.text);
      // One number plus End. If "15e-1" were cut after 15, the extra tokens would show up here.
      ASSERT_EQ(toks.size(), 2u);
      EXPECT_EQ(toks[0].type, ScriptTok::Number);
      EXPECT_DOUBLE_EQ(toks[0].number, c.value);
   }
}

TEST(ScriptLexer, DotAfterANumberIsAFieldAccessUnlessADigitFollows) {
   EXPECT_EQ(types("1234.field"),
             (std::vector<ScriptTok>{ScriptTok::Number, ScriptTok::Dot, ScriptTok::Ident, ScriptTok::End}));
   auto toks = lex("12.75");
   ASSERT_EQ(toks.size(), 2u);
   EXPECT_DOUBLE_EQ(toks[0].number, 12.75);
   // Before ';' the dot is taken into the number, while before a letter, as in "2.e", it becomes a
   // token of its own that starts a field access.
   EXPECT_EQ(types("2.;"), (std::vector<ScriptTok>{ScriptTok::Number, ScriptTok::Semicolon, ScriptTok::End}));
   EXPECT_EQ(types("2.e"), (std::vector<ScriptTok>{ScriptTok::Number, ScriptTok::Dot, ScriptTok::Ident, ScriptTok::End}));
}

TEST(ScriptLexer, StringEscapesDecode) {
   // The raw literal passes the backslashes through untouched, so it is the lexer that decodes
   // them: \x41 becomes 'A' and \x7a becomes 'z'.
   auto toks = lex(R"("a\nb\r\t\\\"\'\x41\x7a")");
   ASSERT_EQ(toks[0].type, ScriptTok::String);
   EXPECT_EQ(toks[0].text, std::string("a\nb\r\t\\\"'Az"));
}

TEST(ScriptLexer, ColourEscapesAreSingleControlBytes) {
   auto toks = lex(R"("\c0\c9\cr\cp\co")");
   const std::string& t = toks[0].text;
   // Each escape is three characters in the source and one byte in the result, so five escapes
   // give five bytes.
   ASSERT_EQ(t.size(), 5u);
   EXPECT_EQ(t[0], ScriptColor::Colors[0]);
   EXPECT_EQ(t[1], ScriptColor::Colors[9]);
   EXPECT_EQ(t[2], ScriptColor::Reset);
   EXPECT_EQ(t[3], ScriptColor::Push);
   EXPECT_EQ(t[4], ScriptColor::Pop);
   // None of them collides with the tag marker or with characters that mean something in text.
   for (char c : t) {
      EXPECT_NE(c, ScriptColor::TagMarker);
      EXPECT_NE(c, '\t');
      EXPECT_NE(c, '\n');
      EXPECT_NE(c, '\r');
      EXPECT_NE(c, '\0');
   }
}

TEST(ScriptLexer, NamesKeepTheirNamespaceParts) {
   auto toks = lex("Enemy::think $pref::Audio::volume %this::x Parent::onAdd");
   ASSERT_EQ(toks.size(), 5u);
   EXPECT_EQ(toks[0].type, ScriptTok::Ident);
   EXPECT_EQ(toks[0].text, "Enemy::think");
   EXPECT_EQ(toks[1].type, ScriptTok::GlobalVar);
   // A global keeps its '$' in the token text, whereas a local loses its '%', as "this::x" below
   // shows. The token type tells them apart.
   EXPECT_EQ(toks[1].text, "$pref::Audio::volume");
   EXPECT_EQ(toks[2].type, ScriptTok::LocalVar);
   EXPECT_EQ(toks[2].text, "this::x");
   EXPECT_EQ(toks[3].text, "Parent::onAdd");
}

TEST(ScriptLexer, OperatorsTakeTheLongestMatch) {
   EXPECT_EQ(types("$= !$= != ! <<= << <= >>= >= ++ += -- -= && &= || |= ^= %= %x"),
             (std::vector<ScriptTok>{ScriptTok::StrEq, ScriptTok::StrNe, ScriptTok::Ne, ScriptTok::Not,
                                     ScriptTok::ShlAssign, ScriptTok::Shl, ScriptTok::Le, ScriptTok::ShrAssign,
                                     ScriptTok::Ge, ScriptTok::PlusPlus, ScriptTok::AddAssign, ScriptTok::MinusMinus,
                                     ScriptTok::SubAssign, ScriptTok::AndAnd, ScriptTok::AndAssign, ScriptTok::OrOr,
                                     ScriptTok::OrAssign, ScriptTok::XorAssign, ScriptTok::ModAssign,
                                     ScriptTok::LocalVar, ScriptTok::End}));
   // A '%' followed by a space is the modulo operator; directly before a name it starts a local
   // variable.
   EXPECT_EQ(types("%a % %b"),
             (std::vector<ScriptTok>{ScriptTok::LocalVar, ScriptTok::Percent, ScriptTok::LocalVar, ScriptTok::End}));
}

TEST(ScriptLexer, KeywordsAreLowercaseButTrueAndFalseTakeAnyCase) {
   // IF and spc fall back to plain identifiers, and "switch$" is a single token, not "switch"
   // followed by a '$'.
   EXPECT_EQ(types("if IF true TRUE False switch$ switch SPC spc"),
             (std::vector<ScriptTok>{ScriptTok::KwIf, ScriptTok::Ident, ScriptTok::KwTrue, ScriptTok::KwTrue,
                                     ScriptTok::KwFalse, ScriptTok::KwSwitchStr, ScriptTok::KwSwitch, ScriptTok::Spc,
                                     ScriptTok::Ident, ScriptTok::End}));
}

TEST(ScriptLexer, CommentsAreSkippedAndLinesCounted) {
   auto toks = lex("a // one\n/* two\nthree */ b\n\"x\ny\" c");
   ASSERT_EQ(toks.size(), 5u);
   EXPECT_EQ(toks[0].line, 1u);
   EXPECT_EQ(toks[1].line, 3u);
   // A string carries the line it starts on, not the one it ends on.
   EXPECT_EQ(toks[2].line, 4u);
   EXPECT_EQ(toks[3].line, 5u);   // after the string with a newline in it
}

TEST(ScriptLexer, LexicalErrorsGiveTheirLine) {
   // C++ escaping is removed first, so the last two sources reach the lexer as \xZZ, which has no
   // hex digits, and \cq, which names no colour code.
   struct Case {
      const char* src;
      U32 line;
      const char* what;
   } cases[] = {
      {"a\n\"open", 2, "unterminated string"},
      {"a\nb\n/* never closed", 3, "unterminated comment"},
      {"a # b", 1, "bad character"},
      {"\"\\xZZ\"", 1, "bad \\x escape"},
      {"\"\\cq\"", 1, "bad colour escape"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.src);
      ScriptLexer lexer(c.src);
      std::vector<ScriptToken> toks;
      EXPECT_FALSE(lexer.tokenize(toks));
      EXPECT_EQ(lexer.errorLine(), c.line);
      // Matches only part of the message, so the text around it is free to vary.
      EXPECT_NE(lexer.errorText().find(c.what), std::string::npos) << lexer.errorText();
   }
}
