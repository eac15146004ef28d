// The conventions every method follows, as one table over the whole
// version-11 interface: busy refusals, idle answers, the code each holds while
// it talks to the programmer and the refusal of control characters on the
// wire; and the older classes: each publishes exactly its own methods in its
// own order and reaches the same behaviour for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <tuple>
#include <vector>

#include "app/wiring.h"
#include "automation/tests/object_bench.h"
#include "automation/tests/published_interfaces.h"
#include "automation/tests/send_codes.h"
#include "devfiledlg/dialogs.h"
#include "devfs/areas.h"
#include "devfs/tree_service.h"
#include "devfunc/buffer_dialogs.h"
#include "devfunc/dev_func.h"
#include "devfunc/transfers.h"
#include "devfunc/wait_disp.h"
#include "devsim/trace.h"
#include "hostfile/host_file.h"
#include "link/link.h"
#include "scripts/clock.h"
#include "scripts/log_purge.h"
#include "scripts/qmn.h"
#include "scripts/settings.h"
#include "scripts/univ_cmd.h"

namespace {

using automation::Value;
using automation::testing::Automation;
using automation::testing::L;
using automation::testing::S;

// What a client's earlier call left in the status text.
constexpr const char* kLeft = "left by an earlier call";

struct Row {
  const char* method;
  std::int16_t code;  // the code it holds while it works; 0 for none
  bool busy_gate;     // answers "Busy" while another operation runs
  // Called idle without a link and with empty arguments: its status text
  // (kLeft: it does not touch it; nullptr: not judged here), its result and
  // the code it leaves claimed.
  const char* idle;
  bool idle_result = false;
  std::int16_t idle_code_left = 0;
};

// In version-11 order.
std::vector<Row> Rows() {
  namespace op = common::op;
  return {
      {"check_qsm", op::check_qsm, true, "110:Can not Connected to Movra. 01"},
      {"request_sum", op::request_sum, true, "110:Can not Connected to Movra. 01"},
      {"block_store", op::block_store, true, "110:Can not Connected to Movra. 01"},
      {"buffer_clear", op::buffer_clear, true, "110:Can not Connected to Movra. 01"},
      {"START_buffer_clear", op::START_buffer_clear, true, "110:Can not Connected to Movra. 01"},
      {"file_load", op::file_load, true, "110:Can not Connected to Movra. 01"},
      {"file_purge", op::file_purge, true, "100:File not found."},
      {"START_file_purge", op::START_file_purge, true, "100:File not found."},
      // The lists here are due for a refresh, which waits like any operation.
      {"file_select", 0, true, nullptr},
      {"file_all_purge", op::file_all_purge, true, "110:Can not Connected to Movra. 01"},
      {"file_download", op::file_download, true, "110:Can not Connected to Movra. 01"},
      {"START_file_download", op::START_file_download, true, "110:Can not Connected to Movra. 01"},
      {"file_upload", op::file_upload, true, nullptr},
      {"dosfile_download", op::dosfile_download, true, "110:Can not Connected to Movra. 01"},
      {"START_dosfile_download", op::START_dosfile_download, true,
       "110:Can not Connected to Movra. 01"},
      {"dosfile_upload", op::dosfile_upload, true, "110:Can not Connected to Movra. 01"},
      {"control_module_download", op::control_module_download, true,
       "110:Can not Connected to Movra. 01"},
      {"parameter_download", op::parameter_download, true, "110:Can not Connected to Movra. 01"},
      {"parameter_upload", op::parameter_upload, true, nullptr},
      {"device_erase", op::device_erase, true, "110:Can not Connected to Movra. 01"},
      {"START_device_erase", op::START_device_erase, true, "110:Can not Connected to Movra. 01"},
      {"program", op::program, true, "110:Can not Connected to Movra. 01"},
      {"START_program", op::START_program, true, "110:Can not Connected to Movra. 01"},
      {"read", op::read, true, "110:Can not Connected to Movra. 01"},
      {"START_read", op::START_read, true, "110:Can not Connected to Movra. 01"},
      {"epr", op::epr, true, "110:Can not Connected to Movra. 01"},
      {"START_epr", op::START_epr, true, "110:Can not Connected to Movra. 01"},
      {"copy", op::copy, true, "110:Can not Connected to Movra. 01"},
      {"START_copy", op::START_copy, true, "110:Can not Connected to Movra. 01"},
      {"blank", op::blank, true, "110:Can not Connected to Movra. 01"},
      {"START_blank", op::START_blank, true, "110:Can not Connected to Movra. 01"},
      {"com_check", op::com_check, true, nullptr},
      {"set_rs232c_parameter", op::set_rs232c_parameter, true, nullptr},
      {"display_type", 0, true, kLeft, true},
      {"status", 0, false, kLeft, true},
      {"univ_cmd", op::univ_cmd, true, "110:Can not Connected to Movra. 01"},
      {"START_univ_cmd", op::START_univ_cmd, true, "110:Can not Connected to Movra. 01"},
      {"select_module", op::select_module, true, "110:Can not Connected to Movra. 01"},
      {"START_select_module", op::START_select_module, true, "110:Can not Connected to Movra. 01"},
      {"create_module", op::create_module, true, "110:Can not Connected to Movra. 01"},
      {"delete_module", op::delete_module, true, "110:Can not Connected to Movra. 01"},
      {"copy_module", op::copy_module, true, "110:Can not Connected to Movra. 01"},
      {"ctrl_dosfile_download", op::ctrl_dosfile_download, true,
       "110:Can not Connected to Movra. 01"},
      {"START_ctrl_dosfile_download", op::START_ctrl_dosfile_download, true,
       "110:Can not Connected to Movra. 01"},
      {"ctrl_dosfile_upload", op::ctrl_dosfile_upload, true, "110:Can not Connected to Movra. 01"},
      {"ctrl_file_purge", op::ctrl_file_purge, true, "110:Can not Connected to Movra. 01"},
      {"ctrl_file_all_purge", op::ctrl_file_all_purge, true, "110:Can not Connected to Movra. 01"},
      {"control_module_format", op::control_module_format, true,
       "110:Can not Connected to Movra. 01"},
      {"qmn_set", op::qmn_set, true, "110:Can not Connected to Movra. 01"},
      {"qmn_exec", op::qmn_exec, true, "110:Can not Connected to Movra. 01"},
      {"get_ver", op::get_ver, true, "110:Can not Connected to Movra. 01"},
      {"comm_break", 0, false, "114:Not IP Address."},
      {"folder_select", op::folder_select, true, "110:Can not Connected to Movra. 01"},
      {"folder_create", op::folder_create, true, "110:Can not Connected to Movra. 01"},
      {"folder_delete", op::folder_delete, true, "110:Can not Connected to Movra. 01"},
      {"folder_copy", op::folder_copy, true, "110:Can not Connected to Movra. 01"},
      {"file_fullpath_download", op::file_fullpath_download, true,
       "110:Can not Connected to Movra. 01"},
      {"file_fullpath_upload", op::file_fullpath_upload, true,
       "110:Can not Connected to Movra. 01"},
      {"file_fullpath_purge", op::file_fullpath_purge, true, "110:Can not Connected to Movra. 01"},
      {"file_fullpath_all_purge", op::file_fullpath_all_purge, true,
       "110:Can not Connected to Movra. 01"},
      {"qsv_exec", op::qsv_exec, true, "110:Can not Connected to Movra. 01"},
      {"qsv_check", op::qsv_check, true, "110:Can not Connected to Movra. 01"},
      {"qsv_break", op::qsv_break, true, "110:Can not Connected to Movra. 01"},
      {"qsv_status", op::qsv_status, true, "110:Can not Connected to Movra. 01"},
      {"led_disp1", op::led_disp1, true, "110:Can not Connected to Movra. 01"},
      {"led_disp2", op::led_disp2, true, "110:Can not Connected to Movra. 01"},
      {"program_count", op::program_count, true, "110:Can not Connected to Movra. 01"},
      {"ether_close", 0, true, "", true},
      {"com_check2", op::com_check2, true, "110:Can not Connected to Movra. 02:12"},
      {"folder_info", op::folder_info, true, "110:Can not Connected to Movra. 01"},
      {"power_check", 0, false, kLeft},
      {"qsv_start_chk", op::qsv_start_chk, true, "110:Can not Connected to Movra. 01"},
      {"qsv_end_chk", op::qsv_end_chk, true, "110:Can not Connected to Movra. 01"},
      {"folder_file_get", op::folder_file_get, true, "110:Can not Connected to Movra. 01"},
      {"select_module2", op::select_module2, true, "", true, op::select_module2},
      {"select_status", 0, false, "Not Execute"},
      {"dos_area_get", op::dos_area_get, true, "110:Can not Connected to Movra. 01"},
      {"control_module_format2", op::control_module_format2, true,
       "110:Can not Connected to Movra. 01"},
      {"univ_cmd2", op::univ_cmd2, true, "110:Can not Connected to Movra. 01"},
      {"END_status", 0, false, kLeft},
      {"univ_cmd2_status", 0, false, kLeft},
      {"new_univ_cmd", op::new_univ_cmd, true, "110:Can not Connected to Movra. 01"},
      {"QIM_folder_load", op::QIM_folder_load, true, "110:Can not Connected to Movra. 01"},
      {"QIM_folder_save", op::QIM_folder_save, true, "110:Can not Connected to Movra. 01"},
      {"get_currentqim_info", op::get_currentqim_info, true, "110:Can not Connected to Movra. 01"},
      {"set_programmer_time", op::set_programmer_time, true, "131:Time Parameter Error"},
      {"set_log_parameter", op::set_log_parameter, true, "110:Can not Connected to Movra. 01"},
      {"set_probe_select", op::set_probe_select, true, "110:Can not Connected to Movra. 01"},
      {"logfile_upload", op::logfile_upload, true, "110:Can not Connected to Movra. 01"},
      {"logfile_allupload", op::logfile_allupload, true, "110:Can not Connected to Movra. 01"},
      {"logfile_purge", op::logfile_purge, true, "110:Can not Connected to Movra. 01"},
      {"logfile_allpurge", op::logfile_allpurge, true, "110:Can not Connected to Movra. 01"},
  };
}

// A numbered message: a number, a colon and the text.
bool Numbered(const std::string& text) {
  const std::size_t colon = text.find(':');
  return colon != std::string::npos && colon > 0 && text.find_first_not_of("0123456789") == colon;
}

// Arguments of the method's own shape, empty or zero.
std::vector<Value> Blank_Args(const automation::MethodEntry& m) {
  std::vector<Value> args;
  for (const automation::Param& p : m.params) args.push_back(Value{p.type, {}, 0});
  return args;
}

TEST(MethodConventions, TheTableIsTheWholeInterfaceAndItsCodes) {
  const std::vector<Row> rows = Rows();
  const auto published = automation::testing::Published_Interface(11);
  ASSERT_EQ(rows.size(), published.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(published[i].first, rows[i].method);
    const automation::MethodEntry* m = automation::Find_Method(rows[i].method);
    ASSERT_NE(m, nullptr) << rows[i].method << " is not served";
    EXPECT_EQ(m->code, rows[i].code) << rows[i].method;
  }
}

// The written-out lists against the figures published with them: the size
// of each version and the identifiers that clients of several versions use.
TEST(PublishedInterfaces, TheWrittenListsHoldThePublishedFigures) {
  const std::size_t sizes[] = {0, 24, 24, 26, 39, 60, 61, 64, 66, 81, 82, 92};
  struct Anchor {
    const char* method;
    int from, to;
    std::uint32_t dispid;
  };
  const Anchor anchors[] = {
      {"file_load", 1, 1, 0x60030002},
      {"file_load", 2, 8, 0x60030006},
      {"file_load", 9, 11, 0x60030007},
      {"check_qsm", 1, 1, 0x60030020},
      {"check_qsm", 2, 11, 0x60030002},
      {"status", 1, 1, 0x60030010},
      {"status", 2, 2, 0x6003001A},
      {"status", 3, 6, 0x6003001B},
      {"status", 7, 8, 0x6003001A},
      {"status", 9, 11, 0x60030024},
      {"set_rs232c_parameter", 1, 1, 0x60030028},
      {"set_rs232c_parameter", 2, 2, 0x60030018},
      {"set_rs232c_parameter", 3, 6, 0x60030019},
      {"set_rs232c_parameter", 7, 8, 0x60030018},
      {"set_rs232c_parameter", 9, 11, 0x60030022},
      {"control_module_format", 4, 4, 0x6003002B},
      {"control_module_format", 5, 6, 0x60030025},
      {"control_module_format", 7, 8, 0x60030024},
      {"control_module_format", 9, 11, 0x60030031},
      {"comm_break", 4, 4, 0x6003002F},
      {"comm_break", 5, 6, 0x60030029},
      {"comm_break", 7, 8, 0x60030028},
      {"comm_break", 9, 11, 0x60030035},
      {"univ_cmd2", 8, 8, 0x60030043},
      {"univ_cmd2", 9, 11, 0x60030050},
      {"new_univ_cmd", 10, 11, 0x60030053},
      {"QIM_folder_save", 11, 11, 0x60030055},
      {"get_currentqim_info", 11, 11, 0x60030058},
      {"logfile_allpurge", 11, 11, 0x60030068},
  };
  for (int v = 1; v <= 11; ++v) {
    SCOPED_TRACE(v);
    const auto members = automation::testing::Published_Interface(v);
    EXPECT_EQ(members.size(), sizes[v]);
    for (const Anchor& a : anchors) {
      if (v < a.from || v > a.to) continue;
      auto it = std::find_if(members.begin(), members.end(),
                             [&](const auto& m) { return m.first == a.method; });
      ASSERT_NE(it, members.end()) << a.method;
      EXPECT_EQ(it->second, a.dispid) << a.method;
    }
  }
  // Version 1 opens with file_load and ends with set_rs232c_parameter;
  // version 2 has the same methods in the newer order.
  const auto v1 = automation::testing::Published_Interface(1);
  const auto v2 = automation::testing::Published_Interface(2);
  EXPECT_EQ(v1.front().first, "file_load");
  EXPECT_EQ(v1.back().first, "set_rs232c_parameter");
  std::vector<std::string> n1, n2;
  for (const auto& m : v1) n1.push_back(m.first);
  for (const auto& m : v2) n2.push_back(m.first);
  EXPECT_NE(n1, n2);
  std::sort(n1.begin(), n1.end());
  std::sort(n2.begin(), n2.end());
  EXPECT_EQ(n1, n2);
}

TEST_F(Automation, EveryServedMethodKeepsTheConventions) {
  Begin();
  const std::uint64_t id = Make(11);
  for (const Row& r : Rows()) {
    const automation::MethodEntry* m = automation::Find_Method(r.method);
    if (!m) continue;  // not served yet: in no interface
    SCOPED_TRACE(r.method);

    // Another operation runs: an operator's window operation, or a
    // client's started run.
    for (const std::int16_t running : {common::op::Window, common::op::START_program}) {
      SCOPED_TRACE(running);
      st().Exec_Code = running;
      st().Com_Err_Msg = "before";
      std::vector<Value> args = Blank_Args(*m);
      const bool result = Call(id, r.method, args);
      if (r.busy_gate) {
        EXPECT_FALSE(result);
        EXPECT_EQ(Status(id), "Busy");
        // A client's run keeps its own text for its END_status.
        if (running > 0) {
          EXPECT_EQ(st().Com_Err_Msg, "before");
        }
      } else {
        EXPECT_NE(st().Com_Err_Msg, "Busy");
      }
      // comm_break is the client's reset: it ends the running operation and
      // releases its code; every other method leaves another's claim alone.
      EXPECT_EQ(st().Exec_Code, std::string(r.method) == "comm_break" ? common::op::Idle : running);
    }

    // Idle, and no link: the gates answer before any traffic, with a text.
    st().Exec_Code = 0;
    st().Async_Id = 0;
    st().Comm_Err = 1;
    st().Err_Suffix = ":12";
    st().Comm_Type = devlink::kEthernet;
    st().Com_Err_Msg = kLeft;
    if (!r.idle) continue;
    std::vector<Value> args = Blank_Args(*m);
    EXPECT_EQ(Call(id, r.method, args), r.idle_result);
    EXPECT_EQ(Status(id), r.idle);
    // A False answer explains itself, unless the method never writes a text.
    const std::string idle = r.idle;
    if (!r.idle_result && idle != kLeft) {
      EXPECT_TRUE(Numbered(idle) || idle == "Not Execute");
    }
    EXPECT_EQ(st().Exec_Code, r.idle_code_left);
    st().Exec_Code = 0;
  }
}

TEST(OlderClasses, EachPublishesExactlyItsOwnMethodsInOrder) {
  for (int v = 1; v <= 11; ++v) {
    SCOPED_TRACE(v);
    std::vector<std::pair<std::string, std::uint32_t>> served;
    for (const automation::Member& m : automation::Interface(v))
      served.emplace_back(m.method->name, m.dispid);
    EXPECT_EQ(served, automation::testing::Published_Interface(v));
  }
}

// What a call left behind: its result, the status text, the by-reference
// values it handed back, and the code and completion id it left.
struct Seen {
  bool result;
  std::string text;
  std::vector<std::string> outputs;
  std::int16_t code;
  std::int16_t async_id;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << (s.result ? "True" : "False") << " \"" << s.text << "\" code " << s.code << " async "
      << s.async_id << " outputs";
  for (const std::string& o : s.outputs) *os << " \"" << o << "\"";
}

TEST_F(Automation, EveryOlderClassReachesTheSameBehaviourForItsMethods) {
  Begin();
  std::vector<std::uint64_t> ids(12);
  for (int v = 1; v <= 11; ++v) ids[v] = Make(v);
  for (const automation::MethodEntry& m : automation::Method_Table()) {
    SCOPED_TRACE(m.name);
    // Without a link; by-reference arguments carry a value in, so a class
    // that passed a copy on, or dropped what came back, shows.
    auto run = [&](int v) {
      // Nothing left to collect from an earlier call.
      std::vector<Value> end = {S("")}, univ_end = {S(""), S(""), S("")};
      Call(ids[11], "END_status", end);
      Call(ids[11], "univ_cmd2_status", univ_end);
      st().Exec_Code = 0;
      st().Async_Id = 0;
      st().Comm_Err = 1;
      st().Err_Suffix = ":12";
      st().Comm_Type = devlink::kEthernet;
      st().Com_Err_Msg = kLeft;
      std::vector<Value> args = Blank_Args(m);
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (!m.params[i].by_ref) continue;
        args[i].s = "passed in";
        args[i].i = 4711;
      }
      Seen seen{Call(ids[v], m.name, args), st().Com_Err_Msg, {}, st().Exec_Code, st().Async_Id};
      for (std::size_t i = 0; i < args.size(); ++i)
        if (m.params[i].by_ref)
          seen.outputs.push_back(
              args[i].type == automation::ArgType::kString ? args[i].s : std::to_string(args[i].i));
      st().Exec_Code = 0;
      return seen;
    };
    const std::string name = m.name;
    if (name == "com_check" || name == "file_upload" || name == "parameter_upload")
      continue;  // these reach for the link; they have tests of their own
    const Seen expected = run(11);
    for (int v = 1; v <= 10; ++v) {
      bool has = false;
      for (const automation::Member& member : automation::Interface(v))
        has = has || member.method == &m;
      if (has) {
        EXPECT_EQ(run(v), expected) << "version " << v;
      }
    }
  }
}

