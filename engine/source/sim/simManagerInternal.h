// Private to the sim files: the manager's side of object registration (ids, the dictionaries,
// events bound to an object), which SimObject drives from registerObject/unregisterObject.
#pragma once

#include "sim/simObject.h"

namespace SimInternal {

// The next unused id of the datablock range or the dynamic range; false when the range is spent.
bool allocateId(bool dataBlock, SimObjectId& outId);
bool isIdInUse(SimObjectId id);
void insertId(SimObject* obj);
void removeId(SimObject* obj);
// Under obj's current name; an object with no name is not entered.
void insertName(SimObject* obj);
void removeName(SimObject* obj);
// Drops every queued event whose destination is `obj`.
void cancelObjectEvents(SimObject* obj);
// Forgets the namespace links made for objects (scriptObject.cpp); Sim::shutdown calls it after
// every object is gone, as the namespaces themselves go at Con::shutdown.
void resetObjectNamespaceLinks();

} // namespace SimInternal
