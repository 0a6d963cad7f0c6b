// ShapeBase: a game object with a model: damage, animation and sound threads, mounted images,
// cloak, a name shown over it, a shield, being mounted on another shape, trigger state from
// moves, and the game's additions: vital statistics with a stamina schedule, vertical moves,
// gravity, team colour, mesh hiding, default skins with their history, and dynamic skin layers.
// Every piece of state travels to clients under its own dirty bit, in a fixed order (packUpdate).
// ShapeBaseData holds the model and the settings shared by every shape of a kind.
#pragma once

#include "T3D/gameBase.h"
#include "sim/netStringTable.h"
#include "ts/dynamicSkinLayer.h"
#include "ts/tsShapeInstance.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class SFXSource;

class ShapeBaseData : public GameBaseData {
   typedef GameBaseData Parent;

public:
   bool preload(bool server, std::string& errorStr) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // Render
   bool invertHiddenMeshes = false;
   StringTableEntry shapeName = nullptr;   // the "shapeFile" field
   bool emap = false;
   // Damage
   F32 maxDamage = 1.0f;
   F32 disabledLevel = 1.0f;
   F32 destroyedLevel = 1.0f;
   bool renderWhenDestroyed = true;
   // Network
   bool computeCRC = false;
   U32 mCRC = 0;
   // Shadows
   bool shadowEnable = false;
   S32 shadowSize = 128;
   F32 shadowMaxVisibleDistance = 80.0f;
   F32 shadowProjectionDistance = 10.0f;
   F32 shadowSphereAdjust = 1.0f;
   // Physics
   F32 mass = 1.0f;
   F32 cameraMaxDist = 0.0f;

   std::shared_ptr<TSShape> mShape;   // loaded by preload

   // Found in the shape when it loads (shapeBaseCollision.cpp, shapeBaseMounts.cpp).
   static constexpr S32 NumMountPoints = 32;
   std::vector<S32> collisionDetails;        // "Collision-N" by N (empty: none)
   std::vector<S32> LOSDetails;              // "LOS-N" by N, else the collision details
   std::vector<S32> drawnDetails{0};         // the most detailed drawn one, for shapes without both
   std::array<S32, NumMountPoints> mountPointNode = noMountNodes();   // node "mount<i>", or -1
   S32 eyeNode = -1;                         // node "eye"
   void findShapeDetails();
   void findShapeNodes();
   static std::array<S32, NumMountPoints> noMountNodes() {
      std::array<S32, NumMountPoints> a;
      a.fill(-1);
      return a;
   }

   static void initPersistFields();
   DECLARE_CONOBJECT(ShapeBaseData);
};

class ShapeBase : public GameBase {
   typedef GameBase Parent;

public:
   static constexpr S32 MaxSoundThreads = 4;
   static constexpr S32 MaxScriptThreads = 4;
   static constexpr S32 MaxMountedImages = 4;
   static constexpr S32 MaxTriggerKeys = Move::MaxTriggerKeys;
   static constexpr U32 DamageLevelBits = 6;
   static constexpr U32 DamageStateBits = 2;
   static constexpr U32 ThreadSequenceBits = 6;
   // The mesh list travels as a 7-bit count of 8-bit name indexes.
   static constexpr U32 MaxToggledMeshes = 127;
   static constexpr S32 MaxMeshNameIndex = 255;
   static constexpr U32 MaxDefaultSkins = 20;
   static constexpr S32 NumSkinParts = 9;
   // The whole skin history goes out with every skin update and to every new ghost; past this
   // many pairs the oldest change goes, so neither the server's memory nor the update grows
   // without end.
   static constexpr U32 MaxSkinHistory = 64;

   enum ShapeBaseMasks : U32 {
      NameMask = Parent::NextFreeMask,      // 0x40
      DamageMask = NameMask << 1,           // 0x80
      NoWarpMask = NameMask << 2,           // 0x100
      MountedMask = NameMask << 3,          // 0x200
      CloakMask = NameMask << 4,            // 0x400
      ShieldMask = NameMask << 5,           // 0x800
      VitalStatsMask = NameMask << 6,       // 0x1000
      InvincibleMask = NameMask << 7,       // 0x2000
      SkinMask = NameMask << 8,             // 0x4000
      HideMeshMask = NameMask << 9,         // 0x8000
      SoundMaskN = NameMask << 10,          // 0x10000 .. 0x80000
      ThreadMaskN = SoundMaskN << MaxSoundThreads,    // 0x100000 .. 0x800000
      ImageMaskN = ThreadMaskN << MaxScriptThreads,   // 0x1000000 .. 0x8000000
      NextFreeMask = ImageMaskN << MaxMountedImages,  // 0x10000000
      // The dynamic skin layers share their bit with sound thread 1: a change of either sends both.
      DynamicSkinMask = SoundMaskN << 1,    // 0x20000
      SoundMask = SoundMaskN * ((1u << MaxSoundThreads) - 1),
      ThreadMask = ThreadMaskN * ((1u << MaxScriptThreads) - 1),
      ImageMask = ImageMaskN * ((1u << MaxMountedImages) - 1),
   };

