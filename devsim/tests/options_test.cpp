/*
 * Drives ParseOptions, which fills an Options from an argument list and returns "" on success or
 * the text of the first problem it finds. One table checks the accepted and refused argument sets.
 * The other tests check the defaults, the fields each option fills, and how fault and pace specs
 * split on ':', '=' and ','. Several tests reuse one Options object across calls. They expect each
 * parse to start over: a fault or generation from an earlier call does not remain.
 */
#include "devsim/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace devsim {
namespace {

// One table row: the arguments, and the exact message ParseOptions must return for them.
struct Case {
  std::vector<std::string> args;
  std::string error;  // "" for success
};

TEST(OptionsTest, AcceptsAndRejects) {
  const Case cases[] = {
      {{"--tcp", "0"}, ""},
      {{"--pty", "--kind", "P"}, ""},
      {{"--pty", "--kind", "D", "--gen", "1"}, ""},
      {{"--pty", "--no-module-info"}, ""},
      {{}, "give --tcp PORT or --pty"},
      {{"--tcp"}, "--tcp needs a value"},
      {{"--tcp", "70000"}, "--tcp needs a port number"},
      {{"--pty", "--kind", "C", "--gen", "1"},
       "generation 2 goes with device kind C, and kind C with generation 2"},
      {{"--pty", "--level", "12"}, "--level needs one character"},
      {{"--pty", "--split", "UCA6:2"}, "--split needs KEY:AT:MS"},
      {{"--pty", "--late-echo", "C"}, "--late-echo needs CHAR:MS"},
      {{"--pty", "--refuse", "UCA6"}, "--refuse needs KEY=TEXT"},
      {{"--pty", "--bogus", "1"}, "unknown option --bogus"},
      {{"--pty", "--upload-refuse", "64"}, "--upload-refuse needs a line from 0 to 63"},
      {{"--pty", "--upload-slow", "-2"}, "--upload-slow needs MS[:EVERY]"},
      {{"--pty", "--upload-slow", "100:0"}, "--upload-slow needs MS[:EVERY]"},
      {{"--pty", "--pieces", "0"}, "--pieces needs a seed from 1"},
  };
  for (const auto& c : cases) {
    Options options;
    EXPECT_EQ(ParseOptions(c.args, options), c.error) << ::testing::PrintToString(c.args);
  }
}

// A switch leaves the device as it is unless given: the read header names
// the full path, and a break with no script running is rejected.
TEST(OptionsTest, SwitchesAreOffUnlessGiven) {
  // Pairs a flag with an accessor that reads the one field the flag should set, so a single loop
  // can cover every switch.
  struct Switch {
    const char* flag;
    bool (*on)(const Options&);
  } switches[] = {
      {"--read-bare-name", [](const Options& o) { return o.config.sends.bare_path_name; }},
      {"--quiet-break", [](const Options& o) { return o.config.qsv.quiet_break; }},
      {"--marks-together", [](const Options& o) { return o.config.marks_together; }},
  };
  for (const Switch& w : switches) {
    SCOPED_TRACE(w.flag);
    Options options;
    // The same Options is parsed first without the flag, to see the default is off, and then with
    // it.
    ASSERT_EQ(ParseOptions({"--pty"}, options), "");
    EXPECT_FALSE(w.on(options));
    ASSERT_EQ(ParseOptions({"--pty", w.flag}, options), "");
    EXPECT_TRUE(w.on(options));
  }
}

// Without --pieces the seed stays 0; a given seed is stored as it stands.
TEST(OptionsTest, PiecesTakeTheirSeed) {
  Options options;
  ASSERT_EQ(ParseOptions({"--pty"}, options), "");
  EXPECT_EQ(options.config.pieces, 0u);
  ASSERT_EQ(ParseOptions({"--pty", "--pieces", "42"}, options), "");
  EXPECT_EQ(options.config.pieces, 42u);
}

// Kind P gives generation 0. With no --kind the generation becomes 2, so the value from the
// earlier parse is not kept.
TEST(OptionsTest, GenerationFollowsTheKindUnlessGiven) {
  Options options;
  ASSERT_EQ(ParseOptions({"--pty", "--kind", "P"}, options), "");
  EXPECT_EQ(options.config.generation, 0);
  ASSERT_EQ(ParseOptions({"--pty"}, options), "");
  EXPECT_EQ(options.config.generation, 2);
}

// Names such as ESC and CR become their control bytes. ANY becomes an empty key in a reply fault
// and -1 in an echo fault. Text after the first '=' or after the numeric fields keeps its own
// colons. Repeated --log values collect in order.
TEST(OptionsTest, FaultsNameControlCharactersAndKeepColonsInTexts) {
  Options options;
  ASSERT_EQ(ParseOptions({"--tcp", "4000", "--refuse", "ESC=150:Busy: try later", "--split",
                          "ANY:3:250", "--close", "UCA6:1", "--late-echo", "CR:400:2",
                          "--drop-echo", "ANY", "--log", "A.LOG", "--log", "B.LOG"},
                         options),
            "");
  EXPECT_EQ(options.port, 4000);
  ASSERT_EQ(options.refusals.size(), 1u);
  EXPECT_EQ(options.refusals[0].key, "\x1b");
  EXPECT_EQ(options.refusals[0].text, "150:Busy: try later");
  ASSERT_EQ(options.reply_faults.size(), 2u);
  EXPECT_EQ(options.reply_faults[0].key, "");
  EXPECT_EQ(options.reply_faults[0].at, 3u);
  EXPECT_EQ(options.reply_faults[0].delay_ms, 250);
  EXPECT_EQ(options.reply_faults[1].action, ReplyFault::Action::kClose);
  ASSERT_EQ(options.echo_faults.size(), 2u);
  EXPECT_EQ(options.echo_faults[0].ch, '\r');
  EXPECT_EQ(options.echo_faults[0].delay_ms, 400);
  EXPECT_EQ(options.echo_faults[0].skip, 2);
  EXPECT_EQ(options.echo_faults[1].ch, -1);
  EXPECT_LT(options.echo_faults[1].delay_ms, 0);
  EXPECT_EQ(options.config.log_files, (std::vector<std::string>{"A.LOG", "B.LOG"}));
}

// -1 is accepted as the end delay here, although -2 is refused in the table above; 500 becomes the
// progress interval.
TEST(OptionsTest, UploadPace) {
  Options options;
  ASSERT_EQ(ParseOptions({"--pty", "--upload-refuse", "3", "--upload-slow", "-1:500"}, options),
            "");
  EXPECT_EQ(options.config.upload.refuse_line, 3);
  EXPECT_EQ(options.config.upload.end_delay_ms, -1);
  EXPECT_EQ(options.config.upload.progress_ms, 500);
}

// The number before the first ':' is where the refusal happens, and everything after the next ':'
// is the text. Without a text, the default "301:Download Refused" is used. A stop at 0 and a close
// with a second field are both refused.
TEST(OptionsTest, DownloadFaults) {
  Options options;
  ASSERT_EQ(ParseOptions({"--tcp", "0", "--download-refuse", "4:402:Write Error: Full",
                          "--download-stop", "7", "--download-close", "5000"},
                         options),
            "");
  EXPECT_EQ(options.config.download.refuse_at, 4);
  EXPECT_EQ(options.config.download.refuse_text, "402:Write Error: Full");
  EXPECT_EQ(options.config.download.stop_at, 7);
  EXPECT_EQ(options.config.download.close_after, 5000);
  ASSERT_EQ(ParseOptions({"--tcp", "0", "--download-refuse", "2"}, options), "");
  EXPECT_EQ(options.config.download.refuse_text, "301:Download Refused");
  EXPECT_EQ(ParseOptions({"--tcp", "0", "--download-stop", "0"}, options),
            "--download-stop needs a number");
  EXPECT_EQ(ParseOptions({"--tcp", "0", "--download-close", "9:1"}, options),
            "--download-close takes only a number");
}

// Only RATE or RATE,INFLIGHT is taken, with in_flight 0 when it is left out. A zero or negative
// rate is refused, and so are an empty or non-numeric part and ':' used as the separator.
TEST(OptionsTest, LinePace) {
  Options options;
  ASSERT_EQ(ParseOptions({"--pty"}, options), "");
  EXPECT_EQ(options.config.line_pace.bytes_per_second, 0);
  EXPECT_EQ(options.config.line_pace.in_flight, 0u);
  ASSERT_EQ(ParseOptions({"--tcp", "0", "--line-pace", "11520"}, options), "");
  EXPECT_EQ(options.config.line_pace.bytes_per_second, 11520);
  EXPECT_EQ(options.config.line_pace.in_flight, 0u);
  ASSERT_EQ(ParseOptions({"--pty", "--line-pace", "200000,16384"}, options), "");
  EXPECT_EQ(options.config.line_pace.bytes_per_second, 200000);
  EXPECT_EQ(options.config.line_pace.in_flight, 16384u);
  for (const char* bad : {"", "0", "-5", "x", "100,", "100,x", "100,-1", "100:16", ",16"})
    EXPECT_EQ(ParseOptions({"--pty", "--line-pace", bad}, options),
              "--line-pace needs RATE[,INFLIGHT]")
        << bad;
}

}  // namespace
}  // namespace devsim