// The whole program's dialogs and layers around the methods, as the program
// wires them, on a simulated programmer in this process.
class CodeBench : public Automation {
 public:
  std::uint64_t Connected(devsim::Config config) {
    if (device) device->SetTrace(nullptr);
    Drop();
    wire = [this](mainwin::Application& a) {
      program = std::make_unique<wiring::Program>(a);
      host = &program->host_file();
      tree = &program->tree();
    };
    Begin(true, std::move(config));
    program->Wire(*methods);
    id = Make(11);
    Link_Up();
    return id;
  }
  void Link_Up() {
    EXPECT_TRUE(Call(id, "com_check", {S("E"), L(server->port()), S("127.0.0.1")})) << Status(id);
  }
  void Drop() {
    if (app) app->state().Exec_Code = 0;
    methods.reset();
    objects.reset();
    host = nullptr;
    tree = nullptr;
    program.reset();
  }
  ~CodeBench() override {
    if (device) device->SetTrace(nullptr);
    Drop();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Host files the methods take, and the work that brings each method to
  // the programmer.
  void Prepare() {
    dir = std::filesystem::path(::testing::TempDir()) / ("codes_" + std::to_string(getpid()));
    automation::testing::Method_Host_Files(dir);

    const std::string d = dir.string();
    // Arguments that bring each method to the programmer, on a folder-tree
    // device and on a module device; in an order that keeps each one's
    // preconditions (a table file saved before it is loaded, a folder made
    // before it is copied).
    folder_device = {
        {"check_qsm", {}},
        {"request_sum", {L(0)}},
        {"block_store", {L(0), L(15), L(0xAA)}},
        {"buffer_clear", {}},
        {"START_buffer_clear", {}},
        {"file_download", {S(d + "/DATA.HEX")}},
        {"START_file_download", {S(d + "/DATA.HEX")}},
        {"file_upload", {S(d + "/back/UP.HEX")}},
        {"parameter_upload", {S(d + "/T.PRM")}},
        {"parameter_download", {S(d + "/T.PRM")}},
        {"device_erase", {}},
        {"START_device_erase", {}},
        {"program", {L(0)}},
        {"START_program", {}},
        {"read", {L(0)}},
        {"START_read", {}},
        {"epr", {L(0)}},
        {"START_epr", {}},
        {"copy", {}},
        {"START_copy", {}},
        {"blank", {}},
        {"START_blank", {}},
        {"univ_cmd", {S("JOB.UCM"), S("OUT.TXT")}},
        {"START_univ_cmd", {S("JOB.UCM"), S("OUT.TXT")}},
        {"univ_cmd2", {S("JOB.UCM"), S("R.TXT"), S("p"), S("q")}},
        {"folder_create", {S(":\\E2E\\SUB\\MOD")}},
        {"folder_copy", {S(":\\E2E"), S(":\\E2F")}},
        {"folder_select", {S(":\\E2F\\SUB\\MOD")}},
        {"folder_delete", {S(":\\E2F")}},
        {"file_fullpath_download", {S(d + "/A.BIN"), S(":\\E2E\\SUB\\MOD\\A.BIN")}},
        {"file_fullpath_upload", {S(d + "/back/A.BIN"), S(":\\E2E\\SUB\\MOD\\A.BIN")}},
        {"file_fullpath_purge", {S(":\\E2E\\SUB\\MOD\\A.BIN")}},
        {"file_fullpath_all_purge", {S(":\\E2E\\SUB\\MOD")}},
        {"folder_info", {S(":\\"), S("")}},
        {"folder_file_get", {S(":\\"), S("*"), S("")}},
        {"dos_area_get", {S("")}},
        {"qsv_start_chk", {}},
        {"qsv_exec", {S(":\\Q\\RUN.QSV"), S("1")}},
        {"qsv_break", {}},
        {"qsv_check", {S(":\\Q\\RUN.QSV"), S("1")}},
        {"qsv_end_chk", {}},
        {"led_disp1", {S("LINE ONE  16 CHR")}},
        {"led_disp2", {S("LINE TWO  16 CHR")}},
        {"QIM_folder_load", {S(d + "/RT.QIM")}},
        {"QIM_folder_save", {S("RT.QIM"), S(d + "/out")}},
        {"get_currentqim_info", {S(""), S(""), S(""), S(""), S("")}},
        {"set_programmer_time", {S("2512311530")}},
        {"set_log_parameter", {L(1)}},
        {"set_probe_select", {L(1)}},
        {"logfile_upload", {S(d + "/back/LOG0001.TXT")}},
        {"logfile_purge", {S("LOG0001.TXT")}},
        {"logfile_allupload", {S(d + "/back")}},
        {"logfile_allpurge", {}},
        {"control_module_download", {S(d + "/CM.CM")}},
        {"control_module_format", {}},
        {"control_module_format2", {L(0)}},
        {"com_check", {}},  // its own arguments: the simulator's port
    };
    module_device = {
        {"file_load", {S("DATA0001.HEX")}},
        {"file_purge", {S("DATA0002.MOT")}},
        {"START_file_purge", {S("DATA0001.HEX")}},
        {"file_all_purge", {}},
        {"dosfile_download", {S(d + "/A.BIN")}},
        {"START_dosfile_download", {S(d + "/A.BIN")}},
        {"dosfile_upload", {S(d + "/back/A.BIN")}},
        {"qmn_set", {S("MENU.QMN")}},
        {"qmn_exec", {}},
        {"select_module", {S("MVR_SPARE")}},
        {"START_select_module", {S("MVR_SAMPLE")}},
        {"select_module2", {S("MVR_SPARE")}},
        {"create_module", {S("NEWMOD")}},
        {"copy_module", {S("COPYMOD")}},
        {"delete_module", {S("NEWMOD")}},
        {"ctrl_dosfile_download", {S(d + "/A.BIN")}},
        {"START_ctrl_dosfile_download", {S(d + "/A.BIN")}},
        {"ctrl_dosfile_upload", {S(d + "/back/A.BIN")}},
        {"ctrl_file_purge", {S("A.BIN")}},
        {"ctrl_file_all_purge", {}},
    };
  }
  struct Work {
    const char* method;
    std::vector<Value> args;
  };
  std::filesystem::path dir;
  std::vector<Work> folder_device;
  std::vector<Work> module_device;

  std::uint64_t id = 0;
  // The program's own wiring, and the parts of it the tests reach.
  std::unique_ptr<wiring::Program> program;
  hostfile::HostFile* host = nullptr;
  devfs::TreeService* tree = nullptr;
};

// Each operation method holds its own code whenever it talks to the
// programmer; some hand the code back before a closing reconnection or take
// it only after a check of their own, so bursts without a code are allowed,
// never another method's code.
TEST_F(CodeBench, EveryOperationHoldsItsOwnCodeWhileItTalksToTheProgrammer) {
  Prepare();
  // Methods with a code that send nothing: they read what the program holds
  // or what the programmer sent by itself, or only set the program up.
  const std::set<std::string> silent = {"get_ver", "com_check2", "program_count",
                                        "set_rs232c_parameter", "qsv_status"};
  // A command file on the host is a separate matter (its own tests).
  const std::set<std::string> elsewhere = {"new_univ_cmd"};

  std::map<std::string, std::int16_t> codes;
  for (const Row& r : Rows())
    if (r.code != 0) codes[r.method] = r.code;
  std::set<std::string> covered;

  devsim::Config folder_config;
  folder_config.firmware_ver = "1300";
  devsim::Config module_config = appbench::DeviceOf('D', 1);
  module_config.firmware_ver = "1300";
  module_config.module_ver = "0200";  // the purge of all files asks for it
  for (const auto& [config, works] :
       {std::pair{folder_config, folder_device}, std::pair{module_config, module_device}}) {
    SCOPED_TRACE(std::string(1, config.kind));
    Connected(config);
    for (const Work& w : works) {
      SCOPED_TRACE(w.method);
      ASSERT_TRUE(codes.count(w.method)) << "no code in the table";
      covered.insert(w.method);
      if (st().Comm_Err != 0) Link_Up();
      automation::testing::SendCodes sink(st().Exec_Code);
      std::ostream out(&sink);
      devsim::Trace trace(*loop, out);
      device->SetTrace(&trace);
      std::vector<Value> args = w.args;
      if (std::string(w.method) == "com_check") args = {S("E"), L(server->port()), S("127.0.0.1")};
      Call(id, w.method, args);
      // A started run, or the first phase of a select, still holds its code.
      if (std::string(w.method) == "select_module2") {
        std::vector<Value> data = {S("")};
        Call(id, "select_status", data);
      }
      loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000);
      loop->WaitUntil([] { return false; }, 10);
      device->SetTrace(nullptr);
      const std::int16_t code = codes[w.method];
      EXPECT_NE(std::find(sink.seen.begin(), sink.seen.end(), code), sink.seen.end())
          << "never sent while holding " << code << "; " << Status(id);
      for (const std::int16_t seen : sink.seen)
        if (seen != code) {
          EXPECT_EQ(seen, 0) << "sent while another code was held";
        }
      st().Exec_Code = 0;
    }
  }
  for (const auto& [method, code] : codes)
    EXPECT_TRUE(covered.count(method) || silent.count(method) || elsewhere.count(method))
        << method << " is not tried";
}

