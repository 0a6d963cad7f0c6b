// GFont: the bitmap font text is drawn with. Every face name gives the engine's bundled font,
// scaled by the whole factor nearest to the asked size; fonts are shared per face and size.
//   std::shared_ptr<GFont> f = GFont::create("Arial", 14);
//   S32 w = f->getStrWidth("Score");   S32 h = f->getHeight();
// The bundled font is fixed-width: ASCII 32..126 have glyphs; '\t' moves to the next stop, every
// TabSpaces cells from the start of the line; other control bytes (below 32, and 127) have no
// width; a byte above 127 draws a box, except UTF-8 continuation bytes, which have no width (so
// one box stands for one character).
#pragma once

#include "platform/types.h"

#include <memory>
#include <string>

class GFont {
public:
   // The bundled font's cell at scale 1, and where its baseline is (rows above it).
   static constexpr S32 BaseCellWidth = 6;
   static constexpr S32 BaseCellHeight = 12;
   static constexpr S32 BaseBaseline = 9;
   static constexpr S32 GlyphRows = 9;    // glyph data rows, starting at GlyphTopRow of the cell
   static constexpr S32 GlyphTopRow = 2;
   static constexpr S32 TabSpaces = 4;

   // Never nullptr: an empty face name is the bundled font too. Size 0 counts as 1.
   static std::shared_ptr<GFont> create(const char* faceName, U32 size);

   const std::string& getFaceName() const { return mFaceName; }
   U32 getSize() const { return mSize; }
   S32 getScale() const { return mScale; }

   // Pixel height of a line, and the rows from its top to the baseline.
   S32 getHeight() const { return BaseCellHeight * mScale; }
   S32 getBaseline() const { return BaseBaseline * mScale; }
   // Height above and below the baseline.
   S32 getAscent() const { return getBaseline(); }
   S32 getDescent() const { return getHeight() - getBaseline(); }

   S32 getCharWidth(char c) const;
   // The widest line of the text ('\n' separates lines), tabs included.
   S32 getStrWidth(const char* text) const;
   // As getStrWidth for the first `n` bytes.
   S32 getStrNWidth(const char* text, U32 n) const;

   // Glyph of byte `c` at scale 1: GlyphRows masks, bit (BaseCellWidth - 1 - x) set for column x.
   // nullptr for a byte that draws nothing.
   static const U8* getGlyph(unsigned char c);

   GFont(const char* faceName, U32 size);   // use create(): it shares fonts

private:
   std::string mFaceName;
   U32 mSize;
   S32 mScale;
};
