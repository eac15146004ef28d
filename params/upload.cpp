#include "params/upload.h"

#include <utility>

#include "common/messages.h"
#include "common/text.h"

namespace params {

using common::Has;

namespace {

const char kTitle[] = "Movra ERROR";
constexpr int kTabLink = 0;

// While the device takes the lines it says nothing but "[D]" (still
// working), its progress dots or a refusal: any other character is the
// refusal's start, whose "%" may still be on its way.
bool Refusal_Begun(std::string text) {
  for (std::size_t at = text.find("[D]"); at != std::string::npos; at = text.find("[D]"))
    text.erase(at, 3);
  if (text.ends_with("[D"))
    text.resize(text.size() - 2);
  else if (text.ends_with("["))
    text.resize(text.size() - 1);
  return text.find_first_not_of("\r\n.") != std::string::npos;
}

}  // namespace

ParamUpload::ParamUpload(devlink::Link& link, devlink::LinkOpening& opening,
                         devlink::LinkPanel& panel, ParamTabs& tabs, TableReceiver& receiver,
                         ParamImages& images, DeviceLists& lists,
                         platform::MessageBoxService& boxes)
    : link_(link),
      opening_(opening),
      panel_(panel),
      tabs_(tabs),
      receiver_(receiver),
      images_(images),
      lists_(lists),
      boxes_(boxes),
      state_(link.state()) {}

void ParamUpload::Show(const std::string& text, int style) {
  if (state_.Exec_Code < 1)
    boxes_.Show(text, style, kTitle);
  else
    state_.Com_Err_Msg = text;
}

void ParamUpload::Send_Block(const std::array<std::string, kBlockLines>& lines, std::string& text) {
  const int type = state_.Comm_Type;
  for (const std::string& line : lines) {
    if (Refusal_Begun(text)) return;
    link_.Comm_Send(type, line);
    std::string arrived;
    if (link_.Comm_Receive(type, 0, arrived)) text += arrived;
  }
}

bool ParamUpload::Send_Failed() {
  if (state_.Op_TimeUp || state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  common::Report_Error(state_, boxes_, kTitle, platform::kMbOk | platform::kMbExclamation);
  return false;
}

bool ParamUpload::Para_Send() {
  const int type = state_.Comm_Type;
  state_.Op_TimeUp = false;
  if (link_.Command_Send2("U61\rU\r") != 0) {
    // The handshake must not replace the sender's reason.
    std::string reason = state_.Err_Msg;
    link_.Reset_ESC();
    state_.Err_Msg = std::move(reason);
    return Send_Failed();
  }
  if (type != devlink::kEthernet) panel_.Panel_Form().loop().Pause(75);
  // What came behind the echo is the answer's start: a refusal there, read
  // during the pause, ends the upload before any line goes out.
  std::string text = std::exchange(link_.link_state().Echo_Rest, std::string());
  if (std::string arrived; link_.Comm_Receive(type, 0, arrived)) text += arrived;

  Send_Block(images_.SendBuf1, text);
  // The text is kept where the refusal has begun: its start is its message.
  if ((images_.Dev_Gen == 1 || images_.Dev_Gen == 2) && !Refusal_Begun(text)) {
    text.clear();
    Send_Block(images_.SendBuf2, text);
  }

  // An inactivity time-out: every arrival re-arms it.
  devlink::AnswerCollector answer(text, {"]", "%"});
  link_.Wait_Answer(answer, state_.Func_TimeOut);
  // The wait's verdict, or the link failing in the drain; not what an
  // exchange served there left in Op_TimeUp.
  const bool timed_out = state_.Op_TimeUp;
  const devlink::LinkWait drain(link_);
  using Ack = devlink::Link::Ack;
  link_.Take_Marks(text, Ack::kEthernet, true);
  std::string rest;
  if (link_.Comm_Receive(type, 0, rest)) {
    const std::size_t seen = text.size();
    text += rest;
    link_.Take_Marks(text, Ack::kEthernet, true, seen);
  }
  state_.Op_TimeUp = timed_out || drain.Over();

  if (state_.Op_TimeUp) return Send_Failed();
  if (Has(text, "%")) {
    Show(devlink::Before_Percent(text), platform::kMbOk | platform::kMbCritical);
    link_.Reset_ESC();
    return false;
  }
  return true;
}

bool ParamUpload::Para_Execute() {
  const int tab = tabs_.Current_Tab();
  std::int16_t status = 0;
  switch (tab) {
    case kTabBasic:
      status = tabs_.CHK_Basic();
      break;
    case kTabTarget1:
      status = tabs_.CHK_Tgt1();
      break;
    case kTabCard:
      status = tabs_.CHK_Apl();
      break;
    case kTabTransfer:
      status = tabs_.CHK_Trsf();
      break;
    default:
      break;
  }
  if (status != 0) return false;

  tabs_.D_Set_Tab(tab);

  SendBuf_Make(images_);
  if (!Para_Send()) return false;

  if (tab == kTabLink && state_.Comm_Type == devlink::kRs232c) {
    return Serial_Switch();
  }
  if (receiver_.Para_Rcv()) {
    tabs_.Para_Set();
    tabs_.CRT_Set();
    state_.Para_Edit = 0;
    return true;
  }
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  const std::string full = std::exchange(lists_.List_Full_Msg, std::string());
  Show(full.empty() ? state_.Err_Msg : full, platform::kMbOk | platform::kMbExclamation);
  return false;
}

// The programmer takes the new serial settings from the table just sent;
// the port follows once it confirmed. No read-back: the old settings are gone.
bool ParamUpload::Serial_Switch() {
  panel_.Comm_Default_Set();
  opening_.Com_Chg_Send("U7\rU\r");
  if (std::string refusal; !link_.Door(refusal)) {
    Show(refusal, platform::kMbOk | platform::kMbCritical);
    return false;
  }
  if (platform::SerialPort* port = link_.PDQComm1()) port->Close();
  if (opening_.Comm_Init_Set() == 1) return true;
  Show(state_.Err_Msg, platform::kMbOk | platform::kMbCritical);
  return false;
}

}  // namespace params
