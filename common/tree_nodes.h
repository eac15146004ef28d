// The node tables of the device folder tree (three folder levels, the third
// holding the modules, and the files below the modules) and the device-path
// helpers that the tree and the parameter display share. The folder tree
// fills the tables while it lists the device; the display only reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

inline constexpr int kNodeEntries = 501;       // V_Node, E_Node, M_Node: 0 to 500
inline constexpr int kFileNodeEntries = 5001;  // MF_Node: 0 to 5000
inline constexpr int kChildEntries = 501;      // children one entry may hold
inline constexpr int kLevelRoom = 500;         // entries levels 1 to 3 may fill
inline constexpr int kFileLevelRoom = 5000;    // entries level 4 may fill
inline constexpr int kFreeEntry = 32767;       // parent_num of an entry not in use

// A default entry is free.
struct Node_data {
  int parent_num = kFreeEntry;  // entry of the parent, one level up (0 for level 1)
  std::vector<int> child_num;   // entries of the children, one level down
  int child_count = 0;          // leading elements of child_num in use
  std::string node_text;        // the name, upper case
  bool folder_flag = true;      // a folder, not a file
  bool child_loaded = false;    // the children were listed from the device
  std::string node_key;         // key of the entry's node in the tree, "" none
};

struct TreeNodes {
  std::vector<Node_data> V_Node = std::vector<Node_data>(kNodeEntries);
  std::vector<Node_data> E_Node = std::vector<Node_data>(kNodeEntries);
  std::vector<Node_data> M_Node = std::vector<Node_data>(kNodeEntries);
  std::vector<Node_data> MF_Node = std::vector<Node_data>(kFileNodeEntries);
  int V_Count = 0;
  int E_Count = 0;
  int M_Count = 0;
  int MF_Count = 0;

  // Every table free and every count 0.
  void Clear();
  // Every entry free; the counts stay as they are.
  void Tree_Table_Clear();
  // Moves the entries in use of each table in front of the free ones, in
  // ascending order of their parents, keeping the parent and child links.
  void Tree_Table_Sort();

  // The table of a level: 1 V_Node, 2 E_Node, 3 M_Node, 4 MF_Node.
  std::vector<Node_data>& Level(int level);
  int& Count(int level);
  // Frees entry i of a level; its parent's child list is left alone.
  void Free(int level, int i);
};

// The tree key of entry i of a level ("V", "E", "M", "MF"): the number with
// a blank where its sign would go, then "_" and the level.
std::string Node_Key(int i, std::string_view level);

// Splits ":\A\B\C" into its names (missing ones ""). False without the
// ":\" prefix (all names "") or with more than three names (the first two
// kept, the third "").
bool Path_Split(std::string_view path, std::string& name1, std::string& name2, std::string& name3);

// The first module entry named c whose parent is b and grandparent a, -1
// when none. Links that point outside the tables are not followed.
int Find_Module(const TreeNodes& nodes, std::string_view a, std::string_view b, std::string_view c);

// Child k of entry, -1 when k or the index it holds lies outside the child
// list or the table of `limit` entries.
int Child_Of(const Node_data& entry, int k, int limit);

}  // namespace common
