// The conventions every method follows, as one table over the whole
// version-11 interface, and the older classes: each publishes exactly its
// own methods in its own order and reaches the same behaviour for each.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "link/link.h"

namespace {

using automation::Value;
using automation::testing::Automation;

struct Row {
  const char* method;
  std::int16_t code;  // the code it holds while it works; 0 for none
  bool busy_gate;     // answers "Busy" while another operation runs
  const char* idle;   // its text when called idle without a link; nullptr: not judged here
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
      {"file_select", 0, false, nullptr},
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
      {"display_type", 0, true, nullptr},
      {"status", 0, false, nullptr},
      {"univ_cmd", op::univ_cmd, true, nullptr},
      {"START_univ_cmd", op::START_univ_cmd, true, nullptr},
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
      {"qmn_set", op::qmn_set, true, nullptr},
      {"qmn_exec", op::qmn_exec, true, nullptr},
      {"get_ver", op::get_ver, true, nullptr},
      {"comm_break", 0, false, nullptr},
      {"folder_select", op::folder_select, true, nullptr},
      {"folder_create", op::folder_create, true, nullptr},
      {"folder_delete", op::folder_delete, true, nullptr},
      {"folder_copy", op::folder_copy, true, nullptr},
      {"file_fullpath_download", op::file_fullpath_download, true, nullptr},
      {"file_fullpath_upload", op::file_fullpath_upload, true, nullptr},
      {"file_fullpath_purge", op::file_fullpath_purge, true, nullptr},
      {"file_fullpath_all_purge", op::file_fullpath_all_purge, true, nullptr},
      {"qsv_exec", op::qsv_exec, true, nullptr},
      {"qsv_check", op::qsv_check, true, nullptr},
      {"qsv_break", op::qsv_break, true, nullptr},
      {"qsv_status", op::qsv_status, true, nullptr},
      {"led_disp1", op::led_disp1, true, nullptr},
      {"led_disp2", op::led_disp2, true, nullptr},
      {"program_count", op::program_count, true, nullptr},
      {"ether_close", 0, true, nullptr},
      {"com_check2", op::com_check2, true, nullptr},
      {"folder_info", op::folder_info, true, nullptr},
      {"power_check", 0, false, nullptr},
      {"qsv_start_chk", op::qsv_start_chk, true, nullptr},
      {"qsv_end_chk", op::qsv_end_chk, true, nullptr},
      {"folder_file_get", op::folder_file_get, true, nullptr},
      {"select_module2", op::select_module2, true, nullptr},
      {"select_status", 0, false, "Not Execute"},
      {"dos_area_get", op::dos_area_get, true, nullptr},
      {"control_module_format2", op::control_module_format2, true,
       "110:Can not Connected to Movra. 01"},
      {"univ_cmd2", op::univ_cmd2, true, nullptr},
      {"END_status", 0, false, nullptr},
      {"univ_cmd2_status", 0, false, nullptr},
      {"new_univ_cmd", op::new_univ_cmd, true, nullptr},
      {"QIM_folder_load", op::QIM_folder_load, true, nullptr},
      {"QIM_folder_save", op::QIM_folder_save, true, nullptr},
      {"get_currentqim_info", op::get_currentqim_info, true, nullptr},
      {"set_programmer_time", op::set_programmer_time, true, nullptr},
      {"set_log_parameter", op::set_log_parameter, true, nullptr},
      {"set_probe_select", op::set_probe_select, true, nullptr},
      {"logfile_upload", op::logfile_upload, true, nullptr},
      {"logfile_allupload", op::logfile_allupload, true, nullptr},
      {"logfile_purge", op::logfile_purge, true, nullptr},
      {"logfile_allpurge", op::logfile_allpurge, true, nullptr},
  };
}

// Arguments of the method's own shape, empty or zero.
std::vector<Value> Blank_Args(const automation::MethodEntry& m) {
  std::vector<Value> args;
  for (const automation::Param& p : m.params) args.push_back(Value{p.type, {}, 0});
  return args;
}