   enum DamageState { Enabled = 0, Disabled = 1, Destroyed = 2 };

   struct Thread {
      enum State : U32 { Stop = 0, Play = 1, Pause = 2 };
      S32 sequence = -1;
      U32 state = Stop;
      bool forward = true;
      bool atEnd = false;
      TSThread* thread = nullptr;   // what plays it on the shape instance (none without one)
   };
   struct Sound {
      bool play = false;
      SimObjectId profile = 0;
      std::unique_ptr<SFXSource> source;   // client: what plays it (none while silent)
   };
   struct MountedImage {
      SimObjectId dataBlock = 0;   // 0: empty slot
      NetStringHandle skinNameHandle;
      bool triggerDown = false;
   };

   ShapeBase();
   ~ShapeBase() override;

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dptr) override;
   void processTick(const Move* move) override;

   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   ShapeBaseData* getShapeData() const { return static_cast<ShapeBaseData*>(mDataBlock); }
   TSShapeInstance* getShapeInstance() const { return mShapeInstance.get(); }

   // What a frame draws of the shape (nothing when every mesh is hidden); false when left out.
   bool prepRenderImage(std::vector<TSShapeInstance::RenderItem>& out);
   void getEyeTransform(MatrixF* mat) override;
   // The eye where the shape is drawn (its render transform), for HUDs over it.
   void getRenderEyeTransform(MatrixF* mat);
   // Adds the shape's meshes, as animated now, to the view (shapeBaseRender.cpp).
   void prepRenderImage(SceneRenderState* state) override;
   // Rays meet the shape's "LOS-N" meshes, else its collision meshes, else what it draws at
   // its most detailed level, each where its animation has it now (object space, as the container
   // calls it).
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   // The polygons of its collision details (of its most detailed level without any) in `box`.
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box) override;
   // Where mount point `index` is in the world: the node "mount<index>" as the shape is posed
   // now, or the shape's own transform when it has no such node.
   void getMountTransform(U32 index, MatrixF* mat) const;

   // ---- damage ----
   void setDamageLevel(F32 level);
   F32 getDamageLevel() const { return mDamage; }
   DamageState getDamageState() const { return mDamageState; }
   // ---- name ----
   void setShapeName(const char* name);
   const char* getShapeName() const { return mShapeNameHandle.getString(); }
   // ---- cloak, shield, invincibility ----
   void setCloakedState(bool cloaked);
   bool getCloakedState() const { return mCloaked; }
   void setEnergyLevel(F32 energy);
   F32 getEnergyLevel() const { return mEnergy; }
   void setInvincibleMode(F32 time, F32 speed);
   // ---- threads, sounds, images ----
   bool setThreadSequence(U32 slot, S32 sequence);
   const Thread& getThread(U32 slot) const { return mScriptThread[slot]; }
   // Server: play (from where it stands), pause, stop (back to its start) and turn a thread.
   bool playThread(U32 slot);
   bool pauseThread(U32 slot);
   bool stopThread(U32 slot);
   bool setThreadDir(U32 slot, bool forward);
   void advanceTime(F32 dt) override;
   bool playAudio(U32 slot, SimObjectId profile);
   bool stopAudio(U32 slot);
   const Sound& getSound(U32 slot) const { return mSoundThread[slot]; }
   bool mountImage(U32 slot, SimObjectId imageDataBlock, const char* skinName);
   bool unmountImage(U32 slot);
   const MountedImage& getMountedImage(U32 slot) const { return mMountedImageList[slot]; }
   // ---- mounting ----
   bool mountObject(ShapeBase* obj, U32 node);
   bool unmountObject(ShapeBase* obj);
   ShapeBase* getObjectMount() const { return mMount.object; }
   S32 getMountNode() const { return mMount.node; }
   // ---- triggers ----
   bool getTriggerState(U32 i) const { return i < MaxTriggerKeys && mTrigger[i]; }
   // ---- motion (shapeBaseVelocity.cpp) ----
   // What a moving shape (a player, an item) moves at; a shape that does not move reports none
   // and keeps none it is given.
   virtual Point3F getVelocity() const { return Point3F(0, 0, 0); }
   virtual void setVelocity(const Point3F& v) { (void)v; }

   // ---- vital statistics ----
   F32 health = 1.0f, maxHealth = 1.0f;
   F32 stamina = 1.0f, maxStamina = 1.0f;
   F32 needs = 1.0f, maxNeeds = 1.0f;
   F32 store = 1.0f, maxStore = 1.0f;
   bool staminaEnabled = true;
   bool staminaSchedule = true;
   U32 lastMoveDrainTime = 0;
   U32 lastTrigger1Time = 0;
   U32 lastJumpTime = 0;
   U32 lastStaminaChangeTime = 0;
   bool jumpStaminaLatch = false;

   virtual void onAffectStamina();
   void regainStamina(F32 amount);
   void reduceStamina(F32 amount);
   void foodStamina(F32 amount, F32 limit);
   void setMaxStamina(F32 value);

   // ---- vertical movement, gravity, team colour ----
   F32 targetZ = 0.0f;
   bool moveUp = false;
   bool movingUpDown = false;
   bool reachedTargetZ = false;
   F32 gravity = -20.0f;
   S32 teamColor = 0;

   void setGravity(F32 value);
   void setMovingUpDown(bool value);
   void setReachedTargetZ(bool value);
   bool isMovingUpDown() const { return movingUpDown; }
   bool isReachedTargetZ() const { return reachedTargetZ; }
   F32 getGravity() const { return gravity; }
   // The colour the shape-name HUD draws this shape's name in.
   static ColorF getTeamColor(S32 teamColor);
   // Writes "Model.dump" in the working folder.
   void modelDump();

   // ---- mesh hiding ----
   std::vector<S32> toggledMeshes;
   void addToggledMesh(const char* name);
   void removeToggledMesh(const char* name);
   void fillToggledMeshes();
   void clearToggledMeshes() { toggledMeshes.clear(); }
   // Whether mesh object `i` of the instance shows, after invertHiddenMeshes.
   bool isMeshVisible(S32 meshObject) const;
   void updateToggledMeshes();

   // ---- skins ----
   NetStringHandle skinNameHandle;
   NetStringHandle oldSkinNameHandle;
   std::string appliedSkinName;
   std::vector<NetStringHandle> skinHistoryNew;
   std::vector<NetStringHandle> skinHistoryOld;
   std::array<std::vector<NetStringHandle>, NumSkinParts> defaultSkinParts;
   static const char* const SkinPartNames[NumSkinParts];

   void setSkinName(const char* tag, const char* oldSkin);
   bool setDefaultSkin(const char* part, S32 count, const char* const* names);
   void reSkin();
   // Drops the older of two changes to the same part (see packUpdate).
   void pruneSkinHistory();

   // ---- dynamic skin layers ----
   std::vector<DynamicSkinLayer> dynamicSkinLayers;

   static void initPersistFields();
   DECLARE_CONOBJECT(ShapeBase);

