// A whole start against the simulated programmer, for each device
// generation and a few control-module versions: the table the simulator
// holds goes in, the tabs, the module label and the folder tree come out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hexname.h"
#include "devfs/tests/tree_bench.h"
#include "params/fields.h"

namespace devfs {
namespace {

using appbench::DeviceOf;
using Names = std::vector<std::string>;

Names Items(const platform::ComboBox& box) {
  Names out;
  for (int i = 0; i < box.ListCount(); ++i) out.push_back(box.List(i));
  return out;
}

class StartDisplay : public treetest::TreeBench {};

TEST_F(StartDisplay, EachGenerationAndModuleVersionShowsTheSimulatorsTable) {
  const Names sum2 = {" 8/ 8bit", "16/16bit"};
  const Names sum3 = {" 8/ 8bit", "16/16bit", " 8/16bit"};
  const char* path = "QIM\\GROUP1\\MVR_SAMPLE";
  const Names tree = {" 0_V", " 1_V", " 0_E", " 0_M", " 2_V", " 0_MF", " 1_MF"};
  // The module folders, the root's file, then the current module's files.
  const Names one_level = {"D_R1-0", "D_R1-1", "F_R1- 0", "D_R1-0-0", "D_R1-0-1"};
  const char* one_level_path = "MVR_SAMPLE.QIM";
  struct Case {
    char kind;
    int gen;
    const char* module_ver;
    // the version gates: hex, decimal and major readings of the version
    const char* label58;
    Names sum_mode;
    bool mode_lists;
    // from 370 on on storage model 0; elsewhere the transfer groups decide
    bool ld_chk;
    // the storage model
    const char* c_module;
    const char* exec_caption;
    Names tree;  // keys below the root; "*" any number of file nodes
    int tab;
  } cases[] = {
      {'P', 0, "0370", " 3.70", sum3, true, true, "", "Execute QMN", {"*"}, 1},
      {'P', 0, "0100", " 1.00", {}, false, false, "", "Execute QMN", {"*"}, 1},
      {'D', 1, "0200", " 2.00", sum2, true, true, one_level_path, "Execute QMN", one_level, 1},
      {'D', 1, "01A0", " 1.A0", {}, false, true, one_level_path, "Execute QMN", one_level, 1},
      {'D', 1, "0000", "", {}, false, true, one_level_path, "Execute QMN", one_level, 5},
      // The device's root (QIM, USER, CONTROL.CMD) with the module's branch
      // and files.
      {'C', 2, "0370", " 3.70", sum3, true, true, path, "EXECUTE QSV", tree, 1},
      {'C', 2, "0300", " 3.00", sum3, true, true, path, "EXECUTE QSV", tree, 1},
      {'C', 2, "0100", " 1.00", {}, false, true, path, "EXECUTE QSV", tree, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + c.module_ver);
    devsim::Config config = DeviceOf(c.kind, c.gen);
    config.module_ver = c.module_ver;
    config.flash_first = 0x00100000;
    config.flash_last = 0x0017FFFF;
    config.buffer_first = 0x00010000;
    config.buffer_last = 0x0001FFFF;
    mainwin::Application& a = StartWithTree(config);
    ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    mainwin::Remote& r = a.remote();
    const devsim::ParamTable table = DeviceTable();
    auto name = [&table](params::Field f) {
      return common::ByteToMoji(appbench::Hex(table.block1.data() + f.offset, f.width));
    };

    // Every tab's fields, against what the simulator holds.
    EXPECT_EQ(r.MCU_NM.Caption(), name(params::blk1::MCU_Type));
    EXPECT_EQ(r.MCU_Type.Text(), name(params::blk1::MCU_Type));
    EXPECT_EQ(r.MP_NM.Caption(), name(params::blk1::MP_NM));
    EXPECT_EQ(r.CNT_CD.Caption(), name(params::blk1::Cm_Name));
    EXPECT_EQ(r.F_F5_F.Text(), "00110000");
    EXPECT_EQ(r.F_F5_L.Text(), "0011FFFF");
    EXPECT_EQ(r.BA_F5_F.Text(), "00110000");
    EXPECT_EQ(r.BA_F5_L.Text(), "0011FFFF");
    EXPECT_EQ(r.F_D6_F.Text(), "00100000");
    EXPECT_EQ(r.F_D6_S.Text(), "0017FFFF");
    EXPECT_EQ(r.G_STS(0).Text(), "00100000");
    EXPECT_EQ(r.G_BSZ(0).Text(), "00080000");
    EXPECT_EQ(r.TVcc.Text(), "3.3");
    EXPECT_EQ(r.MCU_Freq.Text(), "20.0");
    EXPECT_EQ(r.WDT.Text(), "10");
    EXPECT_EQ(a.images().Addr_Min, "00100000");
    EXPECT_EQ(a.images().Addr_Max, "0017FFFF");

    EXPECT_EQ(r.Label58.Caption(), c.label58);
    EXPECT_EQ(Items(r.SUM_MODE), c.sum_mode);
    EXPECT_EQ(r.BufferRAM_Init.Enabled(), c.mode_lists);
    EXPECT_EQ(r.Verify_MODE.Enabled(), c.mode_lists);
    EXPECT_EQ(r.ld_chk.Enabled(), c.ld_chk);

    EXPECT_EQ(r.C_module.Caption(), c.c_module);
    EXPECT_EQ(r.exec_si(1).Caption(), c.exec_caption);
    EXPECT_EQ(r.SSTab1.Tab(), c.tab);
    EXPECT_EQ(a.images().Dev_Gen, c.gen);

    const auto nodes = window().TreeView1.AllNodes();
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.front().Key(), "R");
    Names below;
    for (std::size_t i = 1; i < nodes.size(); ++i) below.push_back(nodes[i].Key());
    if (c.tree == Names{"*"}) {
      // Storage model 0 draws the file list of the basic tab.
      EXPECT_EQ(below.size(), static_cast<std::size_t>(r.PC_file.ListCount()));
    } else {
      EXPECT_EQ(below, c.tree);
    }
  }
}

// Every mode box of the Basic tab shows the simulator's stored mode, and
// "Purge All File" takes clicks, with nothing but the device kind chosen.
TEST_F(StartDisplay, TheSimulatorsDefaultsFillEveryModeOfTheBasicTab) {
  for (const auto& [kind, gen] : {std::pair{'P', 0}, std::pair{'D', 1}, std::pair{'C', 2}}) {
    SCOPED_TRACE(std::string(1, kind));
    mainwin::Application& a = StartWithTree(DeviceOf(kind, gen));
    ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    mainwin::Remote& r = a.remote();
    struct Mode {
      platform::ComboBox& box;
      const char* shown;
    };
    for (const Mode& m : {Mode{r.BufferRAM_Init, "KEEP"}, Mode{r.SUM_MODE, "16/16bit"},
                          Mode{r.Verify_MODE, "FULL READ"}}) {
      SCOPED_TRACE(m.box.Name());
      EXPECT_TRUE(m.box.Enabled());
      EXPECT_EQ(m.box.Text(), m.shown);
    }
    EXPECT_EQ(Items(r.SUM_MODE), (Names{" 8/ 8bit", "16/16bit", " 8/16bit"}));
    EXPECT_EQ(Items(r.Verify_MODE), (Names{"FULL READ", "SUM READ"}));
    EXPECT_TRUE(r.All_Delete.Enabled());
    EXPECT_TRUE(r.ld_chk.Enabled());
  }
}

// The one-level kind keeps its modules as ".QIM" folders under the root:
// the tree shows them, the root's files, and the current module's files
// under its folder, which the window names as the current module.
TEST_F(StartDisplay, OneLevelDeviceShowsItsModuleFoldersAndTheCurrentModulesFiles) {
  mainwin::Application& a = StartWithTree(DeviceOf('D', 1));
  ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
  mainwin::Remote& r = a.remote();
  EXPECT_EQ(r.C_module.Caption(), "MVR_SAMPLE.QIM");
  Names modules;
  for (int i = 0; i < r.M_list.ListCount(); ++i) modules.push_back(r.M_list.List(i));
  EXPECT_EQ(modules, (Names{"MVR_SAMPLE.QIM", "MVR_SPARE.QIM"}));
  EXPECT_EQ(Nodes(),
            (Names{"R|Control Module|pramble|", "D_R1-0|MVR_SAMPLE.QIM|close|R",
                   "D_R1-1|MVR_SPARE.QIM|close|R", "F_R1- 0|CONTROL.CMD|text|R",
                   "D_R1-0-0|DATA0001.HEX|text|D_R1-0", "D_R1-0-1|DATA0002.MOT|text|D_R1-0"}));
  const platform::TreeNode selected = window().TreeView1.SelectedItem();
  ASSERT_TRUE(selected.Valid());
  EXPECT_EQ(selected.Key(), "D_R1-0");
}

}  // namespace
}  // namespace devfs
