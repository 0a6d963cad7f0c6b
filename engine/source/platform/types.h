// Fixed-size scalar names used across the engine.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::int8_t S8;
typedef std::uint8_t U8;
typedef std::int16_t S16;
typedef std::uint16_t U16;
typedef std::int32_t S32;
typedef std::uint32_t U32;
typedef std::int64_t S64;
typedef std::uint64_t U64;
typedef float F32;
typedef double F64;
typedef std::size_t dsize_t;

// Byte offset of a member, for persistent field tables. offsetof on our classes with virtual
// functions is conditionally supported (GCC and Clang do; no field class has a virtual base), where
// taking the member's address through a pointer to no object is undefined. The warning that says
// so is off for our code (tamberlock_warnings).
#define Offset(field, Class) (static_cast<dsize_t>(offsetof(Class, field)))
