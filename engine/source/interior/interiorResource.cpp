/*
 * Turns the text of a brush file into an InteriorResource and keeps loaded ones in a cache shared
 * by path. parse checks the quotes, then pulls tokens from a Lexer into Levels holding Brushes of
 * Faces, each face being a plane with a material. Once the levels are sorted and found without
 * gaps, one InteriorBuilder takes them in order: it cuts each face's outline from the other
 * planes, checks that the brush is solid and appends its hull to the level's Interior. The
 * material list is shared by the whole file, while points are welded within one level. Any error
 * drops the whole result, so callers never see a half-built resource.
 */
#include "interior/interiorResource.h"

#include "console/console.h"
#include "scene/resourceCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace {

// Both load and parse apply this limit of 16,777,216 bytes, since parse can also be called with
// text that came from no file. The error messages in parse spell out the name, material and
// coordinate limits in digits, so change those texts along with the constants.
constexpr size_t MaxFileBytes = 16u << 20;
constexpr size_t MaxNameLength = 255;
constexpr U32 MaxMaterials = 65535;

// ---- tokens -------------------------------------------------------------------------------------

struct Token {
   enum Kind { End, Open, Close, LParen, RParen, Quoted, Word } kind = End;
   std::string text;
   S32 line = 0;
};

// Hands out one token per call and keeps returning End once the text is used up, so parse can test
// for End at any depth. It holds a reference to the text, which must outlive it.
class Lexer {
public:
   explicit Lexer(const std::string& text) : mText(text) {}

   Token next() {
      skipSpace();
      Token t;
      t.line = mLine;
      if (mPos >= mText.size())
         return t;
      char c = mText[mPos];
      if (c == '{' || c == '}' || c == '(' || c == ')') {
         ++mPos;
         t.kind = c == '{' ? Token::Open : c == '}' ? Token::Close : c == '(' ? Token::LParen : Token::RParen;
         return t;
      }
      if (c == '"') {
         size_t close = mText.find('"', mPos + 1);
         size_t nl = mText.find('\n', mPos + 1);
         t.kind = Token::Quoted;
         // The parser has checked that every text in quotes ends on its line.
         if (close == std::string::npos || (nl != std::string::npos && nl < close)) {
            t.kind = Token::End;
            mPos = mText.size();
            return t;
         }
         t.text = mText.substr(mPos + 1, close - mPos - 1);
         mPos = close + 1;
         return t;
      }
      size_t from = mPos;
      while (mPos < mText.size() && !std::isspace(static_cast<unsigned char>(mText[mPos])) &&
             std::string("{}()\"").find(mText[mPos]) == std::string::npos)
         ++mPos;
      t.kind = Token::Word;
      t.text = mText.substr(from, mPos - from);
      return t;
   }

private:
   // The only place that counts lines. That is enough because no other token contains a line
   // break.
   void skipSpace() {
      while (mPos < mText.size()) {
         char c = mText[mPos];
         if (c == '\n') {
            ++mLine;
            ++mPos;
         } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++mPos;
         } else if (c == '#' || (c == '/' && mPos + 1 < mText.size() && mText[mPos + 1] == '/')) {
            while (mPos < mText.size() && mText[mPos] != '\n')
               ++mPos;
         } else {
            break;
         }
      }
   }
   const std::string& mText;
   size_t mPos = 0;
   S32 mLine = 1;
};

// ---- brushes to hulls ---------------------------------------------------------------------------

