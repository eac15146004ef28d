#include "devfunc/dump.h"

#include <cmath>
#include <system_error>
#include <utility>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/userdir.h"

namespace devfunc {
namespace {

using common::Has;

constexpr std::size_t kFlushThreshold = 32768;

bool Has_End_Mark(std::string_view text) {
  return Has(text, "[D]") || Has(text, "[C]") || Has(text, "%");
}

// The dump's file while it is written: made beside the target, so that the
// target is replaced in one step, and only by a whole dump. A new dump is the
// user's file, as a plain create makes it; a replaced one keeps its mode.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target) {
    std::error_code ec;
    if (!file_.Open(target, ec)) throw DumpFileError(target.string() + ": " + ec.message());
  }
  bool Write(std::string_view text) {
    std::error_code ec;
    return file_.Write(text, ec);
  }
  bool Commit() {
    std::error_code ec;
    return file_.Commit(platform::NewFileMode(), ec);
  }

 private:
  platform::FileBeside file_;
};

// How much of the accumulator may go to the file now: everything up to the
// last line end. The rest may be the first part of the end record or of an
// end mark whose remainder is still on its way.
std::size_t Writable_Length(std::string_view accumulator) {
  const std::size_t lf = accumulator.rfind('\n');
  if (lf != std::string_view::npos) return lf + 1;
  // No line at all in a full accumulator: keep back what could still
  // become an end record or a mark.
  const std::size_t keep = kIntelEndRecord.size() + 1;
  return accumulator.size() > keep ? accumulator.size() - keep : 0;
}

}  // namespace

std::string_view Dump_End_Record(int oformat_index) {
  return oformat_index == 0 ? kIntelEndRecord : kMotorolaEndRecord;
}

std::string Dump_Error_Text(std::string_view answer, int dev_gen) {
  const std::size_t p = answer.find('%');
  if (p == std::string_view::npos) return std::string();
  // The device's message is the line the "%" ends; Intel records before it
  // hold colons of their own.
  const std::size_t line_end = answer.find_last_of("\r\n]", p);
  const std::size_t line = line_end == std::string_view::npos ? 0 : line_end + 1;
  const std::string_view message = answer.substr(line, p + 1 - line);
  const std::size_t c = message.rfind(':');
  if (c == std::string_view::npos) return std::string(message);
  const std::size_t k = dev_gen == 0 ? 2 : 4;
  return std::string(message.substr(c >= k ? c - k : 0));
}

std::string Command_Send5(mainwin::Application& app, std::string_view command,
                          const std::filesystem::path& path) {
  common::ProgramState& state = app.state();
  devlink::Link& link = app.link();
  platform::EventLoop& loop = app.loop();
  mainwin::Remote& remote = app.remote();
  const int type = state.Comm_Type;
  const bool ethernet = type == devlink::kEthernet;

  auto report = [&](const std::string& text) {
    if (state.Exec_Code <= 0)
      app.boxes().Show(text, platform::kMbCritical, "Movra ERROR");
    else
      state.Com_Err_Msg = text;
  };

  if (std::string refusal; !link.Door(refusal)) {
    state.Err_Msg = refusal;
    if (refusal == common::msg::kTimeOut01) return "";
    report(refusal);
    return refusal + "%";
  }
  link.Comm_Clear(type);

  double expected =
      (common::HexToDbl(remote.F_F5_L.Text()) - common::HexToDbl(remote.F_F5_F.Text())) * 3.0;
  link.services().ProgressBar1(0);
  state.Serial_Err = false;
  double written = 0;
  long shown = 0;

  // Before anything is sent, so that a folder that takes no file leaves the
  // device idle.
  TempFile file(path);

  if (link.Command_Send2_Answer(command) != 0) return "";
  const std::string_view end_record = Dump_End_Record(remote.oFormat.ListIndex());

  // What came behind the echo is the start of the dump.
  std::string accumulator = std::exchange(link.link_state().Echo_Rest, std::string());
  std::string piece = accumulator;
  devlink::MinuteWait wait(link, state.Func_TimeOut);

  bool file_failed = false;
  bool by_timeout = false;
  for (;;) {
    if (piece.empty()) {
      // The link's connection is looked up each time: an event served in a
      // wait may have given it a new one.
      piece = link.Take_Arrived(type);
      if (!piece.empty()) {
        wait.Rearm();
        accumulator += piece;
      }
    }
    // A "]" finishes a mark whose "[" came in the piece before.
    if (accumulator.size() >= kFlushThreshold || Has(piece, "[") || Has(piece, "]") ||
        Has(piece, "%")) {
      if (Has_End_Mark(accumulator)) break;
      loop.DoEvents();
      // The file's own time does not count against the device.
      wait.Stop();
      const std::size_t n = Writable_Length(accumulator);
      if (!file.Write(std::string_view(accumulator).substr(0, n))) {
        file_failed = true;
        break;
      }
      written += static_cast<double>(n);
      if (expected == 0) expected = written;
      if (state.Func_Name == "FUNC 42" && expected != 0) {
        const long percent = std::lround(std::nearbyint(written / expected * 100));
        if (percent > shown + 1) {
          link.services().ProgressBar1(percent > 100 ? 100 : static_cast<int>(percent));
          shown = percent;
          loop.DoEvents();
        }
      }
      if (!ethernet && state.Serial_Err) {
        state.Err_Msg = common::msg::kTimeOut01;
        return "";
      }
      if (wait.Over()) {
        by_timeout = true;
        break;
      }
      wait.Rearm();
      loop.DoEvents();
      accumulator.erase(0, n);
    }
    if (wait.Over()) {
      by_timeout = true;
      break;
    }
    if (piece.empty()) loop.WaitEvents();
    piece.clear();
  }

  std::string tail;
  if (file_failed) {
    link.Timer1.SetEnabled(false);
    return "";
  }
  if (!by_timeout) {
    const std::size_t at = accumulator.find(end_record);
    if (at != std::string::npos) {
      const std::size_t end = at + end_record.size();
      tail = accumulator.substr(end);
      if (!file.Write(std::string_view(accumulator).substr(0, end)) || !file.Write("\r\n")) {
        link.Timer1.SetEnabled(false);
        return "";
      }
    } else {
      tail = accumulator;
    }
  }
  // The wait's verdict, or the link failing in the drain; not what an
  // exchange served there left in Op_TimeUp.
  const bool timed_out = wait.Over();
  const devlink::LinkWait drain(link);
  link.Timer1.SetEnabled(false);
  link.Take_Marks(tail);
  std::string drained;
  if (link.Comm_Receive(type, 0, drained)) {
    const std::size_t seen = tail.size();
    tail += drained;
    link.Take_Marks(tail, devlink::Link::Ack::kEthernet, false, seen);
  }
  state.Op_TimeUp = timed_out || drain.Over();
  if (state.Op_TimeUp) {
    state.Err_Msg = common::msg::kTimeOut01;
    return "";
  }

  if (Has(tail, "%")) {
    const std::string cut = Dump_Error_Text(tail, app.images().Dev_Gen);
    report(devlink::Before_Percent(cut));
    link.Reset_ESC();
    return cut;
  }
  if (!file.Commit()) return "";
  if (state.Func_Name == "FUNC 42") link.services().ProgressBar1(100);
  return tail;
}

}  // namespace devfunc
