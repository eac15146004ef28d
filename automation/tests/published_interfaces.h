// Every published version of the automation interface as its clients were
// built against it: the methods in the version's order, each with the
// dispatch identifier the version gave it. Written out here from the
// published lists, apart from the server's own table, so that a test can hold
// the server to them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace automation::testing {

// The newest order; older versions keep it for the methods they have, except
// version 1 and one method of version 4.
inline const std::vector<std::string>& Newest_Order() {
  // Built once on first use and returned by reference, so every caller shares one list; the order
  // of names here decides the order of every version but version 1.
  static const std::vector<std::string> order = {
      "check_qsm",
      "request_sum",
      "block_store",
      "buffer_clear",
      "START_buffer_clear",
      "file_load",
      "file_purge",
      "START_file_purge",
      "file_select",
      "file_all_purge",
      "file_download",
      "START_file_download",
      "file_upload",
      "dosfile_download",
      "START_dosfile_download",
      "dosfile_upload",
      "control_module_download",
      "parameter_download",
      "parameter_upload",
      "device_erase",
      "START_device_erase",
      "program",
      "START_program",
      "read",
      "START_read",
      "epr",
      "START_epr",
      "copy",
      "START_copy",
      "blank",
      "START_blank",
      "com_check",
      "set_rs232c_parameter",
      "display_type",
      "status",
      "univ_cmd",
      "START_univ_cmd",
      "select_module",
      "START_select_module",
      "create_module",
      "delete_module",
      "copy_module",
      "ctrl_dosfile_download",
      "START_ctrl_dosfile_download",
      "ctrl_dosfile_upload",
      "ctrl_file_purge",
      "ctrl_file_all_purge",
      "control_module_format",
      "qmn_set",
      "qmn_exec",
      "get_ver",
      "comm_break",
      "folder_select",
      "folder_create",
      "folder_delete",
      "folder_copy",
      "file_fullpath_download",
      "file_fullpath_upload",
      "file_fullpath_purge",
      "file_fullpath_all_purge",
      "qsv_exec",
      "qsv_check",
      "qsv_break",
      "qsv_status",
      "led_disp1",
      "led_disp2",
      "program_count",
      "ether_close",
      "com_check2",
      "folder_info",
      "power_check",
      "qsv_start_chk",
      "qsv_end_chk",
      "folder_file_get",
      "select_module2",
      "select_status",
      "dos_area_get",
      "control_module_format2",
      "univ_cmd2",
      "END_status",
      "univ_cmd2_status",
      "new_univ_cmd",
      "QIM_folder_load",
      "QIM_folder_save",
      "get_currentqim_info",
      "set_programmer_time",
      "set_log_parameter",
      "set_probe_select",
      "logfile_upload",
      "logfile_allupload",
      "logfile_purge",
      "logfile_allpurge",
  };
  return order;
}

// What each version added; version 1's list is also its order.
inline const std::vector<std::string>& Added_By(int version) {
  // Indexed by version number, so entry 0 is empty. Version 2 adds nothing, since it only
  // reorders. at() throws std::out_of_range for a version above 11, and a negative version becomes
  // a huge index through the cast and throws as well.
  static const std::vector<std::vector<std::string>> added = {
      {},
      {"file_load",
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
       "set_rs232c_parameter"},
      {},
      {"file_select", "univ_cmd"},
      {"select_module", "create_module", "delete_module", "copy_module", "ctrl_dosfile_download",
       "ctrl_dosfile_upload", "ctrl_file_purge", "ctrl_file_all_purge", "qmn_set", "qmn_exec",
       "get_ver", "control_module_format", "comm_break"},
      {"folder_select",
       "folder_create",
       "folder_delete",
       "folder_copy",
       "file_fullpath_download",
       "file_fullpath_upload",
       "file_fullpath_purge",
       "file_fullpath_all_purge",
       "qsv_exec",
       "qsv_check",
       "qsv_break",
       "qsv_status",
       "led_disp1",
       "led_disp2",
       "program_count",
       "ether_close",
       "com_check2",
       "folder_info",
       "power_check",
       "qsv_start_chk",
       "qsv_end_chk"},
      {"folder_file_get"},
      {"select_module2", "select_status", "dos_area_get"},
      {"control_module_format2", "univ_cmd2"},
      {"START_buffer_clear", "START_file_purge", "START_file_download", "START_dosfile_download",
       "START_device_erase", "START_program", "START_read", "START_epr", "START_copy",
       "START_blank", "START_univ_cmd", "START_select_module", "START_ctrl_dosfile_download",
       "END_status", "univ_cmd2_status"},
      {"new_univ_cmd"},
      {"QIM_folder_load", "QIM_folder_save", "get_currentqim_info", "set_programmer_time",
       "set_log_parameter", "set_probe_select", "logfile_upload", "logfile_allupload",
       "logfile_purge", "logfile_allpurge"},
  };
  return added.at(static_cast<std::size_t>(version));
}

