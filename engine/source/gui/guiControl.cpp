/*
 * Implements the behaviour that GUI controls inherit: script fields, nesting, sizing, waking,
 * drawing, event bubbling and keyboard focus. The tree is the SimObject group structure, and
 * getRoot climbs it to reach the canvas, which holds the mouse capture and decides who has the
 * keyboard. Resizing and drawing travel from parent to child, waking and sleeping finish the
 * children before their parent, and unhandled wheel, key and gamepad events climb to the parent.
 * Callbacks into scripts can delete controls, so resizing, waking, sleeping and pre-rendering walk
 * snapshots of SimObjectPtr and test each pointer before using it.
 */
#include "gui/guiControl.h"

#include "gfx/gFont.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"
#include "gui/guiCanvas.h"
#include "math/mathTypes.h"
#include "sim/scriptObject.h"

#include <algorithm>
#include <strings.h>

IMPLEMENT_CONOBJECT(GuiControl);

namespace {

const EnumTable::Enums gHorizSizingEnums[] = {
   {GuiControl::HorizResizeRight, "right"},   {GuiControl::HorizResizeWidth, "width"},
   {GuiControl::HorizResizeLeft, "left"},     {GuiControl::HorizResizeCenter, "center"},
   {GuiControl::HorizResizeRelative, "relative"},
};
// The 5 must match the rows above. A new mode needs a row, a higher count and a case in horizKind,
// where an unlisted mode behaves like "right".
const EnumTable gHorizSizingTable = {5, gHorizSizingEnums};

const EnumTable::Enums gVertSizingEnums[] = {
   {GuiControl::VertResizeBottom, "bottom"},  {GuiControl::VertResizeHeight, "height"},
   {GuiControl::VertResizeTop, "top"},        {GuiControl::VertResizeCenter, "center"},
   {GuiControl::VertResizeRelative, "relative"},
};
const EnumTable gVertSizingTable = {5, gVertSizingEnums};

// Parses through the console's own point type, so setters and console methods read text the same
// way. If that type is not registered, the point comes back as it was constructed.
Point2I parsePoint(const char* text) {
   Point2I p;
   if (ConsoleBaseType* t = ConsoleBaseType::getType(TypePoint2I))
      t->setData(&p, text, nullptr);
   return p;
}

// Field callbacks receive the object as a bare pointer, which has to be the address of its
// SimObject part. The dynamic_cast then turns anything that is not a control into null, which the
// callers test for.
GuiControl* asControl(void* obj) { return dynamic_cast<GuiControl*>(static_cast<SimObject*>(obj)); }

// What one axis of a parent resize does to the control.
enum class Sizing { KeepNear, Stretch, KeepFar, Center, Relative };

// Reduces the horizontal modes to the axis-neutral Sizing, so applySizing can serve both axes.
// HorizResizeRight takes the default branch: the left edge and the width stay as they are.
Sizing horizKind(S32 mode) {
   switch (mode) {
   case GuiControl::HorizResizeWidth: return Sizing::Stretch;
   case GuiControl::HorizResizeLeft: return Sizing::KeepFar;
   case GuiControl::HorizResizeCenter: return Sizing::Center;
   case GuiControl::HorizResizeRelative: return Sizing::Relative;
   default: return Sizing::KeepNear;
   }
}

Sizing vertKind(S32 mode) {
   switch (mode) {
   case GuiControl::VertResizeHeight: return Sizing::Stretch;
   case GuiControl::VertResizeTop: return Sizing::KeepFar;
   case GuiControl::VertResizeCenter: return Sizing::Center;
   case GuiControl::VertResizeRelative: return Sizing::Relative;
   default: return Sizing::KeepNear;
   }
}

// Positions and sizes far beyond any screen are cut to this, so the sums made from them downstream
// (hit tests, clip rects, sizing rules) stay inside 32 bits whatever a script asks for.
constexpr S64 MaxCoordinate = 1 << 20;

// Takes 64 bits so that callers can add first and cut afterwards. `low` is 0 for sizes and
// -MaxCoordinate for positions; the upper limit is 1048576 for both.
S32 clampCoordinate(S64 v, S64 low) { return static_cast<S32>(std::clamp<S64>(v, low, MaxCoordinate)); }

// `pos` and `size` are the control's along the axis.
void applySizing(Sizing kind, S32 oldParent, S32 newParent, S32& pos, S32& size) {
   // Widened before subtracting, because the difference of two 32-bit values may not fit in 32
   // bits.
   const S64 delta = static_cast<S64>(newParent) - oldParent;
   // Example: the parent grows from 100 to 200 and the control has pos 10, size 20. KeepNear
   // changes nothing, Stretch gives size 120, KeepFar gives pos 110, Center gives pos 90, and
   // Relative gives pos 20, size 40.
   switch (kind) {
   case Sizing::KeepNear: break;
   case Sizing::Stretch: size = clampCoordinate(size + delta, 0); break;
   case Sizing::KeepFar: pos = clampCoordinate(pos + delta, -MaxCoordinate); break;
   case Sizing::Center: pos = clampCoordinate((static_cast<S64>(newParent) - size) / 2, -MaxCoordinate); break;
   case Sizing::Relative:
      // Both edges scale, so neighbours that touched still touch.
      if (oldParent != 0) {
         // Scaling the right edge, not the size, makes shared edges round alike. With a parent
         // going from 10 to 15, a control at 0 of size 5 ends at 75 / 10 = 7, and its neighbour at
         // 5 starts at 7 too. An old parent size of 0 has no ratio, so the control is then left
         // alone.
         S64 left = static_cast<S64>(pos) * newParent / oldParent;
         S64 right = (static_cast<S64>(pos) + size) * newParent / oldParent;
         pos = clampCoordinate(left, -MaxCoordinate);
         size = clampCoordinate(right - left, 0);
      }
      break;
   }
}

} // namespace

