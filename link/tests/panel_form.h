// A window that carries the link panel, for the link panel and opening tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/state.h"
#include "link/settings.h"
#include "platform/forms.h"

namespace linktest {

// Gives the link panel a window: a Form that is also a LinkPanel, with a six-tab control SSTab1
// that Place_Link_Panel lays the panel onto. MakePanel registers a factory for this form with a
// FormRegistry, gets the single instance and sets its settings file path. WriteText writes a
// settings file, and kSampleIni is the text the tests write before loading the panel. A test calls
// WriteText first, then MakePanel, then the panel's Load.
class PanelForm : public platform::Form, public devlink::LinkPanel {
 public:
  PanelForm(platform::FormRegistry& forms, common::ProgramState& state)
      : Form(forms, "PanelForm"), LinkPanel(static_cast<platform::Form&>(*this), state) {
    SSTab1.SetTabs(6);
    Place_Link_Panel(SSTab1, 0, 5);
  }
  // Built before the constructor body runs, so SetTabs and Place_Link_Panel can use it there.
  platform::TabControl SSTab1{*this, "SSTab1"};
};

inline PanelForm& MakePanel(platform::FormRegistry& forms, common::ProgramState& state,
                            const std::filesystem::path& ini) {
  // The factory captures forms and state by reference, so both must outlive the registry's form.
  forms.SetFactory<PanelForm>([&] { return std::make_unique<PanelForm>(forms, state); });
  PanelForm& f = forms.Get<PanelForm>();
  // Set after creation; the panel's Load reads the file at this path.
  f.Ini_Path = ini;
  return f;
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  // Binary mode writes each "\n" as it is; the temporary stream is flushed and closed at the end
  // of the statement.
  std::ofstream(path, std::ios::binary) << text;
}

// Link settings as a working installation has them.
inline constexpr const char* kSampleIni =
    "[TARGET_ADDRESS]\n"
    "TARGET_ADDRESS_COMM=1\n"
    "TARGET_ADDRESS=127.0.0.1\n"
    "TARGET_ADDRESS_PORT=1F\n"
    "[HOST_BAUD]\n"
    "HOST_BAUD_NUM=3\n"
    "HOST_BAUD=9600,19200,38400,\n"
    "HOST_BAUD_CODE=0000,0001,0002,\n"
    "HOST_BAUD_DEF=1\n"
    "[HOST_FORMAT]\n"
    "HOST_FORMAT_NUM=2\n"
    "HOST_FORMAT=HEX,MOT,\n"
    "HOST_FORMAT_CODE=0050,0060,\n"
    "HOST_FORMAT_DEF=0\n"
    "[HOST_BIT]\n"
    "HOST_BIT_NUM=2\n"
    "HOST_BIT=7,8,\n"
    "HOST_BIT_CODE=0007,0008,\n"
    "HOST_BIT_DEF=1\n"
    "[HOST_STOP]\n"
    "HOST_STOP_NUM=2\n"
    "HOST_STOP=1,2,\n"
    "HOST_STOP_CODE=0000,0001,\n"
    "HOST_STOP_DEF=0\n"
    "[HOST_PARITY]\n"
    "HOST_PARITY_NUM=4\n"
    "HOST_PARITY=NONE,ODD,EVEN,MARK,\n"
    "HOST_PARITY_CODE=0000,0001,0002,0003,\n"
    "HOST_PARITY_DEF=0\n"
    "[HOST_PORT]\n"
    "HOST_PORT_NUM=3\n"
    "HOST_PORT=1,2,/dev/ttyUSB0,\n"
    "HOST_PORT_DEF=1\n"
    "[TGT_UART_BAUD]\n"
    "TGT_UART_BAUD_NUM=9\n";

}  // namespace linktest
