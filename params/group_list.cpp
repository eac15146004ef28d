/*
 * Turns remote2.ini into a GrLst table of name prefixes. From the third line on, lines ending in
 * "3A" start a group, lines ending in "3B" add a member, and a line ending in "2A" gives the check
 * value in its first two characters. The table is filled only when the file is within
 * kGrLstMaxBytes, has no member before its first head, and GrLst_Check over the gathered records
 * matches that value. GrLst keeps its rows sparse, so a cell never set reads as "", and InGroup
 * looks a file's prefix up among the members of the row the device's prefix heads.
 */
#include "params/group_list.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/messages.h"
#include "params/prm_file.h"
#include "platform/userdir.h"

namespace params {

namespace {

constexpr std::string_view kHeadMark = "3A";
constexpr std::string_view kMemberMark = "3B";
constexpr std::string_view kEndMark = "2A";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A line shorter than two characters gives "", which matches none of the marks.
std::string_view Mark(std::string_view line) {
  return line.size() < 2 ? std::string_view() : line.substr(line.size() - 2);
}

}  // namespace

// Negative sizes are clamped to 0, which gives an empty list.
GrLst::GrLst(int groups, int members)
    : groups_(std::max(groups, 0)), members_(std::max(members, 0)) {}

const std::string& GrLst::operator()(int group, int member) const {
  static const std::string kNone;
  // Out-of-range cells return a static empty string, so the returned reference stays valid for
  // every caller.
  if (group < 1 || group > groups_ || member < 1 || member > members_) return kNone;
  const auto g = static_cast<std::size_t>(group - 1), m = static_cast<std::size_t>(member - 1);
  if (g >= rows_.size() || m >= rows_[g].size()) return kNone;
  return rows_[g][m];
}

void GrLst::Set(int group, int member, std::string prefix) {
  if (group < 1 || group > groups_ || member < 1 || member > members_) return;
  const auto g = static_cast<std::size_t>(group - 1), m = static_cast<std::size_t>(member - 1);
  // Only row g, and only up to member m, is grown, so one wide group leaves the other rows short.
  if (rows_.size() <= g) rows_.resize(g + 1);
  if (rows_[g].size() <= m) rows_[g].resize(m + 1);
  rows_[g][m] = std::move(prefix);
}

bool GrLst::InGroup(std::string_view device_name, std::string_view file_name) const {
  const std::string_view head = device_name.substr(0, kGroupPrefixChars);
  const std::string_view member = file_name.substr(0, kGroupPrefixChars);
  for (const std::vector<std::string>& row : rows_) {
    // An empty head cell is skipped, so an empty device prefix can never match. Index 0 is the
    // head, which is why the member scan starts at 1.
    if (row.empty() || row[0].empty() || row[0] != head) continue;
    for (std::size_t m = 1; m < row.size(); ++m)
      if (!row[m].empty() && row[m] == member) return true;
  }
  return false;
}

std::string GrLst_Check(const std::vector<std::string>& records) {
  int sum = 0;
  for (const std::string& r : records) {
    // Only the first 16 characters (eight bytes) of a record count. A pair holding a non-hex
    // character is skipped, and an odd last character is ignored.
    const std::string_view rec = std::string_view(r).substr(0, 16);
    for (std::size_t i = 0; i + 1 < rec.size(); i += 2) {
      const int hi = HexDigit(rec[i]), lo = HexDigit(rec[i + 1]);
      if (hi >= 0 && lo >= 0) sum += hi * 16 + lo;
      // For example, 990 plus a byte 0x20 gives 1022, which is brought down to 22.
      if (sum > 1000) sum -= 1000;
    }
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Only the low byte shows: a sum of 300 (0x12C) gives "2C".
  return {kHex[(sum >> 4) & 15], kHex[sum & 15]};
}

void Load_GrLst(const std::filesystem::path& path, GrLst* list, const common::ProgramState& state,
                platform::MessageBoxService& boxes) {
  *list = GrLst();
  std::error_code ec;
  // An error while checking existence is treated like a missing file, which gives an empty list
  // and no message.
  if (!std::filesystem::exists(path, ec)) return;

  // A file that exists but cannot be read is judged like one without an end
  // record.
  std::string bytes;
  const std::uintmax_t file_size = std::filesystem::file_size(path, ec);
  const bool oversize = !ec && file_size > kGrLstMaxBytes;
  // Clearing the bytes leaves no end record, so the check value stays empty and the file fails as
  // a format error below.
  if (oversize || !platform::ReadFileBytes(path, &bytes, ec)) bytes.clear();
  std::vector<std::string> lines = TextLines(bytes);

  std::vector<std::string> records;                  // every head and member, for the check
  std::vector<std::pair<bool, std::string>> placed;  // head?, record
  std::string check;
  int groups = 0, count = 0, widest = 0;
  bool orphan = false;
  // The first two lines are never read as records.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string_view mark = Mark(line);
    if (mark == kEndMark) {
      // Lines after the end record are ignored.
      check = line.substr(0, 2);
      break;
    }
    const bool head = mark == kHeadMark;
    // Lines with any other mark are left out of both the table and the check sum.
    if (!head && mark != kMemberMark) continue;
    // A member before any head is still added to the check sum before it is rejected as an orphan.
    records.push_back(line);
    if (head) {
      ++groups;
      count = 1;
    } else {
      // A member before the first head belongs to no group: the file is
      // malformed.
      if (groups == 0) {
        orphan = true;
        continue;
      }
      ++count;
    }
    widest = std::max(widest, count);
    // substr keeps a line shorter than 14 characters whole.
    placed.emplace_back(head, line.substr(0, kGroupPrefixChars));
  }

  if (oversize || orphan || check.empty() || GrLst_Check(records) != check) {
    // While an operation runs, no box is shown and the list keeps the read size with every cell
    // empty.
    if (state.Exec_Code != 0) {
      *list = GrLst(groups, widest);
      return;
    }
    boxes.Show(common::msg::kRemote2IniFormatError, platform::kMbCritical, "ERROR");
    *list = GrLst();
    return;
  }

  GrLst table(groups, widest);
  int g = 0, m = 0;
  // Orphans were never placed, so the first entry is a head and g is at least 1 before any Set.
  for (auto& [head, prefix] : placed) {
    if (head) {
      ++g;
      m = 1;
    } else {
      ++m;
    }
    table.Set(g, m, std::move(prefix));
  }
  *list = std::move(table);
}

}  // namespace params
