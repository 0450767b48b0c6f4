// The text behind a text field, held apart from the field so that a state holder can own it and write a
// value into the visible text in one step. A bound field shows every change; the field's own edits come back.
#pragma once

#include <QObject>
#include <QString>

class TTextController : public QObject {
  Q_OBJECT
 public:
  explicit TTextController(QString text = {}, QObject* parent = nullptr) : QObject(parent), m_text(std::move(text)) {}

  const QString& text() const { return m_text; }
  // Announces only a real change.
  void setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    emit textChanged(m_text);
  }
  void clear() { setText({}); }

 signals:
  void textChanged(const QString& text);

 private:
  QString m_text;
};
