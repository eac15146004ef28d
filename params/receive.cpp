/*
 * Reads the device's parameter table over the link into ParamImages and DeviceLists. Para_Rcv
 * sends block 1's command through Read_Reply, which sends it, rejects an empty reply or one
 * holding '%', cuts the reply to its first whole line and checks each line's sum. Marks in that
 * reply decide whether the module information alone, or the information with block 2 and the
 * storage name lists, is read next. Name lists come from marker-bounded sections, cut at fixed
 * widths or at CR LF depending on Bar_Mode.
 */
#include "params/receive.h"

#include <algorithm>
#include <utility>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/state.h"
#include "common/text.h"
#include "link/link.h"
#include "params/kept_over_cut.h"

namespace params {
namespace {

// The module information takes the first 18 whole lines of the combined reply, checks and CR LF
// included, and block 2 starts right after them.
constexpr std::size_t kInfoChars = kInfoLines * kLineChars;    // 1224
constexpr std::size_t kBlockChars = kBlockLines * kLineChars;  // 2176

// One name-list section: its two markers, the DeviceLists member it fills, and the messages used
// when the list overflows.
struct Section {
  const char* start;
  const char* end;
  std::vector<std::string> DeviceLists::*list;
  const char* full_window;
  const char* full_automation;
  const char* full_advice;
};

// The position in this array is the section number that QimFileList_Rcv, RootFileList_Rcv,
// FoldList_Rcv and List_Full use.
const Section kSections[] = {
    {"/QIM-FILE-LIST S/", "/QIM-FILE-LIST E/", &DeviceLists::Mod_File_List,
     common::msg::kModuleFileFullWindow, common::msg::kModuleFileFull,
     "Some Files are not Displayed.\r\nPlease Purge some Files."},
    {"/ROOT-FILE-LIST S/", "/ROOT-FILE-LIST E/", &DeviceLists::Ctrl_File_List,
     common::msg::kControlFileFullWindow, common::msg::kControlFileFull,
     "Some Files are not Displayed.\r\nPlease Purge some Files."},
    {"/FOLD-LIST S/", "/FOLD-LIST E/", &DeviceLists::Mod_Folder_List,
     common::msg::kQimFolderFullWindow, common::msg::kQimFolderFull,
     "Some Folders are not Displayed.\r\nPlese Purge some Folders."},
};

// The text between a section's start marker line and its end marker; false
// when either marker is missing.
bool Section_Text(std::string_view reply, const Section& sec, std::string_view& out) {
  // Each marker is taken at its first occurrence anywhere in the reply.
  const std::size_t e = reply.find(sec.end);
  const std::size_t start = reply.find(sec.start);
  if (e == std::string_view::npos || start == std::string_view::npos) return false;
  // Skips the marker and the CR LF after it: "/FOLD-LIST S/" found at 100 puts the body at 115.
  const std::size_t s = start + std::string_view(sec.start).size() + 2;
  // An end marker before the first entry line leaves no body to read.
  if (s > e) return false;
  out = reply.substr(s, e - s);
  return true;
}

}  // namespace

void DeviceLists::Clear() {
  // Entries are blanked, not removed, so each list keeps its kListNames slots for the indexed
  // writes below.
  for (auto* list : {&Mod_File_List, &Ctrl_File_List, &Mod_Folder_List})
    std::fill(list->begin(), list->end(), std::string());
}

// A line is 68 characters ending in CR LF, so its CR sits 66 past its start; the search begins at
// 66 so the cut never starts before the reply. Three stray characters before the first line put
// the CR at 69, and the result starts at 3.
std::string Align_Lines(std::string_view reply) {
  for (std::size_t i = kLineChars - 2; i + 1 < reply.size(); ++i)
    if (reply[i] == '\r' && reply[i + 1] == '\n') return std::string(reply.substr(i - 66));
  return std::string(reply);
}

bool Lines_Check(std::string_view aligned, std::size_t lines) {
  for (std::size_t i = 0; i < lines; ++i) {
    // Line i starts at i × 68; its 64 data and two check characters are checked, not its CR LF.
    const std::size_t pos = i * kLineChars;
    // A reply that ends inside its lines fails like a wrong sum.
    if (pos + kLineData + 2 > aligned.size()) return false;
    if (!common::Param_Line_Check(aligned.substr(pos, kLineData + 2))) return false;
  }
  return true;
}

char Dev_Kind_Letter(const ParamImages& images) {
  const std::string code = images.Mod_Info.Get(info::Dev_Kind);
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  if (code.size() != 2) return '\0';
  const std::size_t hi = kHex.find(code[0]), lo = kHex.find(code[1]);
  if (hi == std::string_view::npos || lo == std::string_view::npos) return '\0';
  // Two upper-case hex digits make one byte: "43" gives 'C'; lower-case or other characters give
  // '\0'.
  return static_cast<char>(hi * 16 + lo);
}

TableReceiver::TableReceiver(devlink::Link& link, ParamImages& images, DeviceLists& lists,
                             platform::MessageBoxService& boxes)
    : link_(link), images_(images), lists_(lists), boxes_(boxes) {}

// Every failure ends here, so each one also clears Conn_Start.
bool TableReceiver::Fail(const char* suffix) {
  link_.state().Err_Suffix = suffix;
  link_.link_state().Conn_Start = false;
  return false;
}

bool TableReceiver::Read_Reply(std::string_view command, std::size_t lines,
                               const char* check_suffix, std::string& raw, std::string& aligned) {
  common::ProgramState& st = link_.state();
  raw = link_.Command_Send(command);
  if (raw.empty()) {
    // Only a time-out sets a message; a reply holding '%' fails with the same suffix and leaves
    // Err_Msg as it was.
    st.Err_Msg = common::msg::kTimeOut01;
    return Fail(":08");
  }
  if (common::Has(raw, "%")) return Fail(":08");
  aligned = Align_Lines(raw);
  if (!Lines_Check(aligned, lines)) return Fail(check_suffix);
  return true;
}

bool TableReceiver::Para_Rcv() {
  common::ProgramState& st = link_.state();
  // Built before the first read; each successful end returns its Whole().
  KeptOverCut kept(st, images_, lists_);
  std::string raw, aligned;

  if (!Read_Reply("U62\rU\r", kBlockLines, ":03", raw, aligned)) return false;
  images_.Rcv_Lines1.AssignAll(aligned);
  // Reset before the marks decide; with neither mark the information stays invalid and Mod_Info is
  // left as it was.
  images_.ModInfo_Valid = false;
  images_.Dev_Gen = 0;

  // The generation marks stand in front of the lines, so they are looked
  // for in the reply as it came, not in its aligned lines.
  if (common::Has(raw, "!")) {
    // With No_Info_Read set, the information is still marked valid, and Mod_Info is rebuilt from
    // the lines the previous read left in Rcv_Info_Lines.
    if (!No_Info_Read) {
      if (!Read_Reply("U64\rU\r", kInfoLines, ":04", raw, aligned)) return false;
      images_.Rcv_Info_Lines.AssignAll(aligned);
    }
    images_.ModInfo_Valid = true;
    images_.Dev_Gen = 0;
  }

  // raw holds whichever reply came last, which is the information reply when one was read.
  if (common::Has(raw, "#")) {
    // One reply carries 18 information lines and 32 block lines; the first 1224 characters go to
    // the information and the next 2176 to block 2.
    if (!Read_Reply("U66\rU\r", kInfoLines + kBlockLines, ":05", raw, aligned)) return false;
    images_.Rcv_Info_Lines.AssignAll(std::string_view(aligned).substr(0, kInfoChars));
    images_.Rcv_Lines2.AssignAll(std::string_view(aligned).substr(kInfoChars, kBlockChars));
    // Blanked first so that names from an earlier read do not stay behind a shorter new list.
    lists_.Clear();
    const bool lists_ok = st.Bar_Mode ? FileLists_Rcv(aligned) : Fixed_Lists(aligned);
    if (!lists_ok) return Fail(":08");
    images_.ModInfo_Valid = true;
    images_.Dev_Gen = 1;
  }

  if (!images_.ModInfo_Valid) return kept.Whole();
  // AssembleImage drops the checks and CR LFs, giving 18 × 64 = 1152 hex characters, of which
  // Assign writes at most info::kLineBytes × 2.
  images_.Mod_Info.Assign(0, info::kLineBytes * 2,
                          AssembleImage(images_.Rcv_Info_Lines.text(), kInfoLines));

  // Only device kind 'C' has its folders listed: the root first, then the current module's folder
  // when Mod_Path names one.
  if (Dev_Kind_Letter(images_) == 'C' && !No_Drive_Scan) {
    int parent = 0;
    if (!services_.Folder_Level_Load(":\\", "R", parent)) return Fail(":06");
    const std::string name = common::ByteToMoji(images_.Mod_Info.Get(info::Mod_Path));
    if (!name.empty()) {
      // Folder_Level_Load takes parent by reference, so it is reset before the second level.
      parent = 0;
      if (!services_.Folder_Level_Load(":\\" + name, "M", parent)) return Fail(":07");
    }
  }
  return kept.Whole();
}

bool TableReceiver::List_Full(std::size_t section) {
  const Section& sec = kSections[section];
  // Exec_Code below 1 shows the box and lets the read go on with the names it has; otherwise the
  // message is left for the client and the read ends.
  if (link_.state().Exec_Code < 1) {
    boxes_.Show(std::string(sec.full_window) + "\r\n" + sec.full_advice, platform::kMbCritical,
                "Communication Check");
    return true;
  }
  lists_.List_Full_Msg = sec.full_automation;
  return false;
}

bool TableReceiver::Fixed_Lists(std::string_view reply) {
  // Each entry is a fixed field of 255 or 32 characters followed by CR LF.
  const std::size_t width = link_.state().Ln_Mode ? 255 : 32;
  for (std::size_t k = 0; k < std::size(kSections); ++k) {
    std::string_view text;
    if (!Section_Text(reply, kSections[k], text)) continue;  // an empty list
    std::vector<std::string>& list = lists_.*kSections[k].list;
    for (std::size_t n = 0;; ++n) {
      const std::size_t at = n * (width + 2);
      // A body of 68 characters at width 32 holds entries at 0 and 34; at 68 the loop ends.
      if (at + 1 >= text.size()) break;
      // Text for a 2049th entry is an overflow; when the run may go on, the first 2048 names are
      // kept.
      if (n == kListNames) {
        if (!List_Full(k)) return false;
        break;
      }
      list[n] = common::Trim(text.substr(at, width));
    }
  }
  return true;
}

bool TableReceiver::FileLists_Rcv(std::string_view reply) {
  for (std::size_t k = 0; k < std::size(kSections); ++k)
    if (!Section_Rcv(reply, k)) return false;
  return true;
}

bool TableReceiver::Section_Rcv(std::string_view reply, std::size_t section) {
  std::string_view text;
  // Unlike Fixed_Lists, a missing marker fails the read here.
  if (!Section_Text(reply, kSections[section], text)) return false;
  std::vector<std::string>& list = lists_.*kSections[section].list;
  std::size_t n = 0;
  // A last single character before the end marker is no entry.
  while (text.size() > 1) {
    // More text after 2048 names makes List_Full's answer the result.
    if (n == kListNames) return List_Full(section);
    const std::size_t crlf = text.find("\r\n");
    if (crlf == std::string_view::npos) return false;  // the entries so far are kept
    // "A.TXT\r\nB.TXT\r\n" gives two names and leaves an empty body.
    list[n++] = common::Trim(text.substr(0, crlf));
    text.remove_prefix(crlf + 2);
  }
  return true;
}

}  // namespace params
