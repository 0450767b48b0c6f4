// The configuration home: the configurations to choose from, the screens that adjust the current one, and
// create, save, reset, share and delete. The create sheet is also used by the configuration import.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"
#include "features/settings/ui/configuration/configuration_screen.h"
#include "uikit/widgets/ok_cancel.dialog.h"

class TTextField;

// The first failing rule: required, at most 50 UTF-16 units, a name no configuration has (trimmed, any case).
std::optional<TTranslatable> validateConfigurationName(const QString& name, const QList<THoroscopeConfiguration>& list);

class TCreateConfigurationBottomSheet : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::optional<TTranslatable> customTitle;
    std::optional<TTranslatable> submitText;
    std::optional<QString> initialName;
    // Receives the valid name; without it the sheet creates the configuration itself.
    std::function<void(const QString& name)> onSubmit;
  };
  explicit TCreateConfigurationBottomSheet(Options options = {}, QWidget* parent = nullptr);

  // Opens the sheet over the window of `context`.
  static void show(QWidget* context, Options options = {});

  TTextField* nameField() const { return m_name; }
  // Validates and, when valid, hands the name on and closes the sheet.
  void submit();

 private:
  Options m_options;
  TTextField* m_name;
};

class TDeleteConfigurationDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  explicit TDeleteConfigurationDialog(QWidget* parent = nullptr);
};

class TConfigurationSettingsView : public TConfigurationScreen {
  Q_OBJECT
 public:
  explicit TConfigurationSettingsView(QWidget* parent = nullptr);

 protected:
  void build() override;

 private:
  void confirmDelete();
};

class TConfigurationSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TConfigurationSettingsPage(QWidget* parent = nullptr);
  TConfigurationSettingsView* view() const { return m_view; }

 private:
  TConfigurationSettingsView* m_view;
};
