/*
 * Tests two rules kept on ProgramState: where Report_Error sends an error text, chosen by the
 * running operation code, and which running codes May_Start and OpClaim let a new operation
 * follow.
 */
#include "common/state.h"

#include <gtest/gtest.h>

#include <string>

#include "common/claim.h"
#include "platform/msgbox.h"

namespace common {
namespace {

// One report: the running code, the error text, whether one trailing percent sign is cut, whether
// a box must appear, and the client text expected afterwards.
struct ReportCase {
  std::int16_t exec_code;
  const char* err;
  bool cut_percent;
  bool box_expected;
  const char* com_err_after;  // Com_Err_Msg starts as "before"
};

TEST(ReportErrorTest, BoxForTheOperatorTextForTheClient) {
  const ReportCase cases[] = {
      {op::Idle, "110:Can not Connected to Movra. 01", false, true, "before"},
      {op::Window, "111:Movra Time Out 01", false, true, "before"},
      {op::Window, "E12:FLASH ERROR%", true, true, "before"},  // the box keeps the "%"
      {op::file_download, "111:Movra Time Out 01", false, false, "111:Movra Time Out 01"},
      {op::block_store, "E12:FLASH ERROR%", false, false, "E12:FLASH ERROR%"},
      {op::START_program, "E12:FLASH ERROR%", true, false, "E12:FLASH ERROR"},
      {op::START_program, "E12:%FLASH", true, false, "E12:%FLASH"},  // only a trailing one
      {op::START_program, "%%", true, false, "%"},
      {op::START_program, "", true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.exec_code) + " " + c.err);
    ProgramState s;
    platform::ScriptedMessageBoxes boxes;
    // The scripted box answers Cancel, so a shown box is recognised by Report_Error returning that
    // answer; with no box the result is 0.
    boxes.answers.push_back(platform::kIdCancel);
    s.Exec_Code = c.exec_code;
    s.Err_Msg = c.err;
    s.Com_Err_Msg = "before";
    // Across the cases, Idle and Window show Err_Msg unchanged in a box and leave Com_Err_Msg
    // alone; other codes copy the text to Com_Err_Msg, cutting one trailing "%" only when asked,
    // so "%%" becomes "%" and "" stays "".
    int answer = Report_Error(s, boxes, "Movra ERROR", 49, c.cut_percent);
    EXPECT_EQ(s.Com_Err_Msg, c.com_err_after);
    EXPECT_EQ(s.Err_Msg, c.err);
    EXPECT_EQ(s.Exec_Code, c.exec_code);
    if (c.box_expected) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.err);
      EXPECT_EQ(boxes.shown[0].style, 49);
      EXPECT_EQ(boxes.shown[0].title, "Movra ERROR");
      EXPECT_EQ(answer, platform::kIdCancel);
    } else {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(answer, 0);
    }
  }
}

// A running code other than Idle may be followed only when it is in the admitted list; claiming
// from Idle sets Exec_Code to Window, while an admitted or refused claim leaves the running code
// as it was.
TEST(BusyRuleTest, OnlyIdleOrAnAdmittedCodeMayStart) {
  struct Case {
    std::int16_t running;
    std::initializer_list<std::int16_t> admitted;
    bool may_start;
    std::int16_t after_claim;
  } cases[] = {
      {op::Idle, {}, true, op::Window},
      {op::Window, {}, false, op::Window},
      {op::file_download, {}, false, op::file_download},
      {op::file_all_purge, {op::file_all_purge}, true, op::file_all_purge},
      {op::ctrl_file_all_purge, {op::file_all_purge}, false, op::ctrl_file_all_purge},
      {op::START_buffer_clear,
       {op::buffer_clear, op::START_buffer_clear},
       true,
       op::START_buffer_clear},
      {op::buffer_clear, {op::buffer_clear, op::START_buffer_clear}, true, op::buffer_clear},
      {op::Idle, {op::file_all_purge}, true, op::Window},
      {op::Window, {op::Window}, true, op::Window},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.running);
    ProgramState s;
    s.Exec_Code = c.running;
    EXPECT_EQ(May_Start(s, c.admitted), c.may_start);
    OpClaim claim(s, c.admitted);
    EXPECT_EQ(claim.ok(), c.may_start);
    EXPECT_EQ(s.Exec_Code, c.after_claim);
  }
}

}  // namespace
}  // namespace common