GuiControl::GuiControl()
   : mConsoleVariable(StringTable->insert("")), mConsoleCommand(StringTable->insert("")),
     mAltConsoleCommand(StringTable->insert("")) {
   mBounds = RectI(0, 0, 64, 64);
}

GuiControl::~GuiControl() = default;

// Protected fields pass through the setters below, so assigning them from a script has the same
// effects as the C++ calls, such as resizing children or dropping the keyboard. Plain fields are
// only stored.
void GuiControl::initPersistFields() {
   Parent::initPersistFields();
   addProtectedField("profile", TypeGuiProfile, Offset(mProfile, GuiControl), &setProfileField, &getProfileField);
   addField("horizSizing", TypeEnum, Offset(mHorizSizing, GuiControl), 1, &gHorizSizingTable);
   addField("vertSizing", TypeEnum, Offset(mVertSizing, GuiControl), 1, &gVertSizingTable);
   addProtectedField("position", TypePoint2I, Offset(mBounds.point, GuiControl), &setPositionField, nullptr);
   addProtectedField("extent", TypePoint2I, Offset(mBounds.extent, GuiControl), &setExtentField, nullptr);
   // Storing a new minimum does not resize the control. A 64 wide control given a minimum of 100
   // stays 64 wide until the next resize, and even a move causes one.
   addField("minExtent", TypePoint2I, Offset(mMinExtent, GuiControl));
   addProtectedField("visible", TypeBool, Offset(mVisible, GuiControl), &setVisibleField, nullptr);
   addProtectedField("active", TypeBool, Offset(mActive, GuiControl), &setActiveField, nullptr);
   addField("variable", TypeString, Offset(mConsoleVariable, GuiControl));
   addField("command", TypeString, Offset(mConsoleCommand, GuiControl));
   addField("altCommand", TypeString, Offset(mAltConsoleCommand, GuiControl));
   addField("tooltip", TypeRealString, Offset(mTooltip, GuiControl));
}

// Moving hands the current extent to resize as well, so the minimum extent is applied again here.
// The clamped result is already stored when this returns false.
bool GuiControl::setPositionField(void* obj, const char* data) {
   if (GuiControl* c = asControl(obj))
      c->resize(parsePoint(data), c->getExtent());
   return false;
}

bool GuiControl::setExtentField(void* obj, const char* data) {
   if (GuiControl* c = asControl(obj))
      c->resize(c->getPosition(), parsePoint(data));
   return false;
}

bool GuiControl::setProfileField(void* obj, const char* data) {
   if (GuiControl* c = asControl(obj))
      c->setProfileByName(data);
   return false;
}

const char* GuiControl::getProfileField(void* obj, const char* data) {
   // A control whose profile was deleted draws with the default one: say so.
   GuiControl* c = asControl(obj);
   // Text that is already there is passed through. Only when it is empty is the profile looked up,
   // and getProfile then also assigns the default to the control, so reading this field can change
   // it.
   if (!c || (data && *data))
      return data;
   GuiControlProfile* p = c->getProfile();
   return p->getName() ? p->getName() : p->getIdString();
}

bool GuiControl::setVisibleField(void* obj, const char* data) {
   if (GuiControl* c = asControl(obj))
      c->setVisible(dAtob(data));
   return false;
}

bool GuiControl::setActiveField(void* obj, const char* data) {
   if (GuiControl* c = asControl(obj))
      c->setActive(dAtob(data));
   return false;
}

bool GuiControl::onAdd() {
   if (!Parent::onAdd())
      return false;
   // Chosen before the script's onAdd runs, so the callback already finds a profile on the
   // control.
   if (!mProfile)
      mProfile = GuiControlProfile::getDefault();
   Con::executef(this, "onAdd");
   return true;
}

void GuiControl::onRemove() {
   // The script hears onRemove while the control is still awake, so onRemove comes before onSleep.
   // Sleeping in turn comes before the parent class's onRemove, so the sleep callbacks run before
   // that teardown starts.
   Con::executef(this, "onRemove");
   if (mAwake)
      sleep();
   Parent::onRemove();
}

