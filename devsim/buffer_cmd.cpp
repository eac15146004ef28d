/*
 * Implements the simulated device's buffer commands and registers them under 'U'. Each handler
 * checks its arguments, then works on the State's memory images or parameter table. It ends the
 * exchange through the Device by Complete, Fail with an error text, Reject or End. U3 and U8 keep
 * their position in a shared_ptr captured by a Capture callback, which the device calls with each
 * further character until the handler completes or rejects. ComputeBufferSums and Func8Byte serve
 * U93 and U8 and are also available to other code.
 */
#include "devsim/buffer_cmd.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "devsim/devfunc_cmd.h"
#include "devsim/device.h"
#include "devsim/layout.h"

namespace devsim {
namespace {

using layout::Field;
namespace blk1 = layout::blk1;
namespace blk2 = layout::blk2;
// The FUNCTION 8X bytes are split over two fields. Indices 0 .. count-1 run through the low field
// first, then the high field, as Func8Offset maps them.
constexpr int kFunc8Count = static_cast<int>(blk1::Func8_Low.width + blk1::Func8_High.width);

constexpr char kRangeError[] = "301:Address Error";
constexpr char kDataError[] = "302:Data Error";
// How long the QSM check runs after it has accepted the command.
constexpr Millis kQsmRunMs = 300;

constexpr char kHex[] = "0123456789ABCDEF";

// The width is fixed and digits are filled from the right, so higher digits are dropped:
// HexOf(0x1A3, 2) gives "A3".
std::string HexOf(std::uint32_t v, int digits) {
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kHex[v & 15];
  return s;
}

// Only upper-case digits count, so "a1" is not a number here.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 .. max_digits hex digits.
std::optional<std::uint32_t> ParseHex(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

// Sum of the buffer over first .. last (device addresses), the part inside
// the images.
std::uint32_t SumOver(const Memory& m, std::uint64_t first, std::uint64_t last) {
  std::uint32_t sum = 0;
  if (m.size() == 0) return 0;
  const std::uint64_t lo = std::max<std::uint64_t>(first, m.first());
  const std::uint64_t hi = std::min<std::uint64_t>(last, m.first() + m.size() - 1);
  for (std::uint64_t a = lo; a <= hi && lo <= hi; ++a)
    sum += m.buffer(static_cast<std::uint32_t>(a));
  return sum;
}

// An n below the low field's width indexes into Func8_Low, and the rest continue at Func8_High.
std::size_t Func8Offset(int n) {
  const auto low = static_cast<int>(blk1::Func8_Low.width);
  return n < low ? blk1::Func8_Low.offset + static_cast<std::size_t>(n)
                 : blk1::Func8_High.offset + static_cast<std::size_t>(n - low);
}

// "U1" first " " last " " data: the buffer from first to last takes data.
void StoreBlock(Device& d, const Command& cmd) {
  const std::string& a = cmd.args;
  const std::size_t s1 = a.find(' ');
  const std::size_t s2 = s1 == std::string::npos ? s1 : a.find(' ', s1 + 1);
  if (s2 == std::string::npos) {
    d.Fail(kDataError);
    return;
  }
  auto first = ParseHex(std::string_view(a).substr(0, s1), 8);
  auto last = ParseHex(std::string_view(a).substr(s1 + 1, s2 - s1 - 1), 8);
  auto data = ParseHex(std::string_view(a).substr(s2 + 1), 2);
  if (!first || !last || !data) {
    d.Fail(kDataError);
    return;
  }
  Memory& m = d.state().memory;
  if (*first > *last || !m.Contains(*first) || !m.Contains(*last)) {
    d.Fail(kRangeError);
    return;
  }
  for (std::uint64_t at = *first; at <= *last; ++at)
    m.buffer(static_cast<std::uint32_t>(at)) = static_cast<std::uint8_t>(*data);
  d.Complete();
}

// "U2": the buffer back to its erased state; the data file it held is gone.
void ClearBuffer(Device& d, const Command& cmd) {
  if (!cmd.args.empty()) {
    d.Reject();
    return;
  }
  auto& image = d.state().memory.buffer_image();
  std::fill(image.begin(), image.end(), Memory::kErased);
  ParamTable& t = d.state().table;
  // The current file and path fields are zeroed together with the buffer.
  std::fill_n(t.block1.begin() + blk1::Cur_File.offset, blk1::Cur_File.width, 0);
  std::fill_n(t.block2.begin() + blk2::Cur_Path.offset, blk2::Cur_Path.width, 0);
  d.Complete();
}

// A modified byte: the buffer holds another value than the flash ROM.
std::optional<std::uint32_t> NextModified(const Memory& m, std::uint64_t from, int step) {
  const std::uint64_t end = m.first() + m.size();
  // The signed loop lets a step of -1 run past the first address and stop there. A start outside
  // the image finds nothing.
  for (std::int64_t a = static_cast<std::int64_t>(from);
       a >= static_cast<std::int64_t>(m.first()) && a < static_cast<std::int64_t>(end); a += step) {
    const auto at = static_cast<std::uint32_t>(a);
    if (m.buffer(at) != m.flash(at)) return at;
  }
  return std::nullopt;
}

std::string Location(const Memory& m, std::uint32_t at) {
  // For example, "[001000 5AFF]" means the buffer holds 5A and the flash holds FF at 0x1000.
  return "[" + HexOf(at, 6) + " " + HexOf(m.buffer(at), 2) + HexOf(m.flash(at), 2) + "]";
}

// "U3": the first modified byte, then DOWN ("/") the next and UP (" ") the
// previous one; "[C]" once there is none in that direction.
void SearchModified(Device& d, const Command& cmd) {
  if (!cmd.args.empty()) {
    d.Reject();
    return;
  }
  const Memory& m = d.state().memory;
  auto found = NextModified(m, m.first(), 1);
  if (!found) {
    d.Complete();
    return;
  }
  // A shared_ptr keeps the current position alive across the characters the device passes to the
  // capture.
  auto at = std::make_shared<std::uint32_t>(*found);
  d.Answer(Location(m, *at));
  d.Capture([&d, at](char c) {
    if (c != ' ' && c != '/') {
      d.Reject();
      return;
    }
    d.Echo(c);
    const Memory& mem = d.state().memory;
    const int step = c == '/' ? 1 : -1;
    // UP at the image's first address completes instead of stepping below it.
    if (step < 0 && *at == mem.first()) {
      d.Complete();
      return;
    }
    auto next = NextModified(mem, static_cast<std::uint64_t>(*at) + step, step);
    if (!next) {
      d.Complete();
      return;
    }
    *at = *next;
    d.Answer(Location(mem, *at));
  });
}

// "U93": both sums side by side, then "[C]" with nothing behind it.
void ShowSums(Device& d, const Command& cmd) {
  if (!cmd.args.empty()) {
    d.Reject();
    return;
  }
  const BufferSums s = ComputeBufferSums(d);
  // Both sums use the same fixed width, so they show as one run of 4 or 8 digits.
  d.Answer(HexOf(s.function_area, s.digits) + HexOf(s.buffer_area, s.digits) + "\r\n");
  d.End("[C]");
}

// "U98": accepted at once, done a little later.
void QsmCheck(Device& d, const Command& cmd) {
  if (!cmd.args.empty()) {
    d.Reject();
    return;
  }
  ++d.state().qsm_checks;
  d.Accept();
  // With marks_together, the check completes together with the accept instead of 300 ms later.
  if (d.config().marks_together) {
    d.Complete();
    return;
  }
  d.After(kQsmRunMs, [&d] { d.Complete(); });
}

// "U8" NN: byte NN of FUNCTION 8X. The device shows it; hex digits typed
// then SET store it, UP and DOWN show the previous and next byte.
void Func8(Device& d, const Command& cmd) {
  auto index = ParseHex(cmd.args, 2);
  if (!index || *index >= static_cast<std::uint32_t>(kFunc8Count)) {
    d.Fail(kDataError);
    return;
  }
  struct Edit {
    int n;
    std::string typed;
  };
  auto edit = std::make_shared<Edit>(Edit{static_cast<int>(*index), {}});
  auto show = [&d, edit] {
    d.Answer("[8" + HexOf(static_cast<std::uint32_t>(edit->n), 2) + " " +
             HexOf(Func8Byte(d, edit->n), 2) + "]\r\n");
  };
  show();
  d.Capture([&d, edit, show](char c) {
    if (HexDigit(c) >= 0) {
      d.Echo(c);
      edit->typed += c;
      // Only the last two typed digits are kept: typing 1, A, 3 leaves "A3".
      if (edit->typed.size() > 2) edit->typed.erase(0, edit->typed.size() - 2);
      return;
    }
    if (c == ' ' || c == '/') {
      d.Echo(c);
      edit->typed.clear();
      // "/" moves forward and " " moves back, wrapping at both ends: UP from 0 shows byte count-1.
      edit->n = (edit->n + (c == '/' ? 1 : kFunc8Count - 1)) % kFunc8Count;
      show();
      return;
    }
    if (c != '\r') {
      d.Reject();
      return;
    }
    d.Echo(c);
    // SET with nothing typed completes without storing anything.
    if (!edit->typed.empty())
      d.state().table.block1[Func8Offset(edit->n)] =
          static_cast<std::uint8_t>(*ParseHex(edit->typed, 2));
    d.Complete();
  });
}

// A command without arguments that completes at once after fn.
template <class Fn>
Device::Handler Simple(Fn fn) {
  return [fn](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    fn(d.state());
    d.Complete();
  };
}

}  // namespace

BufferSums ComputeBufferSums(const Device& device) {
  const Memory& m = device.state().memory;
  const Config& c = device.config();
  BufferSums s;
  // SUM_MODE 0 selects 2 digits masked by 0xFF; any other value selects 4 digits masked by 0xFFFF.
  // For example, a sum of 0x1234 shows as 34 in 2-digit mode.
  s.digits = device.state().table.block1[blk1::SUM_MODE.offset] == 0 ? 2 : 4;
  const std::uint32_t mask = s.digits == 2 ? 0xFFu : 0xFFFFu;
  std::uint32_t first = 0, last = 0;
  // The function-area sum is set only when FunctionArea finds the area; otherwise it keeps
  // BufferSums' initial value.
  if (FunctionArea(device, first, last)) s.function_area = SumOver(m, first, last) & mask;
  const std::uint64_t base = c.flash_first;
  // The buffer range is given relative to flash_first.
  s.buffer_area = SumOver(m, base + c.buffer_first, base + c.buffer_last) & mask;
  return s;
}

std::uint8_t Func8Byte(const Device& device, int n) {
  return device.state().table.block1[Func8Offset(n)];
}

void RegisterBufferCommands(Device& device) {
  device.Register('U', "1", StoreBlock);
  device.Register('U', "2", ClearBuffer);
  device.Register('U', "3", SearchModified);
  device.Register('U', "93", ShowSums);
  device.Register('U', "98", QsmCheck);
  device.Register('U', "E0", Simple([](State& s) { ++s.e0_runs; }));
  device.Register('U', "95", Simple([](State& s) { s.tone_on = !s.tone_on; }));
  device.Register('U', "91", Simple([](State& s) { ++s.beeps; }));
  device.Register('U', "8", Func8);
}

}  // namespace devsim
