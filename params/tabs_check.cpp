// Checks of the edited tabs before they are decoded and sent: the buffer and
// function areas against the flash ROM area the image holds, and the ranges
// and the block layout of "Parameter Table 1".
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/hexname.h"
#include "params/display.h"
#include "params/tabs.h"

namespace params {

namespace {

const char kBufferArea[] = "Buffer Area(FUNC F5) Data";
const char kFunctionArea[] = "Device Function Area(FUNC 0) Data";
const char kBlockAddress[] = "ROM Block Address";
const char kBlockSize[] = "ROM Block Size";

// A short address text left-padded to eight digits, so that comparing texts
// compares the addresses they show.
std::string Eight(const std::string& text) {
  return text.size() < 8 ? std::string(8 - text.size(), '0') + text : text;
}

bool Outside(const std::string& address, const std::string& min, const std::string& max) {
  return address > max || address < min;
}

// x is a whole number of s (s is never 0 here).
bool Multiple(double x, double s) { return x - s * std::trunc(x / s) == 0; }

bool No_Size(const std::string& text) { return text.empty() || text == "00000000"; }

// The one report of a failed check. An automation run shows no window: the
// text becomes its result instead.
void Report_Check(platform::Form& form, common::ProgramState& state, const std::string& name) {
  const std::string text = name + "\rData Error";
  if (state.Exec_Code >= 1)
    state.Com_Err_Msg = text;
  else
    form.registry().MsgBox(text, platform::kMbOk | platform::kMbCritical, "Irregal parameter");
}

}  // namespace

int ParamTabs::Current_Tab() const { return tabs_ ? tabs_->Tab() : 0; }

std::int16_t ParamTabs::CHK_Basic() {
  const std::string& min = images_.Addr_Min;
  const std::string& max = images_.Addr_Max;
  const std::string f5_first = Eight(F_F5_F.Text()), f5_last = Eight(F_F5_L.Text());
  const std::string f0_first = Eight(F_F0_F.Text()), f0_last = Eight(F_F0_L.Text());
  std::int16_t status = 0;
  const char* name = kBufferArea;
  if (Outside(f5_first, min, max))
    status = 1;
  else if (Outside(f5_last, min, max))
    status = 2;
  else if (f5_first > f5_last)
    status = 3;
  else if (name = kFunctionArea; Outside(f0_first, min, max))
    status = 4;
  else if (Outside(f0_last, min, max))
    status = 5;
  else if (f0_first > f0_last)
    status = 7;
  if (status != 0) Report_Check(form_, state_, name);
  return status;
}

// The memory card tab has nothing to check.
std::int16_t ParamTabs::CHK_Apl() { return 0; }

std::int16_t ParamTabs::CHK_Trsf() {
  const std::string& min = images_.Addr_Min;
  const std::string& max = images_.Addr_Max;
  const std::string first = Eight(BA_F5_F.Text()), last = Eight(BA_F5_L.Text());
  std::int16_t status = 0;
  if (Outside(first, min, max))
    status = 1;
  else if (Outside(last, min, max))
    status = 2;
  else if (first > last)
    status = 3;
  if (status != 0) Report_Check(form_, state_, kBufferArea);
  return status;
}

std::int16_t ParamTabs::CHK_Tgt1() {
  std::int16_t status = 0;
  std::string name;
  auto fail = [&](std::int16_t s, const char* n) {
    status = s;
    name = n;
  };

  const double tvcc = Leading_Number(TVcc.Text());
  if (tvcc < 0.1 || tvcc > 4.5) {
    fail(2, "TVcc Thereshold");
  } else {
    const double first = common::HexToDbl(F_D6_F.Text());
    const double last = common::HexToDbl(F_D6_S.Text());
    // Reported only when nothing later fails.
    if (last < first) fail(4, "Flash ROM Last Address");

    auto sts = [this](int i) { return G_STS(i).Text(); };
    auto bsz = [this](int i) { return G_BSZ(i).Text(); };
    auto start = [&](int i) { return common::HexToDbl(sts(i)); };
    auto size = [&](int i) { return common::HexToDbl(bsz(i)); };
    bool table_failed = false;
    for (int i = 0; i < blk1::kGroups && !table_failed; ++i) {
      auto table_fail = [&](const char* n) {
        fail(5, n);
        table_failed = true;
      };
      if (sts(i).empty()) {
        if (!No_Size(bsz(i))) table_fail(kBlockAddress);
        continue;
      }
      if (No_Size(bsz(i))) {
        table_fail(kBlockAddress);
        continue;
      }
      // A size that reads as zero without being blank would divide by zero.
      if (size(i) == 0) {
        table_fail(kBlockSize);
        continue;
      }
      if (i == 0) {
        const double stored = common::HexToDbl(images_.Prm_Blk1.Get(blk1::G_STS(0)));
        if (start(0) != first + stored && start(0) != first) {
          table_fail(kBlockAddress);
          continue;
        }
      } else if (sts(i - 1).empty() || start(i - 1) >= start(i) || start(i) < first ||
                 start(i) > last) {
        table_fail(kBlockAddress);
        continue;
      }
      if (i < blk1::kGroups - 1) {
        if (!sts(i + 1).empty()) {
          const double gap = start(i + 1) - start(i);
          if (start(i + 1) < start(i) + size(i) || !Multiple(gap, size(i))) table_fail(kBlockSize);
        } else {
          const double d = start(0) - first;
          if (start(i) + size(i) - 1 - d > last || !Multiple(last + 1 - (start(i) - d), size(i)))
            table_fail(kBlockSize);
        }
      } else if (!Multiple(last - start(i) + 1, size(i))) {
        table_fail(kBlockSize);
      }
    }

    if (!table_failed) {
      const double freq = Leading_Number(MCU_Freq.Text());
      const double wdt = Leading_Number(WDT.Text());
      if (freq < 0.1 || freq > 99.9)
        fail(6, "MCU Clock Frequency");
      else if (wdt < 1 || wdt > 200)
        fail(8, "WDT Clock Period");
    }
  }
  if (status != 0) Report_Check(form_, state_, name);
  return status;
}

}  // namespace params