void GuiControl::linkNamespaces() {
   setNamespace(linkObjectNamespaces(getName(), nullptr, nullptr, getClassRep()->getNameSpace()));
}

void GuiControl::unlinkNamespaces() {
   // The linked namespace has to be handed over first, since the next line replaces it with the
   // class's own.
   unlinkObjectNamespaces(getNamespace(), getClassRep()->getNameSpace());
   setNamespace(getClassRep()->getNameSpace());
}

// ---- the tree -------------------------------------------------------------------------------------

void GuiControl::addObject(SimObject* obj) {
   auto* ctrl = dynamic_cast<GuiControl*>(obj);
   if (!ctrl) {
      Parent::addObject(obj);
      return;
   }
   // Adding a control to the parent it already has does nothing, so it keeps its place in the
   // drawing order and gets no sleep or wake callbacks.
   if (ctrl->getGroup() == this)
      return;
   Parent::addObject(obj);
   if (ctrl->getGroup() != this)
      return;   // refused (it would have contained us)
   // Keeps children in step with an awake parent. Under a sleeping parent nothing happens yet,
   // because awaken later wakes the whole subtree.
   if (mAwake && !ctrl->isAwake())
      ctrl->awaken();
}

void GuiControl::removeObject(SimObject* obj) {
   auto* ctrl = dynamic_cast<GuiControl*>(obj);
   if (ctrl && ctrl->getGroup() == this) {
      // Sleeping happens before the control leaves the group, so its onSleep can still reach its
      // parent and canvas. The guarded pointer is needed because that callback may delete it.
      SimObjectPtr<GuiControl> alive(ctrl);
      if (ctrl->isAwake())
         ctrl->sleep();
      // Its onSleep may have deleted it (it then left this group on its way out).
      if (!alive)
         return;
      // A responder inside the leaving tree cannot keep the keyboard.
      GuiCanvas* root = getRoot();
      if (root) {
         // Climbs from the focused control upwards, which catches the leaving control itself as
         // well as a responder at any depth below it.
         for (GuiControl* fr = root->getFirstResponder(); fr; fr = fr->getParent()) {
            if (fr == ctrl) {
               root->setFirstResponder(nullptr);
               break;
            }
         }
      }
   }
   Parent::removeObject(obj);
}

// Null when the group is not a control, which is what ends the upward walks.
GuiControl* GuiControl::getParent() const { return dynamic_cast<GuiControl*>(getGroup()); }

// Null for a tree whose topmost control is not a canvas, for example a dialog that is not
// currently shown. Callers have to check.
GuiCanvas* GuiControl::getRoot() const {
   const GuiControl* top = this;
   while (GuiControl* p = top->getParent())
      top = p;
   return dynamic_cast<GuiCanvas*>(const_cast<GuiControl*>(top));
}

S32 GuiControl::getChildCount() const {
   S32 n = 0;
   for (SimObject* obj : mObjectList)
      if (dynamic_cast<GuiControl*>(obj))
         ++n;
   return n;
}

// Counts controls only, so the index is not a position in mObjectList. With a control, a plain
// object and a second control in the list, index 1 gives the second control, because `index` is
// decremented only when the cast succeeds.
GuiControl* GuiControl::getChild(S32 index) const {
   for (SimObject* obj : mObjectList)
      if (auto* c = dynamic_cast<GuiControl*>(obj); c && index-- == 0)
         return c;
   return nullptr;
}

// ---- position and size ------------------------------------------------------------------------------

void GuiControl::resize(const Point2I& newPosition, const Point2I& newExtent) {
   // The minimum is applied first and the clamp second, so a huge minimum is still cut to
   // MaxCoordinate and a negative one cannot give a negative size.
   const Point2I extent(clampCoordinate(std::max(newExtent.x, mMinExtent.x), 0),
                        clampCoordinate(std::max(newExtent.y, mMinExtent.y), 0));
   const Point2I position(clampCoordinate(newPosition.x, -MaxCoordinate), clampCoordinate(newPosition.y, -MaxCoordinate));
   const Point2I oldExtent = mBounds.extent;
   const bool changed = extent != oldExtent || position != mBounds.point;
   // The new bounds are stored before anyone is told, so children and parent read the final values
   // from their callbacks.
   mBounds.point = position;
   mBounds.extent = extent;
   // Child positions are relative to this control, so a pure move leaves the children untouched.
   if (extent != oldExtent) {
      // Children may be deleted by their scripts while this runs: walk a snapshot of pointers.
      std::vector<SimObjectPtr<GuiControl>> children;
      for (SimObject* obj : mObjectList)
         if (auto* c = dynamic_cast<GuiControl*>(obj))
            children.emplace_back(c);
      for (auto& c : children)
         if (c)
            c->parentResized(oldExtent, extent);
   }
   // A resize that ends in the same bounds is not reported, which lets a parent that lays out its
   // children from childResized come to rest.
   if (changed)
      if (GuiControl* parent = getParent())
         parent->childResized(this);
}

