// Console types: how a C++ field or bound variable of some type reads as text and is set from
// text. Each type registers itself under a numeric id and a name; later pieces add their own
// (points, colours, datablock references) with DefineConsoleType/ConsoleType.
//
//   DefineConsoleType(TypeS32)                                   // in a header
//   ConsoleType(S32, TypeS32, sizeof(S32))                       // in a .cpp, then:
//   ConsoleGetType(TypeS32) { return Con::getIntReturn(*static_cast<const S32*>(dptr)); }
//   ConsoleSetType(TypeS32) { *static_cast<S32*>(dptr) = dAtoi(value); }
#pragma once

#include "console/console.h"

struct EnumTable {
   struct Enums {
      S32 index;
      const char* label;
   };
   S32 size;
   const Enums* table;
};

class ConsoleBaseType {
public:
   ConsoleBaseType(S32 size, S32* idPtr, const char* typeName);
   virtual ~ConsoleBaseType() = default;

   static ConsoleBaseType* getType(S32 typeId);             // nullptr for an unknown id
   static ConsoleBaseType* getTypeByName(const char* typeName);

   S32 getTypeID() const { return mTypeID; }
   S32 getTypeSize() const { return mTypeSize; }
   const char* getTypeName() const { return mTypeName; }

   // `tbl` is the field's enum table, or nullptr.
   virtual void setData(void* dptr, const char* value, const EnumTable* tbl) = 0;
   // The text of the value; may live in a return buffer.
   virtual const char* getData(const void* dptr, const EnumTable* tbl) = 0;

   // What the type reads, as a phrase ("a number"), when `value` is text it cannot read; nullptr
   // when it reads it (types that take any text always do). setData still converts such a value
   // as it always has, since scripts may rely on that; the caller warns about it.
   typedef const char* (*ReadCheck)(const char* value, const EnumTable* tbl);
   const char* checkReadable(const char* value, const EnumTable* tbl) const {
      return mReadCheck ? mReadCheck(value ? value : "", tbl) : nullptr;
   }
   void setReadCheck(ReadCheck check) { mReadCheck = check; }

private:
   S32 mTypeSize;
   S32 mTypeID;
   const char* mTypeName;
   ReadCheck mReadCheck = nullptr;
};

// Helpers for read checks. True for text that is wholly one number as the engine reads numbers
// (decimal, or 0x hexadecimal), blanks around it allowed.
bool isNumberText(const char* text);
// The number of blank-separated words when each is a number by isNumberText, else -1.
S32 countNumberWords(const char* text);

#define DefineConsoleType(TypeName) extern S32 TypeName;

#define ConsoleType(cppName, TypeName, size)                                                  \
   S32 TypeName;                                                                             \
   class ConsoleType##TypeName : public ConsoleBaseType {                                    \
   public:                                                                                   \
      ConsoleType##TypeName() : ConsoleBaseType(size, &TypeName, #TypeName) {}               \
      void setData(void* dptr, const char* value, const EnumTable* tbl) override;            \
      const char* getData(const void* dptr, const EnumTable* tbl) override;                  \
   };                                                                                        \
   static ConsoleType##TypeName gConsoleType##TypeName##Instance;

#define ConsoleGetType(TypeName)                                                              \
   const char* ConsoleType##TypeName::getData([[maybe_unused]] const void* dptr,             \
                                              [[maybe_unused]] const EnumTable* tbl)
// The read check of a type defined in the same file: the body gets `value` (never null) and
// `tbl`, and returns what the type reads when it cannot read `value`, else nullptr.
#define ConsoleReadType(TypeName)                                                             \
   static const char* consoleRead##TypeName(const char* value, const EnumTable* tbl);        \
   [[maybe_unused]] static const bool gConsoleRead##TypeName##Set =                          \
      (gConsoleType##TypeName##Instance.setReadCheck(&consoleRead##TypeName), true);          \
   static const char* consoleRead##TypeName([[maybe_unused]] const char* value,              \
                                            [[maybe_unused]] const EnumTable* tbl)

#define ConsoleSetType(TypeName)                                                              \
   void ConsoleType##TypeName::setData([[maybe_unused]] void* dptr, [[maybe_unused]] const char* value, \
                                       [[maybe_unused]] const EnumTable* tbl)

// The engine's basic types.
DefineConsoleType(TypeString)        // StringTableEntry, interned without case
DefineConsoleType(TypeCaseString)    // StringTableEntry, case kept
DefineConsoleType(TypeRealString)    // std::string
DefineConsoleType(TypeFilename)      // StringTableEntry, a path
DefineConsoleType(TypeS8)
DefineConsoleType(TypeS32)
DefineConsoleType(TypeF32)
DefineConsoleType(TypeBool)
DefineConsoleType(TypeEnum)          // S32 through the field's enum table (label or number)
DefineConsoleType(TypeS32Vector)     // std::vector<S32>, space-separated
DefineConsoleType(TypeF32Vector)     // std::vector<F32>
DefineConsoleType(TypeBoolVector)    // std::vector<bool>
DefineConsoleType(TypeSimObjectPtr)  // SimObject*: set by name or id, reads as the id ("" for none)
DefineConsoleType(TypeSimObjectName) // SimObject*: reads as the name
