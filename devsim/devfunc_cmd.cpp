// The device functions run for the configured time and then act on the
// images. Verifying functions stop at a mismatch with the address and both
// bytes in brackets and a "CONT" prompt; the UP key (" ") goes on from the
// next address, RESET (ESC) abandons the function.
#include "devsim/devfunc_cmd.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "devsim/device.h"
#include "devsim/layout.h"

namespace devsim {
namespace {

enum class Function { kErase, kBlank, kProgram, kRead, kEpr, kCopy };

const char kAreaError[] = "130:Device Function Area Error";
const char kBlankError[] = "131:Blank Check Error";
const char kVerifyStop[] = "132:Verify Error CONT";

// Reads the field's bytes big-endian, so 01 20 00 gives 0x012000.
std::uint32_t Number(const ParamTable& t, layout::Field f) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < f.width; ++i) v = (v << 8) | t.block1[f.offset + i];
  return v;
}

// Formats up to three unsigned values; the result is limited to 63 characters.
std::string Format(const char* pattern, unsigned a, unsigned b = 0, unsigned c = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, a, b, c);
  return buf;
}

// A listed weak cell holding 0xA5 reads back as 0xA4. The flash itself keeps the programmed value.
std::uint8_t VerifyRead(const Device& d, std::uint32_t address) {
  const std::vector<std::uint32_t>& weak = d.config().functions.weak_cells;
  const std::uint8_t v = d.state().memory.flash(address);
  return std::find(weak.begin(), weak.end(), address) != weak.end() ? v ^ 0x01 : v;
}

struct Run {
  Function function;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// Erase, blank and copy end with "[C]" alone; program, read and E.P.R. send the sum lines first.
void Finish(Device& d, const Run& run) {
  if (run.function == Function::kErase || run.function == Function::kBlank ||
      run.function == Function::kCopy) {
    d.Complete();
    return;
  }
  const FunctionSums sums = SumOfFunctionArea(d);
  // The 16-bit sum is shown as four hex digits, for example "[SUM02FD]".
  std::string lines = Format("[SUM%04X]\r\n", sums.sum);
  if (d.config().functions.wide_sum) lines += Format("[WSUM%08X]\r\n", sums.wsum);
  d.Answer(lines);
  d.Complete();
}

// Compares the buffer with the device from `from` on; stops at a mismatch
// until the host's next key.
void Verify(Device& d, std::shared_ptr<Run> run, std::uint32_t from) {
  Memory& m = d.state().memory;
  // A 64-bit counter, so a last address of 0xFFFFFFFF still ends the loop.
  for (std::uint64_t a = from; a <= run->last; ++a) {
    const auto address = static_cast<std::uint32_t>(a);
    const std::uint8_t want = m.buffer(address);
    const std::uint8_t got = VerifyRead(d, address);
    if (want == got) continue;
    // Only the low 24 bits of the address are shown. The whole text, through the stop prompt, is
    // the end-marked part, and "%" follows it.
    d.Marked(Format("[%06X %02X%02X]\r\n", address & 0xFFFFFF, want, got) + kVerifyStop + "%");
    // Keys other than the space are ignored. A mismatch at the last address finishes at once
    // instead of resuming from address+1.
    d.Capture([&d, run, address](char c) {
      if (c != ' ') return;
      d.EndCapture();
      if (address == run->last) {
        Finish(d, *run);
        return;
      }
      Verify(d, run, address + 1);
    });
    return;
  }
  Finish(d, *run);
}

void Execute(Device& d, std::shared_ptr<Run> run) {
  Memory& m = d.state().memory;
  // Both lambdas run only inside this call, so capturing m and run by reference stays valid.
  auto erase = [&] {
    for (std::uint64_t a = run->first; a <= run->last; ++a)
      m.flash(static_cast<std::uint32_t>(a)) = Memory::kErased;
  };
  auto copy = [&](bool to_flash) {
    for (std::uint64_t a = run->first; a <= run->last; ++a) {
      const auto address = static_cast<std::uint32_t>(a);
      if (to_flash)
        m.flash(address) = m.buffer(address);
      else
        m.buffer(address) = m.flash(address);
    }
  };
  switch (run->function) {
    case Function::kErase:
      erase();
      Finish(d, *run);
      return;
    case Function::kBlank:
      // Fails at the first byte that is not erased and writes nothing.
      for (std::uint64_t a = run->first; a <= run->last; ++a) {
        if (m.flash(static_cast<std::uint32_t>(a)) != Memory::kErased) {
          d.Fail(kBlankError);
          return;
        }
      }
      Finish(d, *run);
      return;
    case Function::kRead:
      copy(false);
      Finish(d, *run);
      return;
    case Function::kProgram:
      copy(true);
      // Program writes the buffer to flash and then verifies it, so only weak cells can mismatch.
      Verify(d, run, run->first);
      return;
    case Function::kEpr:
      erase();
      copy(true);
      Verify(d, run, run->first);
      return;
    case Function::kCopy:
      // Copy reads flash into the buffer and then verifies, so again only weak cells can mismatch.
      copy(false);
      Verify(d, run, run->first);
      return;
  }
}

void Register(Device& device, const char* word, Function function) {
  device.Register('V', word, [function](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    auto run = std::make_shared<Run>();
    run->function = function;
    // The area is looked up only when start runs, so a table change during the run time is
    // honoured.
    auto start = [&d, run] {
      if (!FunctionArea(d, run->first, run->last)) {
        d.Fail(kAreaError);
        return;
      }
      Execute(d, run);
    };
    // In marks_together mode the device accepts and runs at once, ignoring run_ms.
    if (d.config().marks_together) {
      d.Accept();
      start();
      return;
    }
    // "[D]" goes out before the run time and the result after it.
    if (d.config().functions.accept_first) d.Accept();
    // No run time: the answer goes out with the last echo.
    if (d.config().functions.run_ms <= 0)
      start();
    else
      d.After(d.config().functions.run_ms, start);
  });
}

}  // namespace

