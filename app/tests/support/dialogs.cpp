#include "support/dialogs.h"

#include <QEvent>
#include <QMetaObject>

TNextDialogAnswer::TNextDialogAnswer(QVariant answer) : m_answer(std::move(answer)) { qApp->installEventFilter(this); }

TNextDialogAnswer::~TNextDialogAnswer() { qApp->removeEventFilter(this); }

bool TNextDialogAnswer::eventFilter(QObject* watched, QEvent* event) {
  if (!m_answered && event->type() == QEvent::Show) {
    if (auto* dialog = qobject_cast<TDialog*>(watched)) {
      m_answered = true;
      qApp->removeEventFilter(this);
      // Once the event loop is back from showing it: its route has finished opening by then.
      QMetaObject::invokeMethod(dialog, [dialog, answer = m_answer] { TDialog::close(dialog, answer); }, Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(watched, event);
}