// Works from the current bounds and goes through resize, so the limits apply again and the change
// carries on to this control's own children.
void GuiControl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) {
   Point2I pos = mBounds.point;
   Point2I ext = mBounds.extent;
   applySizing(horizKind(mHorizSizing), oldParentExtent.x, newParentExtent.x, pos.x, ext.x);
   applySizing(vertKind(mVertSizing), oldParentExtent.y, newParentExtent.y, pos.y, ext.y);
   resize(pos, ext);
}

// Adds up the positions of this control and its ancestors. Point (5, 5) in a control at (10, 20),
// inside a window at (100, 50) on a canvas at (0, 0), becomes (115, 75). globalToLocalCoord
// subtracts the same positions.
Point2I GuiControl::localToGlobalCoord(const Point2I& src) const {
   Point2I p = src;
   for (const GuiControl* c = this; c; c = c->getParent())
      p = p + c->getPosition();
   return p;
}

Point2I GuiControl::globalToLocalCoord(const Point2I& src) const {
   Point2I p = src;
   for (const GuiControl* c = this; c; c = c->getParent())
      p = p - c->getPosition();
   return p;
}

bool GuiControl::pointInControl(const Point2I& parentCoordPoint) { return mBounds.pointInRect(parentCoordPoint); }

// `pt` is in this control's coordinates. Children are tried from last to first, the reverse of
// drawing, so the one painted on top wins. The layer limit applies to direct children only, as the
// recursive call does not pass it on. With no hit the control returns itself, even if the point
// lies outside it, so the result is not null.
GuiControl* GuiControl::findHitControl(const Point2I& pt, S32 initialLayer) {
   for (auto it = mObjectList.rbegin(); it != mObjectList.rend(); ++it) {
      auto* ctrl = dynamic_cast<GuiControl*>(*it);
      if (!ctrl)
         continue;
      if (initialLayer >= 0 && ctrl->mLayer > initialLayer)
         continue;
      if (!ctrl->mVisible || !ctrl->pointInControl(pt))
         continue;
      GuiControl* hit = ctrl->findHitControl(pt - ctrl->getPosition());
      // A control whose profile is not modal lets the hit fall through to what lies below.
      if (hit->getProfile()->mModal)
         return hit;
   }
   return this;
}

// ---- state --------------------------------------------------------------------------------------------

void GuiControl::setVisible(bool value) {
   // Set before focus is released, so code reacting to the lost keyboard already sees the control
   // as hidden. Showing the control again does not give the keyboard back.
   mVisible = value;
   if (!value) {
      if (GuiCanvas* root = getRoot()) {
         for (GuiControl* fr = root->getFirstResponder(); fr; fr = fr->getParent()) {
            if (fr == this) {
               root->setFirstResponder(nullptr);
               break;
            }
         }
      }
   }
   if (GuiControl* parent = getParent())
      parent->childResized(this);
}

// Changes this control's flag only; the children keep theirs. Tabbing still skips the whole
// subtree, because collectTabable stops at an inactive control.
void GuiControl::setActive(bool value) { mActive = value; }

// Does not return null, so callers use the result unchecked. A missing profile is replaced by the
// default one, which is also stored.
GuiControlProfile* GuiControl::getProfile() {
   if (!mProfile)
      mProfile = GuiControlProfile::getDefault();
   if (mProfile)
      return mProfile;
   // Only when the simulation cannot register objects at all (never during a running game).
   static GuiControlProfile fallback;
   return &fallback;
}

void GuiControl::setControlProfile(GuiControlProfile* profile) {
   mProfile = profile ? profile : GuiControlProfile::getDefault();
}

// Builds a label for the lookup from the class name and the control's name, or its id if unnamed.
// A lookup that yields null ends up as the default profile.
void GuiControl::setProfileByName(const char* name) {
   std::string who = std::string(getClassName()) + " " + (getName() ? getName() : getIdString());
   GuiControlProfile* p = GuiControlProfile::find(name, who.c_str());
   setControlProfile(p);
}

// ---- waking and sleeping ---------------------------------------------------------------------------

void GuiControl::awaken() {
   if (mAwake)
      return;
   SimObjectPtr<GuiControl> self(this);
   std::vector<SimObjectPtr<GuiControl>> children;
   for (SimObject* obj : mObjectList)
      if (auto* c = dynamic_cast<GuiControl*>(obj))
         children.emplace_back(c);
   // Children wake first, so onWake of a container can count on them. The group test skips a child
   // that an earlier callback moved elsewhere.
   for (auto& c : children)
      if (c && c->getGroup() == this && !c->isAwake())
         c->awaken();
   // The children's callbacks may have deleted this control or woken it already; going on would
   // touch freed memory or run onWake twice.
   if (!self || mAwake)
      return;
   if (!onWake()) {
      if (self)
         Con::errorf("GuiControl::awaken: %s %s refused to wake.", getClassName(), getName() ? getName() : getIdString());
      return;
   }
   // After the whole onWake chain: a script that deletes the control here cannot pull it out
   // from under a subclass's onWake.
   if (self)
      Con::executef(this, "onWake");
}

