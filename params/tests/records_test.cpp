/*
 * Checks the fixed-length hex text records and the parameter lines cut from them. A FixedText
 * keeps its length through every write: short values are blank-padded, long ones cut, and writes
 * past the end dropped. Fields are byte offsets and widths, so each one covers twice as many hex
 * characters. Each record is cut into lines of 32 data bytes, a check byte and CRLF, and the lines
 * can be joined back into the same image. SendBuf_Make fills the send buffers from the images,
 * with block two only on nonzero generations.
 */
#include "params/records.h"

#include <gtest/gtest.h>

#include <string>

#include "common/hexname.h"
#include "params/fields.h"

namespace params {
namespace {

// One Assign call on an eight-character text of '0's, with the expected full text afterwards.
struct SliceCase {
  const char* name;
  std::size_t pos, len;
  std::string value;
  std::string after;  // the whole 8-character text afterwards
};

TEST(FixedText, AssignKeepsTheLength) {
  // Position and length are clamped to the text: an npos length reaches only to the end, and a
  // start at or past the end writes nothing.
  const SliceCase cases[] = {
      {"exact", 2, 4, "ABCD", "00ABCD00"},
      {"short value padded with blanks", 2, 4, "AB", "00AB  00"},
      {"long value cut", 2, 4, "ABCDEF", "00ABCD00"},
      {"empty value blanks the slice", 0, 3, "", "   00000"},
      {"slice reaching past the end", 6, 4, "ABCD", "000000AB"},
      {"slice starting past the end", 8, 2, "AB", "00000000"},
      {"huge length", 4, std::string::npos, "1", "00001   "},
  };
  for (const auto& c : cases) {
    FixedText t(8, '0');
    t.Assign(c.pos, c.len, c.value);
    EXPECT_EQ(t.text(), c.after) << c.name;
    EXPECT_EQ(t.size(), 8u) << c.name;
  }
}

TEST(FixedText, SliceIsBoundsChecked) {
  FixedText t(6, ' ');
  t.AssignAll("ABCDEF");
  EXPECT_EQ(t.Slice(1, 3), "BCD");
  // A length running past the end returns only what is there, and a start at or past the end
  // returns an empty string.
  EXPECT_EQ(t.Slice(4, 10), "EF");
  EXPECT_EQ(t.Slice(6, 1), "");
  EXPECT_EQ(t.Slice(std::string::npos, 2), "");
}

TEST(FixedText, FieldsAreByteSlicesOfTheHexText) {
  // 1024 bytes of record become 2048 hex characters, all '0'.
  FixedText blk = HexRecord(blk1::kBytes);
  ASSERT_EQ(blk.size(), 2048u);
  blk.Set(blk1::Rom_First, "00100000");
  // The name's hex text is '0'-padded to the field's 40 characters, unlike the blank padding Set
  // gives a short value.
  blk.Set(blk1::Cm_Name, common::MojiToByte("MVR", 40));
  blk.Set(blk1::G_BSZ(13), "0001");  // short: blank-padded
  EXPECT_EQ(blk.Slice(0x078 * 2, 8), "00100000");
  EXPECT_EQ(blk.Get(blk1::Cm_Name), "4D5652" + std::string(34, '0'));
  EXPECT_EQ(common::ByteToMoji(blk.Get(blk1::Cm_Name)), "MVR");
  // Group 13 begins at byte 0x194 + 8 × 13 = 0x1FC, so the size field covers characters 1016 to
  // 1023, and "0001" fills the first four.
  EXPECT_EQ(blk.Slice((0x194 + 8 * 13) * 2, 8), "0001    ");
  // Neighbours are untouched.
  EXPECT_EQ(blk.Get(blk1::G_STS(13)), "00000000");
  EXPECT_EQ(blk.Slice(0x07C * 2, 2), "00");
  EXPECT_EQ(blk.size(), 2048u);
}

TEST(FixedText, FieldPastTheRecordEndIsHarmless) {
  // An eight-character record, too small for Mod_Path, so Set drops the write and Get returns an
  // empty string.
  FixedText small = HexRecord(4);
  small.Set(info::Mod_Path, "4142");
  EXPECT_EQ(small.text(), "00000000");
  EXPECT_EQ(small.Get(info::Mod_Path), "");
}

TEST(FieldMap, FieldsLieInsideTheirRecords) {
  const Field b1[] = {
      blk1::Prm_Head,  blk1::MCU_Type,    blk1::Def_Load_Code, blk1::Flash_Size, blk1::Cm_Name,
      blk1::Rom_First, blk1::Verify_MODE, blk1::ld_chk,        blk1::Prm_Ver,    blk1::MP_NM,
      blk1::FUNC8_1_0, blk1::Cur_File,    blk1::F_F5_L,        blk1::FUNC8_1_64, blk1::Parity,
      blk1::G_BSZ(13), blk1::FUNC_D7,     blk1::MCU_OPMD,      blk1::WDT};
  for (const auto& f : b1) EXPECT_LE(f.offset + f.width, blk1::kBytes) << f.offset;
  EXPECT_EQ(blk1::G_BSZ(13).offset + 4, 0x200u);  // the group table ends where FUNC_D1 begins
  EXPECT_LE(blk2::Cur_Path.offset + blk2::Cur_Path.width, blk2::FUNC8_1_80.offset);
  EXPECT_EQ(info::Mod_Path.offset + info::Mod_Path.width, 0x320u);
  // The lines carry 576 bytes, which is 1152 characters; the last 224 bytes of Mod_Path, up to
  // 0x320, lie behind them.
  EXPECT_EQ(info::Mod_Path.offset + 32, info::kLineBytes);  // the lines carry its first 32 bytes
}

struct LineCase {
  const char* name;
  std::string data;
  std::string check;
};

// The check byte makes the 32 data bytes plus the check sum to 0 mod 256; for example, FF + FF +
// 01 = 0x1FF, whose low byte FF needs check 01.
TEST(ParamLine, MakeGivesTheCheckThatSumsToZero) {
  const LineCase cases[] = {
      {"all zero", std::string(64, '0'), "00"},
      {"sum 0x1FF", "FF" + std::string(58, '0') + "FF01", "01"},
      {"single byte 01", "01" + std::string(62, '0'), "FF"},
      {"sum a multiple of 256", "80" + std::string(60, '0') + "80", "00"},
      {"short data blank-padded", "0A", "F6"},
  };
  for (const auto& c : cases) {
    std::string line = Param_Line_Make(c.data);
    ASSERT_EQ(line.size(), kLineChars) << c.name;
    EXPECT_EQ(line.substr(64, 2), c.check) << c.name;
    EXPECT_EQ(line.substr(66), "\r\n") << c.name;
    // Param_Line_Check runs only on lines built from full 64-character data.
    if (c.data.size() == 64) {
      EXPECT_TRUE(common::Param_Line_Check(line)) << c.name;
    }
  }
}

TEST(ParamLine, CheckCatchesAChangedByte) {
  std::string line =
      Param_Line_Make("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF");
  ASSERT_TRUE(common::Param_Line_Check(line));
  // Changing one digit changes one byte's value, so the sum no longer reaches zero.
  line[10] = line[10] == '0' ? '1' : '0';
  EXPECT_FALSE(common::Param_Line_Check(line));
}

// A block with a different byte in every position shows any shift or
// mix-up of lines.
std::string PatternHex(std::size_t bytes, int seed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < bytes; ++i) {
    // Byte i is (7i + seed) mod 256, and since 7 is odd, any 256 bytes in a row differ; with seed
    // 3, byte 1 is 10, written "0A".
    const unsigned b = (i * 7 + static_cast<unsigned>(seed)) & 255;
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

TEST(ImageLines, CutAndAssembleRoundTrip) {
  ParamImages p;
  p.Prm_Blk1.AssignAll(PatternHex(blk1::kBytes, 3));
  auto lines = CutLines<kBlockLines>(p.Prm_Blk1);
  std::string joined;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_TRUE(common::Param_Line_Check(lines[k])) << k;
    EXPECT_EQ(lines[k].substr(0, 64), p.Prm_Blk1.Slice(64 * k, 64)) << k;  // bytes 32k..32k+31
    joined += lines[k];
  }
  p.Rcv_Lines1.AssignAll(joined);
  // 32 lines of 68 characters are followed by a list of 128 names of 13 characters, which
  // AssignAll pads with blanks.
  EXPECT_EQ(p.Rcv_Lines1.size(), 32u * 68 + 128 * 13);  // the name list behind the lines is blank
  EXPECT_EQ(p.U97_Name(0), std::string(13, ' '));

  FixedText rebuilt = HexRecord(blk1::kBytes);
  // AssembleImage drops each line's check and CRLF and joins the 64 data characters back in order.
  rebuilt.AssignAll(AssembleImage(p.Rcv_Lines1.text(), kBlockLines));
  EXPECT_EQ(rebuilt.text(), p.Prm_Blk1.text());
}

TEST(ImageLines, ModuleInformationLinesFillItsFirst576Bytes) {
  ParamImages p;
  p.Mod_Info.Set(info::Mod_Path, std::string(512, 'E'));  // the tail the lines do not carry
  FixedText src = HexRecord(info::kLineBytes);
  src.AssignAll(PatternHex(info::kLineBytes, 5));
  std::string joined;
  for (const auto& l : CutLines<kInfoLines>(src)) joined += l;
  p.Rcv_Info_Lines.AssignAll(joined);
  // The 18 info lines rebuild only the first 1152 characters, so the Mod_Path tail written above
  // stays in place.
  p.Mod_Info.Assign(0, 2 * info::kLineBytes, AssembleImage(p.Rcv_Info_Lines.text(), kInfoLines));
  EXPECT_EQ(p.Mod_Info.Slice(0, 1152), src.text());
  EXPECT_EQ(p.Mod_Info.Slice(1152, 448), std::string(448, 'E'));
  EXPECT_EQ(p.Mod_Info.size(), 1600u);
}

TEST(ImageLines, ShortBufferAssemblesWithBlanks) {
  std::string one = Param_Line_Make(std::string(64, 'A'));
  // A second line of just "12" is blank-padded, and the third line, which is missing, becomes 64
  // blanks.
  std::string img = AssembleImage(one + "12", 3);
  ASSERT_EQ(img.size(), 192u);
  EXPECT_EQ(img.substr(0, 64), std::string(64, 'A'));
  EXPECT_EQ(img.substr(64, 64), "12" + std::string(62, ' '));
  EXPECT_EQ(img.substr(128), std::string(64, ' '));
}

TEST(ParamImages, InstancesAreIndependent) {
  ParamImages a, b;
  a.Prm_Blk1.Set(blk1::Prm_Head, "80");
  a.Dev_Gen = 2;
  EXPECT_EQ(b.Prm_Blk1.Get(blk1::Prm_Head), "00");
  EXPECT_EQ(b.Dev_Gen, 0);
}

TEST(SendBufMake, BlockTwoOnlyOnGenerationsThatHaveIt) {
  for (std::int16_t gen : {0, 1, 2}) {
    ParamImages p;
    p.Dev_Gen = gen;
    p.Prm_Blk2.AssignAll(std::string(2 * blk2::kBytes, '1'));
    p.SendBuf2.fill("old");
    // Block one comes from the all-zero default image.
    SendBuf_Make(p);
    // An all-zero image gives lines of zeros with check "00".
    EXPECT_EQ(p.SendBuf1[0], std::string(64, '0') + "00\r\n");
    EXPECT_EQ(p.SendBuf1[31], p.SendBuf1[0]);
    if (gen == 0) {
      EXPECT_EQ(p.SendBuf2[0], "old");
    } else {
      // Each byte of block two is 0x11, so 32 bytes sum to 0x220, and the check is 0x100 − 0x20 =
      // E0.
      EXPECT_EQ(p.SendBuf2[5], std::string(64, '1') + "E0\r\n") << gen;
    }
  }
}

}  // namespace
}  // namespace params
