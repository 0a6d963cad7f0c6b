// GuiControl: the base of every GUI element. Controls form a tree (a control is a group of its
// children), and a control's name heads its method chain (Name -> class -> ...), so
// `function MainMenu::onWake(%this)` serves the control named MainMenu.
#pragma once

#include "sim/simSet.h"

class GuiControl : public SimGroup {
   typedef SimGroup Parent;

public:
   bool onAdd() override;
   void onRemove() override;

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiControl);

protected:
   void linkNamespaces() override;
   void unlinkNamespaces() override;
};