void GuiControl::sleep() {
   // Mirrors awaken: children first, then this control, with the script's onSleep last. The second
   // mAwake test below covers a child callback that has already put this control to sleep.
   if (!mAwake)
      return;
   SimObjectPtr<GuiControl> self(this);
   std::vector<SimObjectPtr<GuiControl>> children;
   for (SimObject* obj : mObjectList)
      if (auto* c = dynamic_cast<GuiControl*>(obj))
         children.emplace_back(c);
   for (auto& c : children)
      if (c && c->isAwake())
         c->sleep();
   if (!self || !mAwake)
      return;
   onSleep();
   if (self)
      Con::executef(this, "onSleep");
}

// This is where mAwake becomes true; awaken does not set it. An override has to call this version
// and pass its false on, or the control does not count as awake.
bool GuiControl::onWake() {
   if (mAwake)
      return false;
   if (!mProfile)
      mProfile = GuiControlProfile::getDefault();
   mAwake = true;
   return true;
}

void GuiControl::onSleep() { mAwake = false; }

// ---- drawing ---------------------------------------------------------------------------------------------

void GuiControl::preRender() {
   // A pass made before drawing, where scripts and layout changes are allowed. The child list is
   // copied after onPreRender, so children added there are still visited in the same pass.
   if (!mAwake)
      return;
   SimObjectPtr<GuiControl> self(this);
   onPreRender();
   if (!self)
      return;
   std::vector<SimObjectPtr<GuiControl>> children;
   for (SimObject* obj : mObjectList)
      if (auto* c = dynamic_cast<GuiControl*>(obj))
         children.emplace_back(c);
   for (auto& c : children)
      if (c && c->isVisible())
         c->preRender();
}

// `offset` is the control's top left corner on the canvas. Fill and border come before the
// children, so children can paint over the border.
void GuiControl::onRender(Point2I offset, const RectI& updateRect) {
   RectI ctrlRect(offset, mBounds.extent);
   GuiControlProfile* profile = getProfile();
   if (profile->mOpaque)
      GFX->getDrawUtil()->drawRectFill(ctrlRect, profile->mFillColor);
   if (profile->mBorder)
      renderBorder(ctrlRect, profile->mBorderColor);
   renderChildControls(offset, updateRect);
}

void GuiControl::renderChildControls(Point2I offset, const RectI& updateRect) {
   const RectI savedClip = GFX->getClipRect();
   // By index: drawing runs no scripts, but a child may still be added by C++ code meanwhile.
   for (size_t i = 0; i < mObjectList.size(); ++i) {
      auto* ctrl = dynamic_cast<GuiControl*>(mObjectList[i]);
      if (!ctrl || !ctrl->mVisible)
         continue;
      Point2I childPos = offset + ctrl->getPosition();
      RectI childClip(childPos, ctrl->getExtent());
      // The intersection narrows childClip to the visible part: with an update area from 0 to 100,
      // a child at 80 that is 50 wide gets a clip from 80 to 100. A child with no overlap is
      // skipped along with its subtree.
      if (!childClip.intersect(updateRect))
         continue;
      GFX->setClipRect(childClip);
      // Passes the unclipped childPos, so a partly hidden child keeps its contents in place
      // instead of shifting them to the clip's edge.
      ctrl->onRender(childPos, childClip);
   }
   // Each child replaced the clip, so it is put back for whatever the caller draws next.
   GFX->setClipRect(savedClip);
}

void GuiControl::renderJustifiedText(Point2I offset, Point2I extent, const char* text, ColorI color) {
   if (!text || !*text)
      return;
   GuiControlProfile* profile = getProfile();
   GFont* font = profile->getFont();
   if (!font)
      return;
   const S32 textWidth = font->getStrWidth(text);
   // Example for a box 100 wide and text 40 wide: right alignment starts at 60, centred at 30, and
   // left alignment keeps 0.
   Point2I start(0, 0);
   // Text wider than the box is clipped on the right, so it starts at the left edge.
   if (textWidth <= extent.x) {
      if (profile->mAlignment == GuiControlProfile::RightJustify)
         start.x = extent.x - textWidth;
      else if (profile->mAlignment == GuiControlProfile::CenterJustify)
         start.x = (extent.x - textWidth) / 2;
   }
   // Goes negative when the font is taller than the box, so the text stays centred and sticks out
   // equally above and below.
   start.y = (extent.y - font->getHeight()) / 2;
   GFX->getDrawUtil()->drawText(font, offset + start, text, color);
}