// Everything the host sent, joined across the trace's bursts, as the trace
// escapes it.
std::string Host_Sent(const std::string& trace) {
  std::string out;
  std::istringstream lines(trace);
  const std::string tag = "H>D \"";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(tag);
    if (at != std::string::npos && line.size() > at + tag.size())
      out += line.substr(at + tag.size(), line.size() - at - tag.size() - 1);
  }
  return out;
}

// A control character in an argument that goes on the wire would end the
// command line early or start another one: every method refuses it with an
// error text of its own, releases its code, and none of it reaches the
// programmer.
TEST_F(CodeBench, AControlCharacterInAnArgumentForTheWireIsRefused) {
  Prepare();
  // Which arguments of each method the programmer gets, by position.
  const std::map<std::string, std::vector<std::size_t>> wire = {
      {"univ_cmd", {0, 1}},
      {"START_univ_cmd", {0, 1}},
      {"univ_cmd2", {0, 1, 2, 3}},
      {"folder_create", {0}},
      {"folder_copy", {0, 1}},
      {"folder_select", {0}},
      {"folder_delete", {0}},
      {"file_fullpath_download", {1}},
      {"file_fullpath_upload", {1}},
      {"file_fullpath_purge", {0}},
      {"file_fullpath_all_purge", {0}},
      {"folder_info", {0}},
      {"folder_file_get", {0}},
      {"qsv_exec", {0, 1}},
      {"qsv_check", {0, 1}},
      {"led_disp1", {0}},
      {"led_disp2", {0}},
      {"QIM_folder_save", {0}},
      {"set_programmer_time", {0}},
      {"logfile_upload", {0}},
      {"logfile_purge", {0}},
      {"file_load", {0}},
      {"file_purge", {0}},
      {"START_file_purge", {0}},
      {"select_module", {0}},
      {"START_select_module", {0}},
      {"select_module2", {0}},
      {"create_module", {0}},
      {"delete_module", {0}},
      {"copy_module", {0}},
      {"ctrl_file_purge", {0}},
      {"qmn_set", {0}},
  };
  std::set<std::string> tried;
  devsim::Config folder_config;
  folder_config.firmware_ver = "1300";
  devsim::Config module_config = appbench::DeviceOf('D', 1);
  module_config.firmware_ver = "1300";
  for (const auto& [config, works] :
       {std::pair{folder_config, folder_device}, std::pair{module_config, module_device}}) {
    SCOPED_TRACE(std::string(1, config.kind));
    Connected(config);
    std::ostringstream sent;
    devsim::Trace trace(*loop, sent);
    device->SetTrace(&trace);
    if (config.generation == 2) {
      // The mark does go out when nothing stops it.
      EXPECT_TRUE(Call(id, "led_disp1", {S("LIZQ_ONE  16 CHR")})) << Status(id);
      loop->WaitUntil([] { return false; }, 10);
      EXPECT_NE(Host_Sent(sent.str()).find("LIZQ_ONE"), std::string::npos) << sent.str();
    }
    for (const Work& w : works) {
      auto at = wire.find(w.method);
      if (at == wire.end()) continue;
      tried.insert(w.method);
      for (const std::size_t i : at->second) {
        SCOPED_TRACE(std::string(w.method) + " argument " + std::to_string(i));
        if (st().Comm_Err != 0) Link_Up();
        std::vector<Value> args = w.args;
        // The length stays, for the arguments that must have one; the mark
        // before the control character shows whether the text went out.
        std::string& text = args.at(i).s;
        if (text.size() >= 5)
          text.replace(2, 3, "ZQ\r");
        else
          text += "ZQ\r";
        sent.str("");
        bool result = Call(id, w.method, args);
        if (std::string(w.method) == "select_module2") {
          EXPECT_TRUE(result);
          std::vector<Value> data = {S("")};
          result = Call(id, "select_status", data);
        }
        EXPECT_FALSE(result);
        const std::string why = Status(id);
        EXPECT_FALSE(why.empty());
        EXPECT_NE(why, "Busy");
        EXPECT_EQ(st().Exec_Code, 0);
        loop->WaitUntil([] { return false; }, 10);
        EXPECT_EQ(Host_Sent(sent.str()).find("ZQ"), std::string::npos) << Host_Sent(sent.str());
        st().Exec_Code = 0;
      }
    }
    device->SetTrace(nullptr);
  }
  for (const auto& [method, positions] : wire) EXPECT_TRUE(tried.count(method)) << method;
}

