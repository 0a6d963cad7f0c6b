// Player: a shape that a client's moves drive on foot. Every 32 ms tick it rebuilds what it may
// touch (the collision set), turns the move into accelerations (running capped by run force over
// mass and the datablock's speeds, jumping, gravity, air control, buoyancy and drag in liquid,
// the zero-gravity vertical move) and then sweeps its box through the world (terrain, Atlas
// terrain, interiors, static shapes, other players), stepping up low ledges and sliding along
// what it meets. A tick reads nothing but the player's state, its move and the world, so the same
// moves from the same state give the same path: the controlling client runs its own moves ahead
// of the server (prediction) and the server corrects it through the control-object packet
// (writePacketData), after which the client runs the moves since then again. Other clients see
// the player through its ghost updates, smoothed over a few ticks.
//
// The files: player.cpp (datablock, life, placement, eye and camera), playerMove.cpp (the move
// update and liquid), playerCollision.cpp (collision set, contact, sweeps, steps),
// playerAnimation.cpp (the action table), playerNet.cpp (updates, packet data, interpolation),
// playerConsole.cpp (console methods).
//   datablock PlayerData(Walker) { shapeFile = "shapes/walker.tshape"; mass = 90; runForce = 4320; };
//   %p = new Player() { dataBlock = Walker; position = "0 0 10"; };
//   %client.setControlObject(%p);
#pragma once

#include "T3D/shapeBase.h"
#include "core/tSignal.h"

#include <memory>

class PlayerCollision;

class PlayerData : public ShapeBaseData {
   typedef ShapeBaseData Parent;

public:
   // The player's movement animations, in table order (ORDER: ActionNames).
   enum Action : S32 {
      RootAnim,
      RunForwardAnim,
      BackBackwardAnim,
      SideLeftAnim,
      FallAnim,
      JumpAnim,
      StandJumpAnim,
      LandAnim,
      FlyAnim,
      SwimAnim,
      JetAnim,
      NumActions,
      NullAnimation = -1,
   };
   static const char* const ActionNames[NumActions];
   struct ActionAnimation {
      S32 sequence = -1;   // in the shape; -1 when the shape has none of that name
   };

   bool preload(bool server, std::string& errorStr) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   static bool isJumpAction(S32 action) { return action == JumpAnim || action == StandJumpAnim; }

   // ---- view ----
   F32 minLookAngle = -1.4f;      // radians
   F32 maxLookAngle = 1.4f;
   F32 maxFreelookAngle = 3.0f;
   // ---- running ----
   F32 runForce = 40.0f * 9.0f;
   F32 maxForwardSpeed = 10.0f;
   F32 maxBackwardSpeed = 10.0f;
   F32 maxSideSpeed = 10.0f;
   F32 maxUnderwaterForwardSpeed = 10.0f;
   F32 maxUnderwaterBackwardSpeed = 10.0f;
   F32 maxUnderwaterSideSpeed = 10.0f;
   F32 runSurfaceAngle = 80.0f;   // degrees from up; steeper surfaces are no ground to run on
   F32 maxStepHeight = 1.0f;
   F32 runEnergyDrain = 0.0f;
   F32 minRunEnergy = 0.0f;
   // ---- jumping ----
   F32 jumpForce = 75.0f;
   F32 jumpEnergyDrain = 0.0f;
   F32 minJumpEnergy = 0.0f;
   F32 minJumpSpeed = 500.0f;     // at vertical speeds up to this a jump has its full force
   F32 maxJumpSpeed = 1000.0f;    // and none from this one
   F32 jumpSurfaceAngle = 78.0f;
   S32 jumpDelay = 30;            // ticks between jumps
   F32 airControl = 0.0f;         // 0..1 of the run force available in the air
   // ---- landing ----
   F32 minImpactSpeed = 25.0f;    // a harder landing calls onImpact and puts the player down
   S32 recoverDelay = 30;         // ticks down after the hardest landing
   F32 recoverRunForceScale = 1.0f;
   // ---- air and liquid ----
   F32 horizMaxSpeed = 80.0f;
   F32 horizResistSpeed = 38.0f;
   F32 horizResistFactor = 1.0f;
   F32 upMaxSpeed = 80.0f;
   F32 upResistSpeed = 38.0f;
   F32 upResistFactor = 1.0f;
   F32 density = 1.0f;            // against the liquid's: more than 1 floats
   F32 drag = 0.0f;               // per second, out of liquid
   // ---- box ----
   Point3F boxSize{1.0f, 1.0f, 2.3f};   // the collision box: width, depth, height from the feet

