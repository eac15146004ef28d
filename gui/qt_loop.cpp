/*
 * Makes the program's poll-based loop wait inside Qt's event dispatcher, so windows keep painting
 * and taking input. Each watched descriptor gets a disabled read/write notifier pair that only
 * wakes the dispatcher. Block enables the requested ones, waits once, disables all, then polls
 * without waiting to fill revents.
 */
#include "gui/qt_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

namespace gui {

QtLoopBackend::QtLoopBackend() = default;
QtLoopBackend::~QtLoopBackend() = default;

// Notifiers are created once per descriptor, start disabled and are kept until the backend goes.
QtLoopBackend::Notifiers& QtLoopBackend::For(int fd) {
  Notifiers& n = notifiers_[fd];
  if (!n.read) {
    n.read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    n.write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    n.read->setEnabled(false);
    n.write->setEnabled(false);
  }
  return n;
}

bool QtLoopBackend::DispatchReady() {
  auto* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return false;
  return dispatcher->processEvents(QEventLoop::AllEvents);
}

void QtLoopBackend::Block(std::vector<pollfd>& fds, int timeout_ms) {
  auto* dispatcher = QAbstractEventDispatcher::instance();
  // A zero timeout or no dispatcher falls back to a plain poll.
  if (!dispatcher || timeout_ms == 0) {
    ::poll(fds.data(), fds.size(), timeout_ms);
    return;
  }
  // Descriptors that belong to no current watch must not wake us, or a
  // readable fd whose handler is busy would spin the dispatcher.
  for (auto& [fd, n] : notifiers_) {
    n.read->setEnabled(false);
    n.write->setEnabled(false);
  }
  for (const pollfd& p : fds) {
    Notifiers& n = For(p.fd);
    n.read->setEnabled((p.events & POLLIN) != 0);
    n.write->setEnabled((p.events & POLLOUT) != 0);
  }
  // The timer exists only to wake the wait after timeout_ms. A negative timeout starts none, so
  // the wait lasts until some event arrives.
  QTimer limit;
  if (timeout_ms > 0) {
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    limit.start(timeout_ms);
  }
  dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  for (auto& [fd, n] : notifiers_) {
    n.read->setEnabled(false);
    n.write->setEnabled(false);
  }
  // The notifiers never report which descriptor fired, so a zero-timeout poll fills revents
  // afresh.
  for (pollfd& p : fds) p.revents = 0;
  ::poll(fds.data(), fds.size(), 0);
}

}  // namespace gui
