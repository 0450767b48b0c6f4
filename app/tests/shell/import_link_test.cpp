// Which links may name a file for the horoscope import: only files the platform handed over (a file or
// content link, a file given to a second start), never a "file" in a typed or web link.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "shell/data/app_link/app_link.service.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "support/test_support.h"
#include "core/utils/async.h"

namespace {

class TImportLinkService : public TAppLinkService {
 public:
  void start() override {}
  QFuture<std::optional<QString>> initialLink() override { return readyFuture(std::optional<QString>()); }
};

}  // namespace

TEST(ImportLinks, OnlyFilesThePlatformHandedOverAreRead) {
  auto errors = std::make_shared<TErrorService>(std::make_shared<TMessageRepository>());
  QStringList routes;
  AppLinkNotifier notifier(std::make_shared<TImportLinkService>(), errors, [&](const QString& r) { routes << r; });

  notifier.handleIncomingLink("file:///home/u/A%26B%20x.aaf");
  notifier.handleIncomingLink("content://com.example.files/doc/12");
  notifier.handleIncomingLink("meridova://horoscopes/import?file=/home/u/.ssh/id_ed25519");
  notifier.handleIncomingLink("https://meridova.app/#/horoscopes/import?file=/etc/passwd");
  ASSERT_EQ(routes.size(), 4);
  EXPECT_EQ(notifier.chosenFileReference(routes[0]), "/home/u/A&B x.aaf");
  EXPECT_EQ(notifier.chosenFileReference(routes[1]), "content://com.example.files/doc/12");
  EXPECT_EQ(notifier.chosenFileReference(routes[2]), std::nullopt) << routes[2].toStdString();
  EXPECT_EQ(notifier.chosenFileReference(routes[3]), std::nullopt) << routes[3].toStdString();
  // A typed link that spells out the location of a file opened before still reads only that same file.
  EXPECT_EQ(notifier.chosenFileReference("/horoscopes/import?file=/home/u/other.aaf"), std::nullopt);
}

TEST(ImportLinks, AFileGivenToASecondStartBecomesAFileLink) {
  QTemporaryDir dir;
  const QString path = dir.filePath("chart data.aaf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_EQ(TLocalAppLinkService::linkFromArguments({"meridova", path}), QUrl::fromLocalFile(path).toString());
  EXPECT_EQ(TLocalAppLinkService::linkFromArguments({"meridova", dir.filePath("missing.aaf")}), std::nullopt);
  EXPECT_EQ(TLocalAppLinkService::linkFromArguments({"meridova", "--flag", "meridova://horoscopes"}), "meridova://horoscopes");
}