// Clipping runs in double precision: the first polygon of a face is millions of units wide, and
// its corners must still land on the brush's true corners.
struct P3 {
   double x, y, z;
   P3 operator+(const P3& o) const { return {x + o.x, y + o.y, z + o.z}; }
   P3 operator-(const P3& o) const { return {x - o.x, y - o.y, z - o.z}; }
   P3 operator*(double s) const { return {x * s, y * s, z * s}; }
   double dot(const P3& o) const { return x * o.x + y * o.y + z * o.z; }
   P3 cross(const P3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
   double len() const { return std::sqrt(dot(*this)); }
};

struct Face {
   P3 normal;   // unit, out of the brush
   double d;    // normal . p + d = 0 on the plane
   std::string material;
   S32 line;
   // Corners in order, counter-clockwise seen from the front; empty when the other faces leave
   // nothing of this one.
   std::vector<P3> winding;
};

struct Brush {
   std::vector<Face> faces;
   S32 line;
};

struct Level {
   // Set only once the entity's class is known: 0 for worldspawn, the "level" value for a detail.
   S32 number = -1;
   F32 minPixels = 0.0f;
   std::vector<Brush> brushes;
   S32 line = 0;
};

// Cuts the winding to the back of the plane (normal . p + d <= 0).
void clipBehind(std::vector<P3>& w, const P3& n, double d) {
   // Corners within this distance count as behind the plane, so a corner that lies on it survives
   // rounding. This also lets a face keep its outline when cut by a copy of its own plane.
   const double eps = 1e-7;
   std::vector<P3> out;
   for (size_t i = 0; i < w.size(); ++i) {
      const P3& a = w[i];
      const P3& b = w[(i + 1) % w.size()];
      double da = n.dot(a) + d, db = n.dot(b) + d;
      if (da <= eps)
         out.push_back(a);
      // The edge crosses the plane, so the crossing point becomes a corner. With da = -2 and db =
      // 6, t = -2 / -8 = 0.25, a quarter of the way from a to b. The two distances differ here, so
      // the division is never by zero.
      if ((da <= eps) != (db <= eps)) {
         double t = da / (da - db);
         out.push_back(a + (b - a) * t);
      }
   }
   w.swap(out);
}

// The face's outline: a square far larger than any brush on its plane, cut by every other face.
void computeWinding(Face& f, const std::vector<Face>& all) {
   const double r = 4.0 * InteriorResource::MaxCoordinate;
   // The helper axis must not run along the normal, or the cross product would shrink towards zero
   // and could not be scaled to unit length. Below 0.9 the z axis is far enough away; otherwise x
   // is.
   P3 axis = std::fabs(f.normal.z) < 0.9 ? P3{0, 0, 1} : P3{1, 0, 0};
   P3 u = f.normal.cross(axis);
   u = u * (1.0 / u.len());
   P3 v = f.normal.cross(u);   // u x v = normal: the corners turn counter-clockwise from the front
   // The point of the plane nearest the origin: normal . c = -d, so the plane equation gives 0.
   P3 c = f.normal * -f.d;
   f.winding = {c - u * r - v * r, c + u * r - v * r, c + u * r + v * r, c - u * r + v * r};
   for (const Face& o : all) {
      if (&o == &f)
         continue;
      clipBehind(f.winding, o.normal, o.d);
      if (f.winding.size() < 3) {
         f.winding.clear();
         return;
      }
   }
}

} // namespace

// Builds the detail levels from parsed brushes.
struct InteriorBuilder {
   InteriorResource& res;
   std::map<std::string, U32> materialIndex;
   std::string error;

   // Returns the name's position in the resource's material list, adding it on first use. Names
   // are compared exactly, so "Stone" and "stone" get two entries.
   U32 material(const std::string& name) {
      auto it = materialIndex.find(name);
      if (it != materialIndex.end())
         return it->second;
      U32 i = static_cast<U32>(res.mMaterials.size());
      res.mMaterials.push_back(name);
      materialIndex[name] = i;
      return i;
   }

