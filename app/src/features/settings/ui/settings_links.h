// What the settings screens reach outside this feature, installed by the shell when the application starts:
// navigation by route name, the feedback overlay, the newest published release, the desktop auto-updater and
// the deletion of every chat. A row whose hook is not installed is not offered (the updater's row shows "N/A").
#pragma once

#include <QFuture>
#include <QString>
#include <QMap>
#include <functional>
#include <optional>

#include "astro/settings/horoscope_settings.h"
#include "data/update/desktop_auto_updater.h"
#include "features/settings/domain/app_release.h"
#include "features/settings/settings.routes.h"

class QWidget;

struct TSettingsLinks {
  std::function<void(const QString& routeName)> pushNamed;
  // A route with path parameters ("planet_object_visibility" with objectId).
  std::function<void(const QString& routeName, const QMap<QString, QString>& parameters)> pushNamedWith;
  // Recalculates the shown chart with a changed configuration.
  std::function<void(const THoroscopeConfiguration& configuration)> applyToChart;
  std::function<void(QWidget* context)> showFeedback;
  // The newest release of this platform; none when none is published or the read failed.
  std::function<QFuture<std::optional<TAppRelease>>()> latestRelease;
  // The desktop auto-updater: whether it runs here, and a check of the update feed now.
  std::function<bool()> updaterEnabled;
  std::function<QFuture<TUpdateCheckOutcome>()> checkForUpdates;
  // Deletes every chat of the signed-in user (the chat state holder reports its outcome).
  std::function<QFuture<void>()> deleteAllChats;
  // Hands a theme to the open chart, which redraws with it (no recalculation).
  std::function<void(const class THoroscopeTheme& theme)> applyChartTheme;
  // The open chart drawn with the current theme; null while no chart is loaded.
  std::function<QWidget*()> chartPreview;
  // Pushes the colour picker under that route name.
  std::function<void(const QString& routeName, const TColorPickerRequest& request)> pushColorPicker;

  static TSettingsLinks& instance();
};

class QObject;

// Asks for the newest release and hands it to `answer` while `owner` lives: none when none is published, no
// release hook is installed or the read failed.
void readLatestRelease(QObject* owner, std::function<void(const std::optional<TAppRelease>&)> answer);

// Opens the store page of the current language in the system's browser; an empty address or any failure
// does nothing.
void openStorePage(QObject* owner);
