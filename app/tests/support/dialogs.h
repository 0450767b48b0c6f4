// Dialogs of the tests: the one on screen, waiting for one to open, answering the next one to open.
#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <source_location>

#include "support/test_support.h"
#include "uikit/widgets/dialog.widget.h"

// The newest shown dialog of kind W in the window (in any window without one), or null.
template <class W = TDialog>
W* shownDialog(const QWidget* window = nullptr) {
  W* newest = nullptr;
  const QList<QWidget*> windows = window ? QList<QWidget*>{const_cast<QWidget*>(window)} : QApplication::topLevelWidgets();
  for (QWidget* top : windows) {
    for (W* found : top->findChildren<W*>())
      if (found->isVisible()) newest = found;
  }
  return newest;
}

// Waits until a dialog of kind W shows (in the window, else anywhere) and returns it; null, and a failed test,
// at the deadline.
template <class W = TDialog>
W* openedDialog(const QWidget* window = nullptr, std::source_location where = std::source_location::current()) {
  W* dialog = nullptr;
  waitUntil([&] { return (dialog = shownDialog<W>(window)) != nullptr; }, "a dialog to open", where);
  return dialog;
}

// Closes the next dialog that shows, with `answer`, as soon as it is on screen, however late it opens: for a
// dialog that the code under test opens while the test awaits its result. Answers nothing once it is gone.
class TNextDialogAnswer : public QObject {
 public:
  explicit TNextDialogAnswer(QVariant answer);
  ~TNextDialogAnswer() override;
  bool answered() const { return m_answered; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QVariant m_answer;
  bool m_answered = false;
};

[[nodiscard]] inline std::unique_ptr<TNextDialogAnswer> answerNextDialog(QVariant answer) {
  return std::make_unique<TNextDialogAnswer>(std::move(answer));
}
