// DataBlockRefType: the console type of a field that refers to one datablock of a given class, by
// its name or id (a material a game datablock uses, say). The field holds a
// SimObjectPtr<SimDataBlock>, so it empties itself when the datablock goes; it reads back as the
// datablock's name. Setting it to a text that names no datablock of that class empties it and
// says so on the console. The class is found by name, so the engine can declare references to
// datablock classes that live outside it.
//   S32 TypeDoorDataPtr;
//   static DataBlockRefType gDoorDataPtr(&TypeDoorDataPtr, "TypeDoorDataPtr", "DoorData");
//   addField("door", TypeDoorDataPtr, Offset(door, ThingData));   // SimObjectPtr<SimDataBlock> door;
#pragma once

#include "console/consoleTypes.h"

class DataBlockRefType : public ConsoleBaseType {
public:
   DataBlockRefType(S32* idPtr, const char* typeName, const char* className);
   void setData(void* dptr, const char* value, const EnumTable* tbl) override;
   const char* getData(const void* dptr, const EnumTable* tbl) override;
   const char* getClassName() const { return mClassName; }

private:
   const char* mClassName;
};
