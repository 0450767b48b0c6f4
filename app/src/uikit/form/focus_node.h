// The focus of one entry field, kept outside the widget: a state holder that lives for the whole run owns
// it, and the field that is shown binds its editor to it. Asking a node without a shown field does nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class TFocusNode : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The editor that takes the focus for this node (the latest bound one).
  void bind(QWidget* editor) { m_editor = editor; }
  QWidget* editor() const { return m_editor; }

  bool hasFocus() const { return m_editor && m_editor->hasFocus(); }
  void requestFocus() {
    if (m_editor && m_editor->isEnabled()) m_editor->setFocus(Qt::OtherFocusReason);
  }

 private:
  QPointer<QWidget> m_editor;
};
