// The configuration and theme import screens: the shared record's name (and a theme's lightness) with an
// Import button that asks for the name of the copy. Each page opens its holder after it is first drawn; the
// view closes the page once the copy is stored.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"

class ImportConfigurationNotifier;
class ImportThemeNotifier;
class QStackedLayout;
class TButton;
class TText;

// What both screens show under their bar: a spinner, a centred text, the record with its button, or nothing.
class TImportSettingsBody : public QWidget {
  Q_OBJECT
 public:
  enum class Content { loading, error, loaded, nothing };

  explicit TImportSettingsBody(TTranslatable importLabel, QWidget* parent = nullptr);

  void showLoading();
  void showError(const TTranslatable& text);
  void showLoaded(const QString& name, const std::optional<TTranslatable>& detail);
  void showNothing();

  Content content() const { return m_content; }
  TText* messageText() const { return m_message; }
  TText* nameText() const { return m_name; }
  TText* detailText() const { return m_detail; }
  TButton* importButton() const { return m_import; }

 signals:
  void importPressed();

 private:
  void setContent(Content content, QWidget* page);

  QStackedLayout* m_stack;
  QWidget* m_loading;
  QWidget* m_error;
  QWidget* m_loaded;
  QWidget* m_nothing;
  TText* m_message;
  TText* m_name;
  TText* m_detail;
  TButton* m_import;
  Content m_content = Content::loading;
};

class TImportConfigurationView : public QWidget {
  Q_OBJECT
 public:
  // An absent holder is the application's; `close` leaves the page.
  TImportConfigurationView(ImportConfigurationNotifier* holder, std::function<void()> close, QWidget* parent = nullptr);
  TImportSettingsBody* body() const { return m_body; }

 private:
  void openImportSheet();

  QPointer<ImportConfigurationNotifier> m_holder;
  std::function<void()> m_close;
  TImportSettingsBody* m_body;
};

class TImportThemeView : public QWidget {
  Q_OBJECT
 public:
  TImportThemeView(ImportThemeNotifier* holder, std::function<void()> close, QWidget* parent = nullptr);
  TImportSettingsBody* body() const { return m_body; }

 private:
  void openImportSheet();

  QPointer<ImportThemeNotifier> m_holder;
  std::function<void()> m_close;
  TImportSettingsBody* m_body;
};

class TImportConfigurationPage : public QWidget {
  Q_OBJECT
 public:
  // `configurationId`: the link's "id", absent when the link has none.
  TImportConfigurationPage(std::optional<QString> configurationId, std::function<void()> close, QWidget* parent = nullptr,
                           ImportConfigurationNotifier* holder = nullptr);
  const std::optional<QString>& configurationId() const { return m_id; }
  TImportConfigurationView* view() const { return m_view; }

 private:
  std::optional<QString> m_id;
  TImportConfigurationView* m_view;
};

class TImportThemePage : public QWidget {
  Q_OBJECT
 public:
  TImportThemePage(std::optional<QString> themeId, std::function<void()> close, QWidget* parent = nullptr,
                   ImportThemeNotifier* holder = nullptr);
  const std::optional<QString>& themeId() const { return m_id; }
  TImportThemeView* view() const { return m_view; }

 private:
  std::optional<QString> m_id;
  TImportThemeView* m_view;
};
