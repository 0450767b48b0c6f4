// An explanatory box the user can dismiss; the dismissal is kept in the app settings under its key, so
// every box with that key stays hidden, also after a restart.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/locale/translatable.h"

class AppSettingsNotifier;
class QToolButton;

class TDescription : public QWidget {
  Q_OBJECT
 public:
  // Reads the app settings from the global container unless a notifier is given.
  TDescription(QString key, QWidget* content, AppSettingsNotifier* settings = nullptr, QWidget* parent = nullptr);

  static TDescription* text(QWidget* context, const QString& key, const TTranslatable& text,
                            AppSettingsNotifier* settings = nullptr);
  static TDescription* textGroup(QWidget* context, const QString& key, const QList<TTranslatable>& texts,
                                 AppSettingsNotifier* settings = nullptr);

  const QString& key() const { return m_key; }
  bool isDismissed() const;
  QToolButton* closeButton() const { return m_close; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QString m_key;
  QPointer<AppSettingsNotifier> m_settings;
  QToolButton* m_close;
  QWidget* m_box;
};
