// Writing the edited parameter table into the programmer ("U61"), and the
// OK button's worker around it: check and decode the tab on top, upload,
// then read the table back or, after a change of the serial settings, move
// the programmer and the port to the new settings.
#pragma once

#include <array>
#include <string>

#include "common/state.h"
#include "link/link.h"
#include "link/opening.h"
#include "link/settings.h"
#include "params/receive.h"
#include "params/records.h"
#include "params/tabs.h"
#include "platform/msgbox.h"

namespace params {

class ParamUpload {
 public:
  ParamUpload(devlink::Link& link, devlink::LinkOpening& opening, devlink::LinkPanel& panel,
              ParamTabs& tabs, TableReceiver& receiver, ParamImages& images, DeviceLists& lists,
              platform::MessageBoxService& boxes);
  ParamUpload(const ParamUpload&) = delete;
  ParamUpload& operator=(const ParamUpload&) = delete;

  // Uploads SendBuf1 and, on the generations that have it, SendBuf2. True
  // when the programmer ended with "]" and no "%". Reports its own failures
  // (a box for a window operation, Com_Err_Msg for an automation run).
  bool Para_Send();
  // Check, decode, encode, upload and follow-up for the tab on top. Clears
  // Para_Edit once the programmer holds the table and the window shows it.
  // False when the table was not sent, refused, or not read back (or the
  // port did not follow the new link settings).
  bool Para_Execute();

 private:
  // Sends the lines until the collected text holds a refusal.
  void Send_Block(const std::array<std::string, kBlockLines>& lines, std::string& text);
  bool Send_Failed();
  // False when the port did not follow the device onto its new settings.
  bool Serial_Switch();
  void Show(const std::string& text, int style);

  devlink::Link& link_;
  devlink::LinkOpening& opening_;
  devlink::LinkPanel& panel_;
  ParamTabs& tabs_;
  TableReceiver& receiver_;
  ParamImages& images_;
  DeviceLists& lists_;
  platform::MessageBoxService& boxes_;
  common::ProgramState& state_;
};

}  // namespace params
