#include "T3D/gameFunctions.h"

#include "T3D/camera.h"
#include "T3D/gameBase.h"
#include "T3D/gameConnection.h"
#include "T3D/shapeBase.h"
#include "sfx/sfxSystem.h"

void clientProcess(U32 elapsedMs) {
   SFXSystem* sys = SFXSystem::getSingleton();
   if (!sys)
      return;
   GameConnection* conn = GameConnection::getConnectionToServer();
   GameBase* control = conn ? conn->getControlObject() : nullptr;
   if (control) {
      MatrixF mat;
      F32 pos = 0.0f;
      control->getCameraTransform(&pos, &mat);
      // A camera with an ear hears from a point ahead of it, not from the lens; the ear is a
      // camera's, so it does not stay behind when the client's control moves to something else.
      Point3F ear = sys->getEarPosition();
      if (ear.len() > 0.0f && dynamic_cast<Camera*>(control))
         mat.setPosition(ear);
      sys->setListenerTransform(mat);
      auto* shape = dynamic_cast<ShapeBase*>(control);
      sys->setListenerVelocity(shape ? shape->getVelocity() : Point3F(0.0f, 0.0f, 0.0f));
   }
   sys->update(elapsedMs);
}
