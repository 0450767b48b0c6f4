// The text of an entry field, kept outside the widget so that it outlives the field: a widget binds to it
// when shown and the text stays when the widget goes.
#pragma once

#include <QObject>
#include <QString>

class TTextController : public QObject {
  Q_OBJECT
 public:
  explicit TTextController(QString text = {}, QObject* parent = nullptr) : QObject(parent), m_text(std::move(text)) {}

  const QString& text() const { return m_text; }
  void setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    emit textChanged(m_text);
  }

 signals:
  void textChanged(const QString& text);

 private:
  QString m_text;
};