// A client's argument the method refuses before it talks to the programmer.
struct Refused {
  const char* method;
  std::vector<Value> args;
  std::string text;  // the client's status afterwards
};

void Expect_Refused(CodeBench& b, const Refused& r) {
  SCOPED_TRACE(std::string(r.method) + " " + (r.args.empty() ? "" : r.args[0].s.substr(0, 40)));
  if (b.st().Comm_Err != 0) b.Link_Up();
  bool result = true;
  const std::string sent = b.Sent_During([&] {
    std::vector<Value> args = r.args;
    result = b.Call(b.id, r.method, args);
    if (std::string(r.method) == "select_module2") {
      EXPECT_TRUE(result);
      std::vector<Value> data = {S("")};
      result = b.Call(b.id, "select_status", data);
    }
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(b.Status(b.id), r.text);
  EXPECT_EQ(sent, "");
  EXPECT_EQ(b.st().Exec_Code, 0);
  EXPECT_EQ(b.st().Comm_Err, 0);
  b.st().Exec_Code = 0;
}

devsim::Config Module_Device_1300() {
  devsim::Config c = appbench::DeviceOf('D', 1);
  c.firmware_ver = "1300";
  return c;
}

// A name that would climb out of its folder, name another folder or split
// on the programmer's separators is no name: each method refuses it with its
// own text, and the programmer hears nothing of it.
TEST_F(CodeBench, ANameThatIsNoDeviceNameIsRefusedBeforeAnyTraffic) {
  Connected(Module_Device_1300());
  const std::string module = "201:Module not found.";
  const std::string file = "100:File not found.";
  const Refused cases[] = {
      {"create_module", {S("../../etc/x")}, module},
      {"create_module", {S("..")}, module},
      {"create_module", {S("/tmp/x")}, module},
      {"create_module", {S("A:B")}, module},
      {"create_module", {S("A\\B")}, module},
      {"select_module", {S("../MVR_SPARE")}, module},
      {"START_select_module", {S("A\\B")}, module},
      {"select_module2", {S(".")}, module},
      {"delete_module", {S("a/b")}, module},
      {"copy_module", {S("A*B")}, module},
      {"ctrl_file_purge", {S("../A.BIN")}, file},
      {"qmn_set", {S("..\\MENU.QMN")}, file},
      {"file_load", {S("../DATA0001.HEX")}, file},
      {"file_purge", {S("A/DATA0001.HEX")}, file},
      {"START_file_purge", {S("A:DATA0001.HEX")}, file},
      {"logfile_purge", {S("../LOG0001.TXT")}, file},
  };
  for (const Refused& r : cases) Expect_Refused(*this, r);
}

// A name longer than the programmer holds goes nowhere: the module methods
// answer with the module dialog's length text, the others as for a name
// that is not there. A module name that just fits still goes out.
TEST_F(CodeBench, ANameLongerThanTheDeviceHoldsIsRefusedBeforeAnyTraffic) {
  Connected(Module_Device_1300());
  const std::string too_long = "203:Module Name is too long.";
  const std::string file = "100:File not found.";
  const std::string huge(4096, 'A');
  const Refused cases[] = {
      {"select_module", {S(std::string(252, 'A'))}, too_long},
      {"select_module", {S(huge)}, too_long},
      {"START_select_module", {S(huge)}, too_long},
      {"select_module2", {S(huge)}, too_long},
      {"delete_module", {S(huge)}, too_long},
      {"create_module", {S(huge)}, too_long},
      {"copy_module", {S(std::string(256, 'A') + ".QIM")}, too_long},
      {"ctrl_file_purge", {S(std::string(256, 'A'))}, file},
      {"qmn_set", {S(huge)}, file},
      {"file_load", {S(huge)}, file},
      {"file_purge", {S(huge)}, file},
      {"logfile_purge", {S(huge)}, file},
  };
  for (const Refused& r : cases) Expect_Refused(*this, r);
  for (const char* method : {"select_module", "delete_module"}) {
    SCOPED_TRACE(method);
    const std::string fits(251, 'B');
    const std::string sent = Sent_During([&] { Call(id, method, {S(fits)}); });
    EXPECT_NE(sent.find(fits + ".QIM"), std::string::npos);
    st().Exec_Code = 0;
  }
}

// An argument longer than the programmer or this system could take goes
// nowhere: a device path or a name longer than the device holds, a pattern
// longer than any name it could match, a host path the system cannot name,
// an option longer than the device keeps. Each method refuses it with the
// text it gives for such an argument, before any traffic.
TEST_F(CodeBench, AnArgumentLongerThanItsPlaceTakesIsRefusedBeforeAnyTraffic) {
  Prepare();
  devsim::Config config;  // a folder-tree device
  config.firmware_ver = "1300";
  Connected(config);
  const std::string d = dir.string();
  const std::string mib(1 << 20, 'A');
  std::string deep = ":";
  while (deep.size() < (1 << 20)) deep += "\\A";
  const std::string path = "1066:Full Path Error!";
  const std::string file = "100:File not found.";
  const std::string access = "101:File access error.";
  const std::string command = "U1:COMMAND FILE NOT FOUND ";
  const std::string result = "63:NEW FILE ERR ";
  const std::string data = "112:Invalid data. ";
  const std::string host = "/" + std::string(5000, 'x');
  const std::string host_name = d + "/" + std::string(256, 'x');
  std::ofstream(dir / "U.QU0", std::ios::binary) << "#00FF\r\n";
  const Refused cases[] = {
      {"folder_info", {S(":\\" + mib), S("")}, path},
      {"folder_info", {S(":\\A\\" + std::string(256, 'A')), S("")}, path},
      {"folder_info", {S(deep), S("")}, path},
      {"folder_file_get", {S(":\\" + mib), S("*"), S("")}, path},
      {"folder_file_get", {S(deep), S("*"), S("")}, path},
      {"file_select", {S(mib)}, file},
      {"file_select", {S("*" + std::string(255, 'A'))}, file},
      {"file_purge", {S("A*" + mib)}, file},
      {"START_file_purge", {S("*" + mib)}, file},
      {"parameter_upload", {S(host)}, access},
      {"parameter_upload", {S(host_name)}, access},
      {"file_upload", {S(host)}, access},
      {"univ_cmd", {S(mib), S("R.TXT")}, command},
      {"univ_cmd", {S("ABCDEFGHI.TXT"), S("R.TXT")}, command},
      {"univ_cmd", {S("JOB.UCM"), S(mib)}, result},
      {"START_univ_cmd", {S(mib), S("R.TXT")}, command},
      {"univ_cmd2", {S(mib), S("R.TXT"), S("1"), S("2")}, command},
      {"univ_cmd2", {S("JOB.UCM"), S("R.TXT"), S(std::string(300, '1')), S("")}, data},
      {"univ_cmd2", {S("JOB.UCM"), S("R.TXT"), S("1"), S(mib)}, data},
      {"new_univ_cmd", {S(host), S(d + "/out/U.LOG")}, command},
      {"new_univ_cmd", {S(d + "/U"), S(host)}, "802:LOG FILE ERROR "},
  };
  for (const Refused& r : cases) {
    // Stale lists: a pattern would refresh them first.
    st().Read_State = 1;
    Expect_Refused(*this, r);
  }
  // What just fits still goes out.
  const std::string option(255, '1');
  for (const auto& [method, args, seen] :
       std::vector<std::tuple<const char*, std::vector<Value>, std::string>>{
           {"folder_info", {S(":\\QIM\\GROUP1\\"), S("")}, "QIM\\\\GROUP1"},
           {"file_select", {S(std::string(255, '*'))}, "UC00"},
           {"univ_cmd2", {S("JOB.UCM"), S("R.TXT"), S(option), S("")}, option}}) {
    SCOPED_TRACE(method);
    st().Read_State = 1;
    std::vector<Value> a = args;
    const std::string sent = Sent_During([&] { Call(id, method, a); });
    EXPECT_NE(sent.find(seen), std::string::npos) << sent.substr(0, 200);
    loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000);
  }
}

// A number outside what its field holds is refused, never cut to fit: a
// fill byte, a TCP port, a format mode.
TEST_F(CodeBench, AnIntegerOutsideItsRangeIsRefusedBeforeAnyTraffic) {
  devsim::Config config;  // the buffer and the format on a folder-tree device
  config.firmware_ver = "1300";
  Connected(config);
  const std::string data = "112:Invalid data.";
  const std::string irregular = "103:Irregular parameters.";
  const std::int32_t port = server->port();
  const Refused cases[] = {
      {"block_store", {L(0), L(15), L(-1)}, data},
      {"block_store", {L(0), L(15), L(256)}, data},
      {"block_store", {L(0), L(15), L(0x1A5)}, data},
      {"block_store", {L(0), L(15), L(2147483647)}, data},
      {"com_check", {S("E"), L(port + 65536), S("127.0.0.1")}, irregular},
      {"com_check", {S("E"), L(-65536 + port), S("127.0.0.1")}, irregular},
      {"com_check", {S("E"), L(0), S("127.0.0.1")}, irregular},
      {"control_module_format2", {L(-1)}, irregular},
  };
  for (const Refused& r : cases) Expect_Refused(*this, r);
  // The edges of each range still go out.
  for (const auto& [method, args] : std::vector<std::pair<const char*, std::vector<Value>>>{
           {"block_store", {L(0), L(15), L(255)}},
           {"block_store", {L(0), L(15), L(0)}},
           {"com_check", {S("E"), L(port), S("127.0.0.1")}},
           {"control_module_format2", {L(1)}}}) {
    SCOPED_TRACE(method);
    std::vector<Value> a = args;
    bool ok = false;
    const std::string sent = Sent_During([&] { ok = Call(id, method, a); });
    EXPECT_TRUE(ok) << Status(id);
    EXPECT_NE(sent, "");
    loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000);
  }
}