   ActionAnimation actionList[NumActions];
   // cos of the surface angles.
   F32 runSurfaceCos = 0.0f;
   F32 jumpSurfaceCos = 0.0f;

   // Ticks fit the bits that carry them.
   static constexpr U32 RecoverDelayBits = 7;
   static constexpr U32 JumpDelayBits = 7;
   static constexpr S32 MaxDelayTicks = (1 << 7) - 1;

   static void initPersistFields();
   DECLARE_CONOBJECT(PlayerData);

private:
   // The checked settings as they last passed preload, put back when a redeclaration breaks one.
   struct CheckedValues;
   std::shared_ptr<CheckedValues> mLastGood;
   bool checkValues(std::string& errorStr);
};

// The physics body a system module attaches to a player (see Player::getAddedSignal). The
// engine knows only this face of it.
class PlayerPhysicsBody {
public:
   virtual ~PlayerPhysicsBody() = default;
   // The player was placed at `mat` (every tick, update and warp): the body goes there too.
   virtual void setTransform(const MatrixF& mat) = 0;
};

class Player : public ShapeBase {
   typedef ShapeBase Parent;

public:
   enum PlayerMasks : U32 {
      ActionMask = Parent::NextFreeMask,   // 0x10000000
      MoveMask = ActionMask << 1,          // 0x20000000: position, velocity, rotation, state
      ImpactMask = ActionMask << 2,        // 0x40000000
      NextFreeMask = ActionMask << 3,
   };
   enum ActionState : U32 {
      NullState,
      MoveState,
      RecoverState,
      NumStateBits = 3,
   };
   // Client ghosts of other players close a gap to the server's position over at most this many
   // ticks; farther off than MaxWarpDistance they are put there at once.
   static constexpr S32 MaxWarpTicks = 3;
   static constexpr F32 MaxWarpDistance = 10.0f;
   // Back-to-back ticks without ground under the feet after which a jump is no longer allowed.
   static constexpr S32 JumpSkipContactsMax = 8;

   Player();
   ~Player() override;

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dptr) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 dt) override;

   PlayerData* getPlayerData() const { return static_cast<PlayerData*>(mDataBlock); }

   // ---- placement ----
   // Puts the player at `pos` turned by `rot` (only its z counts), or onto its mount.
   void setPosition(const Point3F& pos, const Point3F& rot);
   // From a script or a warp: the matrix's turn about z becomes the player's, velocity stays.
   void setTransform(const MatrixF& mat) override;
   const Point3F& getRotation() const { return mRot; }
   const Point3F& getHeadRotation() const { return mHead; }
   Point3F getVelocity() const override { return mVelocity; }
   void setVelocity(const Point3F& v) override;

   // ---- the camera's view ----
   // The eye: the shape's "eye" node (or a point near the top of the box), turned by the body's
   // yaw and the head's pitch and yaw. The render form uses the interpolated placement.
   void getEyeTransform(MatrixF* mat) override;
   void getRenderEyeTransform(MatrixF* mat);
   // A camera `*pos` (0..1) of the datablock's cameraMaxDist behind the eye, pulled in where the
   // world is in the way.
   void getCameraTransform(F32* pos, MatrixF* mat) override;

   // ---- state ----
   ActionState getState() const { return mState; }
   bool isFalling() const { return mFalling; }
   // What the last tick found under the feet.
   bool isOnRunSurface() const { return mRunSurface; }
   S32 getActionAnimation() const { return mActionAnimation.action; }
   const char* getActionName() const;
   F32 getWaterCoverage() const { return mWaterCoverage; }
   bool isInLiquid() const { return mWaterCoverage > 0.0f; }

   // ---- the game's settings ----
   // The three maximum speeds of the datablock (every player that uses it, on this side):
   // newSpeed when above 0, else each plus incSpeed; never below 1.
   void setSpeed(S32 incSpeed, S32 newSpeed);
   void setJumpForce(F32 force) { mJumpForceAdd = force; }
   F32 getJumpForceAdd() const { return mJumpForceAdd; }
   void setCollisionEnabled(bool on) { mCollisionEnabled = on; }
   bool isCollisionEnabled() const { return mCollisionEnabled; }

   // ---- collision ----
   // Rays and other objects' sweeps meet the player's box.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box) override;
   // The types a player's box stops against (the side it is on decides nothing).
   static constexpr U32 CollisionMask = TerrainObjectType | AtlasObjectType | InteriorObjectType |
                                        StaticShapeObjectType | StaticTSObjectType | PlayerObjectType |
                                        VehicleObjectType;

   // ---- network ----
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void writePacketData(GameConnection* conn, BitStream* stream) override;
   void setControllingClient(GameConnection* client) override;
   void readPacketData(GameConnection* conn, BitStream* stream) override;

   // ---- physics ----
   // Triggered at the end of every successful onAdd (server objects and ghosts): the physics
   // module attaches the player's body here (setPhysicsBody).
   static Signal<void(Player*)>& getAddedSignal();
   void setPhysicsBody(std::unique_ptr<PlayerPhysicsBody> body) { mPhysXBody = std::move(body); }
   PlayerPhysicsBody* getPhysicsBody() const { return mPhysXBody.get(); }

   static void initPersistFields();
   DECLARE_CONOBJECT(Player);

