// The host dialogs' area frames, the QIM folder buttons, the target node of a
// copy into the file area and a client's copy to a device full path, on a
// whole application against the in-process simulated programmer.
#include "devfs/areas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devfs/tests/tree_bench.h"

namespace devfs {
namespace {

using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// Positive Exec_Code marks a client's operation; -1 marks a window operation in these tests.
constexpr std::int16_t kClient = 3000;

// HostFile and TransferAreas are built inside StartWithTree's callback, on the application the
// bench starts.
class Areas : public treetest::TreeBench {
 protected:
  // areas is reset before host because TransferAreas was built with a reference to *host.
  ~Areas() override { Drop(); }
  void Drop() {
    areas.reset();
    host.reset();
  }
  // Dropping first keeps a second Begin from leaving objects tied to the previous application.
  // Boxes shown while starting up are cleared so each test sees only its own.
  void Begin(devsim::Config c) {
    Drop();
    StartWithTree(std::move(c), [this](mainwin::Application& a) {
      host = std::make_unique<hostfile::HostFile>(a);
      areas = std::make_unique<TransferAreas>(a, *host, service->folders());
    });
    ASSERT_EQ(app->state().Comm_Err, 0) << app->state().Err_Suffix;
    boxes.shown.clear();
  }
  common::ProgramState& state() { return app->state(); }
  // Entries have the form "title: text", the form the expected strings in the cases use.
  Names Boxes() const {
    Names out;
    for (const auto& b : boxes.shown) out.push_back(b.title + ": " + b.text);
    return out;
  }
  // "top" of each named control of a dialog, then the frame's visibility
  // and the dialog's height.
  static std::string Layout(platform::Form& f, const AreaLayout& layout, platform::Control& frame) {
    std::string out;
    for (const AreaRow& row : layout.rows)
      for (platform::Control* c : f.Controls())
        if (c->Name() == row.control && c->Index() < 0)
          out += std::string(row.control) + "=" + std::to_string(c->Top()) + " ";
    out += frame.Visible() ? "frame@" + std::to_string(frame.Top()) + " " : "no-frame ";
    return out + "height=" + std::to_string(f.Height());
  }
  // Builds the same text from the layout's table, so a mismatch points at the control that moved
  // wrongly.
  static std::string Expected(const AreaLayout& layout, bool shown) {
    std::string out;
    for (const AreaRow& row : layout.rows)
      out += std::string(row.control) + "=" + std::to_string(shown ? row.shown : row.hidden) + " ";
    out += shown ? "frame@" + std::to_string(layout.frame_top) + " " : "no-frame ";
    return out + "height=" + std::to_string(shown ? layout.shown_height : layout.hidden_height);
  }

