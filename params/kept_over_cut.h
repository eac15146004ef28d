// The tables and lists a table read replaces, given back when a break cuts
// the operation before what it read was whole and shown: the device said
// nothing, and half a read is no table. Nor is the step it failed in the
// link's word.
#pragma once

#include <string>
#include <utility>

#include "common/state.h"
#include "params/receive.h"
#include "params/records.h"

namespace params {

class KeptOverCut {
 public:
  KeptOverCut(common::ProgramState& st, ParamImages& images, DeviceLists& lists)
      : st_(st),
        images_(images),
        lists_(lists),
        found_images_(images),
        found_lists_(lists),
        found_suffix_(st.Err_Suffix) {}
  ~KeptOverCut() {
    if (whole_ || !common::Cut(st_)) return;
    images_ = std::move(found_images_);
    lists_ = std::move(found_lists_);
    st_.Err_Suffix = std::move(found_suffix_);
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
  bool whole_ = false;
};

}  // namespace params