namespace devsim {
namespace {

// The record is the number before '='. --close takes an optional third field, the delay in ms.
// --die with KEY:AT gets a delay of 100, while an explicit 0 is kept as 0. A --die without AT is
// refused.
TEST(OptionsTest, DumpFaults) {
  Options options;
  ASSERT_EQ(
      ParseOptions({"--pty", "--dump-refuse", "5=1130:Buffer Read Error", "--close", "U42:900:250"},
                   options),
      "");
  EXPECT_EQ(options.config.dump.refuse_record, 5);
  EXPECT_EQ(options.config.dump.refuse_text, "1130:Buffer Read Error");
  ASSERT_EQ(options.reply_faults.size(), 1u);
  EXPECT_EQ(options.reply_faults[0].action, ReplyFault::Action::kClose);
  EXPECT_EQ(options.reply_faults[0].at, 900u);
  EXPECT_EQ(options.reply_faults[0].delay_ms, 250);
  for (const char* bad : {"x=TEXT", "5", "-1=TEXT"})
    EXPECT_EQ(ParseOptions({"--pty", "--dump-refuse", bad}, options),
              "--dump-refuse needs RECORD=TEXT")
        << bad;
  EXPECT_EQ(ParseOptions({"--pty", "--close", "U42:9:x"}, options), "--close: bad delay");

  // A device that dies mid-answer: its last piece comes with the close.
  for (const auto& [args, delay] :
       {std::pair<std::vector<std::string>, Millis>{{"--tcp", "0", "--die", "U42:900"}, 100},
        {{"--tcp", "0", "--die", "U42:900:0"}, 0}}) {
    ASSERT_EQ(ParseOptions(args, options), "");
    ASSERT_EQ(options.reply_faults.size(), 1u);
    EXPECT_EQ(options.reply_faults[0].action, ReplyFault::Action::kDie);
    EXPECT_EQ(options.reply_faults[0].key, "U42");
    EXPECT_EQ(options.reply_faults[0].at, 900u);
    EXPECT_EQ(options.reply_faults[0].delay_ms, delay);
  }
  EXPECT_EQ(ParseOptions({"--tcp", "0", "--die", "U42"}, options), "--die needs KEY:AT[:MS]");
}

TEST(OptionsTest, FilesLoadsTheFolderTree) {
  // The folder name carries the process id, so test runs in parallel do not share files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("movra-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path good = dir / "good.txt", bad = dir / "bad.txt";
  // The file's text is copied verbatim into config.file_system. Six nested levels are refused as
  // too deep, and the error gives the path and the line number.
  std::ofstream(good) << "QIM\\GROUP1\\MVR_SAMPLE\\A.HEX\nCTRL.CMD\n";
  std::ofstream(bad) << "A\\B\\C\\D\\E\\F\n";
  Options options;
  ASSERT_EQ(ParseOptions({"--pty", "--files", good.string()}, options), "");
  EXPECT_EQ(options.config.file_system, "QIM\\GROUP1\\MVR_SAMPLE\\A.HEX\nCTRL.CMD\n");
  EXPECT_EQ(ParseOptions({"--pty", "--files", bad.string()}, options),
            "--files: " + bad.string() + ": line 1: too deep");
  EXPECT_EQ(ParseOptions({"--pty", "--files", (dir / "none").string()}, options),
            "--files: cannot read " + (dir / "none").string());
  std::filesystem::remove_all(dir);
}

// -1 in refuse_after and refuse_in_entry means the fault is off.
TEST(OptionsTest, ReadsThatStopPartWay) {
  Options options;
  ASSERT_EQ(ParseOptions({"--pty"}, options), "");
  EXPECT_EQ(options.config.sends.refuse_after, -1);
  EXPECT_EQ(options.config.qim.refuse_in_entry, -1);
  ASSERT_EQ(ParseOptions({"--pty", "--read-refuse", "1024:337:File Read Error", "--qim-save-refuse",
                          "2:500:338:Card Error"},
                         options),
            "");
  EXPECT_EQ(options.config.sends.refuse_after, 1024);
  EXPECT_EQ(options.config.sends.refuse_text, "337:File Read Error");
  EXPECT_EQ(options.config.qim.refuse_in_entry, 2);
  EXPECT_EQ(options.config.qim.refuse_after, 500);
  EXPECT_EQ(options.config.qim.refuse_text, "338:Card Error");
  // AFTER may be 0, which refuses before any byte is sent. The text falls back to "337:File Read
  // Error" when it is left out. For --qim-save-refuse, an ENTRY of 0 is refused.
  ASSERT_EQ(ParseOptions({"--pty", "--read-refuse", "0"}, options), "");
  EXPECT_EQ(options.config.sends.refuse_after, 0);
  EXPECT_EQ(options.config.sends.refuse_text, "337:File Read Error");
  for (const char* bad : {"x", "-1", ""})
    EXPECT_EQ(ParseOptions({"--pty", "--read-refuse", bad}, options),
              "--read-refuse needs AFTER[:TEXT]")
        << bad;
  for (const char* bad : {"2", "0:5", "x:5", "2:y"})
    EXPECT_EQ(ParseOptions({"--pty", "--qim-save-refuse", bad}, options),
              "--qim-save-refuse needs ENTRY:AFTER[:TEXT]")
        << bad;
}

// By default there is no pause: ms 0, after_block -1, before_end false.
TEST(OptionsTest, ReadsThatPause) {
  Options options;
  ASSERT_EQ(ParseOptions({"--pty"}, options), "");
  EXPECT_EQ(options.config.read_pause.ms, 0);
  EXPECT_EQ(options.config.read_pause.after_block, -1);
  EXPECT_FALSE(options.config.read_pause.before_end);
  // Two --read-pause options combine. The first sets the pause after block 1, the second adds the
  // pause before the end, and the block setting survives. A pause of 0 ms is refused.
  ASSERT_EQ(ParseOptions({"--pty", "--read-pause", "8000:1", "--read-pause", "8000:end"}, options),
            "");
  EXPECT_EQ(options.config.read_pause.ms, 8000);
  EXPECT_EQ(options.config.read_pause.after_block, 1);
  EXPECT_TRUE(options.config.read_pause.before_end);
  for (const char* bad : {"8000", "0:1", "x:1", "8000:y", "8000:-1", ""})
    EXPECT_EQ(ParseOptions({"--pty", "--read-pause", bad}, options),
              "--read-pause needs MS:BLOCKS or MS:end")
        << bad;
}

}  // namespace
}  // namespace devsim
