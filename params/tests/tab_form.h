// A window that carries the link panel and the parameter tabs, with the
// table images behind them, for the parameter tab tests; and the parameter
// upload wired on it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/hexname.h"
#include "common/state.h"
#include "common/tree_nodes.h"
#include "link/link.h"
#include "link/opening.h"
#include "link/settings.h"
#include "params/receive.h"
#include "params/records.h"
#include "params/tabs.h"
#include "params/upload.h"
#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"

namespace paramtest {

// A name field's hex text, "00"-padded to the field.
inline std::string Hex(std::string_view text, params::Field f) {
  return common::MojiToByte(text, static_cast<int>(f.chars()));
}

class TabForm : public platform::Form, public devlink::LinkPanel, public params::ParamTabs {
 public:
  TabForm(platform::FormRegistry& forms, common::ProgramState& state, params::ParamImages& images,
          params::DeviceLists& lists)
      : Form(forms, "TabForm"),
        LinkPanel(static_cast<platform::Form&>(*this), state),
        ParamTabs(static_cast<platform::Form&>(*this), static_cast<devlink::LinkPanel&>(*this),
                  state, images, lists) {
    SSTab1.SetTabs(6);
    SSTab1.Move(120, 120, 12255, 7455);  // as on the main window
    Place_Link_Panel(SSTab1, 0, 5);
    Place_Param_Tabs(SSTab1);
  }
  platform::TabControl SSTab1{*this, "SSTab1"};
};

// The table read and the upload on a link, as the main window wires them,
// the window a TabForm.
struct UploadWiring {
  UploadWiring(platform::EventLoop& loop, devlink::Link& link, common::ProgramState& state,
               platform::MessageBoxService& boxes)
      : forms(loop, boxes) {
    forms.SetFactory<TabForm>(
        [this, &state] { return std::make_unique<TabForm>(forms, state, images, lists); });
    TabForm& form = forms.Get<TabForm>();
    opening = std::make_unique<devlink::LinkOpening>(link, form, boxes);
    receiver = std::make_unique<params::TableReceiver>(link, images, lists, boxes);
    upload = std::make_unique<params::ParamUpload>(link, *opening, form, form, *receiver, images,
                                                   lists, boxes);
  }

  params::ParamImages images;
  params::DeviceLists lists;
  platform::FormRegistry forms;
  std::unique_ptr<devlink::LinkOpening> opening;
  std::unique_ptr<params::TableReceiver> receiver;
  std::unique_ptr<params::ParamUpload> upload;
};

// The tables as the device sends them: each record is cut into its
// parameter lines and put into the line buffers the image building reads,
// as a table read leaves them.
struct Tables {
  params::FixedText blk1 = params::HexRecord(params::blk1::kBytes);
  params::FixedText blk2 = params::HexRecord(params::blk2::kBytes);
  params::FixedText info = params::HexRecord(params::info::kLineBytes);

  void Name(params::Field f, std::string_view text) { blk1.Set(f, Hex(text, f)); }