// A device file saved on the host: the name goes to the programmer in its
// own upper case while the host file is the path as given; a host path that
// names no folder or no file is the host file's failure, reported as such,
// and the link stays up.
TEST_F(CodeBench, ASaveToAHostPathNamesTheDeviceFileInUpperCaseAndRefusesAnUnusablePath) {
  Prepare();
  const std::string d = dir.string();
  std::filesystem::create_directories(dir / "Mixed");
  const std::string folder_error = "123:Folder Path Error";
  const std::string name_error = "116:File Name Error";
  struct Save {
    devsim::Config config;
    const char* send;  // what brings the file to the programmer first
    const char* method;
    const char* name;  // as the programmer holds it
  } saves[] = {
      {Module_Device_1300(), "dosfile_download", "dosfile_upload", "A.BIN"},
      {Module_Device_1300(), "ctrl_dosfile_download", "ctrl_dosfile_upload", "A.BIN"},
      {[] {
         devsim::Config c;
         c.firmware_ver = "1300";
         return c;
       }(),
       nullptr, "logfile_upload", "LOG0001.TXT"},
  };
  for (const Save& s : saves) {
    SCOPED_TRACE(s.method);
    Connected(s.config);
    if (s.send) {
      ASSERT_TRUE(Call(id, s.send, {S(d + "/A.BIN")})) << Status(id);
    }
    loop->WaitUntil([] { return false; }, 10);  // the send's last byte
    const Refused cases[] = {
        {s.method, {S("..")}, folder_error},
        {s.method, {S(d + "/none/" + s.name)}, folder_error},
        {s.method, {S("/" + std::string(4990, 'x') + "/" + s.name)}, folder_error},
        {s.method, {S(d + "/Mixed/")}, name_error},
        {s.method, {S(d + "/Mixed/..")}, name_error},
        {s.method, {S(d + "/Mixed/a:b")}, name_error},
        {s.method, {S(d + "/Mixed/" + std::string(256, 'a'))}, name_error},
    };
    for (const Refused& r : cases) Expect_Refused(*this, r);

    std::string lower = s.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool ok = false;
    const std::string sent =
        Sent_During([&] { ok = Call(id, s.method, {S(d + "/Mixed/" + lower)}); });
    EXPECT_TRUE(ok) << Status(id);
    EXPECT_NE(sent.find(std::string(s.name) + "\\rU\\r"), std::string::npos) << sent;
    EXPECT_EQ(sent.find(lower), std::string::npos) << sent;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Mixed" / lower));
    EXPECT_FALSE(std::filesystem::exists(dir / "Mixed" / s.name));
    std::filesystem::remove(dir / "Mixed" / lower);
  }
}

