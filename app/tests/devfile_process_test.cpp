// A control module made and then selected through the module buttons of
// `remote`, as an operator clicks them: `remote` on a private X display
// against `movra-sim` (a flat kind on storage model 1) over loopback TCP,
// each its own process, pressed through xdotool. The simulator's trace,
// read through a FIFO while it is written, shows the commands; a picture of
// the window's module field shows that the window took the new module.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "devfiledlg/dialogs.h"
#include "devfiledlg/func123.h"
#include "devfs/tests/tree_bench.h"
#include "devfs/tree_service.h"
#include "gui/forms_view.h"
#include "mainwin/application.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/app_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::At;
using testsupport::Spot;

// A part of a window as drawn now.
QImage Grab(const std::string& window, const QRect& part) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(static_cast<WId>(std::stoul(window)), part.x(), part.y(), part.width(),
                   part.height())
      .toImage();
}

// Something drawn over the picture's background along its middle line.
bool Written(const QImage& picture) {
  if (picture.isNull()) return false;
  const QRgb first = picture.pixel(0, picture.height() / 2);
  for (int i = 0; i < picture.width(); ++i)
    if (picture.pixel(i, picture.height() / 2) != first) return true;
  return false;
}

struct DevFileSpots {
  Spot select, create;  // module buttons of the main window
  int tabs_top = 0;
  Spot module_at;  // the current module's field: top left corner
  int module_w = 0, module_h = 0;
  Spot name, ok, down;  // module-name dialog
};

DevFileSpots Read_DevFileSpots(const fs::path& scratch) {
  auto loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  fs::create_directories(scratch / "model");
  mainwin::Application app(*loop, boxes, {scratch / "model", scratch / "model"});
  devfs::TreeService tree(app);
  devfiledlg::DevFileDialogs dialogs(app, tree);
  devfiledlg::FUNC123& dlg = dialogs.func123();
  mainwin::Remote& r = app.remote();
  return {At(r.M_exchange),
          At(r.M_create),
          At(r.SSTab1, 0, 0).y,
          At(r.C_module, 0, 0),
          r.C_module.Width() / platform::kTwipsPerPixel,
          r.C_module.Height() / platform::kTwipsPerPixel,
          At(dlg.filename),
          At(dlg.FL_OK),
          At(dlg.DOWN)};
}

