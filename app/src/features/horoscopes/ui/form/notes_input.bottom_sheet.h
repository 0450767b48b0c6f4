// The notes sheet: a large text area with a character counter; Save is refused above 5000 characters.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QPlainTextEdit;
class TText;
class TTextField;

class TNotesInputBottomSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaximum = 5000;

  TNotesInputBottomSheet(std::optional<QString> notes, std::function<void(const QString&)> onSave,
                         QWidget* parent = nullptr);

  TTextField* textArea() const { return m_area; }
  TText* counter() const { return m_counter; }
  QWidget* saveButton() const { return m_save; }
  void save();

 private:
  void count();

  std::function<void(const QString&)> m_onSave;
  TTextField* m_area = nullptr;
  TText* m_counter = nullptr;
  QWidget* m_save = nullptr;
};