   // Checks one brush and appends it to the level as a convex hull. The hull refers to its points,
   // planes and surfaces as start and count ranges in the Interior's arrays, so the starts are
   // taken before anything is appended and the counts afterwards. A failure can leave some arrays
   // partly extended; the caller must then discard the Interior, as parse does.
   bool addBrush(Interior& in, Brush& b, U32 brushNo, std::unordered_map<U64, U32>& weld) {
      auto fail = [&](const std::string& what) {
         error = "(" + std::to_string(b.line) + "): brush " + std::to_string(brushNo) + " " + what;
         return false;
      };
      if (b.faces.size() < 4)
         return fail("has " + std::to_string(b.faces.size()) + " faces: a solid needs at least 4");
      // Every outline is computed before any face is dropped, because each one is cut by all the
      // planes of the brush.
      for (Face& f : b.faces)
         computeWinding(f, b.faces);
      // Faces that nothing is left of lie outside the others (one that cuts nothing); a plane
      // given twice keeps its first face.
      std::vector<Face*> kept;
      for (Face& f : b.faces) {
         if (f.winding.empty())
            continue;
         // Two copies of a plane do not cut each other, so both arrive here with the same outline.
         // Keeping both would count that side twice in the volume and in the surfaces.
         bool twice = false;
         for (Face* k : kept)
            twice = twice || (k->normal.dot(f.normal) > 1.0 - 1e-9 && std::fabs(k->d - f.d) < 1e-6);
         if (!twice)
            kept.push_back(&f);
      }
      // The volume, by tetrahedra from the first corner: none means the faces enclose nothing.
      double volume = 0.0;
      if (kept.size() >= 4) {
         // Each outline is split into a fan of triangles, and each triangle forms a tetrahedron
         // with this corner. For a cube of side 4, the three faces touching the corner add 0 and
         // the other three add 16 * 4 / 3 each, 64 in all. The outlines turn counter-clockwise
         // from outside, which makes the sum positive.
         P3 o = kept[0]->winding[0];
         for (Face* f : kept)
            for (size_t i = 1; i + 1 < f->winding.size(); ++i)
               volume += (f->winding[0] - o).dot((f->winding[i] - o).cross(f->winding[i + 1] - o)) / 6.0;
      }
      // Faces still reaching the first outline's far edges leave the solid open on some side.
      bool open = false;
      for (Face* f : kept)
         for (const P3& p : f->winding)
            open = open || std::fabs(p.x) > 2.0 * InteriorResource::MaxCoordinate ||
                   std::fabs(p.y) > 2.0 * InteriorResource::MaxCoordinate ||
                   std::fabs(p.z) > 2.0 * InteriorResource::MaxCoordinate;
      // Written as "not greater" so that a volume that is not a number is refused too.
      if (kept.size() < 4 || open || !(volume > 1e-6))
         return fail("encloses no volume");

      Interior::ConvexHull hull;
      hull.pointStart = static_cast<U32>(in.mHullPoints.size());
      hull.planeStart = static_cast<U32>(in.mHullPlanes.size());
      hull.surfaceStart = static_cast<U32>(in.mSurfaces.size());
      hull.nullSurfaceStart = static_cast<U32>(in.mNullSurfaces.size());
      std::vector<U32> hullPoints;
      // Returns the index of a corner in the level's point list, rounding to 1/1024 of a unit and
      // adding the point if it is new. 3.9998 and 4.0003 both become 4096 / 1024 = 4. The table
      // belongs to the level, so touching brushes share points.
      auto pointIndex = [&](const P3& p) {
         // Corners that two faces computed apart by rounding are one point.
         const double q = 1024.0;
         S64 kx = std::llround(p.x * q), ky = std::llround(p.y * q), kz = std::llround(p.z * q);
         U64 key = (U64(kx) * 73856093ull) ^ (U64(ky) * 19349663ull) ^ (U64(kz) * 83492791ull);
         // Keys can collide: a match must also be the same rounded point.
         for (U64 k = key;; ++k) {
            auto it = weld.find(k);
            if (it == weld.end()) {
               U32 i = static_cast<U32>(in.mPoints.size());
               in.mPoints.push_back(Point3F(F32(kx / q), F32(ky / q), F32(kz / q)));
               weld[k] = i;
               return i;
            }
            const Point3F& e = in.mPoints[it->second];
            if (std::llround(e.x * q) == kx && std::llround(e.y * q) == ky && std::llround(e.z * q) == kz)
               return it->second;
         }
      };
      for (Face* f : kept) {
         std::vector<U32> w;
         for (const P3& p : f->winding) {
            U32 i = pointIndex(p);
            // Rounding can merge neighbouring corners. Comparing with the last corner drops a
            // repeat in the middle, and comparing with the first drops one that closes the loop.
            if (w.empty() || (w.back() != i && w.front() != i))
               w.push_back(i);
         }
         if (w.size() < 3)
            continue;   // a sliver that rounding closed
         Interior::Surface s;
         s.windingStart = static_cast<U32>(in.mWindings.size());
         s.windingCount = static_cast<U32>(w.size());
         in.mWindings.insert(in.mWindings.end(), w.begin(), w.end());
         // Each surface gets a plane of its own, even where two brushes share one. A face skipped
         // above adds no plane, which is why the plane count is checked again below.
         s.planeIndex = static_cast<U32>(in.mPlanes.size());
         in.mPlanes.push_back(PlaneF(Point3F(F32(f->normal.x), F32(f->normal.y), F32(f->normal.z)), F32(f->d)));
         in.mHullPlanes.push_back(s.planeIndex);
         // Matches "NULL" in any case. The length is tested first because the comparison reads as
         // many characters of the literal as the name has.
         bool isNull = f->material.size() == 4 && std::equal(f->material.begin(), f->material.end(), "NULL",
                                                               [](char a, char c) { return std::toupper(a) == c; });
         s.material = material(f->material);
         (isNull ? in.mNullSurfaces : in.mSurfaces).push_back(s);
         // Neighbouring faces share corners, so each point is listed once per hull, in the order
         // it is first met.
         for (U32 i : w)
            if (std::find(hullPoints.begin(), hullPoints.end(), i) == hullPoints.end())
               hullPoints.push_back(i);
      }
      hull.planeCount = static_cast<U32>(in.mHullPlanes.size()) - hull.planeStart;
      hull.surfaceCount = static_cast<U32>(in.mSurfaces.size()) - hull.surfaceStart;
      hull.nullSurfaceCount = static_cast<U32>(in.mNullSurfaces.size()) - hull.nullSurfaceStart;
      if (hull.planeCount < 4 || hullPoints.size() < 4)
         return fail("encloses no volume");
      in.mHullPoints.insert(in.mHullPoints.end(), hullPoints.begin(), hullPoints.end());
      hull.pointCount = static_cast<U32>(hullPoints.size());
      in.mConvexHulls.push_back(hull);
      return true;
   }
};