protected:
   std::unique_ptr<TSShapeInstance> mShapeInstance;
   F32 mDamage = 0.0f;
   DamageState mDamageState = Enabled;
   Thread mScriptThread[MaxScriptThreads];
   Sound mSoundThread[MaxSoundThreads];
   MountedImage mMountedImageList[MaxMountedImages];
   bool mCloaked = false;
   F32 mFadeVal = 1.0f;
   NetStringHandle mShapeNameHandle;
   Point3F mShieldNormal{0.0f, 0.0f, 1.0f};
   F32 mEnergy = 0.0f;
   F32 mInvincibleTime = 0.0f;
   F32 mInvincibleDelta = 0.0f;
   struct MountInfo {
      SimObjectPtr<ShapeBase> object;
      S32 node = -1;
      std::vector<SimObjectPtr<ShapeBase>> riders;
   } mMount;
   bool mTrigger[MaxTriggerKeys] = {};

private:
   // ---- animation (shapeBaseAnimation.cpp) ----
   // Makes the instance play what a script thread says (after a change or a new instance).
   void applyThread(U32 slot);
   void applyAllThreads();
   // Moves the playing threads on; a thread that reaches the end of a sequence that does not
   // wrap stops there (on the server: "onEndSequence" on the datablock and a thread update).
   void advanceThreads(F32 dt);

   void updateDamageState();
   // ---- sound (shapeBaseSound.cpp) ----
   // Client: starts or stops the voice of sound thread `slot` after an update changed it.
   void updateAudioState(U32 slot);
   // Client, each frame: the playing voices follow the shape as it is drawn.
   void updateAudioPos();
   void stopAllAudio();
   void packSkinBlock(NetConnection* conn, U32 mask, BitStream* stream);
   void unpackSkinBlock(NetConnection* conn, BitStream* stream);
   S32 mMountGhostIndex = -1;   // client: the mount named by the last update
};
