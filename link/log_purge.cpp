// Purge of all log files on the programmer (function CA6).
#include <exception>

#include "common/messages.h"
#include "link/link.h"

namespace devlink {

void Link::FCA6_Exec() {
  const char kTitle[] = "Purge All Log Files";
  try {
    if (Reset_ESC() == 0) {
      Report(common::msg::kNotConnected01, platform::kMbOk | platform::kMbExclamation,
             "Movra ERROR");
      return;
    }
    std::string answer = Command_SendA("UCA6\rU\r\r");
    if (answer.empty()) {
      Report(state_.Err_Msg, platform::kMbOk | platform::kMbCritical, kTitle);
      return;
    }
    // A refusal was reported by the collector.
    if (answer.find('%') != std::string::npos) return;
    if (state_.Exec_Code < 0)
      boxes_.Show("Purge of log files was finished.", platform::kMbOk, kTitle);
  } catch (const std::exception&) {
    Report(common::msg::kLogFileAccessError, platform::kMbOk, kTitle);
  }
}

}  // namespace devlink
