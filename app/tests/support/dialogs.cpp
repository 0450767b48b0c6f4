#include "support/dialogs.h"

#include <QEvent>
#include <QTimer>

TNextDialogAnswer::TNextDialogAnswer(QVariant answer) : m_answer(std::move(answer)) { qApp->installEventFilter(this); }

TNextDialogAnswer::~TNextDialogAnswer() { qApp->removeEventFilter(this); }

bool TNextDialogAnswer::eventFilter(QObject* watched, QEvent* event) {
  if (!m_answered && event->type() == QEvent::Show) {
    if (auto* dialog = qobject_cast<TDialog*>(watched)) {
      m_answered = true;
      qApp->removeEventFilter(this);
      // After the showing is done: the dialog's route is complete by then.
      QTimer::singleShot(0, dialog, [dialog, answer = m_answer] { TDialog::close(dialog, answer); });
    }
  }
  return QObject::eventFilter(watched, event);
}