void GuiControl::renderBorder(const RectI& bounds, ColorI color) {
   // A thickness of 0 or less still draws one line. Further lines go inwards: a 10 by 10 box with
   // thickness 3 gets outlines of 10, 8 and 6, and the loop ends early once the box is used up.
   const S32 thickness = std::max(1, getProfile()->mBorderThickness);
   RectI r = bounds;
   for (S32 i = 0; i < thickness && r.extent.x > 0 && r.extent.y > 0; ++i) {
      GFX->getDrawUtil()->drawRect(r, color);
      r = RectI(r.point.x + 1, r.point.y + 1, r.extent.x - 2, r.extent.y - 2);
   }
}

// ---- input ------------------------------------------------------------------------------------------------

bool GuiControl::onInputEvent(const InputEventInfo& event) {
   (void)event;
   // False means not consumed, so the canvas goes on to route the event by device.
   return false;
}

// These defaults swallow the event. Unlike wheel, key and gamepad events, they are not passed to
// the parent, so a control that wants its container to react must forward them itself.
void GuiControl::onMouseUp(const GuiEvent& event) { (void)event; }
void GuiControl::onMouseDown(const GuiEvent& event) { (void)event; }
void GuiControl::onMouseMove(const GuiEvent& event) { (void)event; }
void GuiControl::onMouseDragged(const GuiEvent& event) { (void)event; }
void GuiControl::onMouseEnter(const GuiEvent& event) { (void)event; }
void GuiControl::onMouseLeave(const GuiEvent& event) { (void)event; }
void GuiControl::onMouseRepeat(const GuiEvent& event) { (void)event; }
void GuiControl::onRightMouseDown(const GuiEvent& event) { (void)event; }
void GuiControl::onRightMouseUp(const GuiEvent& event) { (void)event; }
void GuiControl::onRightMouseDragged(const GuiEvent& event) { (void)event; }
void GuiControl::onMiddleMouseDown(const GuiEvent& event) { (void)event; }
void GuiControl::onMiddleMouseUp(const GuiEvent& event) { (void)event; }
void GuiControl::onMiddleMouseDragged(const GuiEvent& event) { (void)event; }

// True counts as handled, so a hidden or sleeping control stops the climb here. Otherwise the
// parent decides, and the topmost control reports false.
bool GuiControl::onMouseWheelUp(const GuiEvent& event) {
   if (!mVisible || !mAwake)
      return true;
   GuiControl* parent = getParent();
   return parent ? parent->onMouseWheelUp(event) : false;
}

bool GuiControl::onMouseWheelDown(const GuiEvent& event) {
   if (!mVisible || !mAwake)
      return true;
   GuiControl* parent = getParent();
   return parent ? parent->onMouseWheelDown(event) : false;
}

bool GuiControl::onKeyDown(const GuiEvent& event) {
   GuiControl* parent = getParent();
   return parent ? parent->onKeyDown(event) : false;
}

bool GuiControl::onKeyUp(const GuiEvent& event) {
   GuiControl* parent = getParent();
   return parent ? parent->onKeyUp(event) : false;
}

// Repeats arrive as further key presses, so a control that overrides only onKeyDown also gets
// them.
bool GuiControl::onKeyRepeat(const GuiEvent& event) { return onKeyDown(event); }

bool GuiControl::onGamepadButtonDown(const GuiEvent& event) {
   GuiControl* parent = getParent();
   return parent ? parent->onGamepadButtonDown(event) : false;
}

bool GuiControl::onGamepadButtonUp(const GuiEvent& event) {
   GuiControl* parent = getParent();
   return parent ? parent->onGamepadButtonUp(event) : false;
}

void GuiControl::mouseLock() {
   if (!mAwake)
      return;
   if (GuiCanvas* root = getRoot())
      root->mouseLock(this);
}

void GuiControl::mouseUnlock() {
   // Has no awake test, unlike mouseLock, so a control can still release the mouse after it has
   // gone to sleep.
   if (GuiCanvas* root = getRoot())
      root->mouseUnlock(this);
}

bool GuiControl::isMouseLocked() {
   GuiCanvas* root = getRoot();
   return root && root->getMouseLockedControl() == this;
}

// ---- keyboard focus --------------------------------------------------------------------------------------

void GuiControl::setFirstResponder() {
   // Silently refuses the keyboard for a control that is asleep, hidden or has a profile without
   // key focus. Callers can check with isFirstResponder.
   if (!mAwake || !mVisible || !getProfile()->mCanKeyFocus)
      return;
   GuiControl* parent = getParent();
   if (!parent)
      return;
   SimObjectPtr<GuiControl> self(this);
   parent->setFirstResponder(this);
   // The request climbs to the canvas, which notifies the old responder, and that may run a
   // script. The gain is reported only if this control survived and the canvas really recorded it.
   if (self && isFirstResponder())
      onGainFirstResponder();
}

void GuiControl::setFirstResponder(GuiControl* firstResponder) {
   // Null is accepted because it clears the record. A control that cannot take keys is not
   // recorded here, but the call still goes on to the parent.
   if (!firstResponder || firstResponder->getProfile()->mCanKeyFocus)
      mFirstResponder = firstResponder;
   if (GuiControl* parent = getParent())
      parent->setFirstResponder(firstResponder);
}

