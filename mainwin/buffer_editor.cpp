// The buffer editor's controls on the "Basic Operation" tab, beside its
// dump list, and the switch that opens and closes them.
#include "mainwin/remote.h"

namespace mainwin {

// Places each editor control on the Basic tab at an offset from one anchor, (9000, 4950); for
// example, the Data row sits at 4950 + 420 = 5370. It then disables them all and points both hook
// tables' PC_Card at this window's PC_Card, so the buttons and the parameter tabs open and close
// the same controls.
void Remote::Place_Buffer_Editor() {
  const int left = 9000, top = 4950, h = 315;
  auto on_tab = [this](platform::Control& c, int x, int y, int w, int height) {
    c.SetContainer(SSTab1, kTabBasic);
    c.Move(x, y, w, height);
  };
  Label13.SetCaption("Address");
  on_tab(Label13, left, top, 1095, 255);
  on_tab(EDIT_Addr, left + 1140, top - 30, 1215, h);
  EDIT_Addr.SetMaxLength(8);
  Label14.SetCaption("Data");
  on_tab(Label14, left, top + 420, 1095, 255);
  on_tab(ED_DT, left + 1140, top + 390, 495, h);
  on_tab(Label44, left + 1740, top + 420, 255, 255);
  on_tab(ED_ROM, left + 2040, top + 420, 495, 255);
  on_tab(DT_WRITE, left + 2640, top + 360, 555, 375);
  on_tab(DOWN, left + 1140, top + 840, 555, 375);
  on_tab(UP, left + 1800, top + 840, 555, 375);
  on_tab(EDIT_UP, left, top + 1320, 735, 375);
  on_tab(EDIT_DOWN, left + 840, top + 1320, 735, 375);
  on_tab(EDIT_OFF, left + 1680, top + 1320, 1215, 375);
  Label_Symbol.SetCaption("Symbol");
  on_tab(Label_Symbol, left, top + 1860, 1095, 255);
  on_tab(Symbol, left + 1140, top + 1830, 1935, h);
  for (platform::Control* c :
       {static_cast<platform::Control*>(&EDIT_Addr), static_cast<platform::Control*>(&ED_DT),
        static_cast<platform::Control*>(&ED_ROM)})
    c->SetFontName("Courier New");
  DT_WRITE.SetCaption("SET");
  UP.SetCaption("+");
  DOWN.SetCaption("-");
  EDIT_UP.SetCaption("-");
  EDIT_DOWN.SetCaption("+");
  EDIT_OFF.SetCaption("END");
  // Closed until the first start.
  for (platform::Control* c : Editor_Controls()) c->SetEnabled(false);

  hooks_.PC_Card = [this](int flag) { PC_Card(flag); };
  ParamTabs::hooks().PC_Card = [this](int flag) { PC_Card(flag); };
}

// The one list PC_Card enables and disables. A control left out of it keeps whatever state it has.
std::vector<platform::Control*> Remote::Editor_Controls() {
  return {&EDIT_OFF, &EDIT_Addr, &ED_DT,     &ED_ROM,  &DT_WRITE, &UP,     &DOWN,
          &EDIT_UP,  &EDIT_DOWN, &EDIT_List, &Label13, &Label14,  &Label44};
}

// A non-zero flag enables every editor control and marks the editor open with -1. Zero closes it
// only when it is open: the fields and dump list are emptied, the controls disabled, and
// Buf_Edit_On set to 0. A repeated close does nothing.
void Remote::PC_Card(int flag) {
  if (flag != 0) {
    for (platform::Control* c : Editor_Controls()) c->SetEnabled(true);
    Buf_Edit_On = -1;
    return;
  }
  if (Buf_Edit_On != -1) return;
  EDIT_Addr.SetText("");
  ED_DT.SetText("");
  ED_ROM.SetCaption("");
  EDIT_List.Clear();
  for (platform::Control* c : Editor_Controls()) c->SetEnabled(false);
  Buf_Edit_On = 0;
}

}  // namespace mainwin