TEST(MethodConventions, TheTableIsTheWholeInterfaceAndItsCodes) {
  const std::vector<Row> rows = Rows();
  const auto published = automation::Published_Order(11);
  ASSERT_EQ(rows.size(), published.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(published[i].first, rows[i].method);
    if (const automation::MethodEntry* m = automation::Find_Method(rows[i].method)) {
      EXPECT_EQ(m->code, rows[i].code) << rows[i].method;
    }
  }
}

TEST_F(Automation, EveryServedMethodKeepsTheConventions) {
  Begin();
  const std::uint64_t id = Make(11);
  const std::regex numbered("[0-9]+:.*");
  for (const Row& r : Rows()) {
    const automation::MethodEntry* m = automation::Find_Method(r.method);
    if (!m) continue;  // not served yet: in no interface
    SCOPED_TRACE(r.method);

    // Another operation runs.
    st().Exec_Code = common::op::Window;
    st().Com_Err_Msg = "before";
    std::vector<Value> args = Blank_Args(*m);
    const bool result = Call(id, r.method, args);
    if (r.busy_gate) {
      EXPECT_FALSE(result);
      EXPECT_EQ(st().Com_Err_Msg, "Busy");
    } else {
      EXPECT_NE(st().Com_Err_Msg, "Busy");
    }
    // comm_break is the client's reset: it ends the running operation and
    // releases its code; every other method leaves another's claim alone.
    EXPECT_EQ(st().Exec_Code,
              std::string(r.method) == "comm_break" ? common::op::Idle : common::op::Window);

    // Idle, and no link: the gates answer before any traffic, with a text.
    st().Exec_Code = 0;
    st().Comm_Err = 1;
    st().Comm_Type = devlink::kEthernet;
    st().Com_Err_Msg.clear();
    if (!r.idle) continue;
    args = Blank_Args(*m);
    EXPECT_FALSE(Call(id, r.method, args));
    EXPECT_EQ(Status(id), r.idle);
    EXPECT_TRUE(std::regex_match(std::string(r.idle), numbered) ||
                std::string(r.idle) == "Not Execute");
    EXPECT_EQ(st().Exec_Code, 0);
  }
}

TEST(OlderClasses, EachPublishesExactlyItsOwnServedMethodsInOrder) {
  for (int v = 1; v <= 10; ++v) {
    SCOPED_TRACE(v);
    std::vector<std::pair<std::string, std::uint32_t>> expected;
    for (const auto& [name, dispid] : automation::Published_Order(v))
      if (automation::Find_Method(name) || (v == 8 && name == "univ_cmd2"))
        expected.emplace_back(name, dispid);
    std::vector<std::pair<std::string, std::uint32_t>> served;
    for (const automation::Member& m : automation::Interface(v))
      served.emplace_back(m.method->name, m.dispid);
    EXPECT_EQ(served, expected);
  }
}

TEST_F(Automation, EveryOlderClassReachesTheSameBehaviourForItsMethods) {
  Begin();
  std::vector<std::uint64_t> ids(12);
  for (int v = 1; v <= 11; ++v) ids[v] = Make(v);
  for (const automation::MethodEntry& m : automation::Method_Table()) {
    SCOPED_TRACE(m.name);
    // What version 11 does without a link.
    auto run = [&](int v) {
      st().Exec_Code = 0;
      st().Async_Id = 0;  // END_status reports a finished run once
      st().Comm_Err = 1;
      st().Comm_Type = devlink::kEthernet;
      st().Com_Err_Msg.clear();
      std::vector<Value> args = Blank_Args(m);
      const bool result = Call(ids[v], m.name, args);
      const std::pair<bool, std::string> seen{result, st().Com_Err_Msg};
      st().Exec_Code = 0;
      return seen;
    };
    const std::string name = m.name;
    if (name == "com_check" || name == "display_type" || name == "file_upload" ||
        name == "parameter_upload")
      continue;  // these reach for the link or the windows; they have tests of their own
    const auto expected = run(11);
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

}  // namespace