void GuiControl::makeFirstResponder(bool value) {
   if (value)
      setFirstResponder();
   else
      clearFirstResponder();
}

void GuiControl::clearFirstResponder() {
   GuiCanvas* root = getRoot();
   // Only the holder may clear the canvas's record, so this call cannot take the keyboard from
   // another control.
   if (root && root->getFirstResponder() == this)
      root->setFirstResponder(nullptr);
   else if (mFirstResponder == this)
      mFirstResponder = nullptr;
}

bool GuiControl::isFirstResponder() {
   GuiCanvas* root = getRoot();
   return root && root->getFirstResponder() == this;
}

void GuiControl::onGainFirstResponder() { Con::executef(this, "onGainFirstResponder"); }

void GuiControl::onLoseFirstResponder() { Con::executef(this, "onLoseFirstResponder"); }

// Lists a control before its children, which gives the tab order. A sleeping, hidden or inactive
// control drops its whole subtree, while one that is merely not tabable drops only itself.
void GuiControl::collectTabable(std::vector<GuiControl*>& out) {
   if (!mAwake || !mVisible || !mActive)
      return;
   if (getProfile()->mTabable)
      out.push_back(this);
   for (SimObject* obj : mObjectList)
      if (auto* c = dynamic_cast<GuiControl*>(obj))
         c->collectTabable(out);
}

GuiControl* GuiControl::findFirstTabable() {
   std::vector<GuiControl*> list;
   collectTabable(list);
   return list.empty() ? nullptr : list.front();
}

GuiControl* GuiControl::findNextTabable(GuiControl* from, bool forward) {
   std::vector<GuiControl*> list;
   collectTabable(list);
   if (list.empty())
      return nullptr;
   auto it = std::find(list.begin(), list.end(), from);
   // A start that is null or no longer tabable has no position, so tabbing begins at the matching
   // end of the list.
   if (it == list.end())
      return forward ? list.front() : list.back();
   size_t i = static_cast<size_t>(it - list.begin());
   // Wraps at both ends. Going back adds size - 1 instead of subtracting 1, since the index is
   // unsigned: from 0 in a list of three, (0 + 2) % 3 gives 2.
   i = forward ? (i + 1) % list.size() : (i + list.size() - 1) % list.size();
   return list[i];
}

// ---- dialogs, value, command ---------------------------------------------------------------------------------

void GuiControl::onDialogPush() { Con::executef(this, "onDialogPush"); }

void GuiControl::onDialogPop() { Con::executef(this, "onDialogPop"); }

// The base control holds no value; controls that have one override this pair, which backs getValue
// and setValue in scripts.
const char* GuiControl::getScriptValue() { return ""; }

void GuiControl::setScriptValue(const char* value) { (void)value; }

namespace {
const char* runControlCommand(GuiControl* ctrl, const char* command) {
   if (!command || !*command)
      return "";
   // Lets the command text refer to its control. The variable is global, so a command that
   // triggers another control's command finds it changed afterwards.
   Con::setVariable("$ThisControl", ctrl->getIdString());
   return Con::evaluate(command, false);
}
} // namespace

const char* GuiControl::execConsoleCallback() { return runControlCommand(this, mConsoleCommand); }

const char* GuiControl::execAltConsoleCallback() { return runControlCommand(this, mAltConsoleCommand); }

void GuiControl::onAction() {
   if (!mActive)
      return;
   // A command text takes the place of the script's onAction method; only one of the two runs.
   if (mConsoleCommand && *mConsoleCommand)
      execConsoleCallback();
   else
      Con::executef(this, "onAction");
}

// The string table keeps the text, so the caller's buffer may go away after the call.
void GuiControl::setConsoleCommand(const char* command) { mConsoleCommand = StringTable->insert(command ? command : ""); }

void GuiControl::setVariable(const char* value) {
   if (hasVariable())
      Con::setVariable(mConsoleVariable, value ? value : "");
}

const char* GuiControl::getVariable() { return hasVariable() ? Con::getVariable(mConsoleVariable) : ""; }

// ---- console methods ---------------------------------------------------------------------------------------------

namespace {
// "x y" in one argument, or x and y as two.
Point2I pointArgs(S32 argc, const char** argv, S32 first) {
   // `argc` includes the method name and the object. With `first` at 2, setExtent(10, 20) has argc
   // 4 and takes this branch, while setExtent("10 20") has 3 and is parsed as one text.
   if (argc > first + 1)
      return Point2I(dAtoi(argv[first]), dAtoi(argv[first + 1]));
   return parsePoint(argv[first]);
}

const char* pointReturn(const Point2I& p) {
   ConsoleBaseType* t = ConsoleBaseType::getType(TypePoint2I);
   return t ? t->getData(&p, nullptr) : "";
}
} // namespace

