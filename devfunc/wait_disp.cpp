/*
 * Builds the hourglass wait window and wires it in. The form registry gets a factory for it, and
 * the remote hooks show and unload the registered instance.
 */
#include "devfunc/wait_disp.h"

#include <memory>

namespace devfunc {

WAIT_DISP::WAIT_DISP(platform::FormRegistry& forms) : Form(forms, "WAIT_DISP") {
  SetCaption("WAIT ");
  Move(4500, 3600, 3930, 2205);
  SetCloseEnabled(false);
}

void WAIT_DISP::Form_Load() { SetMousePointer(platform::kPointerHourglass); }

void Wire_Wait_Window(mainwin::Application& app) {
  platform::FormRegistry& forms = app.forms();
  // The lambdas capture the registry itself, so the registry must outlive the factory and the
  // hooks.
  forms.SetFactory<WAIT_DISP>([&forms] { return std::make_unique<WAIT_DISP>(forms); });
  mainwin::RemoteHooks& h = app.remote().hooks();
  h.WAIT_DISP_Show = [&forms] { forms.Get<WAIT_DISP>().Show(); };
  h.WAIT_DISP_Unload = [&forms] { forms.Get<WAIT_DISP>().Unload(); };
}

}  // namespace devfunc
