// PathShape: a static shape that travels along a path of knots. Scripts push knots at either end
// (at most MaxNodes at once: the oldest falls off the other end), and send the shape forward,
// backward, to a target position, or stop it. Server and clients move it by the same rule each
// tick; the server calls the datablock's "onNode" when the shape passes a knot.
//
// Path positions count knots from the first one ever pushed: the knot window holds the knots
// mNodeBase .. mNodeBase + mNodeCount - 1, and a position p lies between knot floor(p) and the
// next. The knots travel to clients whole with every path update (at most 50, about 1.6 KB).
//   %s = new PathShape() { dataBlock = Boat; };
//   %s.pushBack("10 0 1 0 0 1 0", 2, "Normal", "Spline");
//   %s.setTarget(3);
#pragma once

#include "T3D/cameraSpline.h"
#include "T3D/staticShape.h"

class PathShapeData : public StaticShapeData {
   typedef StaticShapeData Parent;

public:
   DECLARE_CONOBJECT(PathShapeData);
};

class PathShape : public StaticShape {
   typedef StaticShape Parent;

public:
   static constexpr S32 MaxNodes = 50;
   static constexpr U32 PathShapeObjectType = 0x20000000;
   enum State : U32 { Forward = 0, Backward = 1, Stop = 2 };
   // Every path mask holds WindowMask, so any path change resends the knots with it. The position
   // and target bits are our own (not the engine's initial-update and datablock bits).
   enum PathShapeMasks : U32 {
      WindowMask = Parent::NextFreeMask,    // 0x20000000
      PositionMask = WindowMask | (WindowMask << 1),
      TargetMask = WindowMask | (WindowMask << 2),
      StateMask = PositionMask | TargetMask,
   };

   PathShape();
   ~PathShape() override;

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dptr) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 dt) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   void setPathPosition(F32 pos);
   void setTargetPosition(F32 pos);
   void setState(State state);
   void resetPath(F32 speed);
   void pushBackKnot(const CameraSpline::Knot& knot);
   void pushFrontKnot(const CameraSpline::Knot& knot);
   void popFrontKnot();
   // The knot from the script's arguments ("x y z ax ay az angle", speed, type, path); false with
   // a console error for numbers that are not finite.
   static bool parseKnot(const char* transform, const char* speed, const char* type, const char* path,
                         CameraSpline::Knot* out);

   MatrixF getPathTransform(F32 pos) const;
   F32 getPathPosition() const { return mPosition; }
   F32 getTarget() const { return mTarget; }
   bool isTargetSet() const { return mTargetSet; }
   State getState() const { return static_cast<State>(mState); }
   S32 getNodeBase() const { return mNodeBase; }
   S32 getNodeCount() const { return mNodeCount; }
   const CameraSpline& getSpline() const { return mSpline; }

   static void consoleInit();
   DECLARE_CONOBJECT(PathShape);

private:
   void advancePosition(S32 ms);
   void checkTriggers();

   PathShapeData* mDataBlock = nullptr;
   CameraSpline mSpline;
   S32 mNodeBase = 0;
   S32 mNodeCount = 0;
   F32 mPosition = 0.0f;
   U32 mState = Forward;
   F32 mTarget = 0.0f;
   bool mTargetSet = false;
   F32 mDeltaTime = 0.0f;       // the position at the last tick
   F32 mDeltaTimeStep = 0.0f;   // back from there to the tick before
};