std::shared_ptr<InteriorResource> InteriorResource::parse(const std::string& text, const char* fileName,
                                                          std::string* error) {
   Lexer lex(text);
   Token tok;
   auto fail = [&](S32 line, const std::string& what) {
      *error = std::string(fileName) + " (" + std::to_string(line) + "): " + what;
      return std::shared_ptr<InteriorResource>();
   };
   if (text.size() > MaxFileBytes)
      return fail(1, "too large for a brush file");
   {
      // Every text in quotes ends on its line.
      bool quoted = false;
      S32 line = 1;
      for (size_t i = 0; i < text.size(); ++i) {
         char c = text[i];
         if (c == '\n') {
            if (quoted)
               return fail(line, "a text in quotes is not closed");
            ++line;
         } else if (c == '"') {
            quoted = !quoted;
         } else if (!quoted && (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/'))) {
            while (i + 1 < text.size() && text[i + 1] != '\n')
               ++i;
         }
      }
      if (quoted)
         return fail(line, "a text in quotes is not closed");
   }

   std::vector<Level> levels;
   // The whole token must be a number: "4x" fails because text is left over, and "inf", "nan" or
   // an overflowing "1e999" fail the finite test. Quoted tokens are refused, so the "level" and
   // "minPixels" values are first wrapped as words.
   auto number = [](const Token& t, double* v) {
      if (t.kind != Token::Word || t.text.empty())
         return false;
      char* end = nullptr;
      *v = std::strtod(t.text.c_str(), &end);
      return *end == '\0' && std::isfinite(*v);
   };

   tok = lex.next();
   while (tok.kind != Token::End) {
      if (tok.kind != Token::Open)
         return fail(tok.line, "an entity must open with \"{\"");
      Level entity;
      entity.line = tok.line;
      std::string className;
      bool haveLevel = false;
      // Collected apart from the class, because "classname" may come after the brushes. What
      // becomes of them is decided once the entity closes, so a syntax error refuses the file even
      // in an entity that would be read past.
      std::vector<Brush> brushes;
      tok = lex.next();
      while (tok.kind != Token::Close) {
         if (tok.kind == Token::End)
            return fail(tok.line, "an entity is not closed");
         if (tok.kind == Token::Quoted) {
            // Keys other than the three below are read past, but they still need a value on the
            // same line. When a key is repeated, the last value counts.
            Token value = lex.next();
            if (value.kind != Token::Quoted || value.line != tok.line)
               return fail(tok.line, "the key \"" + tok.text + "\" has no value in quotes on its line");
            if (tok.text == "classname") {
               className = value.text;
            } else if (tok.text == "level") {
               double v;
               Token w{Token::Word, value.text, value.line};
               if (!number(w, &v) || v != std::floor(v) || v < 1 || v >= MaxDetailLevels)
                  return fail(tok.line, "a detail level is a whole number from 1 to " +
                                            std::to_string(MaxDetailLevels - 1));
               entity.number = static_cast<S32>(v);
               haveLevel = true;
            } else if (tok.text == "minPixels") {
               double v;
               Token w{Token::Word, value.text, value.line};
               if (!number(w, &v) || v < 0 || v > 1e6)
                  return fail(tok.line, "minPixels is a number from 0 to 1000000");
               entity.minPixels = static_cast<F32>(v);
            }
            tok = lex.next();
            continue;
         }
         if (tok.kind != Token::Open)
            return fail(tok.line, "expected a key in quotes or a brush");
         Brush b;
         b.line = tok.line;
         tok = lex.next();
         while (tok.kind != Token::Close) {
            if (tok.kind != Token::LParen)
               return fail(tok.line, tok.kind == Token::End ? "a brush is not closed" : "a face must begin with \"(\"");
            Face f;
            f.line = tok.line;
            P3 pts[3];
            for (S32 k = 0; k < 3; ++k) {
               // The first point's parenthesis was already taken by the loop above, so only the
               // second and third read one here.
               if (k > 0 && lex.next().kind != Token::LParen)
                  return fail(f.line, "a face is three points in parentheses");
               double c[3];
               for (double& v : c) {
                  Token n = lex.next();
                  if (!number(n, &v))
                     return fail(f.line, "a point's coordinate \"" + n.text + "\" is not a finite number");
                  if (std::fabs(v) > MaxCoordinate)
                     return fail(f.line, "a coordinate lies beyond 1000000");
               }
               if (lex.next().kind != Token::RParen)
                  return fail(f.line, "a point is three numbers in parentheses");
               pts[k] = P3{c[0], c[1], c[2]};
            }
            Token mat = lex.next();
            if ((mat.kind != Token::Word && mat.kind != Token::Quoted) || mat.text.empty() ||
                mat.text.size() > MaxNameLength)
               return fail(f.line, "a face needs a material name of at most 255 characters");
            f.material = mat.text;
            // Clockwise seen from outside: this cross product points out.
            P3 n = (pts[2] - pts[0]).cross(pts[1] - pts[0]);
            double len = n.len();
            if (!(len > 1e-9))
               return fail(f.line, "the three points of a face lie on one line");
            f.normal = n * (1.0 / len);
            f.d = -f.normal.dot(pts[0]);
            if (b.faces.size() >= MaxFacesPerBrush)
               return fail(f.line, "a brush has more than " + std::to_string(MaxFacesPerBrush) + " faces");
            b.faces.push_back(std::move(f));
            // Texture alignment and the like: read past, up to the next face or the brush's end.
            tok = lex.next();
            // Line breaks are not tokens, so only a parenthesis or a brace ends the face. Square
            // brackets are read as plain words and pass here too.
            while (tok.kind == Token::Word || tok.kind == Token::Quoted)
               tok = lex.next();
         }
         brushes.push_back(std::move(b));
         tok = lex.next();
      }
      if (className == "worldspawn") {
         entity.number = 0;
      } else if (className == "detail") {
         if (!haveLevel)
            return fail(entity.line, "a detail entity needs a \"level\"");
      } else {
         tok = lex.next();
         continue;   // other entities do not collide
      }
      // worldspawn takes number 0, so a second worldspawn is caught here as well.
      for (const Level& l : levels)
         if (l.number == entity.number)
            return fail(entity.line, "detail level " + std::to_string(entity.number) + " is given twice");
      size_t total = brushes.size();
      if (total > MaxBrushesPerLevel)
         return fail(entity.line, "more than " + std::to_string(MaxBrushesPerLevel) + " brushes in one level");
      entity.brushes = std::move(brushes);
      levels.push_back(std::move(entity));
      tok = lex.next();
   }
   if (levels.empty())
      return fail(1, "no \"worldspawn\" entity");
   std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) { return a.number < b.number; });
   // Numbers are unique by now, so after sorting the first one that differs from its index marks a
   // gap: with 0, 1 and 3, index 2 finds 3 and level 2 is reported missing.
   for (size_t i = 0; i < levels.size(); ++i)
      if (levels[i].number != static_cast<S32>(i))
         return fail(levels[i].line, i == 0 ? "no \"worldspawn\" entity" : "detail level " + std::to_string(i) + " is missing");

   auto res = std::make_shared<InteriorResource>();
   // One builder serves all levels, so a material index means the same name in each of them.
   InteriorBuilder builder{*res, {}, {}};
   for (Level& l : levels) {
      if (l.brushes.empty())
         return fail(l.line, "detail level " + std::to_string(l.number) + " has no brushes");
      auto interior = std::make_unique<Interior>();
      interior->mMinPixels = l.minPixels;
      // Made anew for each level, because its indices point into that level's own point list.
      std::unordered_map<U64, U32> weld;
      for (size_t b = 0; b < l.brushes.size(); ++b)
         if (!builder.addBrush(*interior, l.brushes[b], static_cast<U32>(b), weld)) {
            *error = std::string(fileName) + " " + builder.error;
            return nullptr;
         }
      if (res->mMaterials.size() > MaxMaterials)
         return fail(l.line, "more than 65535 materials");
      interior->finish();
      res->mDetailLevels.push_back(std::move(interior));
   }
   return res;
}