  // A table with most shown fields set; fixtures add what they look at.
  void Sample() {
    blk1.Set(params::blk1::Prm_Head, "80");
    Name(params::blk1::Cm_Name, "MODEL-A");
    Name(params::blk1::MCU_Type, "UPD78F0547");
    blk1.Set(params::blk1::Rom_First, "00100000");
    blk1.Set(params::blk1::Flash_Size, "00080000");
    blk1.Set(params::blk1::F_F5_F, "00001000");
    blk1.Set(params::blk1::F_F5_L, "00001FFF");
    blk1.Set(params::blk1::F_F0_L, "0007FFFF");
    blk1.Set(params::blk1::BufferRAM_Init, "01");
    blk1.Set(params::blk1::Baud, "0001");
    blk1.Set(params::blk1::oFormat, "0060");
    blk1.Set(params::blk1::Bit, "0008");
    blk1.Set(params::blk1::StopB, "0001");
    blk1.Set(params::blk1::Parity, "0002");
    blk1.Set(params::blk1::G_BSZ(0), "00001000");
    blk1.Set(params::blk1::G_STS(1), "00010000");
    blk1.Set(params::blk1::G_BSZ(1), "00008000");
    blk1.Set(params::blk1::FUNC_D1, "0001");
    blk1.Set(params::blk1::UART_Baud, "0002");
    blk1.Set(params::blk1::CSI_Baud, "0001");
    blk1.Set(params::blk1::TVcc, "0021");
    blk1.Set(params::blk1::MCU_Freq, "00C8");
    blk1.Set(params::blk1::FUNC_D7, "0002");
    blk1.Set(params::blk1::MCU_OPMD, "0005");
    blk1.Set(params::blk1::WDT, "0064");
    blk1.Set(params::blk1::FUNC8_1_0, Hex("ABC", params::blk1::FUNC8_1_0));
    blk1.Set(params::blk1::FUNC8_1_64, Hex("ROW5", params::blk1::FUNC8_1_64));
    blk1.Set(params::blk1::Cur_File, Hex("TEST    HEX", params::blk1::Cur_File));
    blk2.Set(params::blk2::FUNC8_1_80, Hex("HELLO", params::blk2::FUNC8_1_80));
    blk2.Set(params::blk2::Ram_disk_faddr, "00040000");
    blk2.Set(params::blk2::Ram_disk_size, "00010000");
  }

  void Into(params::ParamImages& images) const {
    std::string lines;
    for (const std::string& line : params::CutLines<params::kBlockLines>(blk1)) lines += line;
    images.Rcv_Lines1.Assign(0, lines.size(), lines);
    lines.clear();
    for (const std::string& line : params::CutLines<params::kBlockLines>(blk2)) lines += line;
    images.Rcv_Lines2.AssignAll(lines);
    lines.clear();
    for (const std::string& line : params::CutLines<params::kInfoLines>(info)) lines += line;
    images.Rcv_Info_Lines.Assign(0, lines.size(), lines);
    // The table read builds the module information as it receives it.
    if (images.ModInfo_Valid) images.Mod_Info.Assign(0, info.size(), info.text());
  }
};

// Adds the module a\b\c with its files to the node tables, each level
// after the entries already there; a name ending in "\\" is a folder.
inline int AddModule(common::TreeNodes& n, const std::string& a, const std::string& b,
                     const std::string& c, const std::vector<std::string>& files) {
  auto link = [](common::Node_data& parent, int parent_index, common::Node_data& child,
                 int child_index, const std::string& text) {
    child.parent_num = parent_index;
    child.node_text = text;
    child.folder_flag = true;
    parent.child_num.push_back(child_index);
    parent.child_count = static_cast<int>(parent.child_num.size());
  };
  const int v = n.V_Count++, e = n.E_Count++, m = n.M_Count++;
  n.V_Node[v].node_text = a;
  n.V_Node[v].folder_flag = true;
  link(n.V_Node[v], v, n.E_Node[e], e, b);
  link(n.E_Node[e], e, n.M_Node[m], m, c);
  for (const std::string& name : files) {
    const int f = n.MF_Count++;
    const bool folder = name.ends_with("\\");
    link(n.M_Node[m], m, n.MF_Node[f], f, folder ? name.substr(0, name.size() - 1) : name);
    n.MF_Node[f].folder_flag = folder;
  }
  return m;
}

// A form with its own loop, boxes, state and images.
struct Bench {
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  platform::FormRegistry forms{*loop, boxes};
  common::ProgramState state;
  params::ParamImages images;
  params::DeviceLists lists;
  TabForm& form = Make();

 private:
  TabForm& Make() {
    forms.SetFactory<TabForm>(
        [this] { return std::make_unique<TabForm>(forms, state, images, lists); });
    return forms.Get<TabForm>();
  }
};

}  // namespace paramtest
