#include "common/tree_nodes.h"

#include <algorithm>

namespace common {

void TreeNodes::Clear() {
  for (auto* table : {&V_Node, &E_Node, &M_Node, &MF_Node})
    std::fill(table->begin(), table->end(), Node_data{});
  V_Count = E_Count = M_Count = MF_Count = 0;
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
  for (std::string* name : names) {
    const std::size_t sep = path.find('\\');
    *name = std::string(path.substr(0, sep));
    if (sep == std::string_view::npos) return true;
    path.remove_prefix(sep + 1);
  }
  // A fourth name, even an empty one after a trailing separator.
  name1.clear();
  name2.clear();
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

int Child_Of(const Node_data& entry, int k, int limit) {
  const int in_use = std::min(entry.child_count, static_cast<int>(entry.child_num.size()));
  if (k < 0 || k >= in_use) return -1;
  const int child = entry.child_num[static_cast<std::size_t>(k)];
  return child >= 0 && child < limit ? child : -1;
}

}  // namespace common
