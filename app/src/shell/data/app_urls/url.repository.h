// The addresses the application opens in the browser, kept by staff in app_urls: one row per key with an
// English and a German address.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QLocale>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"
#include "data/database/sql.data_source.h"

struct TUrl {
  QString id, key, urlEn, urlDe;
  std::optional<QString> description;
  bool isActive = false;
  std::optional<QDateTime> createdAt, updatedAt;

  static TUrl fromRow(const TRow& row);
  QJsonObject toJson() const;
  QString toString() const;
  // Records of the same key are the same address.
  bool operator==(const TUrl& other) const { return key == other.key; }
};

inline size_t qHash(const TUrl& url, size_t seed = 0) { return qHash(url.key, seed); }

class TUrlRepository {
 public:
  explicit TUrlRepository(std::shared_ptr<TSQLDataSource> db) : m_db(std::move(db)) {}

  // The active row's address for the locale's language (German or else English, even when empty); the
  // fallback when there is no active row or the read fails (logged).
  QFuture<QString> getUrl(const QString& key, const QLocale& locale, const QString& fallbackUrl = {});

 private:
  std::shared_ptr<TSQLDataSource> m_db;
};

extern const TProvider<TUrlRepository> urlRepositoryProvider;
