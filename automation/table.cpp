/*
 * Builds each published version of the automation interface from data: per-version member names, a
 * dispatch identifier for each, and one table binding each served name to its operation code,
 * parameters and member function. Order_Names picks a version's names, Published_Order numbers
 * them from kFirstDispid while stepping over that version's skipped identifiers and keeping fixed
 * ones, and Interface joins the result with Method_Table through Find_Method. Version_Info and
 * Version_Of_Class map between a version number and its names, revision and older aliases. The
 * method table and the version-8 univ_cmd2 entry are function-local statics built on first use, so
 * Member pointers into them stay valid.
 */
#include "automation/table.h"

#include <algorithm>
#include <array>
#include <utility>

#include "automation/methods.h"
#include "common/state.h"

namespace automation {

namespace {

// Short aliases for the argument types, used in every parameter list of Method_Table and
// Univ_Cmd2_v8.
constexpr ArgType S = ArgType::kString;
constexpr ArgType L = ArgType::kLong;

// One row of kOrder11: Order_Names keeps a row for version v only when added <= v, so version 2
// gets the rows marked 1 and 2 but not file_select (3) or any START_ row (9).
struct Published {
  const char* name;
  int added;  // the version that added it
};

// The version-11 interface order, each method with the version that added it.
constexpr Published kOrder11[] = {
    {"check_qsm", 1},
    {"request_sum", 1},
    {"block_store", 1},
    {"buffer_clear", 1},
    {"START_buffer_clear", 9},
    {"file_load", 1},
    {"file_purge", 1},
    {"START_file_purge", 9},
    {"file_select", 3},
    {"file_all_purge", 1},
    {"file_download", 1},
    {"START_file_download", 9},
    {"file_upload", 1},
    {"dosfile_download", 1},
    {"START_dosfile_download", 9},
    {"dosfile_upload", 1},
    {"control_module_download", 1},
    {"parameter_download", 1},
    {"parameter_upload", 1},
    {"device_erase", 1},
    {"START_device_erase", 9},
    {"program", 1},
    {"START_program", 9},
    {"read", 1},
    {"START_read", 9},
    {"epr", 1},
    {"START_epr", 9},
    {"copy", 1},
    {"START_copy", 9},
    {"blank", 1},
    {"START_blank", 9},
    {"com_check", 1},
    {"set_rs232c_parameter", 1},
    {"display_type", 1},
    {"status", 1},
    {"univ_cmd", 3},
    {"START_univ_cmd", 9},
    {"select_module", 4},
    {"START_select_module", 9},
    {"create_module", 4},
    {"delete_module", 4},
    {"copy_module", 4},
    {"ctrl_dosfile_download", 4},
    {"START_ctrl_dosfile_download", 9},
    {"ctrl_dosfile_upload", 4},
    {"ctrl_file_purge", 4},
    {"ctrl_file_all_purge", 4},
    {"control_module_format", 4},
    {"qmn_set", 4},
    {"qmn_exec", 4},
    {"get_ver", 4},
    {"comm_break", 4},
    {"folder_select", 5},
    {"folder_create", 5},
    {"folder_delete", 5},
    {"folder_copy", 5},
    {"file_fullpath_download", 5},
    {"file_fullpath_upload", 5},
    {"file_fullpath_purge", 5},
    {"file_fullpath_all_purge", 5},
    {"qsv_exec", 5},
    {"qsv_check", 5},
    {"qsv_break", 5},
    {"qsv_status", 5},
    {"led_disp1", 5},
    {"led_disp2", 5},
    {"program_count", 5},
    {"ether_close", 5},
    {"com_check2", 5},
    {"folder_info", 5},
    {"power_check", 5},
    {"qsv_start_chk", 5},
    {"qsv_end_chk", 5},
    {"folder_file_get", 6},
    {"select_module2", 7},
    {"select_status", 7},
    {"dos_area_get", 7},
    {"control_module_format2", 8},
    {"univ_cmd2", 8},
    {"END_status", 9},
    {"univ_cmd2_status", 9},
    {"new_univ_cmd", 10},
    {"QIM_folder_load", 11},
    {"QIM_folder_save", 11},
    {"get_currentqim_info", 11},
    {"set_programmer_time", 11},
    {"set_log_parameter", 11},
    {"set_probe_select", 11},
    {"logfile_upload", 11},
    {"logfile_allupload", 11},
    {"logfile_purge", 11},
    {"logfile_allpurge", 11},
};

// Version 1 kept an order of its own.
constexpr const char* kOrder1[] = {
    "file_load",
    "file_download",
    "parameter_download",
    "parameter_upload",
    "program",
    "epr",
    "com_check",
    "display_type",
    "status",
    "block_store",
    "buffer_clear",
    "file_purge",
    "file_upload",
    "dosfile_download",
    "dosfile_upload",
    "device_erase",
    "read",
    "copy",
    "blank",
    "check_qsm",
    "request_sum",
    "control_module_download",
    "file_all_purge",
    "set_rs232c_parameter",
};

// Counted dispatch identifiers rise from this value; since none is 0, Fixed_Dispid can use 0 to
// mean that a name has no fixed identifier.
constexpr std::uint32_t kFirstDispid = 0x60030002;

// The identifiers the counter in Published_Order steps over for a version, so the members after a
// gap keep their published numbers. For version 2, check_qsm, request_sum, block_store,
// buffer_clear and file_load take 0x60030002 to 0x60030006, 0x60030007 is passed over, and
// file_purge gets 0x60030008. Versions 8 to 11 fall to the empty default.
std::vector<std::uint32_t> Skipped(int version) {
  switch (version) {
    case 1:
      // Version 1 has the most gaps: file_load gets 0x60030002, file_download 0x60030004 and
      // parameter_download 0x60030006, each after a skipped identifier.
      return {0x60030003, 0x60030005, 0x60030008, 0x6003000A, 0x6003000C,
              0x6003000D, 0x60030011, 0x60030012, 0x60030015, 0x6003001E,
              0x6003001F, 0x60030022, 0x60030024, 0x60030025, 0x60030026};
    case 2:
    case 3:
    case 5:
    case 6:
      return {0x60030007};
    case 4:
      // Besides 0x60030007, version 4 skips two runs of three, which push control_module_format to
      // 0x6003002B and comm_break to 0x6003002F.
      return {0x60030007, 0x60030028, 0x60030029, 0x6003002A, 0x6003002C, 0x6003002D, 0x6003002E};
    case 7:
      // Version 7 keeps 0x60030007 in use and skips only these higher values.
      return {0x6003003F, 0x60030040, 0x60030043, 0x60030044};
    default:
      return {};
  }
}

// The last eight members of version 11 kept identifiers of their own.
std::uint32_t Fixed_Dispid(int version, std::string_view name) {
  // Only version 11 has fixed identifiers; any other version always counts.
  if (version != 11) return 0;
  // These eight keep their identifiers whatever the counter has reached, and the counter does not
  // advance for them. In version 11 the 84 counted names end at 0x60030055, below every value
  // here, so no identifier is given twice.
  static constexpr std::pair<const char*, std::uint32_t> kFixed[] = {
      {"get_currentqim_info", 0x60030058}, {"set_programmer_time", 0x6003005E},
      {"set_log_parameter", 0x60030061},   {"set_probe_select", 0x60030062},
      {"logfile_upload", 0x60030065},      {"logfile_allupload", 0x60030066},
      {"logfile_purge", 0x60030067},       {"logfile_allpurge", 0x60030068},
  };
  for (const auto& [n, id] : kFixed)
    if (name == n) return id;
  return 0;
}

// Version 1 takes kOrder1 as it stands and ignores the added marks; every other version filters
// kOrder11, so apart from the version-4 move below a version's list is the previous one's with its
// additions slotted in at their kOrder11 positions.
std::vector<std::string> Order_Names(int version) {
  std::vector<std::string> names;
  if (version == 1) {
    for (const char* n : kOrder1) names.emplace_back(n);
    return names;
  }
  for (const Published& p : kOrder11)
    if (p.added <= version) names.emplace_back(p.name);
  if (version == 4) {
    // Version 4 still had the module format among its own additions.
    auto it = std::find(names.begin(), names.end(), "control_module_format");
    // The erase comes first so the search for comm_break runs on the shortened list; version 4
    // then ends ctrl_file_all_purge, qmn_set, qmn_exec, get_ver, control_module_format,
    // comm_break. The first find always succeeds, since that name's added mark is 4.
    names.erase(it);
    names.insert(std::find(names.begin(), names.end(), "comm_break"), "control_module_format");
  }
  return names;
}

}  // namespace

// Rows are grouped by purpose rather than in any version's interface order, since Interface takes
// order and identifiers from Published_Order and only looks rows up by name. Each name should
// appear once, as Find_Method returns the first match.
const std::vector<MethodEntry>& Method_Table() {
  namespace op = common::op;
  static const std::vector<MethodEntry> table = {
      {"check_qsm", op::check_qsm, {}, &Methods::check_qsm},
      {"request_sum", op::request_sum, {{"sum", L, true}}, &Methods::request_sum},
      {"block_store",
       op::block_store,
       {{"block_first", L, false}, {"block_last", L, false}, {"block_data", L, false}},
       &Methods::block_store},
      {"buffer_clear", op::buffer_clear, {}, &Methods::buffer_clear},
      {"START_buffer_clear", op::START_buffer_clear, {}, &Methods::START_buffer_clear},
      // --- device files ---
      {"file_load", op::file_load, {{"data", S, false}}, &Methods::file_load},
      {"file_purge", op::file_purge, {{"data", S, false}}, &Methods::file_purge},
      {"START_file_purge", op::START_file_purge, {{"data", S, false}}, &Methods::START_file_purge},
      {"file_select", 0, {{"data", S, false}}, &Methods::file_select},
      {"file_all_purge", op::file_all_purge, {}, &Methods::file_all_purge},
      // --- host transfers ---
      {"file_download", op::file_download, {{"data", S, false}}, &Methods::file_download},
      {"START_file_download",
       op::START_file_download,
       {{"data", S, false}},
       &Methods::START_file_download},
      {"file_upload", op::file_upload, {{"data", S, false}}, &Methods::file_upload},
      {"dosfile_download", op::dosfile_download, {{"data", S, false}}, &Methods::dosfile_download},
      {"START_dosfile_download",
       op::START_dosfile_download,
       {{"data", S, false}},
       &Methods::START_dosfile_download},
      {"dosfile_upload", op::dosfile_upload, {{"data", S, false}}, &Methods::dosfile_upload},
      {"control_module_download",
       op::control_module_download,
       {{"data", S, false}},
       &Methods::control_module_download},
      {"parameter_download",
       op::parameter_download,
       {{"data", S, false}},
       &Methods::parameter_download},
      {"parameter_upload", op::parameter_upload, {{"data", S, false}}, &Methods::parameter_upload},
      // --- control modules ---
      {"select_module", op::select_module, {{"data", S, false}}, &Methods::select_module},
      {"START_select_module",
       op::START_select_module,
       {{"data", S, false}},
       &Methods::START_select_module},
      {"create_module", op::create_module, {{"data", S, false}}, &Methods::create_module},
      {"delete_module", op::delete_module, {{"data", S, false}}, &Methods::delete_module},
      {"copy_module", op::copy_module, {{"data", S, false}}, &Methods::copy_module},
      {"ctrl_dosfile_download",
       op::ctrl_dosfile_download,
       {{"data", S, false}},
       &Methods::ctrl_dosfile_download},
      {"START_ctrl_dosfile_download",
       op::START_ctrl_dosfile_download,
       {{"data", S, false}},
       &Methods::START_ctrl_dosfile_download},
      {"ctrl_dosfile_upload",
       op::ctrl_dosfile_upload,
       {{"data", S, false}},
       &Methods::ctrl_dosfile_upload},
      {"ctrl_file_purge", op::ctrl_file_purge, {{"data", S, false}}, &Methods::ctrl_file_purge},
      {"ctrl_file_all_purge", op::ctrl_file_all_purge, {}, &Methods::ctrl_file_all_purge},
      {"control_module_format", op::control_module_format, {}, &Methods::control_module_format},
      {"select_module2", op::select_module2, {{"module_name", S, false}}, &Methods::select_module2},
      {"select_status", 0, {{"data", S, true}}, &Methods::select_status},
      {"control_module_format2",
       op::control_module_format2,
       {{"Format_Mode", L, false}},
       &Methods::control_module_format2},
      // --- device functions ---
      {"device_erase", op::device_erase, {}, &Methods::device_erase},
      {"START_device_erase", op::START_device_erase, {}, &Methods::START_device_erase},
      {"program", op::program, {{"sum", L, true}}, &Methods::program},
      {"START_program", op::START_program, {}, &Methods::START_program},
      {"read", op::read, {{"sum", L, true}}, &Methods::read},
      {"START_read", op::START_read, {}, &Methods::START_read},
      {"epr", op::epr, {{"sum", L, true}}, &Methods::epr},
      {"START_epr", op::START_epr, {}, &Methods::START_epr},
      {"copy", op::copy, {}, &Methods::copy},
      {"START_copy", op::START_copy, {}, &Methods::START_copy},
      {"blank", op::blank, {}, &Methods::blank},
      {"START_blank", op::START_blank, {}, &Methods::START_blank},
      {"com_check",
       op::com_check,
       {{"com_type", S, false}, {"com_port", L, false}, {"com_address", S, false}},
       &Methods::com_check},
      {"set_rs232c_parameter",
       op::set_rs232c_parameter,
       {{"Baud", S, false}, {"Bit", S, false}, {"StopB", S, false}, {"Parity", S, false}},
       &Methods::set_rs232c_parameter},
      {"display_type", 0, {{"data", S, false}}, &Methods::display_type},
      {"status", 0, {{"data", S, true}}, &Methods::status},
      {"END_status", 0, {{"data", S, true}}, &Methods::END_status},
      // --- universal commands ---
      {"univ_cmd",
       op::univ_cmd,
       {{"cmd_file", S, false}, {"res_file", S, false}},
       &Methods::univ_cmd},
      {"START_univ_cmd",
       op::START_univ_cmd,
       {{"cmd_file", S, false}, {"res_file", S, false}},
       &Methods::START_univ_cmd},
      {"univ_cmd2",
       op::univ_cmd2,
       {{"cmd_file", S, false}, {"res_file", S, false}, {"arg1", S, true}, {"arg2", S, true}},
       &Methods::univ_cmd2},
      {"univ_cmd2_status",
       0,
       {{"data", S, true}, {"arg1", S, true}, {"arg2", S, true}},
       &Methods::univ_cmd2_status},
      {"new_univ_cmd",
       op::new_univ_cmd,
       {{"cmd_file", S, false}, {"res_file", S, false}},
       &Methods::new_univ_cmd},
      // --- QMN, version and link state ---
      {"qmn_set", op::qmn_set, {{"data", S, false}}, &Methods::qmn_set},
      {"qmn_exec", op::qmn_exec, {}, &Methods::qmn_exec},
      {"get_ver",
       op::get_ver,
       {{"pramble_ver", L, true}, {"module_ver", L, true}, {"soft_ver", L, true}},
       &Methods::get_ver},
      {"comm_break", 0, {{"ip_address", S, false}}, &Methods::comm_break},
      {"ether_close", 0, {}, &Methods::ether_close},
      {"com_check2", op::com_check2, {}, &Methods::com_check2},
      {"power_check", 0, {}, &Methods::power_check},
      // --- QSV scripts and display lines ---
      {"qsv_exec",
       op::qsv_exec,
       {{"full_path", S, false}, {"qsv_index", S, false}},
       &Methods::qsv_exec},
      {"qsv_check",
       op::qsv_check,
       {{"full_path", S, false}, {"qsv_index", S, false}},
       &Methods::qsv_check},
      {"qsv_break", op::qsv_break, {}, &Methods::qsv_break},
      {"qsv_status", op::qsv_status, {{"status", S, true}}, &Methods::qsv_status},
      {"led_disp1", op::led_disp1, {{"data", S, false}}, &Methods::led_disp1},
      {"led_disp2", op::led_disp2, {{"data", S, false}}, &Methods::led_disp2},
      {"qsv_start_chk", op::qsv_start_chk, {}, &Methods::qsv_start_chk},
      {"qsv_end_chk", op::qsv_end_chk, {}, &Methods::qsv_end_chk},
      // --- device folders and full paths ---
      {"folder_select", op::folder_select, {{"full_path", S, false}}, &Methods::folder_select},
      {"folder_create", op::folder_create, {{"full_path", S, false}}, &Methods::folder_create},
      {"folder_delete", op::folder_delete, {{"full_path", S, false}}, &Methods::folder_delete},
      {"folder_copy",
       op::folder_copy,
       {{"full_path1", S, false}, {"full_path2", S, false}},
       &Methods::folder_copy},
      {"file_fullpath_download",
       op::file_fullpath_download,
       {{"pc_path", S, false}, {"file_path", S, false}},
       &Methods::file_fullpath_download},
      {"file_fullpath_upload",
       op::file_fullpath_upload,
       {{"pc_path", S, false}, {"file_path", S, false}},
       &Methods::file_fullpath_upload},
      {"file_fullpath_purge",
       op::file_fullpath_purge,
       {{"full_path", S, false}},
       &Methods::file_fullpath_purge},
      {"file_fullpath_all_purge",
       op::file_fullpath_all_purge,
       {{"full_path", S, false}},
       &Methods::file_fullpath_all_purge},
      {"program_count", op::program_count, {{"count", L, true}}, &Methods::program_count},
      {"folder_info",
       op::folder_info,
       {{"folder_name", S, false}, {"f_list", S, true}},
       &Methods::folder_info},
      {"folder_file_get",
       op::folder_file_get,
       {{"search_place", S, false}, {"search_name", S, false}, {"f_list", S, true}},
       &Methods::folder_file_get},
      {"dos_area_get", op::dos_area_get, {{"size", S, true}}, &Methods::dos_area_get},
      // --- QIM folders, log files and device settings ---
      {"QIM_folder_load",
       op::QIM_folder_load,
       {{"folderpath", S, false}},
       &Methods::QIM_folder_load},
      {"QIM_folder_save",
       op::QIM_folder_save,
       {{"foldername", S, false}, {"savepath", S, false}},
       &Methods::QIM_folder_save},
      {"get_currentqim_info",
       op::get_currentqim_info,
       {{"cm_name", S, true},
        {"cm_ver", S, true},
        {"mp_name", S, true},
        {"prm_ver", S, true},
        {"current_file", S, true}},
       &Methods::get_currentqim_info},
      {"set_programmer_time",
       op::set_programmer_time,
       {{"programmer_time", S, false}},
       &Methods::set_programmer_time},
      {"set_log_parameter",
       op::set_log_parameter,
       {{"lngdata", L, false}},
       &Methods::set_log_parameter},
      {"set_probe_select",
       op::set_probe_select,
       {{"lngdata", L, false}},
       &Methods::set_probe_select},
      {"logfile_upload", op::logfile_upload, {{"filepath", S, false}}, &Methods::logfile_upload},
      {"logfile_allupload",
       op::logfile_allupload,
       {{"filepath", S, false}},
       &Methods::logfile_allupload},
      {"logfile_purge", op::logfile_purge, {{"logfile", S, false}}, &Methods::logfile_purge},
      {"logfile_allpurge", op::logfile_allpurge, {}, &Methods::logfile_allpurge},
  };
  return table;
}

// Linear search by name over Method_Table; nullptr for a name the table lacks, which Interface
// then leaves out.
const MethodEntry* Find_Method(std::string_view name) {
  for (const MethodEntry& m : Method_Table())
    if (name == m.name) return &m;
  return nullptr;
}

namespace {

// Same name and parameters as the table's univ_cmd2, but operation code 0 and the univ_cmd2_v8
// member function. Kept outside Method_Table so Find_Method never returns it; only Interface
// reaches it.
const MethodEntry& Univ_Cmd2_v8() {
  static const MethodEntry method = {
      "univ_cmd2",
      0,
      {{"cmd_file", S, false}, {"res_file", S, false}, {"arg1", S, true}, {"arg2", S, true}},
      &Methods::univ_cmd2_v8};
  return method;
}

}  // namespace

// remote_class is 1 and remote_classN is N for N from 2 to kVersions. remote_class1,
// remote_class02 and remote_class12 all give 0, since the suffix must exactly equal the decimal
// text of a version 2 or higher.
int Version_Of_Class(std::string_view class_name) {
  if (class_name == "remote_class") return 1;
  constexpr std::string_view kStem = "remote_class";
  if (!class_name.starts_with(kStem)) return 0;
  const std::string_view n = class_name.substr(kStem.size());
  for (int v = 2; v <= kVersions; ++v)
    if (n == std::to_string(v)) return v;
  return 0;
}

// Derives the names without checking the range. Version 11 gives class remote_class11, interface
// _remote_class11, revision 1.4 and four aliases remote_class11___v0 1.0 through
// remote_class11___v3 1.3; a version with no older identities, such as 2, gets revision 1.0 and no
// aliases.
VersionInfo Version_Info(int version) {
  VersionInfo info;
  info.version = version;
  info.class_name = version == 1 ? "remote_class" : "remote_class" + std::to_string(version);
  info.interface_name = "_" + info.class_name;
  // The count of older identities doubles as the current revision's minor number, so the current
  // revision follows the last alias's.
  int older = 0;
  if (version == 1) older = 3;
  if (version == 4 || version == 7) older = 2;
  if (version == 11) older = 4;
  info.revision = "1." + std::to_string(older);
  for (int i = 0; i < older; ++i)
    info.older.push_back(info.class_name + "___v" + std::to_string(i) + " 1." + std::to_string(i));
  return info;
}

// Numbers every name of Order_Names(version), served or not, so leaving a method out of
// Method_Table never shifts another member's identifier.
std::vector<std::pair<std::string, std::uint32_t>> Published_Order(int version) {
  const std::vector<std::uint32_t> skipped = Skipped(version);
  std::vector<std::pair<std::string, std::uint32_t>> out;
  std::uint32_t next = kFirstDispid;
  for (std::string& name : Order_Names(version)) {
    std::uint32_t id = Fixed_Dispid(version, name);
    // A counted identifier first steps past every skipped value, several in a row as at version
    // 4's 0x60030028 to 0x6003002A, then the counter moves on by one.
    if (id == 0) {
      while (std::find(skipped.begin(), skipped.end(), next) != skipped.end()) ++next;
      id = next++;
    }
    out.emplace_back(std::move(name), id);
  }
  return out;
}

// Each published name is looked up in Method_Table and kept with its identifier only when a row is
// found; the order is Published_Order's.
std::vector<Member> Interface(int version) {
  std::vector<Member> members;
  for (const auto& [name, dispid] : Published_Order(version)) {
    const MethodEntry* method = Find_Method(name);
    // Version 8 alone takes the separate univ_cmd2 entry, replacing whatever Find_Method returned;
    // versions 9 to 11 get the table's row with op::univ_cmd2.
    if (version == 8 && name == "univ_cmd2") method = &Univ_Cmd2_v8();
    if (method) members.push_back({method, dispid});
  }
  return members;
}

}  // namespace automation