// Every method that names a host file takes the client's path exactly as
// given, in a folder and under a name in mixed case: it reads or writes that
// file and no other, while a name the programmer gets goes out in upper case.
TEST_F(CodeBench, EveryHostPathIsTheClientsExactlyAsGiven) {
  Prepare();
  const std::filesystem::path mixed = dir / "Mixed";
  for (const char* sub : {"Back", "Logs", "Rt.qim/SYSTEM"})
    std::filesystem::create_directories(mixed / sub);
  std::ofstream(mixed / "Data.hex", std::ios::binary) << ":0400000001020304F2\r\n:00000001FF\r\n";
  std::ofstream(mixed / "a.Bin", std::ios::binary) << std::string(1500, 'a');
  std::ofstream(mixed / "Cm.cm", std::ios::binary) << std::string(3000, '\x5a');
  std::ofstream(mixed / "Rt.qim" / "A.HEX", std::ios::binary) << ":00000001FF\r\n";
  for (const char* name : {"BUF.SYS", "CM.SYS", "MOD.SYS"})
    std::ofstream(mixed / "Rt.qim" / "SYSTEM" / name, std::ios::binary) << name;
  const std::string m = mixed.string();

  struct Case {
    bool module_device;
    const char* method;
    std::vector<Value> args;
    const char* writes;  // the host file or folder written, below Mixed; none for a read
    // The name the programmer gets, when it comes from the host path (a
    // binary send carries it as hex in its header).
    const char* device;
  } cases[] = {
      {false, "file_download", {S(m + "/Data.hex")}, nullptr, nullptr},
      {false, "file_upload", {S(m + "/Back/Up.hex")}, "Back/Up.hex", nullptr},
      {false, "parameter_upload", {S(m + "/Back/T.prm")}, "Back/T.prm", nullptr},
      {false, "parameter_download", {S(m + "/Back/T.prm")}, nullptr, nullptr},
      {false, "file_fullpath_download", {S(m + "/a.Bin"), S(":\\A.BIN")}, nullptr, nullptr},
      {false, "file_fullpath_upload", {S(m + "/Back/b.Bin"), S(":\\A.BIN")}, "Back/b.Bin", nullptr},
      {false, "control_module_download", {S(m + "/Cm.cm")}, nullptr, nullptr},
      {false, "QIM_folder_load", {S(m + "/Rt.qim")}, nullptr, "RT.QIM"},
      {false, "QIM_folder_save", {S("RT.QIM"), S(m + "/Back")}, "Back/RT.QIM/A.HEX", nullptr},
      {false, "logfile_upload", {S(m + "/Back/Log0001.txt")}, "Back/Log0001.txt", "LOG0001.TXT"},
      {false, "logfile_allupload", {S(m + "/Logs")}, "Logs/LOG0002.TXT", nullptr},
      {true, "dosfile_download", {S(m + "/a.Bin")}, nullptr, "412E42494E"},
      {true, "START_dosfile_download", {S(m + "/a.Bin")}, nullptr, "412E42494E"},
      {true, "dosfile_upload", {S(m + "/Back/a.Bin")}, "Back/a.Bin", "A.BIN"},
      {true, "ctrl_dosfile_download", {S(m + "/a.Bin")}, nullptr, "412E42494E"},
      {true, "START_ctrl_dosfile_download", {S(m + "/a.Bin")}, nullptr, "412E42494E"},
      {true, "ctrl_dosfile_upload", {S(m + "/Back/c.Bin")}, "Back/c.Bin", "C.BIN"},
  };
  devsim::Config folder_config;
  folder_config.firmware_ver = "1300";
  bool on_module_device = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    if (c.module_device != on_module_device) {
      Connected(c.module_device ? Module_Device_1300() : folder_config);
      on_module_device = c.module_device;
    }
    if (st().Comm_Err != 0) Link_Up();
    if (std::string(c.method) == "ctrl_dosfile_upload") {
      // The control area holds the file under the upper-case name of the
      // host file it came from.
      std::ofstream(mixed / "c.Bin", std::ios::binary) << "control";
      ASSERT_TRUE(Call(id, "ctrl_dosfile_download", {S(m + "/c.Bin")})) << Status(id);
    }
    bool ok = false;
    const std::string sent = Sent_During([&] {
      std::vector<Value> args = c.args;
      ok = Call(id, c.method, args);
      loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000);
    });
    EXPECT_TRUE(ok) << Status(id);
    if (c.device) {
      EXPECT_NE(sent.find(c.device), std::string::npos) << sent;
      const std::string& path = c.args[0].s;
      EXPECT_EQ(sent.find(path.substr(path.rfind('/') + 1)), std::string::npos) << sent;
    }
    if (c.writes) {
      const std::filesystem::path written = mixed / c.writes;
      EXPECT_TRUE(std::filesystem::exists(written)) << written;
      std::string upper = written.filename().string();
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (upper != written.filename().string()) {
        EXPECT_FALSE(std::filesystem::exists(written.parent_path() / upper)) << upper;
      }
    }
  }
}

