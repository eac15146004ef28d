// The loop backend that blocks in Qt's dispatcher, so windows stay live while
// the program waits for the device.
#pragma once

#include <map>
#include <memory>

#include "platform/loop.h"

class QSocketNotifier;

namespace gui {

class QtLoopBackend final : public platform::LoopBackend {
 public:
  QtLoopBackend();
  ~QtLoopBackend() override;
  bool DispatchReady() override;
  void Block(std::vector<pollfd>& fds, int timeout_ms) override;

 private:
  struct Notifiers {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
  };
  Notifiers& For(int fd);
  std::map<int, Notifiers> notifiers_;
};

}  // namespace gui
