/*
 * Stores a datablock reference given as text and reads it back as the datablock's name.
 */
#include "sim/dataBlockRefType.h"

#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "sim/simObjectPtr.h"

DataBlockRefType::DataBlockRefType(S32* idPtr, const char* typeName, const char* className)
    : ConsoleBaseType(sizeof(SimObjectPtr<SimDataBlock>), idPtr, typeName), mClassName(className) {}

void DataBlockRefType::setData(void* dptr, const char* value, const EnumTable*) {
   SimObjectPtr<SimDataBlock>& ref = *static_cast<SimObjectPtr<SimDataBlock>*>(dptr);
   // Emptied first, so empty text, an unknown object and one of another class all end as an empty
   // reference.
   ref = nullptr;
   if (!value || !*value)
      return;
   SimDataBlock* db = dynamic_cast<SimDataBlock*>(Sim::findObject(value));
   // Looked up on each set, so the class need not be registered when this type is constructed.
   AbstractClassRep* wanted = AbstractClassRep::findClassRep(mClassName);
   if (!db || !wanted || !db->getClassRep()->isClass(wanted)) {
      Con::printf("Object '%s' is not a member of the '%s' data block class", value, mClassName);
      return;
   }
   ref = db;
}

const char* DataBlockRefType::getData(const void* dptr, const EnumTable*) {
   const SimDataBlock* db = *static_cast<const SimObjectPtr<SimDataBlock>*>(dptr);
   return db && db->getName() ? db->getName() : "";
}