// The program's working folder while it lives: relative paths resolve there.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder)
      : was_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(was_); }

 private:
  std::filesystem::path was_;
};

// Every entry below a folder with its size and the time it was written.
std::set<std::string> Files_Below(const std::filesystem::path& folder) {
  std::set<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    files.insert(std::filesystem::relative(e.path(), folder).string() + " " +
                 std::to_string(e.is_regular_file() ? e.file_size() : 0) + " " +
                 std::to_string(e.last_write_time().time_since_epoch().count()));
  }
  return files;
}

// A host path that is not absolute names a file in whatever folder the
// program was started from. Every method that takes a host path refuses it
// with the text it gives for a path it cannot use, before any traffic: the
// working folder and the one above it stay as they were, though they hold
// every file the method could read.
TEST_F(CodeBench, AHostPathThatIsNotAbsoluteIsRefusedBeforeAnyTraffic) {
  Prepare();
  const std::filesystem::path work = dir / "work";
  const std::filesystem::path in = work / "in";
  std::filesystem::create_directories(in / "SUB");
  std::filesystem::copy(dir / "RT.QIM", in / "RT.QIM", std::filesystem::copy_options::recursive);
  for (const char* name : {"DATA.HEX", "A.BIN", "CM.CM"})
    std::filesystem::copy_file(dir / name, in / name);
  std::ofstream(in / "U.QU0", std::ios::binary) << "#00FF\r\n";
  std::ofstream(dir / "U.QU0", std::ios::binary) << "#00FF\r\n";
  std::ofstream(dir / "C.BIN", std::ios::binary) << "control";
  const std::string d = dir.string();
  devsim::Config folder_config;
  folder_config.firmware_ver = "1300";
  Connected(folder_config);
  ASSERT_TRUE(Call(id, "parameter_upload", {S((in / "T.PRM").string())})) << Status(id);
  const auto before = Files_Below(work);

  const std::string not_found = "100:File not found.";
  const std::string access = "101:File access error.";
  const std::string folder_path = "123:Folder Path Error";
  struct Case {
    bool module_device;
    const char* method;
    std::vector<Value> args;
    std::size_t at;        // the host path among them
    const char* name;      // what it names in the working folder
    std::string relative;  // the refusal of a relative path
    std::string empty;     // the refusal of the empty path
  } cases[] = {
      {false, "file_download", {S("")}, 0, "DATA.HEX", not_found, not_found},
      {false, "START_file_download", {S("")}, 0, "DATA.HEX", not_found, not_found},
      {false, "file_upload", {S("")}, 0, "UP.HEX", access, not_found},
      {false, "parameter_upload", {S("")}, 0, "P.PRM", access, not_found},
      {false, "parameter_download", {S("")}, 0, "T.PRM", not_found, not_found},
      {false, "file_fullpath_download", {S(""), S(":\\A.BIN")}, 0, "A.BIN", not_found, not_found},
      {false,
       "file_fullpath_upload",
       {S(""), S(":\\A.BIN")},
       0,
       "B.BIN",
       "1066:Full Path Error!",
       not_found},
      {false, "control_module_download", {S("")}, 0, "CM.CM", not_found, not_found},
      {false,
       "QIM_folder_load",
       {S("")},
       0,
       "RT.QIM",
       "118:Folder not found.",
       "117:Folder Name Error"},
      {false, "QIM_folder_save", {S("RT.QIM"), S("")}, 1, "SUB", folder_path, folder_path},
      {false, "logfile_upload", {S("")}, 0, "LOG0001.TXT", folder_path, not_found},
      {false, "logfile_allupload", {S("")}, 0, "SUB", folder_path, not_found},
      {false,
       "new_univ_cmd",
       {S(""), S(d + "/out/U.LOG")},
       0,
       "U",
       "U1:COMMAND FILE NOT FOUND ",
       "U1:COMMAND FILE NOT FOUND "},
      {false,
       "new_univ_cmd",
       {S(d + "/U"), S("")},
       1,
       "U.LOG",
       "802:LOG FILE ERROR ",
       "802:LOG FILE ERROR "},
      {true, "dosfile_download", {S("")}, 0, "A.BIN", not_found, not_found},
      {true, "START_dosfile_download", {S("")}, 0, "A.BIN", not_found, not_found},
      {true, "dosfile_upload", {S("")}, 0, "A.BIN", folder_path, not_found},
      {true, "ctrl_dosfile_download", {S("")}, 0, "A.BIN", not_found, not_found},
      {true, "START_ctrl_dosfile_download", {S("")}, 0, "A.BIN", not_found, not_found},
      {true, "ctrl_dosfile_upload", {S("")}, 0, "C.BIN", folder_path, not_found},
  };
  bool on_module_device = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    if (c.module_device != on_module_device) {
      Connected(Module_Device_1300());
      on_module_device = true;
      // What the saves would fetch is on the programmer.
      ASSERT_TRUE(Call(id, "dosfile_download", {S(d + "/A.BIN")})) << Status(id);
      ASSERT_TRUE(Call(id, "ctrl_dosfile_download", {S(d + "/C.BIN")})) << Status(id);
    }
    const std::string n = c.name;
    for (const std::string& path :
         {n, "./" + n, "../" + n, "../in/" + n, std::string("."), std::string("")}) {
      Refused r{c.method, c.args, path.empty() ? c.empty : c.relative};
      r.args[c.at].s = path;
      SCOPED_TRACE("'" + path + "'");
      st().Read_State = 1;  // an upload would refresh the lists first
      const WorkingFolder working(in);
      Expect_Refused(*this, r);
      loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000);
    }
  }
  EXPECT_EQ(Files_Below(work), before);
}

