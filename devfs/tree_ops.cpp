// The folder operations of the three-level tree: create, delete, copy and
// select. A window operation changes the node tables first, so the tree can
// be drawn again without listing the programmer; the programmer's refusal
// puts the tables back as they were, so the tree never shows a folder the
// programmer does not hold.
#include <algorithm>
#include <array>

#include "common/messages.h"
#include "devfs/folders.h"
#include "devfs/tree_view.h"
#include "mainwin/application.h"

namespace devfs {

namespace {

// The table index of child k of entry, -1 when the list or the table does
// not hold it.
int Child(common::TreeNodes& n, int level, const common::Node_data& entry, int k) {
  // Level 4 has no table below it, so no child is asked of it; at other levels, the size of the
  // next table bounds the index Child_Of may return.
  if (level >= 4) return -1;
  return common::Child_Of(entry, k, static_cast<int>(n.Level(level + 1).size()));
}

// Entry i of level when it is in use, else nullptr.
const common::Node_data* Entry_Of(common::TreeNodes& n, int level, int i) {
  const std::vector<common::Node_data>& table = n.Level(level);
  if (i < 0 || i >= static_cast<int>(table.size())) return nullptr;
  const common::Node_data& e = table[static_cast<std::size_t>(i)];
  // A parent number equal to kFreeEntry marks an unused slot, so that slot counts as absent, like
  // an index outside the table.
  return e.parent_num == common::kFreeEntry ? nullptr : &e;
}

int Children(const common::Node_data& entry) {
  // Taking the smaller of the count and the list size keeps loops over children inside the list
  // when the two disagree.
  return std::min(entry.child_count, static_cast<int>(entry.child_num.size()));
}

int Depth(const std::string& n1, const std::string& n2, const std::string& n3) {
  // The first empty name decides the depth: n1 set and n2 empty gives 1, whatever n3 holds.
  if (n1.empty()) return 0;
  if (n2.empty()) return 1;
  return n3.empty() ? 2 : 3;
}

}  // namespace

void Folders::Report_Refusal(const char* text, const char* title) {
  // A positive Exec_Code keeps the text in Com_Err_Msg; otherwise it is shown in a critical box
  // under the title.
  if (state_.Exec_Code > 0)
    state_.Com_Err_Msg = text;
  else
    boxes_.Show(text, platform::kMbCritical, title);
}

int Folders::Find_Entry(int level, const std::string& name, int parent) const {
  common::TreeNodes& n = nodes_;
  const std::vector<common::Node_data>& table = n.Level(level);
  const int count = std::clamp(n.Count(level), 0, static_cast<int>(table.size()));
  for (int i = 0; i < count; ++i) {
    const common::Node_data& e = table[static_cast<std::size_t>(i)];
    if (e.parent_num == common::kFreeEntry || e.node_text != name) continue;
    // Level-1 entries are matched by name alone. Deeper entries must also sit under the given
    // parent, and the first match wins.
    if (level == 1 || e.parent_num == parent) return i;
  }
  return -1;
}

int Folders::Append_Entry(int level, const std::string& name, int parent) {
  std::vector<common::Node_data>& table = nodes_.Level(level);
  // A new entry always goes into the slot at the level's count. When that slot lies past the
  // table, -1 is returned and nothing is changed.
  const int at = nodes_.Count(level);
  if (at < 0 || at >= static_cast<int>(table.size())) return -1;
  common::Node_data* up = nullptr;
  if (level > 1) {
    std::vector<common::Node_data>& parents = nodes_.Level(level - 1);
    if (parent < 0 || parent >= static_cast<int>(parents.size())) return -1;
    up = &parents[static_cast<std::size_t>(parent)];
    // A parent whose list already holds kChildEntries children takes no more, again with nothing
    // changed.
    if (up->child_count >= common::kChildEntries) return -1;
  }
  nodes_.Free(level, at);
  common::Node_data& e = table[static_cast<std::size_t>(at)];
  e.node_text = name;
  e.folder_flag = true;
  e.parent_num = level > 1 ? parent : 0;
  if (up) {
    // The list is cut to the count, so the new index lands at position child_count. With a count
    // of 2 and a list of 5, the list becomes 2 long, then 3 with the new index last, and the count
    // becomes 3.
    up->child_num.resize(static_cast<std::size_t>(up->child_count));
    up->child_num.push_back(at);
    ++up->child_count;
  }
  ++nodes_.Count(level);
  return at;
}

// Only counts are checked here; the tables are never changed.
bool Folders::Tree_Create_Check(const std::string& path) {
  std::string n1, n2, n3;
  if (!common::Path_Split(path, n1, n2, n3)) {
    Report_Refusal(common::msg::kFullPathError, "Create");
    return false;
  }
  common::TreeNodes& n = nodes_;
  // Whether each named level is already under the entry found above it.
  const int v = n1.empty() ? -1 : Find_Entry(1, n1, 0);
  int e = -1;
  // Level 2 is searched only among the level-1 match's children, and level 3 only among the
  // level-2 match's, so a name elsewhere in the tree does not count.
  if (v >= 0 && !n2.empty()) {
    const common::Node_data& parent = n.V_Node[static_cast<std::size_t>(v)];
    for (int k = 0; k < Children(parent) && e < 0; ++k) {
      const int c = Child(n, 1, parent, k);
      if (c >= 0 && n.E_Node[static_cast<std::size_t>(c)].node_text == n2) e = c;
    }
  }
  int m = -1;
  if (e >= 0 && !n3.empty()) {
    const common::Node_data& parent = n.E_Node[static_cast<std::size_t>(e)];
    for (int k = 0; k < Children(parent) && m < 0; ++k) {
      const int c = Child(n, 2, parent, k);
      if (c >= 0 && n.M_Node[static_cast<std::size_t>(c)].node_text == n3) m = c;
    }
  }
  // A level is new when its name is given and either the level above is new or no match was found.
  // For ":\A\B" with A present and B absent, only new2 is true, so only E_Count must be below
  // kLevelRoom.
  const bool new1 = !n1.empty() && v < 0;
  const bool new2 = !n2.empty() && (new1 || e < 0);
  const bool new3 = !n3.empty() && (new2 || m < 0);
  if ((new1 && n.V_Count >= common::kLevelRoom) || (new2 && n.E_Count >= common::kLevelRoom) ||
      (new3 && n.M_Count >= common::kLevelRoom)) {
    Report_Refusal(common::msg::kFilesFoldersOver, "Create");
    return false;
  }
  return true;
}

bool Folders::Tree_Folder_Create(const std::string& path, bool send) {
  // The count check runs only for a negative Exec_Code. Full_Path_Check then fills the three names
  // and can refuse on its own.
  if (state_.Exec_Code < 0 && !Tree_Create_Check(path)) return false;
  std::string n1, n2, n3;
  if (!Full_Path_Check(path, n1, n2, n3)) return false;
  // The root is there already; a command for it could only be refused.
  if (n1.empty()) {
    Report_Refusal(common::msg::kFullPathError, "FOLDER CREATE");
    return false;
  }
  if (state_.Exec_Code <= 0) {
    // The whole table set is copied so that undo can restore it. undo returns false, so a failure
    // can return its result directly.
    const common::TreeNodes before = nodes_;
    auto undo = [&] {
      nodes_ = before;
      return false;
    };
    const std::array<const std::string*, 3> names = {&n1, &n2, &n3};
    int parent = 0;
    for (int level = 1; level <= 3 && !names[static_cast<std::size_t>(level - 1)]->empty();
         ++level) {
      const std::string& name = *names[static_cast<std::size_t>(level - 1)];
      int at = Find_Entry(level, name, parent);
      // A name held as a file at that level cannot become a folder, so the tables are restored and
      // the path is refused.
      if (at >= 0 && !nodes_.Level(level)[static_cast<std::size_t>(at)].folder_flag) {
        undo();
        Report_Refusal(common::msg::kFullPathError, "FOLDER CREATE");
        return false;
      }
      // Existing folders are reused and only missing levels are appended, each under the entry
      // found or added above it. If Append_Entry fails, the tables are restored without a message.
      if (at < 0) at = Append_Entry(level, name, parent);
      if (at < 0) return undo();
      parent = at;
    }
    nodes_.Tree_Table_Sort();
    // With send false, the folders stay in the tables and no command goes out; Tree_Folder_Copy
    // adds its destination this way.
    if (!send) return true;
    if (UC11_Exec(path)) return true;
    return undo();
  }
  return !send || UC11_Exec(path);
}

bool Folders::Tree_Folder_Delete(const std::string& path) {
  std::string n1, n2, n3;
  if (!Full_Path_Check(path, n1, n2, n3)) return false;
  const int depth = Depth(n1, n2, n3);
  if (depth == 0) {
    Report_Refusal(common::msg::kFullPathError, "FOLDER CREATE");
    return false;
  }
  // With a positive Exec_Code the tables are left alone and only the command is sent.
  if (state_.Exec_Code > 0) return UC12_Exec(path);

  const common::TreeNodes before = nodes_;
  common::TreeNodes& n = nodes_;
  // freed holds how many entries were freed at each level from 1 to 4. The counts drop by these
  // amounts only after the sort.
  std::array<int, 5> freed{};
  auto free_entry = [&](int level, int i) {
    n.Free(level, i);
    ++freed[static_cast<std::size_t>(level)];
  };
  // Takes entry i of level out of its parent's list, then frees it.
  auto unlink_free = [&](int level, int i) {
    const int p = n.Level(level)[static_cast<std::size_t>(i)].parent_num;
    common::Node_data& parent = n.Level(level - 1)[static_cast<std::size_t>(p)];
    auto& list = parent.child_num;
    const auto end = list.begin() + Children(parent);
    const auto it = std::find(list.begin(), end, i);
    // If i is not in its parent's list, the count is left alone and the entry is freed anyway.
    if (it != end) {
      list.erase(it);
      --parent.child_count;
    }
    free_entry(level, i);
  };
  if (depth == 1) {
    const int v = Find_Entry(1, n1, 0);
    // Level-1 entries belong to no list, so they are freed without unlinking; a name that is not
    // found frees nothing.
    if (v >= 0) free_entry(1, v);
  } else {
    // The first entry of the name whose parents carry the path's names.
    const int level = depth;
    const std::vector<common::Node_data>& table = n.Level(level);
    // For ":\A\B\C", a level-3 entry C is removed only if its parent is a B whose parent is an A.
    for (int i = 0; i < n.Count(level); ++i) {
      const common::Node_data& e = table[static_cast<std::size_t>(i)];
      if (e.parent_num == common::kFreeEntry || e.node_text != (level == 2 ? n2 : n3)) continue;
      const common::Node_data* up = Entry_Of(n, level - 1, e.parent_num);
      if (!up || up->node_text != (level == 2 ? n1 : n2)) continue;
      if (level == 3) {
        const common::Node_data* top = Entry_Of(n, 1, up->parent_num);
        if (!top || top->node_text != n1) continue;
      }
      unlink_free(level, i);
      break;
    }
  }
  // Everything below a freed folder goes with it. Only entries in use are
  // looked at: a free entry's parent number names no entry.
  for (int level = std::max(depth + 1, 2); level <= 4; ++level) {
    const std::vector<common::Node_data>& parents = n.Level(level - 1);
    for (int i = 0; i < n.Count(level); ++i) {
      const int p = n.Level(level)[static_cast<std::size_t>(i)].parent_num;
      if (p >= 0 && p < static_cast<int>(parents.size()) &&
          parents[static_cast<std::size_t>(p)].parent_num == common::kFreeEntry)
        free_entry(level, i);
    }
  }
  n.Tree_Table_Sort();
  for (int level = 1; level <= 4; ++level) n.Count(level) -= freed[static_cast<std::size_t>(level)];
  if (UC12_Exec(path)) return true;
  // On refusal, the copy taken before any change comes back, with its freed entries and counts.
  nodes_ = before;
  return false;
}

bool Folders::Tree_Copy_Check(const std::string& source, const std::string& destination,
                              int depth_code) {
  // depth_code runs opposite to the level: 3 means level 1 and 1 means level 3. Any other value is
  // refused without a message.
  const int level = 4 - depth_code;
  if (level < 1 || level > 3) return false;
  common::TreeNodes& n = nodes_;
  const std::vector<common::Node_data>& table = n.Level(level);
  const int count = std::clamp(n.Count(level), 0, static_cast<int>(table.size()));
  // The full path of entry i of the source's level, from its names up.
  auto full_path = [&n, level](int i) {
    // A level-3 entry C under B under A gives ":\A\B\C", the form canonical builds; an index
    // outside a table gives an empty path.
    std::string path;
    for (int l = level; l >= 1; --l) {
      if (i < 0 || i >= static_cast<int>(n.Level(l).size())) return std::string();
      const common::Node_data& e = n.Level(l)[static_cast<std::size_t>(i)];
      path = "\\" + e.node_text + path;
      i = e.parent_num;
    }
    return ":" + path;
  };
  int s = -1, d = -1;
  for (int i = 0; i < count; ++i) {
    const std::string p = full_path(i);
    if (s < 0 && p == source) s = i;
    if (d < 0 && p == destination) d = i;
  }

  std::array<int, 5> added{};
  bool list_over = false;
  // Counts what the merge of entry src (of level l) into dst adds; dst -1:
  // src's whole subtree is new.
  auto walk = [&](auto& self, int l, int src, int dst) -> void {
    if (l >= 4) return;
    const common::Node_data& se = n.Level(l)[static_cast<std::size_t>(src)];
    const common::Node_data* de = dst >= 0 ? &n.Level(l)[static_cast<std::size_t>(dst)] : nullptr;
    const std::vector<common::Node_data>& below = n.Level(l + 1);
    int unmatched = 0;
    for (int k = 0; k < Children(se); ++k) {
      const int c = Child(n, l, se, k);
      if (c < 0) continue;
      const common::Node_data& ce = below[static_cast<std::size_t>(c)];
      int match = -1;
      // Children match by name, and below level 4 also by folder_flag, so a file and a folder with
      // the same name count as different.
      for (int j = 0; de && j < Children(*de) && match < 0; ++j) {
        const int m = Child(n, l, *de, j);
        if (m < 0) continue;
        const common::Node_data& me = below[static_cast<std::size_t>(m)];
        if (me.node_text == ce.node_text && (l + 1 == 4 || me.folder_flag == ce.folder_flag))
          match = m;
      }
      if (match < 0) {
        ++added[static_cast<std::size_t>(l + 1)];
        ++unmatched;
      }
      // Every source child is followed down. With a match, its children are compared with the
      // match's children; with -1, all of them count as new.
      self(self, l + 1, c, match);
    }
    // An existing destination must have room in its list: 4 present children plus 3 new ones need
    // space for 7 under kChildEntries.
    if (de && Children(*de) + unmatched > common::kChildEntries) list_over = true;
  };
  if (s >= 0) walk(walk, level, s, d);
  // Counting starts one level below the source, so added[1] stays 0, and level 4 is checked
  // against kFileLevelRoom.
  if (!list_over && n.E_Count + added[2] <= common::kLevelRoom &&
      n.M_Count + added[3] <= common::kLevelRoom && n.MF_Count + added[4] <= common::kFileLevelRoom)
    return true;
  Report_Refusal(common::msg::kCopyEntriesOver, "Copy");
  return false;
}

bool Folders::Merge_Children(int level, int s, int d) {
  if (level >= 4) return true;
  std::vector<common::Node_data>& below = nodes_.Level(level + 1);
  for (int k = 0;; ++k) {
    // Read afresh each time: the lists may grow under the merge.
    const common::Node_data& se = nodes_.Level(level)[static_cast<std::size_t>(s)];
    if (k >= Children(se)) break;
    const int c = Child(nodes_, level, se, k);
    if (c < 0) continue;
    const common::Node_data& de = nodes_.Level(level)[static_cast<std::size_t>(d)];
    int target = -1;
    // Here children match by name alone, and the first child of d with the same name becomes the
    // target.
    for (int j = 0; j < Children(de) && target < 0; ++j) {
      const int m = Child(nodes_, level, de, j);
      if (m >= 0 && below[static_cast<std::size_t>(m)].node_text ==
                        below[static_cast<std::size_t>(c)].node_text)
        target = m;
    }
    // A missing child is appended under d. A full level or list fails the whole merge, and the
    // caller restores the tables.
    if (target < 0)
      target = Append_Entry(level + 1, below[static_cast<std::size_t>(c)].node_text, d);
    if (target < 0) return false;
    common::Node_data& t = below[static_cast<std::size_t>(target)];
    const common::Node_data& ce = below[static_cast<std::size_t>(c)];
    t.folder_flag = ce.folder_flag;
    t.node_text = ce.node_text;
    t.parent_num = d;
    // Level-4 entries have no table below, so their list is copied up to its count instead of
    // merged.
    if (level + 1 == 4) {
      t.child_count = ce.child_count;
      t.child_num.assign(ce.child_num.begin(), ce.child_num.begin() + Children(ce));
    } else if (!Merge_Children(level + 1, c, target)) {
      return false;
    }
  }
  return true;
}

bool Folders::Tree_Folder_Copy(const std::string& source, const std::string& destination) {
  std::string s1, s2, s3, d1, d2, d3;
  if (!Full_Path_Check(source, s1, s2, s3) || !Full_Path_Check(destination, d1, d2, d3))
    return false;
  const int depth = Depth(s1, s2, s3);
  // Both paths need at least one level and the same number of levels: ":\A\B" copies onto ":\C\D"
  // but not onto ":\C".
  if (s1.empty() || d1.empty() || depth != Depth(d1, d2, d3)) {
    Report_Refusal(common::msg::kFullPathError, "Copy");
    return false;
  }
  if (state_.Exec_Code > 0)
    return Tree_Folder_Create(destination, false) && UC13_Exec(source, destination);

  const common::TreeNodes before = nodes_;
  // The destination is added locally first, so Tree_Copy_Check can find it by its path.
  if (!Tree_Folder_Create(destination, false)) return false;
  nodes_.Tree_Table_Sort();
  // The check finds the entries by their paths, written as the tables
  // would write them.
  auto canonical = [](const std::string& a, const std::string& b, const std::string& c) {
    std::string p = ":\\" + a;
    if (!b.empty()) p += "\\" + b;
    if (!c.empty()) p += "\\" + c;
    return p;
  };
  if (!Tree_Copy_Check(canonical(s1, s2, s3), canonical(d1, d2, d3), 4 - depth)) {
    // The destination just added goes again with everything else the
    // programmer does not list.
    Folder_Level_Load(":\\", "R", 0);
    return false;
  }
  // The top entries by their names, level by level.
  const std::array<const std::string*, 3> sn = {&s1, &s2, &s3}, dn = {&d1, &d2, &d3};
  // s and d start at 0, the root's parent number. d_parent ends up as the entry found one level
  // above the destination's top.
  int s = 0, d = 0, d_parent = 0;
  for (int level = 1; level <= depth; ++level) {
    // Once the source is not found at a level, s stays -1 and the merge below is skipped.
    if (s >= 0) s = Find_Entry(level, *sn[static_cast<std::size_t>(level - 1)], s);
    d_parent = d;
    d = Find_Entry(level, *dn[static_cast<std::size_t>(level - 1)], d);
  }
  if (s >= 0 && d >= 0) {
    common::Node_data& top = nodes_.Level(depth)[static_cast<std::size_t>(d)];
    // The destination's top takes the source top's folder flag and hangs under d_parent, or under
    // the root at depth 1.
    top.folder_flag = nodes_.Level(depth)[static_cast<std::size_t>(s)].folder_flag;
    top.parent_num = depth == 1 ? 0 : d_parent;
    if (!Merge_Children(depth, s, d)) {
      nodes_ = before;
      return false;
    }
    nodes_.Tree_Table_Sort();
  }
  if (UC13_Exec(source, destination)) return true;
  nodes_ = before;
  return false;
}

bool Folders::Tree_Folder_Select(const std::string& path) {
  std::string n1, n2, n3;
  // All three names are needed: ":\A\B\C" is accepted and ":\A\B" is refused.
  if (!common::Path_Split(path, n1, n2, n3) || n1.empty() || n2.empty() || n3.empty()) {
    Report_Refusal(common::msg::kFullPathError, "Select");
    return false;
  }
  if (state_.Exec_Code <= 0) {
    const int v = Find_Entry(1, n1, 0);
    const int e = v < 0 ? -1 : Find_Entry(2, n2, v);
    const int m = e < 0 ? -1 : Find_Entry(3, n3, e);
    // A path the tables do not hold returns false with no message and no command sent.
    if (m < 0) return false;
    if (frmTreeView* w = app_.forms().Find<frmTreeView>()) {
      try {
        // If the window has no node with this key, the control error is ignored and UC10_Exec is
        // still sent.
        w->TreeView1.Nodes(common::Node_Key(m, "M")).SetSelected(true);
      } catch (const platform::ControlError&) {
      }
    }
  }
  return UC10_Exec(path);
}

}  // namespace devfs
