// GuiTSCtrl: the 3D view. Each frame it asks for a camera (processCameraQuery: by default the
// camera of the client's connection to the server), fills its rect with the scene's sky, draws
// the client's scene from that camera (renderWorld), then its child controls (HUDs) over it. The
// matrices of the last frame stay for project/unproject, so a HUD can place 2D over 3D:
//   new GuiTSCtrl(PlayView) { extent = "1024 768"; cameraZRot = 0; forceFOV = 0; };
//   %xy = PlayView.worldToScreen(%x, %y, %z);        // "" when out of sight
// Camera space: x right, y forward, z up (the camera matrix's columns 0, 1, 2).
#pragma once

#include "gui/guiControl.h"
#include "math/mMatrix.h"

class GameConnection;

struct CameraQuery {
   F32 nearPlane = 0.1f;
   F32 farPlane = 1000.0f;
   F32 fov = 1.5707964f;     // horizontal, radians
   bool ortho = false;
   MatrixF cameraMatrix;     // camera to world
};

class GuiTSCtrl : public GuiControl {
   typedef GuiControl Parent;

public:
   GuiTSCtrl();

   // Fills `query` with this frame's camera; false draws nothing of the 3D view this frame.
   virtual bool processCameraQuery(CameraQuery* query);
   // Draws the 3D picture into the saved viewport (the matrices are set).
   virtual void renderWorld(const RectI& updateRect);
   void onRender(Point2I offset, const RectI& updateRect) override;

   // World point to canvas pixels (x, y) and depth 0..1 (z), with the last frame's matrices;
   // false behind the camera.
   bool project(const Point3F& pt, Point3F* dest) const;
   // Canvas pixel (x, y) at depth z (0 near, 1 far) to a world point; false without an
   // invertible view.
   bool unproject(const Point3F& pt, Point3F* dest) const;

   // The camera of the client's connection to the server: its control object's camera transform
   // and field of view in degrees. False without a connection or control object.
   static bool getConnectionCamera(MatrixF* mat, F32* fovDegrees);

   const MatrixF& getSavedModelview() const { return mSaveModelview; }
   const MatrixF& getSavedProjection() const { return mSaveProjection; }
   const RectI& getSavedViewport() const { return mSaveViewport; }
   const CameraQuery& getLastCameraQuery() const { return mLastCameraQuery; }

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiTSCtrl);

protected:
   F32 mCameraYRot = 0.0f;    // degrees, roll about the forward axis
   F32 mCameraZRot = 0.0f;    // degrees, turn about the up axis
   F32 mForceFOV = 0.0f;      // degrees; 0: the camera's own

   MatrixF mSaveModelview;                  // world to camera
   MatrixF mSaveProjection;
   RectI mSaveViewport{0, 0, 10, 10};
   CameraQuery mLastCameraQuery;
};
