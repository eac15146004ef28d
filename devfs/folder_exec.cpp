// The folder, file and display commands, and the file purges of the tree.
#include <algorithm>

#include "common/messages.h"
#include "devfs/folders.h"
#include "link/link.h"
#include "mainwin/application.h"

namespace devfs {

namespace {

// Line("UC40", "X") gives "UC40X" followed by CR, "U" and CR.
std::string Line(const std::string& word, const std::string& args) { return word + args + "\rU\r"; }

}  // namespace

// A path or text that would change the command line is never sent.
bool Folders::Text_Safe(const std::string& text) {
  // Returns true when No_Control passes; otherwise it sets kFullPathError and reports it in a box.
  if (No_Control(text)) return true;
  state_.Err_Msg = common::msg::kFullPathError;
  common::Report_Error(state_, boxes_, "Movra ERROR", platform::kMbExclamation);
  return false;
}

// An empty answer is reported, keeping any Err_Msg already set and otherwise giving kTimeOut01. A
// non-empty answer gives true unless it holds a '%'; that refusal is not reported here.
bool Folders::Send3(const std::string& line) {
  const std::string answer = link_.Command_Send3(line);
  if (answer.empty()) {
    if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
    common::Report_Error(state_, boxes_, "Movra ERROR", platform::kMbExclamation);
    return false;
  }
  return answer.find('%') == std::string::npos;
}

bool Folders::UC10_Exec(const std::string& path) {
  return Text_Safe(path) && Send3(Line("UC10", path));
}
bool Folders::UC11_Exec(const std::string& path) {
  return Text_Safe(path) && Send3(Line("UC11", path));
}
bool Folders::UC12_Exec(const std::string& path) {
  return Text_Safe(path) && Send3(Line("UC12", path));
}
bool Folders::UC13_Exec(const std::string& source, const std::string& destination) {
  // Both parts are checked together, then sent joined by "/".
  return Text_Safe(source + destination) && Send3(Line("UC13", source + "/" + destination));
}
bool Folders::UC22_Exec(const std::string& path) {
  return Text_Safe(path) && Send3(Line("UC22", path));
}
bool Folders::UC23_Exec(const std::string& path) {
  return Text_Safe(path) && Send3(Line("UC23", path));
}
bool Folders::UC40_Exec(const std::string& text) {
  return Text_Safe(text) && Send3(Line("UC40", text));
}
bool Folders::UC41_Exec(const std::string& text) {
  return Text_Safe(text) && Send3(Line("UC41", text));
}

bool Folders::UC70_Exec() {
  auto failure = [this] {
    if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
    common::Report_Error(state_, boxes_, "Movra ERROR", platform::kMbExclamation);
    return false;
  };
  if (link_.Command_Send2("UC70\rU\r") != 0) {
    link_.Reset_ESC();
    return failure();
  }
  // The answer may have come with the echo of the line.
  std::string answer = std::exchange(link_.link_state().Echo_Rest, std::string());
  if (!Collect_Answer(answer)) return false;
  if (answer.size() < 3) return failure();
  // Dos_Area keeps the answer without its last three characters. An answer of 10 characters keeps
  // 7, and one under three characters is a failure.
  Dos_Area = answer.substr(0, answer.size() - 3);
  return true;
}

// The level is the count of backslashes after the first two characters plus one, at most 4, and
// the name follows the last backslash. When the part after the first two characters is A\B\F, the
// level is 3 and the name is F.
bool Folders::Tree_File_Purge(const std::string& path, int& index) {
  // A copy of the tables, put back when the device refuses the purge.
  const common::TreeNodes before = nodes_;
  std::string rest = path.size() >= 2 ? path.substr(2) : std::string();
  const int seps = static_cast<int>(std::count(rest.begin(), rest.end(), '\\'));
  const int level = std::min(seps, 3) + 1;
  const std::string name =
      rest.substr(rest.rfind('\\') == std::string::npos ? 0 : rest.rfind('\\') + 1);
  std::vector<common::Node_data>& table = nodes_.Level(level);
  // Only the file the path names leaves the tables; the command goes out
  // whatever the tables hold.
  if (index >= 0 && index < nodes_.Count(level) &&
      table[static_cast<std::size_t>(index)].node_text == name &&
      !table[static_cast<std::size_t>(index)].folder_flag) {
    common::Node_data& entry = table[static_cast<std::size_t>(index)];
    // Only the first child_count entries of the parent's list are searched; the index found there
    // is erased and the parent's count lowered.
    if (level > 1) {
      std::vector<common::Node_data>& up = nodes_.Level(level - 1);
      const int p = entry.parent_num;
      if (p >= 0 && p < static_cast<int>(up.size())) {
        common::Node_data& parent = up[static_cast<std::size_t>(p)];
        auto& list = parent.child_num;
        const auto end =
            list.begin() +
            std::min<std::ptrdiff_t>(parent.child_count, static_cast<std::ptrdiff_t>(list.size()));
        const auto it = std::find(list.begin(), end, index);
        if (it != end) {
          list.erase(it);
          --parent.child_count;
        }
      }
    }
    nodes_.Free(level, index);
    nodes_.Tree_Table_Sort();
    --nodes_.Count(level);
  }
  if (UC22_Exec(path)) return true;
  // The programmer still holds what it refused to purge.
  nodes_ = before;
  return false;
}

// A path that Path_Split rejects returns false with no command sent and nothing changed. A path
// without a first part frees every non-folder entry of level 1. Otherwise the number of non-empty
// parts picks the level, and the non-folder children one level below the entry at index are freed.
bool Folders::Tree_File_AllPurge(const std::string& path, int& index) {
  std::string n1, n2, n3;
  if (!common::Path_Split(path, n1, n2, n3)) return false;
  const common::TreeNodes before = nodes_;
  int freed[5] = {};
  if (n1.empty()) {
    for (int i = 0; i < nodes_.V_Count; ++i)
      if (!nodes_.V_Node[static_cast<std::size_t>(i)].folder_flag) {
        nodes_.Free(1, i);
        ++freed[1];
      }
  } else {
    const int level = n3.empty() ? (n2.empty() ? 1 : 2) : 3;
    std::vector<common::Node_data>& table = nodes_.Level(level);
    std::vector<common::Node_data>& children = nodes_.Level(level + 1);
    if (index >= 0 && index < static_cast<int>(table.size())) {
      common::Node_data& f = table[static_cast<std::size_t>(index)];
      int k = 0;
      while (k < f.child_count && k < static_cast<int>(f.child_num.size())) {
        const int c = f.child_num[static_cast<std::size_t>(k)];
        if (c < 0 || c >= static_cast<int>(children.size()) ||
            children[static_cast<std::size_t>(c)].folder_flag) {
          ++k;
          continue;
        }
        nodes_.Free(level + 1, c);
        ++freed[level + 1];
        // k is not advanced after an erase, since the next child has moved into slot k.
        f.child_num.erase(f.child_num.begin() + k);
        --f.child_count;
      }
    }
  }
  nodes_.Tree_Table_Sort();
  // Each level's count falls by the number freed there, only after the sort. The command is sent
  // whatever was freed, and a refusal restores the copy.
  for (int level = 1; level <= 4; ++level) nodes_.Count(level) -= freed[level];
  if (UC23_Exec(path)) return true;
  nodes_ = before;
  return false;
}

}  // namespace devfs