bool FunctionArea(const Device& device, std::uint32_t& first, std::uint32_t& last) {
  const ParamTable& t = device.state().table;
  const Memory& m = device.state().memory;
  // Area offsets are relative to the image's first address: a base of 0x100000 with offsets 0 and
  // 0xFFFF gives 0x100000..0x10FFFF.
  const std::uint64_t base = m.first();
  const std::uint64_t from = base + Number(t, layout::blk1::Func_Area_First);
  const std::uint64_t to = base + Number(t, layout::blk1::Func_Area_Last);
  // The sums are 64-bit, so a base plus an offset beyond 32 bits is caught instead of wrapping.
  if (from > to || to > 0xFFFFFFFFu) return false;
  first = static_cast<std::uint32_t>(from);
  last = static_cast<std::uint32_t>(to);
  return m.Contains(first, static_cast<std::size_t>(to - from) + 1);
}

FunctionSums SumOfFunctionArea(const Device& device) {
  FunctionSums sums;
  std::uint32_t first = 0, last = 0;
  // When the area is unusable, both sums stay 0.
  if (!FunctionArea(device, first, last)) return sums;
  // wsum wraps at 2^32 and sum keeps its low 16 bits; bytes FF FF FF give wsum 0x2FD and sum
  // 0x02FD.
  for (std::uint64_t a = first; a <= last; ++a)
    sums.wsum += device.state().memory.flash(static_cast<std::uint32_t>(a));
  sums.sum = static_cast<std::uint16_t>(sums.wsum);
  return sums;
}

void RegisterDeviceFunctions(Device& device) {
  Register(device, "C", Function::kErase);
  Register(device, "9", Function::kBlank);
  Register(device, "D", Function::kProgram);
  Register(device, "E", Function::kRead);
  Register(device, "F", Function::kEpr);
  Register(device, "8", Function::kCopy);
}

}  // namespace devsim
