// The theme home: picks the current theme among the light and dark ones, opens the colour, graphics and
// symbol screens, and creates, saves, resets, shares and deletes the current theme.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"

class AppSettingsNotifier;
class HoroscopeThemeNotifier;
class TSettingsListTile;
class TSettingsListView;
class TTextField;
class THoroscopeTheme;

class TThemeSettingsView : public QWidget {
  Q_OBJECT
 public:
  // Absent holders are the application's.
  explicit TThemeSettingsView(HoroscopeThemeNotifier* themes = nullptr, AppSettingsNotifier* appSettings = nullptr,
                              QWidget* parent = nullptr);

  TSettingsListView* list() const { return m_list; }
  // The row with that English title (a theme's name or a tile's title), or null.
  TSettingsListTile* row(const QString& englishTitle) const;

 private:
  void rebuild();
  void confirmDeletion();
  TSettingsListTile* themeTile(const THoroscopeTheme& theme);

  HoroscopeThemeNotifier& m_themes;
  AppSettingsNotifier* m_appSettings;
  TSettingsListView* m_list;
};

class TThemeSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TThemeSettingsPage(HoroscopeThemeNotifier* themes = nullptr, QWidget* parent = nullptr);
  TThemeSettingsView* view() const { return m_view; }

 private:
  TThemeSettingsView* m_view;
};

// Asks for a name and creates a theme from the current one; the theme import uses it with its own title,
// button, start name and action.
struct TCreateThemeSheetOptions {
  std::optional<TTranslatable> customTitle;
  std::optional<TTranslatable> submitText;
  std::optional<QString> initialName;
  // Receives the valid name; absent: the sheet creates a theme with it.
  std::function<void(const QString& name)> onSubmit;
  HoroscopeThemeNotifier* themes = nullptr;
};

class TCreateThemeBottomSheet : public TBottomSheet {
  Q_OBJECT
 public:
  using Options = TCreateThemeSheetOptions;

  explicit TCreateThemeBottomSheet(Options options = {}, QWidget* parent = nullptr);

  // The first error of a theme name: empty, longer than 50 UTF-16 units, or the name of a listed theme
  // (trimmed, any case).
  static std::optional<TTranslatable> validateName(const QString& name, const QList<THoroscopeTheme>& themes);

  TTextField* nameField() const { return m_field; }
  // Validates; a valid name is handed on and the sheet closes.
  void submit();

 private:
  Options m_options;
  HoroscopeThemeNotifier& m_themes;
  TTextField* m_field = nullptr;
};

// "Delete Theme": closes with true (Delete) or false (Cancel).
class TDeleteThemeDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  explicit TDeleteThemeDialog(QWidget* parent = nullptr);
};