// A universal command's names are device file names and its arguments single
// words on the programmer's command line: a name that would climb out of its
// folder or split the line, an argument that would add words, is refused with
// the method's text before any traffic. What an argument may hold otherwise
// is the command file's business, and still goes out.
TEST_F(CodeBench, AUniversalCommandsNamesAndArgumentsStayWords) {
  devsim::Config config;
  config.firmware_ver = "1300";
  Connected(config);
  const std::string command = "U1:COMMAND FILE NOT FOUND ";
  const std::string result = "63:NEW FILE ERR ";
  const std::string data = "112:Invalid data. ";
  const Refused cases[] = {
      {"univ_cmd", {S("UNIV.CMD"), S("/..")}, result},
      {"univ_cmd", {S("UNIV.CMD"), S("..")}, result},
      {"univ_cmd", {S("UNIV.CMD"), S("A\\R.TXT")}, result},
      {"univ_cmd", {S("UNIV.CMD"), S("R S.TXT")}, result},
      {"univ_cmd", {S("/UNIV.CMD"), S("R.TXT")}, command},
      {"univ_cmd", {S("A:U.CMD"), S("R.TXT")}, command},
      {"univ_cmd", {S("U CMD"), S("R.TXT")}, command},
      {"START_univ_cmd", {S("UNIV.CMD"), S("../X.TXT")}, result},
      {"START_univ_cmd", {S("*.CMD"), S("R.TXT")}, command},
      {"univ_cmd2", {S("UNIV.CMD"), S("../X.TXT"), S("1"), S("2")}, result},
      {"univ_cmd2", {S("A/U.CMD"), S("RES.TXT"), S("1"), S("2")}, command},
      {"univ_cmd2", {S("UNIV.CMD"), S("RES.TXT"), S("A B C"), S("2")}, data},
      {"univ_cmd2", {S("UNIV.CMD"), S("RES.TXT"), S("1"), S("A ")}, data},
      {"univ_cmd2", {S("UNIV.CMD"), S("RES.TXT"), S(" "), S("")}, data},
      {"univ_cmd2", {S("UNIV.CMD"), S("RES.TXT"), S("1\t2"), S("3")}, data},
  };
  for (const Refused& r : cases) {
    SCOPED_TRACE(r.args[0].s + " " + r.args[1].s);
    Expect_Refused(*this, r);
  }
  for (const auto& [method, args, seen] :
       std::vector<std::tuple<const char*, std::vector<Value>, std::string>>{
           {"univ_cmd", {S("UNIV.CMD"), S("RES.TXT")}, "V00UNIV.CMD RES.TXT\\r"},
           {"univ_cmd", {S(".PROFILE"), S("R-1.TXT")}, "V00.PROFILE R-1.TXT\\r"},
           {"univ_cmd2",
            {S("UNIV.CMD"), S("RES.TXT"), S("/.."), S("-x=1")},
            "V01UNIV.CMD RES.TXT /.. -X=1\\r"}}) {
    SCOPED_TRACE(method);
    std::vector<Value> a = args;
    const std::string sent = Sent_During([&] { Call(id, method, a); });
    EXPECT_NE(sent.find(seen), std::string::npos) << sent;
    loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000);
  }
}

}  // namespace
