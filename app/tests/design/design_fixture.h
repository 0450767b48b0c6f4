// Shared set-up of the design tests: the global design, built once, and a temporary copy of the assets.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "uikit/design/design.h"

// The global design, initialised once for the test program.
inline TDesign& testDesign() {
  if (!hasDesign()) {
    auto d = std::make_shared<TDesign>();
    setGlobalDesign(d);
    d->initialize();
  }
  return design();
}

// A copy of selected asset folders that a test may change; MERIDOVA_ASSETS_DIR points at it while it lives.
class TAssetsCopy {
 public:
  explicit TAssetsCopy(const QStringList& folders);
  ~TAssetsCopy();
  QString file(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

 private:
  QTemporaryDir m_dir;
  QString m_previous;
};
