// Hands the keys of a form with KeyPreview on to the form before the control
// with the focus, and Escape to a form's Cancel button: one application-wide
// filter per view, acting only on the windows of that view.
#pragma once

#include <QObject>

namespace gui {

class FormsView;

class KeyPreviewFilter final : public QObject {
 public:
  explicit KeyPreviewFilter(FormsView& view);
  ~KeyPreviewFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FormsView& view_;
};

}  // namespace gui
