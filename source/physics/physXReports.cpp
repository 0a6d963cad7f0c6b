#include "source/physics/physXReports.h"

#include "console/console.h"
#include "platform/platform.h"
#include "source/physics/physXActor.h"
#include "source/physics/physXWorld.h"

MyOutputStream& MyOutputStream::instance() {
   static MyOutputStream s;
   return s;
}

void MyOutputStream::reportError(NxErrorCode code, const char* message, const char* file, int) {
   // Information, warnings and prints of the SDK are not shown.
   if (code < NXE_DB_INFO)
      Platform::AlertOK(file, message);
}

NxAssertResponse MyOutputStream::reportAssertViolation(const char* message, const char*, int) {
   Platform::AlertOK("PhysX Error", message);
   return NX_AR_CONTINUE;
}

void MyOutputStream::print(const char* message) {
   Con::errorf("PhysX says: %s\n", message);
}

MyContactReport& MyContactReport::instance() {
   static MyContactReport s;
   return s;
}

void MyContactReport::onContactNotify(NxContactPair& pair, NxU32 events) {
   if (events != NX_NOTIFY_ON_TOUCH)
      return;
   // An SDK actor's user data is its world; the world knows which physics actor owns it.
   for (NxActor* actor : pair.actors) {
      if (!actor || !actor->userData)
         continue;
      PhysXWorld* world = static_cast<PhysXWorld*>(actor->userData);
      if (PhysXActor* owner = world->getActorOwner(actor))
         owner->setTouched(true);
   }
}
