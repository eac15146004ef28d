/*
 * Clears, addresses by level number, compacts and searches the four fixed-size node tables, and
 * builds tree keys and splits device paths. Entries link by index, parent_num one level up and
 * child_num one level down, so moving an entry means rewriting both directions, which
 * Tree_Table_Sort does level by level from the top.
 */
#include "common/tree_nodes.h"

#include <algorithm>

namespace common {

void TreeNodes::Clear() {
  Tree_Table_Clear();
  V_Count = E_Count = M_Count = MF_Count = 0;
}

void TreeNodes::Tree_Table_Clear() {
  for (auto* table : {&V_Node, &E_Node, &M_Node, &MF_Node})
    for (Node_data& entry : *table) {
      // node_key is moved out and put back, so the entry becomes free but keeps its tree key.
      std::string key = std::move(entry.node_key);
      entry = Node_data{};
      entry.node_key = std::move(key);
    }
}

std::vector<Node_data>& TreeNodes::Level(int level) {
  switch (level) {
    case 1:
      return V_Node;
    case 2:
      return E_Node;
    case 3:
      return M_Node;
    // Any level other than 1 to 3, including 0 and 5, maps to the file table; Count does the same.
    default:
      return MF_Node;
  }
}

int& TreeNodes::Count(int level) {
  switch (level) {
    case 1:
      return V_Count;
    case 2:
      return E_Count;
    case 3:
      return M_Count;
    default:
      return MF_Count;
  }
}

void TreeNodes::Free(int level, int i) {
  Node_data& entry = Level(level).at(static_cast<std::size_t>(i));
  std::string key = std::move(entry.node_key);
  entry = Node_data{};
  entry.node_key = std::move(key);
}

void TreeNodes::Tree_Table_Sort() {
  for (int level = 1; level <= 4; ++level) {
    std::vector<Node_data>& table = Level(level);
    const int last = static_cast<int>(table.size()) - 1;
    const int n = Count(level);
    // Levels run from 1 to 4, so each level is ordered by parent numbers already made final when
    // the level above was sorted.
    std::vector<Node_data>* up = level > 1 ? &Level(level - 1) : nullptr;
    std::vector<Node_data>* down = level < 4 ? &Level(level + 1) : nullptr;
    // Clamped to the table size, so a count larger than the table does not index past it.
    const int down_count = down ? std::min(Count(level + 1), static_cast<int>(down->size())) : 0;
    // Where a parent lists entry `from`, it lists `to` instead.
    auto relink = [up](const Node_data& entry, int from, int to) {
      if (!up || entry.parent_num < 0 || entry.parent_num >= static_cast<int>(up->size())) return;
      Node_data& parent = (*up)[static_cast<std::size_t>(entry.parent_num)];
      const int in_use = std::min(parent.child_count, static_cast<int>(parent.child_num.size()));
      for (int k = 0; k < in_use; ++k)
        if (parent.child_num[static_cast<std::size_t>(k)] == from)
          parent.child_num[static_cast<std::size_t>(k)] = to;
    };
    // Exchange sort: slot i takes any later entry with a smaller parent, so it ends holding the
    // smallest parent left; free entries carry kFreeEntry, the largest value, and sort last.
    for (int i = 0; i < n && i <= last; ++i) {
      for (int j = i + 1; j <= last; ++j) {
        Node_data& a = table[static_cast<std::size_t>(i)];
        Node_data& b = table[static_cast<std::size_t>(j)];
        if (b.parent_num >= a.parent_num) continue;
        // Both parents' lists are rewritten before either entry moves; the
        // two parents differ, since the parent numbers do.
        if (a.parent_num != kFreeEntry) relink(a, i, j);
        if (b.parent_num != kFreeEntry) relink(b, j, i);
        // node_key is not swapped: the tree key stays with the table position.
        std::swap(a.parent_num, b.parent_num);
        std::swap(a.child_num, b.child_num);
        std::swap(a.child_count, b.child_count);
        std::swap(a.node_text, b.node_text);
        std::swap(a.folder_flag, b.folder_flag);
        std::swap(a.child_loaded, b.child_loaded);
        // Children pointing at either slot are renumbered so they follow their parent to its new
        // slot.
        for (int k = 0; k < down_count; ++k) {
          Node_data& child = (*down)[static_cast<std::size_t>(k)];
          if (child.parent_num == i)
            child.parent_num = j;
          else if (child.parent_num == j)
            child.parent_num = i;
        }
      }
    }
  }
}

std::string Node_Key(int i, std::string_view level) {
  return (i < 0 ? "" : " ") + std::to_string(i) + "_" + std::string(level);
}

bool Path_Split(std::string_view path, std::string& name1, std::string& name2, std::string& name3) {
  name1.clear();
  name2.clear();
  name3.clear();
  if (!path.starts_with(":\\")) return false;
  path.remove_prefix(2);
  std::string* names[] = {&name1, &name2, &name3};
  // Each name takes the text up to the next separator; finding no separator ends the path
  // successfully, so ":\QIM" fills only name1.
  for (std::string* name : names) {
    const std::size_t sep = path.find('\\');
    *name = std::string(path.substr(0, sep));
    if (sep == std::string_view::npos) return true;
    path.remove_prefix(sep + 1);
  }
  // A fourth name, even an empty one after a trailing separator.
  name3.clear();
  return false;
}

namespace {

const Node_data* Entry(const std::vector<Node_data>& table, int i) {
  if (i < 0 || i >= static_cast<int>(table.size())) return nullptr;
  return &table[static_cast<std::size_t>(i)];
}

}  // namespace

int Find_Module(const TreeNodes& nodes, std::string_view a, std::string_view b,
                std::string_view c) {
  // Each module named c is accepted only when its E and V links fall inside their tables and both
  // names match exactly.
  const int count = std::min(nodes.M_Count, static_cast<int>(nodes.M_Node.size()));
  for (int i = 0; i < count; ++i) {
    const Node_data& m = nodes.M_Node[static_cast<std::size_t>(i)];
    if (m.node_text != c) continue;
    const Node_data* e = Entry(nodes.E_Node, m.parent_num);
    if (!e || e->node_text != b) continue;
    const Node_data* v = Entry(nodes.V_Node, e->parent_num);
    if (v && v->node_text == a) return i;
  }
  return -1;
}

// Example: child_count 5 over a list of 3 gives 3 slots in use; slot 1 holding 6000 with a limit
// of 5001 yields -1.
int Child_Of(const Node_data& entry, int k, int limit) {
  const int in_use = std::min(entry.child_count, static_cast<int>(entry.child_num.size()));
  if (k < 0 || k >= in_use) return -1;
  const int child = entry.child_num[static_cast<std::size_t>(k)];
  return child >= 0 && child < limit ? child : -1;
}

}  // namespace common
