// The automation interface as data: every published interface version with
// its members in order, their dispatch identifiers and revisions, and the one
// table of the methods this program serves (argument lists and operation
// codes). Each class's interface is generated from these; a method that is
// not in the method table is in no interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

inline constexpr int kVersions = 11;

// A String argument travels as D-Bus 's', a Long as 'i'.
enum class ArgType : char { kString = 's', kLong = 'i' };

struct Param {
  const char* name;
  ArgType type;
  bool by_ref;  // in and out; otherwise in only
};

class Methods;

// One argument value as it travels through the chain.
struct Value {
  ArgType type = ArgType::kString;
  std::string s;
  std::int32_t i = 0;
};

struct MethodEntry {
  const char* name;
  std::int16_t code;  // operation code; 0 for the methods without one
  std::vector<Param> params;
  // The version-11 behaviour.
  bool (Methods::*run)(std::vector<Value>& args);
};

// The methods this program serves, in version-11 order.
const std::vector<MethodEntry>& Method_Table();
const MethodEntry* Find_Method(std::string_view name);

// One member of a generated interface.
struct Member {
  const MethodEntry* method;
  std::uint32_t dispid;
};

// The published facts about a version, whatever of it is built.
struct VersionInfo {
  int version;
  std::string class_name;      // remote_class, remote_class2, ...
  std::string interface_name;  // the type library's: _remote_class, ...
  std::string revision;        // "1.3"
  std::vector<std::string>
      older;  // older identities' aliases with revision: "remote_class___v0 1.0"
};

VersionInfo Version_Info(int version);
// 1..11 for a class name, 0 for anything else.
int Version_Of_Class(std::string_view class_name);
// Every method name the version publishes, in its interface order, with its
// dispatch identifier (built or not).
std::vector<std::pair<std::string, std::uint32_t>> Published_Order(int version);
// The members of the version's interface: its published order, restricted to
// the methods served. The version-8 univ_cmd2 answers of its own and is
// served even while the version-11 method is not.
std::vector<Member> Interface(int version);

}  // namespace automation
