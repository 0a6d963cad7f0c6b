// The engine's object type bits: every scene object has a set of them, and queries, ray casts and
// line-of-sight checks take a mask of the types they want.
#pragma once

#include "platform/types.h"

enum SceneObjectTypes : U32 {
   DefaultObjectType = 0,
   StaticObjectType = 1u << 0,
   EnvironmentObjectType = 1u << 1,
   TerrainObjectType = 1u << 2,
   InteriorObjectType = 1u << 3,
   WaterObjectType = 1u << 4,
   TriggerObjectType = 1u << 5,
   MarkerObjectType = 1u << 6,
   AtlasObjectType = 1u << 7,
   InteriorMapObjectType = 1u << 8,
   DecalManagerObjectType = 1u << 9,
   GameBaseObjectType = 1u << 10,
   ShapeBaseObjectType = 1u << 12,
   CameraObjectType = 1u << 13,
   StaticShapeObjectType = 1u << 14,
   PlayerObjectType = 1u << 15,
   ItemObjectType = 1u << 16,
   VehicleObjectType = 1u << 17,
   VehicleBlockerObjectType = 1u << 18,
   ProjectileObjectType = 1u << 19,
   ExplosionObjectType = 1u << 20,
   CorpseObjectType = 1u << 21,
   DebrisObjectType = 1u << 22,
   PhysicalZoneObjectType = 1u << 23,
   StaticTSObjectType = 1u << 24,
   AIObjectType = 1u << 25,
   StaticRenderedObjectType = 1u << 26,
   DamagableItemObjectType = 1u << 27,
};
