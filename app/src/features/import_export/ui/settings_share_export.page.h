// The configuration and theme share pages: a dismissible description and the tile that makes an import link
// naming the current record by id. Built-in records are refused; unsaved changes are asked about first,
// since only saved changes reach whoever opens the link.
#pragma once

#include <QFuture>
#include <QList>
#include <QWidget>

#include <functional>

#include "core/locale/translatable.h"
#include "core/utils/notifier.h"

class TDescription;
class TSettingsListTile;
class THoroscopeConfiguration;
class THoroscopeTheme;
struct THoroscopeConfigurationState;
struct THoroscopeThemeState;

// The list both pages show: the description under its key and the Create Import Link tile.
class TSettingsShareExportBody : public QWidget {
  Q_OBJECT
 public:
  TSettingsShareExportBody(const QString& descriptionKey, const QList<TTranslatable>& descriptions,
                           std::function<void()> onCreateImportLink, QWidget* parent = nullptr);
  TDescription* description() const { return m_description; }
  TSettingsListTile* createImportLinkTile() const { return m_tile; }

 private:
  TDescription* m_description;
  TSettingsListTile* m_tile;
};

class TConfigurationShareExportView : public QWidget {
  Q_OBJECT
 public:
  // An absent holder is the application's.
  explicit TConfigurationShareExportView(TNotifier<THoroscopeConfigurationState>* configurations = nullptr,
                                         QWidget* parent = nullptr);
  TSettingsShareExportBody* body() const { return m_body; }

  // Refuses the built-in configuration, asks about unsaved changes, then shows the link while `context` is shown.
  QFuture<void> _onCreateImportLinkPressed(QWidget* context, const THoroscopeConfiguration& configuration);

 private:
  TNotifier<THoroscopeConfigurationState>& m_configurations;
  TSettingsShareExportBody* m_body;
};

class TThemeShareExportView : public QWidget {
  Q_OBJECT
 public:
  explicit TThemeShareExportView(TNotifier<THoroscopeThemeState>* themes = nullptr, QWidget* parent = nullptr);
  TSettingsShareExportBody* body() const { return m_body; }

  QFuture<void> _onCreateImportLinkPressed(QWidget* context, const THoroscopeTheme& theme);

 private:
  TNotifier<THoroscopeThemeState>& m_themes;
  TSettingsShareExportBody* m_body;
};

class TConfigurationShareExportPage : public QWidget {
  Q_OBJECT
 public:
  explicit TConfigurationShareExportPage(QWidget* parent = nullptr);
  TConfigurationShareExportView* view() const { return m_view; }

 private:
  TConfigurationShareExportView* m_view;
};

class TThemeShareExportPage : public QWidget {
  Q_OBJECT
 public:
  explicit TThemeShareExportPage(QWidget* parent = nullptr);
  TThemeShareExportView* view() const { return m_view; }

 private:
  TThemeShareExportView* m_view;
};
