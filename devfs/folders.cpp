#include "devfs/folders.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <utility>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/name_pattern.h"
#include "common/text.h"
#include "link/link.h"
#include "mainwin/application.h"
#include "params/fields.h"
#include "params/records.h"

namespace devfs {

using common::Has;
using common::Upper;

namespace {

// The closing part of a listing answer: CR LF and the end mark.
constexpr std::string_view kListingEnd = "\r\n[C]";
constexpr std::size_t kListingTail = kListingEnd.size();
constexpr int kQueryNames = 501;

std::string Join(const std::vector<std::string>& names, int limit) {
  std::string out;
  for (int i = 0; i < limit && i < static_cast<int>(names.size()); ++i) {
    if (names[static_cast<std::size_t>(i)].empty()) break;
    if (!out.empty()) out += "/";
    out += names[static_cast<std::size_t>(i)];
  }
  return out;
}

int Listed(const std::vector<std::string>& names) {
  const auto it = std::find(names.begin(), names.end(), std::string());
  return static_cast<int>(it - names.begin());
}

int Level_Of(const std::string& letter) {
  if (letter == "R") return 1;
  if (letter == "V") return 2;
  if (letter == "E") return 3;
  if (letter == "M") return 4;
  return 0;
}

}  // namespace

bool No_Control(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

Folders::Folders(mainwin::Application& app)
    : app_(app),
      state_(app.state()),
      link_(app.link()),
      boxes_(app.boxes()),
      nodes_(app.tree_nodes()) {}

void Folders::Common_Failure() {
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  // A cut listing is no word of the device: only the operator's own
  // operation hears of it here, where the listing is that operation; a
  // client's call and a table read's road tell it themselves.
  if (common::Cut(state_) && (!state_.Op_Window || root_found_)) return;
  common::Report_Error(state_, boxes_, "Movra ERROR", platform::kMbExclamation);
}

void Folders::Report_Stop(const std::string& text, const char* title, bool beep) {
  if (state_.Exec_Code > 0) {
    state_.Com_Err_Msg = text;
    return;
  }
  if (beep) app_.remote().Beep();
  boxes_.Show(text, platform::kMbCritical, title);
}

bool Folders::UC00_Exec() {
  if (link_.Command_Send2("UC00\rU\r") == 0) return true;
  link_.Reset_ESC();
  Common_Failure();
  return false;
}

bool Folders::Collect_Answer(std::string& answer, std::initializer_list<std::string_view> ends) {
  devlink::AnswerCollector collector(answer, ends);
  link_.Wait_Answer(collector, state_.Func_TimeOut);
  // The wait's verdict, or the link failing in the acknowledgement, which
  // serves events too; not what an exchange served there left in Op_TimeUp.
  const bool timed_out = state_.Op_TimeUp;
  const devlink::LinkWait drain(link_);
  link_.Take_Marks(answer);
  state_.Op_TimeUp = timed_out || drain.Over();
  if (state_.Op_TimeUp) {
    state_.Err_Msg = common::msg::kTimeOut01;
    Common_Failure();
    return false;
  }
  if (Has(answer, "%")) {
    Listing_Refused = true;
    // A line ending before the text closed what came before it.
    const std::size_t text = std::min(answer.find_first_not_of("\r\n"), answer.find('%'));
    Report_Stop(answer.substr(text, answer.find('%') - text), "Movra ERR", true);
    link_.Reset_ESC();
    return false;
  }
  return true;
}

bool Folders::Folder_List_Get(const std::string& path) {
  const int type = state_.Comm_Type;
  link_.Comm_Clear(type);
  if (!No_Control(path)) {
    // Such a path would end the line early and type on at the device.
    link_.Reset_ESC();
    state_.Err_Msg = common::msg::kFullPathError;
    Common_Failure();
    return false;
  }
  if (!link_.Comm_Send(type, path + "\r")) {
    link_.Reset_ESC();
    Common_Failure();
    return false;
  }
  std::string received;
  if (!link_.Comm_Receive(type, 2, received) || received.compare(0, 2, "\r\n") != 0) {
    link_.Reset_ESC();
    Common_Failure();
    return false;
  }
  // Kept with its leading CR LF until it is whole: the closing line "[C]"
  // then always follows a CR LF, so a name's own "]" (or half the closing
  // line) never ends it.
  std::string answer = received;
  if (!Collect_Answer(answer, {"%", kListingEnd})) return false;
  // The line ending after the end mark, whole or only its CR so far, is no
  // part of the listing: the closing part counts back from the mark.
  if (const std::size_t end = answer.find(kListingEnd); end != std::string::npos)
    answer.erase(end + kListingTail);
  answer.erase(0, 2);

  // An answer shorter than its closing part lists nothing.
  answer.resize(answer.size() > kListingTail ? answer.size() - kListingTail : 0);
  std::fill(Folder_List.begin(), Folder_List.end(), std::string());
  std::fill(File_List.begin(), File_List.end(), std::string());
  int folders = 0, files = 0;
  std::string_view rest = answer;
  while (!rest.empty()) {
    const char marker = rest.front();
    rest.remove_prefix(1);
    const std::size_t crlf = rest.find("\r\n");
    const std::string line(rest.substr(0, crlf));
    rest = crlf == std::string_view::npos ? std::string_view() : rest.substr(crlf + 2);
    std::string full;
    if (marker == '+') {
      if (line == "LOG") continue;
      if (folders >= kListNames)
        full = common::msg::kQimFolderFull;
      else
        Folder_List[static_cast<std::size_t>(folders++)] = Upper(line);
    } else if (files >= kListNames) {
      full = path == ":\\" ? common::msg::kControlFileFull : common::msg::kModuleFileFull;
    } else {
      File_List[static_cast<std::size_t>(files++)] = Upper(line);
    }
    if (!full.empty()) {
      Report_Stop(full, "Movra ERROR", false);
      link_.Reset_ESC();
      return false;
    }
  }
  return true;
}

bool Folders::Folder_List_End() {
  if (!link_.Comm_Send(state_.Comm_Type, "-")) {
    link_.Reset_ESC();
    Common_Failure();
    return false;
  }
  std::string answer;
  return Collect_Answer(answer);
}

std::string Folders::Folder_List_Match(const std::string& pattern) const {
  const common::NamePattern p(pattern.empty() ? "*" : pattern, {.fold_case = true});
  auto part = [&p](const std::vector<std::string>& names) {
    std::vector<std::string> hits;
    for (int i = 0; i < kListNames; ++i) {
      const std::string& n = names[static_cast<std::size_t>(i)];
      if (n.empty()) break;
      if (p.Matches(n)) hits.push_back(n);
    }
    hits.emplace_back();
    return Join(hits, kListNames);
  };
  return part(Folder_List) + "//" + part(File_List);
}

bool Folders::Folder_List_Merge(int& new_folders, int& new_files, const std::string& level,
                                int start, int parent) {
  new_folders = new_files = 0;
  const int below = Level_Of(level);
  if (below == 0) return false;
  const int nF = Listed(Folder_List), nf = Listed(File_List);
  std::vector<common::Node_data>& table = nodes_.Level(below);
  const int last = static_cast<int>(table.size()) - 1;
  common::Node_data* p = nullptr;
  if (below > 1) {
    std::vector<common::Node_data>& up = nodes_.Level(below - 1);
    if (parent < 0 || parent >= static_cast<int>(up.size())) return false;
    p = &up[static_cast<std::size_t>(parent)];
  }

  // Which names go in, and where: a name already among the parent's
  // children (or listed before it) is a duplicate and leaves its index free.
  struct Add {
    int index;
    const std::string* name;
    bool folder;
  };
  std::vector<Add> adds;
  std::set<std::string> children;
  if (p)
    for (int k = 0; k < std::min(p->child_count, static_cast<int>(p->child_num.size())); ++k) {
      const int c = p->child_num[static_cast<std::size_t>(k)];
      if (c >= 0 && c <= last) children.insert(table[static_cast<std::size_t>(c)].node_text);
    }
  for (int i = 0; i < nF + nf; ++i) {
    const bool folder = i < nF;
    if (folder && below == 4) continue;  // a module keeps files only
    const std::string& name = folder ? Folder_List[static_cast<std::size_t>(i)]
                                     : File_List[static_cast<std::size_t>(i - nF)];
    if (p && !children.insert(name).second) continue;
    adds.push_back({start + i, &name, folder});
  }
  if (!adds.empty() && adds.back().index > last) return false;
  if (start < 0) return false;
  if (p && p->child_count + static_cast<int>(adds.size()) > common::kChildEntries) return false;

  for (const Add& a : adds) {
    common::Node_data& e = table[static_cast<std::size_t>(a.index)];
    e.node_text = *a.name;
    e.folder_flag = a.folder;
    e.parent_num = p ? parent : 0;
    if (p) {
      p->child_num.resize(static_cast<std::size_t>(p->child_count));
      p->child_num.push_back(a.index);
      ++p->child_count;
    }
    ++(a.folder ? new_folders : new_files);
  }
  return true;
}

bool Folders::Folder_Level_Load(const std::string& path, const std::string& level, int parent) {
  // A table read's listings (the root's, then its current module's) are
  // no word of the device when a break cuts them: the tables from before
  // the root's listing are given back, and the read's road tells the cut.
  if (level == "R")
    root_found_ = nodes_;
  else if (level != "M" || parent != 0)
    root_found_.reset();
  struct Kept {
    std::optional<common::TreeNodes>& found;
    bool for_module = false;
    ~Kept() {
      if (!for_module) found.reset();
    }
  } kept{root_found_};
  auto fail = [this] {
    link_.Reset_ESC();
    if (root_found_ && common::Cut(state_)) nodes_ = std::move(*root_found_);
    return false;
  };
  Listing_Refused = false;
  if (level == "R") {
    nodes_.V_Count = nodes_.E_Count = nodes_.M_Count = nodes_.MF_Count = 0;
    nodes_.Tree_Table_Clear();
  }
  // A module the root's listing did not lead to has no folder to ask for.
  if (level == "M" &&
      (parent < 0 || parent >= nodes_.M_Count ||
       nodes_.M_Node[static_cast<std::size_t>(parent)].parent_num == common::kFreeEntry))
    return true;
  if (!UC00_Exec()) return fail();
  if (!Folder_List_Get(path)) return fail();
  const int below = Level_Of(level);
  const int start = below > 1 ? nodes_.Count(below) : 0;
  int folders = 0, files = 0;
  if (!Folder_List_Merge(folders, files, level, start, parent)) return fail();
  if (level == "R") {
    nodes_.V_Count = folders + files;
    const std::string module =
        common::ByteToMoji(app_.images().Mod_Info.Get(params::info::Mod_Path));
    if (!module.empty()) {
      std::string n1, n2, n3;
      if (!common::Path_Split(":\\" + module, n1, n2, n3)) return fail();
      for (int i = 0; i < nodes_.V_Count; ++i) {
        common::Node_data& v = nodes_.V_Node[static_cast<std::size_t>(i)];
        if (v.node_text != n1) continue;
        v.child_count = 1;
        v.child_num = {0};
        common::Node_data& e = nodes_.E_Node[0];
        e.node_text = n2;
        e.folder_flag = true;
        e.parent_num = i;
        e.child_count = 1;
        e.child_num = {0};
        nodes_.E_Count = 1;
        common::Node_data& m = nodes_.M_Node[0];
        m.node_text = n3;
        m.folder_flag = true;
        m.parent_num = 0;
        nodes_.M_Count = 1;
        break;
      }
    }
  } else {
    nodes_.Count(below) += folders + files;
    nodes_.Level(below - 1)[static_cast<std::size_t>(parent)].child_loaded = true;
  }
  nodes_.Tree_Table_Sort();
  if (!Folder_List_End()) return fail();
  // A table read lists its current module next.
  kept.for_module = level == "R" && nodes_.M_Count > 0;
  return true;
}

namespace {

// Every name of a split device path is one a folder of the device holds.
bool Names_Held(const std::string& name1, const std::string& name2, const std::string& name3) {
  for (const std::string* n : {&name1, &name2, &name3})
    if (!common::FileName_Check(*n) || n->size() > common::kMaxDeviceName) return false;
  return true;
}

// The form the queries accept: ":\" first, no blank, and at most the three
// names of the device's deepest folder, each one a device may hold.
bool Query_Path(const std::string& path) {
  if (path.size() < 2 || Has(path, " ") || !No_Control(path)) return false;
  // A folder named with a closing separator is the same folder.
  std::string_view folder = path;
  if (folder.size() > 2 && folder.ends_with('\\')) folder.remove_suffix(1);
  std::string name1, name2, name3;
  return common::Path_Split(folder, name1, name2, name3) && Names_Held(name1, name2, name3);
}

}  // namespace

bool Folders::Full_Path_Check(const std::string& path, std::string& name1, std::string& name2,
                              std::string& name3) {
  const char* title = nullptr;
  if (path.compare(0, 2, ":\\") != 0 || Has(path, " ") || !No_Control(path)) {
    title = "FOLDER CREATE";
  } else if (!common::Path_Split(path, name1, name2, name3)) {
    title = "Copy";
  } else if ((!name3.empty() && (name1.empty() || name2.empty())) ||
             (name3.empty() && !name2.empty() && name1.empty())) {
    title = "FOLDER CREATE";
  } else if (!Names_Held(name1, name2, name3)) {
    title = "FOLDER CREATE";
  }
  if (!title) return true;
  if (state_.Exec_Code > 0)
    state_.Com_Err_Msg = common::msg::kFullPathError;
  else
    boxes_.Show(common::msg::kFullPathError, platform::kMbCritical, title);
  return false;
}

void Folders::Folder_Info_Get(const std::string& folder_name, std::string& f_list) {
  if (!Query_Path(folder_name)) {
    state_.Com_Err_Msg = common::msg::kFullPathError;
    return;
  }
  if (!UC00_Exec() || !Folder_List_Get(folder_name) || !Folder_List_End()) return;
  f_list = Join(Folder_List, kQueryNames) + "//" + Join(File_List, kQueryNames);
}

void Folders::Folder_File_Find(const std::string& search_place, const std::string& search_name,
                               std::string& f_list) {
  if (!Query_Path(search_place)) {
    state_.Com_Err_Msg = common::msg::kFullPathError;
    return;
  }
  const params::ParamImages& images = app_.images();
  const char kind = params::Dev_Kind_Letter(images);
  if ((images.Dev_Gen == 0 || !images.ModInfo_Valid || kind == 'P') && search_place.size() > 2) {
    state_.Com_Err_Msg = common::msg::kFullPathError;
    return;
  }
  if (kind == 'D' && search_place.find('\\', 2) != std::string::npos) {
    state_.Com_Err_Msg = common::msg::kFullPathError;
    return;
  }
  if (search_name.empty()) {
    state_.Com_Err_Msg = common::msg::kSearchNameUndefined;
    return;
  }
  if (!UC00_Exec() || !Folder_List_Get(search_place) || !Folder_List_End()) return;
  f_list = Folder_List_Match(search_name);
}

}  // namespace devfs
