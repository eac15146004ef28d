// A host file opened with fopen and closed on every way out of the scope
// that holds it.
#pragma once

#include <cstdio>
#include <memory>

namespace devfunc {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FileStream = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace devfunc
