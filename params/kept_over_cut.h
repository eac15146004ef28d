// The tables and lists a table read replaces, given back when a break cuts
// the operation before what it read was whole and shown: the device said
// nothing, and half a read is no table. Nor is the step it failed in the
// link's word. An operation whose read before its send only checks the
// device keeps them over its failure too: a table the device refused, or
// never took, leaves what the program knew as the operation found it.
#pragma once

#include <string>
#include <utility>

#include "common/state.h"
#include "params/receive.h"
#include "params/records.h"

namespace params {

class KeptOverCut {
 public:
  enum class Over {
    kCut,      // a cut gives them back
    kFailure,  // any end before Whole() gives them back
  };

  KeptOverCut(common::ProgramState& st, ParamImages& images, DeviceLists& lists,
              Over over = Over::kCut)
      : st_(st),
        images_(images),
        lists_(lists),
        found_images_(images),
        found_lists_(lists),
        found_suffix_(st.Err_Suffix),
        over_(over) {}
  ~KeptOverCut() {
    if (whole_) return;
    const bool cut = common::Cut(st_);
    if (!cut && over_ == Over::kCut) return;
    images_ = std::move(found_images_);
    // The overflow text is the operation's word to its caller, not a list.
    found_lists_.List_Full_Msg = std::move(lists_.List_Full_Msg);
    lists_ = std::move(found_lists_);
    // A failure's step is the link's word; a cut's is not.
    if (cut) st_.Err_Suffix = std::move(found_suffix_);
  }
  KeptOverCut(const KeptOverCut&) = delete;
  KeptOverCut& operator=(const KeptOverCut&) = delete;

  // What was read stands.
  bool Whole() {
    whole_ = true;
    return true;
  }

 private:
  common::ProgramState& st_;
  ParamImages& images_;
  DeviceLists& lists_;
  ParamImages found_images_;
  DeviceLists found_lists_;
  std::string found_suffix_;
  Over over_;
  bool whole_ = false;
};

}  // namespace params
