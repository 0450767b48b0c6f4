// A read-only moment field of the staff forms: its label, a calendar icon and the value, or a hint while
// empty. A tap asks for a date and then a local time of day and writes the moment in UTC ISO-8601 with
// milliseconds and Z (2025-03-01T09:30:00.000Z). Cancelling either question leaves the value; nothing empties it.
#pragma once

#include <QDateTime>
#include <QWidget>

class TText;

class TAdminDateTimeField : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminDateTimeField(const QString& label, QWidget* parent = nullptr);

  QString text() const { return m_text; }
  void setText(const QString& text);
  // Asks for the date and the time of day.
  void select();

  // The moment a choice starts from: the text read in any zone, as local time; now when empty or unreadable.
  static QDateTime startingMoment(const QString& text);
  static QString utcText(const QDateTime& moment);

 signals:
  void textChanged(const QString& text);

 private:
  QString m_label;
  QString m_text;
  TText* m_value = nullptr;
};
