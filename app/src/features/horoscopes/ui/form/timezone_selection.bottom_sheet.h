// The time-zone sheet: a search field over the list of every zone with today's offset; a tap on a zone (or
// OK for the form's zone) hands the name back and closes the sheet.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QListWidget;
class QStackedLayout;
class TIconButton;
class TText;
class TTextField;
class TimezoneSelectionNotifier;

class TTimezoneSelectionContent : public QWidget {
  Q_OBJECT
 public:
  TTimezoneSelectionContent(std::function<void(const QString&)> onSelected, TimezoneSelectionNotifier* notifier,
                            QWidget* parent = nullptr);

  void choose(const QString& zone);
  QListWidget* list() const { return m_list; }
  TTextField* searchField() const { return m_search; }
  QWidget* okButton() const { return m_ok; }
  QWidget* clearButton() const;
  // The text of the area under the search field when it shows no list (loading, error, nothing found).
  QString messageText() const;

 private:
  void apply();

  std::function<void(const QString&)> m_onSelected;
  QPointer<TimezoneSelectionNotifier> m_notifier;
  TTextField* m_search = nullptr;
  TIconButton* m_clear = nullptr;
  QStackedLayout* m_area = nullptr;
  QWidget* m_loading = nullptr;
  TText* m_message = nullptr;
  QListWidget* m_list = nullptr;
  QWidget* m_ok = nullptr;
  QStringList m_shown;
  QString m_shownCurrent;
};

class TTimezoneSelectionBottomSheet : public QWidget {
  Q_OBJECT
 public:
  TTimezoneSelectionBottomSheet(std::optional<QString> currentTimezone, std::function<void(const QString&)> onSelected,
                                TimezoneSelectionNotifier* notifier = nullptr, QWidget* parent = nullptr);
  TTimezoneSelectionContent* content() const { return m_content; }

  // Opens the sheet over the window of `context`.
  static void show(QWidget* context, std::optional<QString> currentTimezone,
                   std::function<void(const QString&)> onSelected, TimezoneSelectionNotifier* notifier = nullptr);

 private:
  TTimezoneSelectionContent* m_content;
};
