// The world's two callback objects for the SDK: MyOutputStream shows what the SDK reports (the
// world hands it over only when its errorReport field is set), and MyContactReport marks the
// physics actors whose bodies touch. One instance of each serves the whole run.
#pragma once

#include "sdk/physics/nxPhysics.h"

class MyOutputStream : public NxUserOutputStream {
public:
   // Errors (codes below the SDK's information codes) as an alert titled with the file.
   void reportError(NxErrorCode code, const char* message, const char* file, int line) override;
   // An alert "PhysX Error"; the SDK goes on.
   NxAssertResponse reportAssertViolation(const char* message, const char* file, int line) override;
   // "PhysX says: ..." at error level.
   void print(const char* message) override;
   ~MyOutputStream() override = default;

   static MyOutputStream& instance();
};

class MyContactReport : public NxUserContactReport {
public:
   void onContactNotify(NxContactPair& pair, NxU32 events) override;
   static MyContactReport& instance();
};
