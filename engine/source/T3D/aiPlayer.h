// AIPlayer: a player the server drives itself. Each tick it makes its own move: it turns to
// face its destination and walks there at its move speed (a share of the datablock's speeds),
// slowing down over the last metres when asked, and stops within the move tolerance, calling
// the datablock's "onReachDestination". Clients see it as any other player.
//   %bot = new AIPlayer() { dataBlock = Walker; position = "0 0 10"; };
//   %bot.setMoveDestination("20 5 0");          // or ("20 5 0", false): no slowing down
//   function Walker::onReachDestination(%this, %bot) { ... }
#pragma once

#include "T3D/player.h"

class AIPlayer : public Player {
   typedef Player Parent;

public:
   // Slowing down starts this far from the destination.
   static constexpr F32 SlowdownDistance = 5.0f;

   AIPlayer();

   void processTick(const Move* move) override;

   void setMoveDestination(const Point3F& location, bool slowdown);
   const Point3F& getMoveDestination() const { return mMoveDestination; }
   bool isMoving() const { return mMoving; }
   void stop();
   // 0..1 of the datablock's speeds.
   void setMoveSpeed(F32 speed);
   F32 getMoveSpeed() const { return mMoveSpeed; }
   void setMoveTolerance(F32 tolerance);
   F32 getMoveTolerance() const { return mMoveTolerance; }

   DECLARE_CONOBJECT(AIPlayer);

private:
   // This tick's move towards the destination; false when there is nowhere to go.
   bool getAIMove(Move* move);

   Point3F mMoveDestination;
   F32 mMoveSpeed = 1.0f;
   F32 mMoveTolerance = 0.25f;
   bool mMoveSlowdown = true;
   bool mMoving = false;
};
