// The table read's records ("U62", "U64", "U66") reaching the host in
// pieces cut at seeded places around their marks and line endings, on both
// links and every storage model: the read holds what it holds on whole
// reads, and leaves the device owed nothing and the link clean for the next
// command.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "params/receive.h"
#include "tests/support/link_bench.h"

namespace params {
namespace receive_pieces {
namespace {

using testsupport::LinkBench;

// What a read left: its images, lists and what it sent the device.
struct Read {
  bool ok = false;
  std::string lines1, lines2, info;  // the blocks' images and the information record
  std::vector<std::string> files, controls, folders;
  long acks = 0;  // "@" the read and the handshake after it sent
  long escapes = 0;
  std::vector<std::string> errors;
};

Read Read_Table(char kind, int generation, bool serial, std::uint32_t seed) {
  devsim::Config c;
  c.kind = kind;
  c.generation = generation;
  LinkBench b(c);
  if (serial)
    b.OpenSerial();
  else
    b.OpenEthernet();
  Read r;
  if (b.link.Reset_ESC() != 1) return r;
  b.device.config().pieces = seed;
  ParamImages images;
  DeviceLists lists;
  TableReceiver reader(b.link, images, lists, b.boxes);
  const std::size_t mark = b.HostBytes().size();
  r.ok = reader.Para_Rcv() && !b.state.D_Pending && b.link.Reset_ESC() == 1;
  b.RunFor(10);
  const std::string sent = b.HostBytes().substr(mark);
  r.acks = std::count(sent.begin(), sent.end(), '@');
  r.escapes = std::count(sent.begin(), sent.end(), '\x1b');
  r.lines1 = AssembleImage(images.Rcv_Lines1.text(), kBlockLines);
  r.lines2 = AssembleImage(images.Rcv_Lines2.text(), kBlockLines);
  r.info = images.Mod_Info.text();
  r.files = lists.Mod_File_List;
  r.controls = lists.Ctrl_File_List;
  r.folders = lists.Mod_Folder_List;
  r.errors = b.device.protocol_errors();
  return r;
}

TEST(TableReadInPieces, RecordsReadInPiecesHoldWhatAWholeReadHolds) {
  const struct {
    char kind;
    int generation;
  } models[] = {{'P', 0}, {'D', 1}, {'C', 2}};
  for (const bool serial : {false, true}) {
    for (const auto& m : models) {
      const Read whole = Read_Table(m.kind, m.generation, serial, 0);
      ASSERT_TRUE(whole.ok);
      for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(std::string(serial ? "RS-232C" : "Ethernet") + ", kind " + m.kind +
                     ", pieces of seed " + std::to_string(seed));
        const Read r = Read_Table(m.kind, m.generation, serial, seed);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.lines1, whole.lines1);
        EXPECT_EQ(r.lines2, whole.lines2);
        EXPECT_EQ(r.info, whole.info);
        EXPECT_EQ(r.files, whole.files);
        EXPECT_EQ(r.controls, whole.controls);
        EXPECT_EQ(r.folders, whole.folders);
        EXPECT_EQ(r.acks, whole.acks);
        // The handshake after the read had its answer at once.
        EXPECT_EQ(r.escapes, 1);
        EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
      }
    }
  }
}

}  // namespace
}  // namespace receive_pieces
}  // namespace params