TEST(DevFileProcess, ModuleMadeAndSelectedFromTheButtonsReachesDeviceAndWindow) {
  if (!testsupport::OnPath("Xvfb") || !testsupport::OnPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "devfile_process";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  const DevFileSpots spots = Read_DevFileSpots(dir);

  testsupport::XDisplay x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  // The flat kind whose module list the window keeps: its modules are the
  // ".QIM" folders.
  testsupport::SimOnTcp sim(MOVRA_SIM_PATH, dir / "sim.trace",
                            {"--kind", "D", "--gen", "1", "--module-ver", "1300"});
  ASSERT_NE(sim.port, 0) << sim.process.output;
  testsupport::TraceFifo& trace = sim.trace;
  testsupport::WriteRemoteIni(SHIPPED_INI, dir / "home", 1, sim.port);

  testsupport::RemoteOnDisplay remote(x, REMOTE_PATH, dir / "home");
  ASSERT_FALSE(remote.main.empty()) << remote.process.output;
  const std::string& main = remote.main;
  trace.Drain();

  testsupport::QtOnDisplay<> qt(x);
  const QRect field(spots.module_at.x, spots.module_at.y, spots.module_w, spots.module_h);
  auto module_field = [&] { return Grab(main, field); };
  auto click = [&](const std::string& window, Spot s) { remote.Click(window, s); };
  auto click_tab = [&](const int* xy) { remote.ClickTab(xy, spots.tabs_top); };
  auto gone = [&](const std::string& title) { return remote.Gone(title); };
  // The module dialog from its button on the card tab.
  auto open_dialog = [&](Spot button) {
    const std::string w =
        remote.Open(testsupport::kCardTab, spots.tabs_top, button, "^Module Name$", trace);
    if (w.empty())
      QGuiApplication::primaryScreen()
          ->grabWindow(static_cast<WId>(std::stoul(main)))
          .save(QString::fromStdString((dir / "main.png").string()));
    return w;
  };

  // Create: a name typed over the current module's that the dialog offers,
  // OK; the device makes the module folder.
  const std::string create = open_dialog(spots.create);
  ASSERT_FALSE(create.empty()) << remote.process.output;
  click(create, spots.name);
  x.Xdo({"key", "--clearmodifiers", "End"});
  x.Xdo({"key", "--clearmodifiers", "--repeat", "40", "BackSpace"});
  x.Xdo({"type", "SPARE2"});
  const std::size_t before_create = trace.text.size();
  click(create, spots.ok);
  ASSERT_TRUE(trace.Wait_Until([&] {
    return trace.Joined("H>D", before_create).find("UB1SPARE2.QIM\\rU\\r\\r") != std::string::npos;
  })) << trace.text.substr(before_create);
  ASSERT_TRUE(trace.Wait_Until([&] { return gone("^Module Name$"); })) << remote.process.output;

  // The module shown before the select.
  QImage before;
  click_tab(testsupport::kBasicTab);
  ASSERT_TRUE(trace.Wait_Until(
      [&] {
        before = module_field();
        return Written(before);
      },
      20000));

  // Select: the dialog offers the current module first and steps through
  // the module list as a ring, so one step back reaches the new module,
  // the last; OK selects it.
  const std::string select = open_dialog(spots.select);
  ASSERT_FALSE(select.empty()) << remote.process.output;
  click(select, spots.down);
  const std::size_t before_select = trace.text.size();
  click(select, spots.ok);
  ASSERT_TRUE(trace.Wait_Until([&] {
    return trace.Joined("H>D", before_select).find("UB0SPARE2.QIM\\rU\\r\\r") != std::string::npos;
  })) << trace.text.substr(before_select);
  ASSERT_TRUE(trace.Wait_Until([&] { return gone("^Module Name$"); })) << remote.process.output;
  const std::string answered = trace.Joined("D>H", before_select);
  EXPECT_EQ(answered.find("301:"), std::string::npos) << answered;
  // The window's module field now shows another name.
  QImage after;
  ASSERT_TRUE(trace.Wait_Until(
      [&] {
        click_tab(testsupport::kBasicTab);
        after = module_field();
        return Written(after) && after != before;
      },
      30000))
      << remote.process.output;
}

// The purge of a module file from the Folder / File List window's popup
// menu: the current module's folder opened, the file's row left-clicked,
// then right-clicked, "Purge" chosen and the question answered. Where
// `remote` draws the rows comes from the same start run in this process
// against the in-process simulator, its tree shown on the same display and
// asked of the view.
using DevFileTreeProcess = treetest::TreeBench;

// The entries of the last "/QIM-FILE-LIST S/" section in what the device
// sent (still escaped); "" when there is none.
std::string LastFileList(const std::string& sent) {
  const std::size_t open = sent.rfind("/QIM-FILE-LIST S/");
  if (open == std::string::npos) return "";
  const std::size_t close = sent.find("/QIM-FILE-LIST E/", open);
  if (close == std::string::npos) return "";
  return sent.substr(open, close - open);
}

TEST_F(DevFileTreeProcess, FilePurgedFromTheTreesPopupLeavesDeviceAndTree) {
  if (!testsupport::OnPath("Xvfb") || !testsupport::OnPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "devfile_tree_process";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  testsupport::XDisplay x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  testsupport::QtOnDisplay<QApplication> qt(x);

  // The one-level kind: the current module's files under its folder.
  const devsim::Config config = appbench::DeviceOf('D', 1);
  const std::string file = config.module_files.at(0);
  const std::string kept = config.module_files.at(1);
  QRect folder_row, file_row, last_row;
  {
    std::unique_ptr<gui::FormsView> view;
    mainwin::Application& a = StartWithTree(config, [&view](mainwin::Application& made) {
      view = std::make_unique<gui::FormsView>(made.forms());
    });
    ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    window().Show();
    platform::TreeView& tree = window().TreeView1;
    const platform::TreeNode current = tree.SelectedItem();
    ASSERT_TRUE(current.Valid());
    ASSERT_EQ(current.Text(), a.remote().C_module.Caption());
    folder_row = view->NodeRect(tree, current.Key());
    // The operator opens the folder.
    tree.UserSetExpanded(current, true);
    for (platform::TreeNode n = current.Child(); n.Valid(); n = n.Next())
      if (n.Text() == file) file_row = view->NodeRect(tree, n.Key());
    for (const platform::TreeNode& n : tree.AllNodes()) {
      const QRect r = view->NodeRect(tree, n.Key());
      if (!r.isEmpty() && r.bottom() > last_row.bottom()) last_row = r;
    }
    ASSERT_FALSE(folder_row.isEmpty());
    ASSERT_FALSE(file_row.isEmpty()) << ::testing::PrintToString(Nodes());
    view.reset();
    Stop();
  }

  testsupport::SimOnTcp sim(MOVRA_SIM_PATH, dir / "sim.trace", {"--kind", "D", "--gen", "1"});
  ASSERT_NE(sim.port, 0) << sim.process.output;
  testsupport::TraceFifo& trace = sim.trace;
  testsupport::WriteRemoteIni(SHIPPED_INI, dir / "home", 1, sim.port);
  testsupport::RemoteOnDisplay remote(x, REMOTE_PATH, dir / "home");
  ASSERT_FALSE(remote.main.empty()) << remote.process.output;
  const std::string tree = x.Window("^Folder / File List$");
  ASSERT_FALSE(tree.empty()) << remote.process.output;

  // Rows are pictures: the pointer leaves the tree so that none is lit.
  auto row = [&](int k) {
    x.Xdo({"mousemove", "--window", tree, "1", "1"});
    return Grab(tree, file_row.translated(0, k * file_row.height()));
  };
  // The folder opened by its expander until open() holds.
  auto open_folder = [&](const std::function<bool()>& open) {
    for (int attempt = 0; attempt < 10 && !open(); ++attempt) {
      if (Written(Grab(tree, folder_row)))
        remote.Click(tree, {folder_row.x() - folder_row.height() / 2, folder_row.center().y()});
      trace.Wait_Until(open, 2000);
    }
    return open();
  };
  // Open, the folder's files push the tree's last row down.
  ASSERT_TRUE(open_folder([&] { return Written(Grab(tree, last_row)); })) << remote.process.output;
  const QImage purged_row = row(0), kept_row = row(1);
  ASSERT_TRUE(Written(kept_row));
  ASSERT_NE(purged_row, kept_row);
  // Whether a row of the tree shows the picture.
  auto shown = [&](const QImage& picture) {
    for (int k = -2; k < 8; ++k)
      if (row(k) == picture) return true;
    return false;
  };
  ASSERT_TRUE(shown(purged_row));

  const Spot on_file{file_row.x() + file_row.width() / 4, file_row.center().y()};
  std::string question;
  std::size_t before = 0;
  for (int attempt = 0; attempt < 5 && question.empty(); ++attempt) {
    // A popup of an earlier try closes first.
    if (attempt > 0) x.Xdo({"key", "--clearmodifiers", "Escape"});
    remote.Click(tree, on_file);
    remote.Click(tree, on_file, 3);
    // "Purge" heads the file's popup.
    x.Xdo({"key", "--clearmodifiers", "Down", "Return"});
    trace.Drain();
    before = trace.text.size();
    question = x.Window("^Remote$", 5000);
  }
  ASSERT_FALSE(question.empty()) << remote.process.output;
  for (int attempt = 0; attempt < 5 && !remote.Gone("^Remote$"); ++attempt) {
    x.Xdo({"windowfocus", "--sync", question, "key", "--clearmodifiers", "Return"});
    trace.Wait_Until([&] { return remote.Gone("^Remote$"); }, 3000);
  }
  ASSERT_TRUE(remote.Gone("^Remote$")) << remote.process.output;

  // The device purged the file: its own list of the module's files, sent
  // when the window refreshed after the purge, lacks it.
  ASSERT_TRUE(trace.Wait_Until([&] { return !LastFileList(trace.Joined("D>H", before)).empty(); }))
      << trace.text.substr(before);
  const std::string listed = LastFileList(trace.Joined("D>H", before));
  EXPECT_EQ(listed.find(file), std::string::npos) << listed;
  EXPECT_NE(listed.find(kept), std::string::npos) << listed;
  EXPECT_NE(trace.Joined("H>D", before).find("UF3"), std::string::npos);

  // The tree, its folder open again, shows the other file and not this one.
  EXPECT_TRUE(open_folder([&] { return shown(kept_row); }));
  EXPECT_FALSE(shown(purged_row));
}

}  // namespace