// The two numbers are the smallest and largest argc, counting method name and object. So 3 means
// one script argument, found in argv[2], and 2 means none.
ConsoleMethod(GuiControl, setVisible, void, 3, 3, "ctrl.setVisible(bool) - shows or hides the control.") {
   object->setVisible(dAtob(argv[2]));
}

ConsoleMethod(GuiControl, isVisible, bool, 2, 2, "ctrl.isVisible() - 1 when the control is shown.") {
   return object->isVisible();
}

ConsoleMethod(GuiControl, setProfile, void, 3, 3, "ctrl.setProfile(profile) - draws the control with another profile.") {
   object->setProfileByName(argv[2]);
}

ConsoleMethod(GuiControl, getExtent, const char*, 2, 2, "ctrl.getExtent() - \"width height\".") {
   return pointReturn(object->getExtent());
}

ConsoleMethod(GuiControl, setExtent, void, 3, 4, "ctrl.setExtent(\"w h\") or ctrl.setExtent(w, h) - resizes the control.") {
   object->setExtent(pointArgs(argc, argv, 2));
}

ConsoleMethod(GuiControl, getMinExtent, const char*, 2, 2, "ctrl.getMinExtent() - \"width height\".") {
   return pointReturn(object->getMinExtent());
}

ConsoleMethod(GuiControl, getPosition, const char*, 2, 2, "ctrl.getPosition() - \"x y\" in the parent.") {
   return pointReturn(object->getPosition());
}

ConsoleMethod(GuiControl, setPosition, void, 3, 4, "ctrl.setPosition(\"x y\") or ctrl.setPosition(x, y) - moves the control.") {
   object->setPosition(pointArgs(argc, argv, 2));
}

ConsoleMethod(GuiControl, getGlobalPosition, const char*, 2, 2, "ctrl.getGlobalPosition() - \"x y\" on the canvas.") {
   return pointReturn(object->localToGlobalCoord(Point2I(0, 0)));
}

ConsoleMethod(GuiControl, resize, void, 6, 6, "ctrl.resize(x, y, w, h) - moves and sizes the control.") {
   object->resize(Point2I(dAtoi(argv[2]), dAtoi(argv[3])), Point2I(dAtoi(argv[4]), dAtoi(argv[5])));
}

ConsoleMethod(GuiControl, isAwake, bool, 2, 2, "ctrl.isAwake() - 1 while the control is on a canvas.") {
   return object->isAwake();
}

// Returns 0 when the group is not a control, so scripts can test the result directly. getRoot does
// the same for a tree without a canvas.
ConsoleMethod(GuiControl, getParent, S32, 2, 2, "ctrl.getParent() - the parent control's id, or 0.") {
   GuiControl* p = object->getParent();
   return p ? static_cast<S32>(p->getId()) : 0;
}

ConsoleMethod(GuiControl, getRoot, S32, 2, 2, "ctrl.getRoot() - the canvas's id, or 0.") {
   GuiCanvas* root = object->getRoot();
   return root ? static_cast<S32>(root->getId()) : 0;
}

ConsoleMethod(GuiControl, setActive, void, 3, 3, "ctrl.setActive(bool) - an inactive control ignores input and looks disabled.") {
   object->setActive(dAtob(argv[2]));
}

ConsoleMethod(GuiControl, isActive, bool, 2, 2, "ctrl.isActive() - 1 when the control takes input.") {
   return object->isActive();
}

ConsoleMethod(GuiControl, getValue, const char*, 2, 2, "ctrl.getValue() - the control's value.") {
   return object->getScriptValue();
}

ConsoleMethod(GuiControl, setValue, void, 3, 3, "ctrl.setValue(value) - sets the control's value.") {
   object->setScriptValue(argv[2]);
}

ConsoleMethod(GuiControl, makeFirstResponder, void, 3, 3, "ctrl.makeFirstResponder(bool) - takes (or gives up) the keyboard.") {
   object->makeFirstResponder(dAtob(argv[2]));
}

ConsoleMethod(GuiControl, isFirstResponder, bool, 2, 2, "ctrl.isFirstResponder() - 1 when the control has the keyboard.") {
   return object->isFirstResponder();
}

ConsoleMethod(GuiControl, pointInControl, bool, 3, 4, "ctrl.pointInControl(\"x y\") - 1 when a canvas point lies on the control.") {
   Point2I p = pointArgs(argc, argv, 2);
   GuiControl* parent = object->getParent();
   // The control's bounds are relative to its parent, so the canvas point is converted to the
   // parent's coordinates, not to the control's own.
   Point2I local = parent ? parent->globalToLocalCoord(p) : p;
   return object->pointInControl(local);
}

ConsoleMethod(GuiControl, findHitControl, S32, 3, 4, "ctrl.findHitControl(\"x y\") - the id of the control under a point of this control.") {
   // The point is taken in this control's own coordinates, unlike in pointInControl. If no child
   // is hit, the id is that of the control itself.
   GuiControl* hit = object->findHitControl(pointArgs(argc, argv, 2));
   return hit ? static_cast<S32>(hit->getId()) : 0;
}