protected:
   // ---- the tick (playerMove.cpp, playerCollision.cpp) ----
   // The type rewrite and the polygons this tick may touch.
   void updateWorkingCollisionSet();
   void updateMove(const Move* move);
   void updatePos();
   // What is under the feet: the most upward surface the box rests on (within a small gap).
   void findContact(bool* runSurface, bool* jumpSurface, Point3F* contactNormal);
   // Up, over and down onto a ledge no higher than what is left of `*maxStep`, using up `*time`
   // as it goes; false when the way over is blocked (nothing changed then).
   bool step(Point3F* pos, F32* maxStep, F32* time);
   // Liquid under the box: coverage, buoyancy, drag.
   void updateContainer();
   bool canJump() const;
   // A landing at `speed` into the surface: onImpact and the recover state.
   void onLandingImpact(SceneObject* obj, const Point3F& normal, F32 speed);

   // ---- animation (playerAnimation.cpp) ----
   void setActionThread(S32 action, bool forward, bool hold, bool wait);
   // Picks the movement animation from the state and velocity (not while a jump or landing plays).
   void pickActionAnimation();
   void updateActionThread(F32 dt);

   // ---- network (playerNet.cpp) ----
   // A ghost's tick: the warp towards the last update's position, else the last move again.
   bool ghostWarpTick();

   // Box in world space at `pos` (the feet).
   Box3F boxAt(const Point3F& pos) const;

   // ---- movement state ----
   Point3F mVelocity;
   Point3F mRot;                   // z: the body's yaw (radians)
   Point3F mHead;                  // x: pitch, z: free-look yaw
   ActionState mState = MoveState;
   S32 mRecoverTicks = 0;
   bool mFalling = false;
   // Whether other objects' queries meet this player: PlayerObjectType when set, else
   // CorpseObjectType, rewritten every tick.
   bool mCollisionEnabled = true;
   F32 mJumpForceAdd = 0.0f;       // added to the datablock's jumpForce
   S32 mJumpDelay = 0;             // ticks before the next jump
   S32 mContactTimer = 0;          // ticks since the feet last found a run surface
   S32 mJumpSurfaceLastContact = 0;
   Point3F mJumpSurfaceNormal{0.0f, 0.0f, 1.0f};
   bool mRunSurface = false;
   F32 mGravityMod = 1.0f;
   // ---- liquid ----
   F32 mWaterCoverage = 0.0f;      // 0..1 of the box's height under the surface
   F32 mBuoyancy = 0.0f;
   F32 mDrag = 0.0f;
   // ---- interpolation and ghost smoothing ----
   struct StateDelta {
      Move move;                   // the last move, which a ghost keeps running
      Point3F pos, rot, head;      // after the last tick
      Point3F posVec, rotVec, headVec;   // from there back to before it
      S32 warpTicks = 0;
      Point3F warpOffset, rotOffset;
   } mDelta;
   F32 mLastInterpDelta = 0.0f;    // where between the last two ticks the last frame was
   // ---- animation ----
   struct ActionThread {
      S32 action = PlayerData::NullAnimation;
      TSThread* thread = nullptr;
      bool forward = true;
      bool holdAtEnd = false;
      bool waitForEnd = false;
      bool atEnd = false;
   } mActionAnimation;

   std::unique_ptr<PlayerCollision> mCollision;
   std::unique_ptr<PlayerPhysicsBody> mPhysXBody;
};
