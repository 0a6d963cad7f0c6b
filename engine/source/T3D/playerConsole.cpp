// Player's console methods.
#include "T3D/player.h"

#include "console/console.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {
// A whole number as setSpeed reads it: base 10, a fraction cut off, a text that is no number 0.
// False for a number too large for 32 bits.
bool readSpeedArg(const char* text, S32* out) {
   // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
   // reject a good number.
   errno = 0;
   const long v = std::strtol(text ? text : "", nullptr, 10);
   // Where long has 64 bits, 3000000000 parses without ERANGE and only the INT_MAX test stops it.
   if (errno == ERANGE || v > INT_MAX || v < INT_MIN)
      return false;
   *out = static_cast<S32>(v);
   return true;
}
} // namespace

ConsoleMethod(Player, setSpeed, void, 3, 4, "int incSpeed, int newSpeed") {
   S32 inc = 0, speed = 0;
   // Both texts are read before the player is touched, so a bad second one cannot leave half a
   // change; left out, it counts as 0.
   if (!readSpeedArg(argv[2], &inc) || (argc > 3 && !readSpeedArg(argv[3], &speed))) {
      Con::errorf("Player::setSpeed - \"%s\"%s%s is too large a speed; nothing changed", argv[2], argc > 3 ? ", " : "",
                  argc > 3 ? argv[3] : "");
      return;
   }
   object->setSpeed(inc, speed);
}

ConsoleMethod(Player, setJumpForce, void, 3, 3, "float jumpForce") {
   const F64 force = dAtof(argv[2]);
   // Tested after narrowing: 1e39 is finite as F64 but not as F32.
   if (!std::isfinite(static_cast<F32>(force))) {
      Con::errorf("Player::setJumpForce - \"%s\" is no force; nothing changed", argv[2]);
      return;
   }
   object->setJumpForce(static_cast<F32>(force));
}

ConsoleMethod(Player, setCollision, void, 3, 3, "bool enable") {
   object->setCollisionEnabled(dAtob(argv[2]));
}

ConsoleMethod(Player, getState, const char*, 2, 2, "() Move, Recover, Mounted or Dead.") {
   // The order decides: a mounted player that is not Enabled reads Dead, and a mounted one in
   // RecoverState reads Mounted.
   if (object->getDamageState() != ShapeBase::Enabled)
      return "Dead";
   if (object->getObjectMount())
      return "Mounted";
   return object->getState() == Player::RecoverState ? "Recover" : "Move";
}
