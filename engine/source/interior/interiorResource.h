// InteriorResource: an interior's detail levels (see interior.h), read from a text file of convex
// brushes in the form level editors write them: entities in braces, each with "key" "value"
// pairs and brushes in braces; each brush line is one face, given by three points on its plane
// and the face's material (numbers after the material, such as texture alignment, are read
// past). A brush is the solid behind all its faces; the loader computes each hull's points,
// bounds, planes and surfaces from the planes alone.
//
//   // comment (also "#")
//   {
//   "classname" "worldspawn"                      detail level 0
//   {
//   ( 0 0 4 ) ( 0 4 4 ) ( 4 4 4 ) stone 0 0 0 1 1  one face: three points, then its material
//   ...                                            (at least four faces per brush)
//   }
//   }
//   {
//   "classname" "detail"                           a further detail level
//   "level" "1"                                    1, 2, ...: each once, none left out
//   "minPixels" "32"                               optional: the level's smallest size on screen
//   { ... brushes ... }
//   }
//
// The three points of a face turn clockwise seen from outside the brush, so the face's plane
// faces out. A face whose material is "NULL" is a null surface: it collides but is not drawn.
// Entities of any other class are read past (their brushes do not collide). Coordinates must be
// finite and within 1,000,000 of the origin. A file that breaks these rules, or a brush that
// encloses no volume, is refused whole with "InteriorResource: <file> (<line>): <what>".
//   std::shared_ptr<InteriorResource> r = InteriorResource::load("interiors/hut.brushes");
//   const Interior* level0 = r->getDetailLevel(0);
#pragma once

#include "interior/interior.h"

#include <memory>
#include <string>
#include <vector>

class InteriorResource {
public:
   static constexpr F32 MaxCoordinate = 1.0e6f;
   // Editors' brushes have a few dozen faces at most; computing a brush costs the cube of its
   // faces, so a file cannot make the loader work for minutes on one.
   static constexpr U32 MaxFacesPerBrush = 64;
   static constexpr U32 MaxBrushesPerLevel = 65535;   // hull indices are 16-bit
   static constexpr U32 MaxDetailLevels = 16;

   U32 getNumDetailLevels() const { return static_cast<U32>(mDetailLevels.size()); }
   const Interior* getDetailLevel(U32 i) const { return i < mDetailLevels.size() ? mDetailLevels[i].get() : nullptr; }
   const std::vector<std::string>& getMaterials() const { return mMaterials; }
   const std::string& getPath() const { return mPath; }

   // Reads a brush file's text; nullptr with "<file> (<line>): <what>" in `error` for a bad one.
   static std::shared_ptr<InteriorResource> parse(const std::string& text, const char* fileName, std::string* error);
   // Loads a file, sharing one copy per path (case does not count); nullptr and a console error
   // when missing or bad.
   static std::shared_ptr<InteriorResource> load(const char* path);
   static void purgeCache();

private:
   friend struct InteriorBuilder;
   std::vector<std::unique_ptr<Interior>> mDetailLevels;
   std::vector<std::string> mMaterials;
   std::string mPath;
};
