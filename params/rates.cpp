/*
 * Fills the UART and CSI baud-rate boxes and their name and code tables. Version strings decide
 * which rates are offered, and the edit flag offers every rate. Most codes come from the order in
 * which Counter adds the rates.
 */
#include "params/rates.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "common/hexname.h"

namespace params {

namespace {

// Leading blanks are skipped and reading stops at the first non-digit, so " 12a" gives 12 and text
// without digits gives 0.
int LeadingDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    v = v * 10 + (text[i] - '0');
  return v;
}

// Counted entries: the code is the entry's index.
struct Counter {
  std::array<std::string, kRateEntries>& names;
  std::array<std::string, kRateEntries>& codes;
  platform::ComboBox& box;
  int n = 0;

  void Add(const char* name, int position = -1) {
    names[n] = name;
    codes[n] = Code4(n);
    ++n;
    box.AddItem(name, position);
  }
};

}  // namespace

int Ver_Hex(std::string_view ver) {
  ver = ver.substr(0, 4);
  int v = 0;
  std::size_t digits = 0;
  for (char c : ver) {
    int d = common::HexDigitValue(c);
    if (d < 0) break;
    v = v * 16 + d;
    ++digits;
  }
  // Four digits are read as signed 16 bits: "1300" gives 0x1300 and "FFFF" gives -1, while "13x"
  // gives 0x13.
  if (digits == 4) return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  return v;
}

int Ver_Decimal(std::string_view ver) { return LeadingDecimal(ver.substr(0, 4)); }

int Ver_Major(std::string_view ver) { return LeadingDecimal(ver.substr(0, 2)); }

std::string Code4(int value) {
  char buf[8];
  // Only the low 16 bits are printed, in upper case: 10 gives "000A".
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(value) & 0xFFFFu);
  return buf;
}

void UART_Baud_Fill(RateTables& tables, platform::ComboBox& box, const RateInputs& in) {
  box.Clear();
  Counter c{tables.UART_Baud_Name, tables.UART_Baud_Code, box};
  for (const char* name :
       {"2400", "4800", "9600", "19200", "31250", "38400", "57600", "62500", "76800"})
    c.Add(name);
  const bool a = in.edit || Ver_Decimal(in.Module_Ver) >= 100;
  // 10400 takes index 9, so 115200 is coded 000A with it and 0009 without it.
  if (a) c.Add("10400", 3);
  const bool b = in.edit || Ver_Hex(in.Pramble_Ver) >= 0x1300;
  if (b)
    for (const char* name : {"115200", "125000", "153600", "230400", "250000", "307200", "460800",
                             "500000", "614400", "1000000", "2000000"})
      c.Add(name);
}

void CSI_Baud_Fill(RateTables& tables, platform::ComboBox& box, const RateInputs& in) {
  box.Clear();
  Counter c{tables.CSI_Baud_Name, tables.CSI_Baud_Code, box};
  for (const char* name : {"500K", "250K", "125K", "62.5K"}) c.Add(name);
  if (in.edit || Ver_Decimal(in.Module_Ver) >= 100) {
    c.Add("1.25M", 0);
    c.Add("850K", 1);
  }
  if (in.Prm_Head.substr(0, 2) != "80") return;
  if (!in.edit && Ver_Hex(in.Pramble_Ver) < 0x1300) {
    for (const char* name : {"2.5M", "3.3M", "5M"}) c.Add(name, 0);
    return;
  }
  struct Fixed {
    int index;
    const char* name;
    int position;
  };
  // These indices are fixed rather than counted, so 10M is coded 0009 whatever was added before.
  for (const Fixed& f :
       {Fixed{10, "1M", 1}, Fixed{11, "2M", 0}, Fixed{6, "2.5M", 0}, Fixed{7, "3.3M", 0},
        Fixed{12, "4M", 0}, Fixed{8, "5M", 0}, Fixed{13, "8M", 0}, Fixed{9, "10M", 0}}) {
    tables.CSI_Baud_Name[f.index] = f.name;
    tables.CSI_Baud_Code[f.index] = Code4(f.index);
    box.AddItem(f.name, f.position);
  }
}

}  // namespace params