namespace {
ResourceCache<InteriorResource>& cache() {
   static ResourceCache<InteriorResource> c;
   return c;
}
} // namespace

std::shared_ptr<InteriorResource> InteriorResource::load(const char* path) {
   if (std::shared_ptr<InteriorResource> r = cache().find(path))
      return r;
   auto refuse = [&](const std::string& what) {
      Con::errorf("InteriorResource: %s", what.c_str());
      return std::shared_ptr<InteriorResource>();
   };
   if (!path || !*path)
      return refuse("no interior file given");
   std::string text, error;
   if (!readResourceFile(path, MaxFileBytes, &text, &error))
      return refuse(std::string(path) + ": " + error);
   std::shared_ptr<InteriorResource> r = parse(text, path, &error);
   if (!r)
      return refuse(error);
   r->mPath = path;
   // Only a successful load is stored, so a file that was missing or bad is read again on the next
   // call.
   cache().insert(path, r);
   // Not null: parse refuses a file without level 0.
   const Interior* l0 = r->getDetailLevel(0);
   Con::printf("InteriorResource: loaded %s: %u detail levels, %u hulls, %u surfaces, %u null surfaces, %u triangles",
               path, r->getNumDetailLevels(), l0->getHullCount(), l0->getSurfaceCount(), l0->getNullSurfaceCount(),
               l0->getTriangleCount());
   return r;
}

// Callers that still hold a pointer keep their interior alive.
void InteriorResource::purgeCache() {
   cache().clear();
}
