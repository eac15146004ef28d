// Runs an action once a modal dialog has shown itself active, as an
// operator's input comes only after the dialog is on the screen.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/forms.h"
#include "platform/loop.h"

namespace scripts {

class WhenActive : public platform::FormObserver {
 public:
  WhenActive(platform::FormRegistry& forms, platform::EventLoop& loop, std::function<void()> fn)
      : forms_(forms), loop_(loop), fn_(std::move(fn)) {
    forms_.AddObserver(*this);
  }
  ~WhenActive() override { forms_.RemoveObserver(*this); }
  WhenActive(const WhenActive&) = delete;
  WhenActive& operator=(const WhenActive&) = delete;
  void FormChanged(platform::Form&, platform::FormChange what) override {
    if (what != platform::FormChange::kActivated || !fn_) return;
    // A dialog that closed by itself may leave the action posted past this
    // scope: it must not run on a bench that is gone by then.
    loop_.Post([fn = std::exchange(fn_, nullptr), alive = std::weak_ptr<char>(alive_)] {
      if (!alive.expired()) fn();
    });
  }

 private:
  platform::FormRegistry& forms_;
  platform::EventLoop& loop_;
  std::function<void()> fn_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace scripts
