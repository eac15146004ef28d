// The control-module group list: which control modules share parameter
// files. Read from remote2.ini once at start-up; the PRM download is its only
// user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/state.h"
#include "platform/msgbox.h"

namespace params {

// Characters of a module-name prefix: the first 7 name bytes as hex text.
inline constexpr std::size_t kGroupPrefixChars = 14;

// A (group, member) table of name prefixes, both indexes from 1. Member 1 is
// the group's head. Row and column 0 exist and stay empty, so an empty list
// is the single empty cell (0, 0). Each group keeps only the cells it was
// given: one wide group must not make every group as wide.
class GrLst {
 public:
  GrLst() = default;
  GrLst(int groups, int members);

  int Groups() const { return groups_; }    // highest group index
  int Members() const { return members_; }  // highest member index
  bool Empty() const { return groups_ == 0; }

  // "" for a cell that holds nothing or lies outside the table.
  const std::string& operator()(int group, int member) const;
  void Set(int group, int member, std::string prefix);

  // True when the device's module heads a group that lists the file's
  // module among its members. Both names are compared by their first 14
  // characters; an empty cell matches nothing.
  bool InGroup(std::string_view device_name, std::string_view file_name) const;

 private:
  int groups_ = 0;
  int members_ = 0;
  std::vector<std::vector<std::string>> rows_;  // rows_[g - 1][m - 1]
};

// The largest remote2.ini read; a larger file is a format error. It is far
// beyond any real group list and keeps a damaged file from filling memory.
inline constexpr std::uintmax_t kGrLstMaxBytes = 1 << 20;

// The check value of remote2.ini over the given records: the running sum of
// their bytes, brought down by 1000 whenever it passes 1000, as two upper-case
// hex digits (its last two).
std::string GrLst_Check(const std::vector<std::string>& records);

// Reads remote2.ini at path into *list. A missing file gives an empty list
// silently. A file whose check fails (or larger than kGrLstMaxBytes) gives an empty list and,
// unless an operation runs, "140:Remote2.ini File Format Error " in a box; while one runs the list
// keeps its size with every cell empty.
void Load_GrLst(const std::filesystem::path& path, GrLst* list, const common::ProgramState& state,
                platform::MessageBoxService& boxes);

}  // namespace params