  // What the operator could not read in the layout now: shown controls
  // lying over each other, and controls outside the client area or their
  // frame.
  static Names Crowded(platform::Form& f) {
    Names out;
    struct Box {
      platform::Control* c;
      int left, top, right, bottom;
    };
    std::vector<Box> on_form;
    for (platform::Control* c : f.Controls()) {
      platform::Control* in = c->Container();
      if (!c->Visible() || (in && !in->Visible())) continue;
      const Box b{c, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
      const int width = in ? in->Width() : platform::ClientWidth(f);
      const int height = in ? in->Height() : platform::ClientHeight(f);
      if (b.left < 0 || b.top < 0 || b.right > width || b.bottom > height)
        out.push_back(c->Name() + " outside");
      if (!in) on_form.push_back(b);
    }
    for (std::size_t i = 0; i < on_form.size(); ++i)
      for (std::size_t j = i + 1; j < on_form.size(); ++j) {
        const Box& a = on_form[i];
        const Box& b = on_form[j];
        if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
          out.push_back(a.c->Name() + " on " + b.c->Name());
      }
    return out;
  }

  std::unique_ptr<hostfile::HostFile> host;
  std::unique_ptr<TransferAreas> areas;
};

// The one-level kind of storage model 1: the kind that chooses an area.
devsim::Config OneLevel() {
  devsim::Config c = appbench::DeviceOf('D', 1);
  c.module_folders = {"MVR_SAMPLE.QIM", "MVR_SPARE.QIM"};
  c.module_name = "MVR_SAMPLE.QIM";
  return c;
}

// Show must move the rows and grow the dialog without loading it visibly. The option shown follows
// Ctrl_Area, and choosing the other option writes Ctrl_Area back. Hide unloads the dialog, and a
// reload comes back in the hidden layout.
TEST_F(Areas, LoadAreaMovesTheLowerRowsAndHideLeavesTheDialogUnloaded) {
  Begin(OneLevel());
  EXPECT_TRUE(Uses_Area_Frames(app->images()));
  hostfile::File& f = host->file();
  const AreaLayout& layout = Load_Area_Layout();
  // Its design is the hidden layout.
  EXPECT_EQ(Layout(f, layout, f.frmLoadArea), Expected(layout, false));
  EXPECT_EQ(Crowded(f), Names{});
  EXPECT_EQ(f.optLoadArea(0).Caption(), "Current Module");
  EXPECT_EQ(f.optLoadArea(1).Caption(), "Control Area");
  for (const bool control : {true, false}) {
    SCOPED_TRACE(control);
    state().Ctrl_Area = control;
    mainwin::RemoteHooks& h = remote().hooks();
    h.LoadArea_Show();
    EXPECT_TRUE(f.IsLoaded());
    EXPECT_FALSE(f.IsShown());
    EXPECT_EQ(Layout(f, layout, f.frmLoadArea), Expected(layout, true));
    // The growth between the hidden and the shown layout.
    EXPECT_EQ(f.Height() - layout.hidden_height, 595);
    EXPECT_EQ(Crowded(f), Names{});
    EXPECT_EQ(f.optLoadArea(1).Value(), control);
    EXPECT_EQ(f.optLoadArea(0).Value(), !control);
    EXPECT_EQ(state().Ctrl_Area, control);
    // The operator changes the area in the dialog.
    f.optLoadArea(control ? 0 : 1).SetValue(true);
    EXPECT_EQ(state().Ctrl_Area, !control);
    h.LoadArea_Hide();
    EXPECT_FALSE(f.IsLoaded());
    f.Load();
    EXPECT_EQ(Layout(f, layout, f.frmLoadArea), Expected(layout, false));
    f.Unload();
  }
  // A Hide without a Show, and after the dialog unloaded itself.
  remote().hooks().LoadArea_Hide();
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_TRUE(boxes.shown.empty());
}

// The dialog is loaded with the opposite option already chosen, so only Show can have selected the
// area that Ctrl_Area asks for.
TEST_F(Areas, SaveAreaMovesTheLowerRowsAndSelectsTheArea) {
  Begin(OneLevel());
  hostfile::MovraFile& f = host->movra_file();
  const AreaLayout& layout = Save_Area_Layout();
  // Its design is the hidden layout.
  f.Load();
  EXPECT_EQ(Layout(f, layout, f.fraSaveArea), Expected(layout, false));
  EXPECT_EQ(Crowded(f), Names{});
  f.Unload();
  for (const bool control : {true, false}) {
    SCOPED_TRACE(control);
    state().Ctrl_Area = !control;
    f.Load();  // the option last chosen differs from the one asked for
    f.optSaveArea(control ? 0 : 1).SetValue(true);
    state().Ctrl_Area = control;
    remote().hooks().SaveArea_Show();
    EXPECT_EQ(Layout(f, layout, f.fraSaveArea), Expected(layout, true));
    // The save dialog's growth between the two layouts.
    EXPECT_EQ(f.Height() - layout.hidden_height, 915);
    EXPECT_EQ(Crowded(f), Names{});
    EXPECT_EQ(f.optSaveArea(1).Value(), control);
    EXPECT_EQ(state().Ctrl_Area, control);
    remote().hooks().SaveArea_Hide();
    EXPECT_FALSE(f.IsLoaded());
    f.Load();
    EXPECT_EQ(Layout(f, layout, f.fraSaveArea), Expected(layout, false));
    f.Unload();
  }
}

// A running operation (a client's 3000 or a window's -1) or unsent parameters give a box, and the
// dialog does not open. An opened dialog sees Exec_Code -1 and Func_Name "FUNC B7" (load) or "FUNC
// B8" (save), and Exec_Code is back to the case's value afterwards.
TEST_F(Areas, QimButtonsOpenTheirDialogAsAWindowOperation) {
  Begin(appbench::DeviceOf('C', 2));
  struct Case {
    const char* what;
    bool save;
    std::int16_t exec_code;
    std::int16_t para_edit;
    Names shown;
    bool opened;
  } cases[] = {
      {"load", false, 0, 0, {}, true},
      {"save", true, 0, 0, {}, true},
      {"load while a client's operation runs",
       false,
       kClient,
       0,
       {"Movra ERROR: Other command executing.\r\nMovra is busy."},
       false},
      {"save while a window operation runs",
       true,
       -1,
       0,
       {"Movra ERROR: Other command executing.\r\nMovra is busy."},
       false},
      {"load with unsent parameters",
       false,
       0,
       1,
       {"Parameter set: Parameters are not set into Movra.\r\nPush the \"OK\"Button or "
        "\"Cancel\"Button."},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    state().Exec_Code = c.exec_code;
    state().Para_Edit = c.para_edit;
    state().Func_Name = "before";
    platform::Form& dialog =
        c.save ? static_cast<platform::Form&>(host->movra_file()) : host->file();
    // What the dialog sees when it loads; then the operator cancels.
    struct Watch : platform::FormObserver {
      Watch(platform::Form& d, common::ProgramState& s) : dialog(d), state(s) {}
      void FormChanged(platform::Form& form, platform::FormChange what) override {
        if (&form != &dialog || what != platform::FormChange::kLoaded) return;
        opened = true;
        code = state.Exec_Code;
        func = state.Func_Name;
      }
      platform::Form& dialog;
      common::ProgramState& state;
      bool opened = false;
      std::int16_t code = 0;
      std::string func;
    } watch(dialog, state());
    app->forms().AddObserver(watch);
    // Queued before the button is pressed: when the loop runs it, it unloads a shown dialog in
    // place of the operator's cancel.
    loop->Post([&] {
      if (dialog.IsShown()) dialog.Unload();
    });
    if (c.save)
      remote().hooks().Save_QIM_Button();
    else
      remote().hooks().Load_QIM_Button();
    // The condition is never true, so the loop simply runs for the given time and the posted
    // cancel gets its turn.
    loop->WaitUntil([] { return false; }, 10);
    app->forms().RemoveObserver(watch);
    const bool opened = watch.opened;
    const std::int16_t code_inside = watch.code;
    const std::string func_inside = watch.func;
    EXPECT_EQ(opened, c.opened);
    if (c.opened) {
      EXPECT_EQ(code_inside, -1);
      EXPECT_EQ(func_inside, c.save ? "FUNC B8" : "FUNC B7");
    }
    // Only the busy or parameter box, if any, came from the button itself.
    Names own;
    // Boxes raised by the dialog itself are ignored; only the button's busy or parameter box is
    // compared.
    for (const std::string& b : Boxes())
      if (b.find("busy") != std::string::npos || b.starts_with("Parameter set")) own.push_back(b);
    EXPECT_EQ(own, c.shown);
    EXPECT_EQ(state().Exec_Code, c.exec_code);
    if (!c.opened) {
      EXPECT_EQ(state().Func_Name, "before");
    }
    state().Exec_Code = 0;
    state().Para_Edit = 0;
    if (dialog.IsLoaded()) dialog.Unload();
  }
}

// The copy target follows C_module, with surrounding spaces trimmed, or the root for the control
// area; an unknown module leaves the selection where it was.
TEST_F(Areas, TargetNodeOfTheCopyIntoTheFileArea) {
  Begin(OneLevel());
  mainwin::Remote& r = remote();
  platform::TreeView& tree = window().TreeView1;
  ASSERT_TRUE(tree.Count() >= 3);
  struct Case {
    const char* what;
    bool control;
    const char* c_module;
    const char* selected;  // text of the node selected afterwards
  } cases[] = {
      {"the control area: the root", true, "MVR_SAMPLE.QIM", "Control Module"},
      {"the current module", false, "  MVR_SPARE.QIM ", "MVR_SPARE.QIM"},
      {"no node of that name: as it was", false, "OTHER.QIM", "Control Module"},
      {"the other module", false, "MVR_SAMPLE.QIM", "MVR_SAMPLE.QIM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The root is reselected before each case, so "as it was" means the root.
    tree.Nodes(kRootKey).SetSelected(true);
    r.C_module.SetCaption(c.c_module);
    state().Ctrl_Area = c.control;
    host->file().Select_Target_Node();
    EXPECT_EQ(tree.SelectedItem().Text(), c.selected);
  }
}

TEST_F(Areas, ClientCopyToADeviceFullPath) {
  Begin(appbench::DeviceOf('C', 2));
  const fs::path data = program / "DATA.HEX";
  std::ofstream(data) << ":00000001FF\r\n";
  const fs::path wide = program / "D\xe3\x83\x87.HEX";
  std::ofstream(wide) << ":00000001FF\r\n";
  const fs::path one = "x";  // a one-character path, relative
  Names copies;
  bool copy_ok = true;
  // The device copy is replaced: it records each call, and a failing call sets a time-out text
  // that com_file_copy must replace with "File Download Error".
  host->engines().UC20_Exec = [&](const std::string& host_path, const std::string& device) {
    copies.push_back(host_path + " > " + device);
    if (!copy_ok) state().Com_Err_Msg = "111:Movra Time Out 01";
    return copy_ok;
  };
  struct Case {
    std::string host;
    std::string device;
    bool copy_ok;
    const char* result;  // Com_Err_Msg afterwards
    bool copied;
  } cases[] = {
      {data, ":\\F.HEX", true, "", true},
      {data, ":\\QIM\\F.HEX", true, "", true},
      {data, ":\\QIM\\GROUP1\\MVR_SAMPLE\\F.HEX", true, "", true},
      {data, ":\\QIM\\F.HEX", false, "File Download Error", true},
      {data, "F.HEX", true, "1066:Full Path Error!", false},
      {data, "\\F.HEX", true, "1066:Full Path Error!", false},
      {data, ":\\", true, "1066:Full Path Error!", false},
      {data, ":", true, "1066:Full Path Error!", false},
      {data, "A\\F.HEX", true, "1066:Full Path Error!", false},
      {data, ":\\A B\\F.HEX", true, "1066:Full Path Error!", false},
      {data, ":\\A\\B\\C\\D\\F.HEX", true, "1066:Full Path Error!", false},
      {data, ":\\QIM\\F\r.HEX", true, "1066:Full Path Error!", false},
      {one, ":\\F.HEX", true, "100:File not found.", false},
      {wide, ":\\F.HEX", true, "104:Can not use double byte character to filename.", false},
      {(program / "NONE.HEX").string(), ":\\F.HEX", true, "100:File not found.", false},
      {program.string(), ":\\F.HEX", true, "100:File not found.", false},
  };
  // The relative "x" exists in the working folder, so its "File not found." comes from the path's
  // form, not from a missing file.
  std::ofstream("x") << "x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + c.device);
    copies.clear();
    copy_ok = c.copy_ok;
    // A client's run puts each error in Com_Err_Msg, and the final check asserts that no box
    // appeared.
    state().Exec_Code = kClient;
    state().Com_Err_Msg.clear();
    host->file().com_file_copy(c.host, c.device);
    state().Exec_Code = 0;
    EXPECT_EQ(state().Com_Err_Msg, c.result);
    // Rejected paths (no ":\\" prefix, no file name, a space, a CR, four folder levels) never
    // reach the device copy; up to three folder levels are accepted.
    EXPECT_EQ(copies, c.copied ? Names{c.host + " > " + c.device} : Names{});
    EXPECT_TRUE(boxes.shown.empty());
  }
  fs::remove("x");
}

// The copy with the tree's own store command, into the simulator's folders.
TEST_F(Areas, ClientCopyIsStoredByTheDevice) {
  Begin(appbench::DeviceOf('C', 2));
  const fs::path data = program / "DATA.BIN";
  // Bytes 0x00 and 0xff check that the stored file keeps binary content unchanged.
  const std::string bytes = std::string("\x00\x01\xfe\xff", 4) + std::string(3000, 'd');
  std::ofstream(data, std::ios::binary) << bytes;
  struct Case {
    const char* device;
    const char* result;
  } cases[] = {
      {":\\QIM\\NEW.BIN", ""},
      {":\\NONE\\NEW.BIN", "File Download Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    state().Exec_Code = kClient;
    state().Com_Err_Msg.clear();
    host->file().com_file_copy(data.string(), c.device);
    state().Exec_Code = 0;
    EXPECT_EQ(state().Com_Err_Msg, c.result);
  }
  devsim::FsNode* qim = device->state().files.Folder({"QIM"});
  ASSERT_NE(qim, nullptr);
  const devsim::FsNode* stored = devsim::FileSystem::Child(*qim, "NEW.BIN");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::string(stored->bytes.begin(), stored->bytes.end()), bytes);
  // The copy into a missing folder fails without creating that folder.
  EXPECT_EQ(device->state().files.Folder({"NONE"}), nullptr);
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace devfs
