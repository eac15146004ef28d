// Loads the built checker library as the program does (dlopen, dlsym) and
// gives each test a temporary folder of its own.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "checker/quenby_s2.h"

namespace checker_test {

// line, pos and aux start as this, so an output left unwritten shows.
inline constexpr std::int32_t kUnwritten = 0x5EEDBEEF;

struct Outcome {
  std::int32_t result = kUnwritten;
  std::int32_t line = kUnwritten;
  std::int32_t pos = kUnwritten;
  std::int32_t aux = kUnwritten;
  bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{result " << o.result << ", line " << o.line << ", pos " << o.pos << ", aux "
            << (o.aux == kUnwritten ? std::string("unwritten") : std::to_string(o.aux)) << "}";
}

class CheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = dlopen(CHECKER_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    form_chk_ = reinterpret_cast<quenby_s2_form_chk_fn>(dlsym(lib_, QUENBY_S2_FORM_CHK_NAME));
    ASSERT_NE(form_chk_, nullptr) << dlerror();
    std::string tmpl = (std::filesystem::temp_directory_path() / "checker_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }

  void TearDown() override {
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
    if (lib_ != nullptr) dlclose(lib_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::optional<std::string> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Outcome Check(const std::string& in, const std::string& out1, const std::string& out2,
                std::int32_t aux_before = kUnwritten) const {
    Outcome o;
    o.aux = aux_before;
    o.result = form_chk_(in.c_str(), out1.c_str(), out2.c_str(), &o.line, &o.pos, &o.aux);
    return o;
  }

  // Checks in (a file of the temporary folder) into out1.tmp and out2.tmp.
  Outcome CheckFile(const std::string& in) const {
    return Check(in, Path("out1.tmp"), Path("out2.tmp"));
  }
  std::optional<std::string> Out1() const { return Read(Path("out1.tmp")); }
  std::optional<std::string> Out2() const { return Read(Path("out2.tmp")); }

  void* lib_ = nullptr;
  quenby_s2_form_chk_fn form_chk_ = nullptr;
  std::filesystem::path dir_;
};

inline std::string HexByte(unsigned v) {
  char s[3];
  std::snprintf(s, sizeof s, "%02X", v & 0xFF);
  return s;
}

inline unsigned SumOfHex(const std::string& hex) {
  unsigned s = 0;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    s += std::stoul(hex.substr(i, 2), nullptr, 16);
  return s & 0xFF;
}

// A valid S-record (no line end) of the given type with its count and checksum.
inline std::string SRec(char type, const std::string& address, const std::string& data) {
  const unsigned count = static_cast<unsigned>((address.size() + data.size()) / 2 + 1);
  const std::string body = HexByte(count) + address + data;
  return std::string("S") + type + body + HexByte(0xFF - SumOfHex(body));
}

// A valid Intel HEX record (no line end) with its length and checksum.
inline std::string IRec(unsigned type, unsigned address, const std::string& data) {
  const std::string body = HexByte(static_cast<unsigned>(data.size() / 2)) + HexByte(address >> 8) +
                           HexByte(address) + HexByte(type) + data;
  return ":" + body + HexByte(0x100 - SumOfHex(body));
}

// n data bytes as hex text, a different pattern for each seed.
inline std::string DataHex(unsigned n, unsigned seed = 0) {
  std::string s;
  for (unsigned i = 0; i < n; ++i) s += HexByte(i * 7 + seed * 13 + 1);
  return s;
}

// The expected auxiliary number after a passing record with this checksum.
inline std::int32_t SAux(const std::string& rec) {
  return static_cast<std::int32_t>(std::stoul(rec.substr(rec.size() - 2), nullptr, 16));
}
inline std::int32_t IAux(const std::string& rec) {
  return -static_cast<std::int32_t>((0x100 - SAux(rec)) & 0xFF);
}

}  // namespace checker_test
