// Small value types for positions and sizes in 2D and 3D.
#pragma once

#include "platform/types.h"

#include <cmath>

// Carries coordinates through the math code as plain values: the arithmetic operators return new
// objects and leave their operands alone, and default construction gives zeros. Equality is exact,
// member by member, with no tolerance for rounding. RectI builds on Point2I and stores a corner
// and a size, so its right and bottom edges are worked out as point + extent.
struct Point2I {
   S32 x = 0, y = 0;
   constexpr Point2I() = default;
   constexpr Point2I(S32 x_, S32 y_) : x(x_), y(y_) {}
   constexpr bool operator==(const Point2I&) const = default;
   constexpr Point2I operator+(const Point2I& o) const { return {x + o.x, y + o.y}; }
   constexpr Point2I operator-(const Point2I& o) const { return {x - o.x, y - o.y}; }
};

struct Point2F {
   F32 x = 0, y = 0;
   constexpr Point2F() = default;
   constexpr Point2F(F32 x_, F32 y_) : x(x_), y(y_) {}
   constexpr bool operator==(const Point2F&) const = default;
   constexpr Point2F operator+(const Point2F& o) const { return {x + o.x, y + o.y}; }
   constexpr Point2F operator-(const Point2F& o) const { return {x - o.x, y - o.y}; }
   constexpr Point2F operator*(F32 s) const { return {x * s, y * s}; }
   F32 len() const { return std::sqrt(x * x + y * y); }
};

struct Point3F {
   F32 x = 0, y = 0, z = 0;
   constexpr Point3F() = default;
   constexpr Point3F(F32 x_, F32 y_, F32 z_) : x(x_), y(y_), z(z_) {}
   constexpr bool operator==(const Point3F&) const = default;
   constexpr Point3F operator+(const Point3F& o) const { return {x + o.x, y + o.y, z + o.z}; }
   constexpr Point3F operator-(const Point3F& o) const { return {x - o.x, y - o.y, z - o.z}; }
   constexpr Point3F operator*(F32 s) const { return {x * s, y * s, z * s}; }
   constexpr F32 dot(const Point3F& o) const { return x * o.x + y * o.y + z * o.z; }
   // Order matters: x cross y is z, and y cross x is -z. Parallel vectors give zero.
   constexpr Point3F cross(const Point3F& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
   // The components are squared first, so very large finite values can give an infinite length.
   F32 len() const { return std::sqrt(dot(*this)); }
};

// A rectangle by its top-left point and its extent (width, height).
struct RectI {
   Point2I point;
   Point2I extent;
   constexpr RectI() = default;
   constexpr RectI(S32 x, S32 y, S32 w, S32 h) : point(x, y), extent(w, h) {}
   constexpr RectI(Point2I p, Point2I e) : point(p), extent(e) {}
   constexpr bool operator==(const RectI&) const = default;
   constexpr bool isValidRect() const { return extent.x > 0 && extent.y > 0; }
   // Half-open: the right and bottom edges are outside.
   constexpr bool pointInRect(const Point2I& p) const {
      return p.x >= point.x && p.y >= point.y && p.x < point.x + extent.x && p.y < point.y + extent.y;
   }
   // Shrinks this to its overlap with `o`; false (and an empty extent) when they do not overlap.
   constexpr bool intersect(const RectI& o) {
      // x0, y0 is the later start and x1, y1 the earlier end. (0, 0, 10, 10) with (6, 4, 10, 10)
      // gives point (6, 4) and extent (4, 6).
      S32 x0 = point.x > o.point.x ? point.x : o.point.x;
      S32 y0 = point.y > o.point.y ? point.y : o.point.y;
      S32 x1 = point.x + extent.x < o.point.x + o.extent.x ? point.x + extent.x : o.point.x + o.extent.x;
      S32 y1 = point.y + extent.y < o.point.y + o.extent.y ? point.y + extent.y : o.point.y + o.extent.y;
      point = {x0, y0};
      // Each axis is clamped to 0 on its own. Rectangles that merely touch give 0 as well, which
      // isValidRect() refuses.
      extent = {x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
      return isValidRect();
   }
};
