// One account's horoscopes as a read-only table ("/admin/user-console/:userId/horoscopes"), fetched each time
// the page opens and on Refresh.
#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/locale/localization.h"

class TUserConsoleAdminRepository;

class TAdminUserHoroscopesPage : public QWidget {
  Q_OBJECT
 public:
  TAdminUserHoroscopesPage(QString userId, QString userLabel, std::shared_ptr<TUserConsoleAdminRepository> repository = nullptr,
                           QWidget* parent = nullptr);

  void refresh();
  // The cells of one record in a language: name, location, horoscope time, created, public.
  static QStringList rowTexts(const QVariantMap& horoscope, const QLocale& locale = TLocalization::current());

 private:
  void showBody(QWidget* body);

  QString m_userId;
  std::shared_ptr<TUserConsoleAdminRepository> m_repository;
  QWidget* m_body = nullptr;
  bool m_hasTable = false;
  quint64 m_generation = 0;
};