// The identifiers each interface passed over when it numbered its methods.
inline std::vector<std::uint32_t> Skipped_Dispids(int version) {
  // Identifiers that numbering steps over for each version; versions 8 to 11 and any other number
  // skip none.
  switch (version) {
    case 1:
      return {0x60030003, 0x60030005, 0x60030008, 0x6003000A, 0x6003000C,
              0x6003000D, 0x60030011, 0x60030012, 0x60030015, 0x6003001E,
              0x6003001F, 0x60030022, 0x60030024, 0x60030025, 0x60030026};
    case 2:
    case 3:
    case 5:
    case 6:
      return {0x60030007};
    case 4:
      return {0x60030007, 0x60030028, 0x60030029, 0x6003002A, 0x6003002C, 0x6003002D, 0x6003002E};
    case 7:
      return {0x6003003F, 0x60030040, 0x60030043, 0x60030044};
    default:
      return {};
  }
}

using PublishedMember = std::pair<std::string, std::uint32_t>;

// The version's methods in its order with their dispatch identifiers.
inline std::vector<PublishedMember> Published_Interface(int version) {
  std::vector<std::string> names;
  if (version == 1) {
    // Version 1 keeps its own added list as its order, the one version not taken from the newest
    // order.
    names = Added_By(1);
  } else {
    // Gathers every name added up to this version, then takes them in the newest order, so the
    // order comes from Newest_Order and never from Added_By.
    std::vector<std::string> has;
    for (int v = 1; v <= version; ++v)
      has.insert(has.end(), Added_By(v).begin(), Added_By(v).end());
    for (const std::string& n : Newest_Order())
      if (std::find(has.begin(), has.end(), n) != has.end()) names.push_back(n);
    // The newest order has control_module_format, qmn_set, qmn_exec, get_ver, comm_break; after
    // the move, version 4 reads qmn_set, qmn_exec, get_ver, control_module_format, comm_break. The
    // erase is sound because version 4 itself adds the name.
    if (version == 4) {
      names.erase(std::find(names.begin(), names.end(), "control_module_format"));
      names.insert(std::find(names.begin(), names.end(), "get_ver") + 1, "control_module_format");
    }
  }
  // Version 11 kept the identifiers its last eight methods had been given.
  const std::vector<PublishedMember> fixed =
      version == 11 ? std::vector<PublishedMember>{{"get_currentqim_info", 0x60030058},
                                                   {"set_programmer_time", 0x6003005E},
                                                   {"set_log_parameter", 0x60030061},
                                                   {"set_probe_select", 0x60030062},
                                                   {"logfile_upload", 0x60030065},
                                                   {"logfile_allupload", 0x60030066},
                                                   {"logfile_purge", 0x60030067},
                                                   {"logfile_allpurge", 0x60030068}}
                    : std::vector<PublishedMember>{};
  const std::vector<std::uint32_t> skipped = Skipped_Dispids(version);
  std::vector<PublishedMember> out;
  // Unfixed names take consecutive identifiers from here. For version 2, check_qsm to buffer_clear
  // take 0x60030002 to 0x60030005, file_load takes 0x60030006, and file_purge gets 0x60030008
  // because 0x60030007 is skipped.
  std::uint32_t next = 0x60030002;
  for (const std::string& n : names) {
    auto f = std::find_if(fixed.begin(), fixed.end(), [&](const auto& p) { return p.first == n; });
    // A fixed name takes its own identifier without advancing next, so the unfixed names around it
    // number on as if it were absent.
    if (f != fixed.end()) {
      out.emplace_back(n, f->second);
      continue;
    }
    while (std::find(skipped.begin(), skipped.end(), next) != skipped.end()) ++next;
    out.emplace_back(n, next++);
  }
  return out;
}

}  // namespace automation::testing
