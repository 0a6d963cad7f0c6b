// The camera's ear: the point `offset` ahead of the camera from which the game is heard. Only a
// machine with a dedicated camera or the master controller keeps an ear (two preferences say which);
// elsewhere the listener stays at the camera.
#include "T3D/camera.h"

#include "T3D/gameConnection.h"
#include "console/console.h"
#include "math/mathUtils.h"
#include "sfx/sfxSystem.h"

#include <cmath>
#include <cstdio>
#include <cstring>

bool Camera::isLocalControlCamera() {
   GameConnection* toServer = GameConnection::getConnectionToServer();
   if (!toServer)
      return false;
   GameBase* control = toServer->getControlObject();
   if (!control)
      return false;
   if (isClientObject())
      return control == this;
   GameConnection* local = GameConnection::getLocalClientConnection();
   return local && getClientObject(local) == control;
}

void Camera::updateEarPosition(F32 offset) {
   const char* dedicated = Con::getVariable("$pref::AutoExecute::DedicatedCamera");
   const char* master = Con::getVariable("$pref::AutoExecute::MasterController");
   if (!*dedicated && std::strcmp(master, "1") != 0)
      return;
   Point3F ear;
   if (offset != 0.0f && std::isfinite(offset)) {
      MatrixF eye;
      getEyeTransform(&eye);
      const Point3F fwd = MathUtils::normalizeSafe(eye.getForwardVector());
      ear = eye.getPosition() + fwd * offset;
   }
   mEarPosition = ear;
   // There is one listener: only the camera the local client looks through moves it (not every
   // camera in the mission, and not a server's cameras that no one here looks through).
   if (SFXSystem* sys = SFXSystem::getSingleton())
      if (isLocalControlCamera())
         sys->setEarPosition(ear);
}

ConsoleMethod(Camera, setEarOffset, void, 2, 3, "( F32 offset ) - Set the position of the camera's ear.") {
   // Without its argument the ear goes back to the camera.
   object->updateEarPosition(argc > 2 ? std::strtof(argv[2], nullptr) : 0.0f);
}

ConsoleMethod(Camera, getEarPosition, const char*, 2, 2,
              "()Get the ear position for the camera.\n\n@returns A string of form \"x y z\".") {
   (void)object;
   Point3F p;
   if (SFXSystem* sys = SFXSystem::getSingleton())
      p = sys->getListenerTransform().getPosition();
   char buf[256];
   std::snprintf(buf, sizeof(buf), "%g %g %g", p.x, p.y, p.z);
   return Con::getReturnString(buf);
}
