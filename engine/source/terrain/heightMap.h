// HeightMap: a grid of 16-bit height samples, read from and written to 16-bit grayscale PNG files
// (the form in which terrain tools exchange height maps: one sample per pixel, row 0 at the top
// of the image being row 0 of the grid, 0 the lowest and 65535 the highest). Terrain blocks and
// the Atlas builder read their heights this way.
//   HeightMap map;
//   std::string error;
//   if (!map.readPng("terrains/hills.png", &error)) Con::errorf("%s", error.c_str());
//   U16 h = map.at(x, y);
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

class HeightMap {
public:
   // Larger images are refused before anything is allocated for them.
   static constexpr U32 MaxDimension = 8193;

   HeightMap() = default;
   HeightMap(U32 width, U32 height) : mWidth(width), mHeight(height), mSamples(size_t(width) * height, 0) {}

   U32 getWidth() const { return mWidth; }
   U32 getHeight() const { return mHeight; }
   U16 at(U32 x, U32 y) const { return mSamples[size_t(y) * mWidth + x]; }
   void set(U32 x, U32 y, U16 v) { mSamples[size_t(y) * mWidth + x] = v; }
   const std::vector<U16>& samples() const { return mSamples; }

   // Reads a 16-bit grayscale PNG; false with the reason in `error` for anything else (another
   // depth or colour type, a truncated or damaged file, a side of 0 or past `maxDimension`).
   bool readPng(const std::string& path, std::string* error, U32 maxDimension = MaxDimension);
   bool readPngMemory(const U8* data, size_t size, std::string* error, U32 maxDimension = MaxDimension);
   bool writePng(const std::string& path, std::string* error) const;

private:
   U32 mWidth = 0, mHeight = 0;
   std::vector<U16> mSamples;   // row by row
};
