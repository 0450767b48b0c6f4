/*
 * Paints a button that is visible only while an admin is signed in and debug items are on, and
 * opens a bottom sheet from it. The sheet builds one tile per entry of a switch table, followed by
 * two actions. A tile flips its switch on the notifier and redraws its check mark when the
 * notifier reports a change, so the notifier holds the state and the tiles only mirror it.
 */
#include "features/admin/ui/widgets/menus/horoscopes_admin_menu.widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include "astro/timezone/timezone_strings.h"
#include "core/app_settings/debug_items.notifier.h"
#include "features/admin/ui/pages/admin.page.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/authentication/authentication.h"
#include "features/horoscopes/horoscopes.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

constexpr char32_t kAdminMenuIcon = 0xef3d;     // admin_panel_settings
constexpr char32_t kAdminMenuCheck = 0xe5ca;    // check
constexpr char32_t kAdminMenuShuffle = 0xe043;  // shuffle
constexpr char32_t kAdminMenuError = 0xe000;    // error

QString randomAdminText() {
  auto* random = QRandomGenerator::global();
  // The upper bound is excluded, so the text has 3 to 99 letters.
  const int length = random->bounded(3, 100);
  QString text;
  for (int i = 0; i < length; ++i) {
    const char letter = char('a' + random->bounded(26));
    // About half the letters become capitals by shifting the offset from 'a' to 'A': 'c' is 2 past
    // 'a' and gives 'C'.
    text.append(QLatin1Char(random->bounded(2) ? letter : char(letter - 'a' + 'A')));
  }
  return text;
}

// Getter and toggle are member pointers, so one loop serves every switch and a new one needs only
// a line in the table below.
struct TAdminSwitchEntry {
  const char* title;
  bool (AdminSettingsNotifier::*get)() const;
  void (AdminSettingsNotifier::*toggle)();
};

const TAdminSwitchEntry kAdminSwitchEntries[] = {
    {"Show synced key unavailable", &AdminSettingsNotifier::showSyncedKeyUnavailable, &AdminSettingsNotifier::toggleShowSyncedKeyUnavailable},
    {"Show synced database locked", &AdminSettingsNotifier::showSyncedDatabaseLocked, &AdminSettingsNotifier::toggleShowSyncedDatabaseLocked},
    {"Show database locked", &AdminSettingsNotifier::showDatabaseLocked, &AdminSettingsNotifier::toggleShowDatabaseLocked},
    {"Show synced items hidden note", &AdminSettingsNotifier::showSyncedItemsHiddenNote, &AdminSettingsNotifier::toggleShowSyncedItemsHiddenNote},
    {"Show items hidden note", &AdminSettingsNotifier::showItemsHiddenNote, &AdminSettingsNotifier::toggleShowItemsHiddenNote},
    {"Show empty horoscope list", &AdminSettingsNotifier::showEmptyHoroscopeList, &AdminSettingsNotifier::toggleShowEmptyHoroscopeList},
};

// The sheet's entries; the check marks follow the switches while it is open.
QWidget* adminMenuSheet(QPointer<HoroscopeNotifier> horoscopes) {
  auto* sheet = new QWidget;
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 16);
  column->addWidget(new TText(adminText(QStringLiteral("Admin")), TText::role(&TTextTheme::titleLarge)), 0, Qt::AlignHCenter);
  // The tiles' callbacks keep this reference, so the notifier has to outlive the open sheet.
  AdminSettingsNotifier& switches = readProvider(adminSettingsProvider);
  for (const TAdminSwitchEntry& entry : kAdminSwitchEntries) {
    auto* tile = new TAdminListTile(adminText(QLatin1String(entry.title)), [&switches, toggle = entry.toggle] { (switches.*toggle)(); });
    const auto mark = [tile, &switches, get = entry.get] {
      tile->setTrailing((switches.*get)() ? new TIconWidget(TIcon::material(kAdminMenuCheck), std::nullopt, 24) : nullptr);
    };
    // With the tile as the connection's context, the connection ends when the tile is destroyed
    // and the callback cannot reach a dead tile.
    QObject::connect(&switches, &TNotifierBase::changed, tile, mark);
    // The signal reports later changes only, so the first state is set by hand.
    mark();
    column->addWidget(tile);
  }
  column->addWidget(new TAdminListTile(TTranslatable(THoroscopesViewStrings::add_random_horoscope), [horoscopes] {
    // The user is read at the tap, not when the sheet opens, so a change of account in between is
    // respected.
    const auto& auth = readProvider(authenticationProvider).state();
    // The guarded pointer turns null when the notifier is destroyed; a tap then adds nothing.
    if (horoscopes) horoscopes->addHoroscope(randomAdminHoroscope(auth.user.id));
  }, TIcon::material(kAdminMenuShuffle)));
  column->addWidget(new TAdminListTile(adminText(QStringLiteral("Throw Error")), [] { TAdminDiagnostics::throwTestError(); },
                                       TIcon::material(kAdminMenuError)));
  return sheet;
}

}  // namespace

THoroscope randomAdminHoroscope(const QString& userId) {
  auto* random = QRandomGenerator::global();
  const bool timeUnknown = random->bounded(2) == 1;
  const bool placeUnknown = random->bounded(2) == 1;
  const auto number = [random] { return QStringLiteral("_") + QString::number(random->bounded(1, 100000000)); };
  // A moment from 2000 up to now.
  const qint64 first = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
  const qint64 last = QDateTime::currentSecsSinceEpoch();
  // The double form takes a span wider than an int, and its upper end is excluded, so the moment
  // lies before now.
  const QDateTime moment = QDateTime::fromSecsSinceEpoch(first + qint64(random->bounded(double(last - first))));
  const QStringList& zones = timezoneStrings();
  THoroscopeInit init;
  init.name = number();
  init.lastName = number();
  init.description = randomAdminText();
  init.timeStamp = TAstroDateTime(moment.date().year(), moment.date().month(), moment.date().day(), moment.time().hour(),
                                  moment.time().minute());
  // An empty list has no element to pick, hence the fixed zone.
  init.timezone = zones.isEmpty() ? QStringLiteral("UTC") : zones.at(random->bounded(int(zones.size())));
  init.timeUnknown = timeUnknown;
  init.locationUnknown = placeUnknown;
  // With an unknown place, location and coordinates keep the defaults of THoroscopeInit.
  if (!placeUnknown) {
    init.location = number();
    // A draw from 0 up to 180 is moved down by 90: 0 gives -90 and 135 gives 45. Longitude does
    // the same with 360 and 180.
    init.latitude = random->bounded(180.0) - 90;
    init.longitude = random->bounded(360.0) - 180;
  }
  init.userId = userId;
  return THoroscope(init);
}

THoroscopesAdminMenu::THoroscopesAdminMenu(HoroscopeNotifier* horoscopes, QWidget* parent)
    : QWidget(parent), m_horoscopes(horoscopes) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("admin_menu_fab"));
  setToolTip(QStringLiteral("Admin"));
  // The providers are read through the global container; without one nothing is connected and the
  // button stays hidden.
  if (hasGlobalContainer()) {
    connect(&readProvider(authenticationProvider), &TNotifierBase::changed, this, [this] { updateVisibility(); });
    connect(&readProvider(debugItemsEnabledProvider), &TNotifierBase::changed, this, [this] { updateVisibility(); });
  }
  TWidgetTheme::watch(this, [this] { update(); });
  updateVisibility();
}

void THoroscopesAdminMenu::updateVisibility() {
  // The container check has to come first, since the reads after it depend on it.
  const bool shown = hasGlobalContainer() && readProvider(authenticationProvider).state().isAdmin() &&
                     readProvider(debugItemsEnabledProvider).state();
  setVisible(shown);
}

void THoroscopesAdminMenu::openSheet() {
  TBottomSheet::show(this, [horoscopes = m_horoscopes] { return adminMenuSheet(horoscopes); });
}

void THoroscopesAdminMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TThemeData& theme = TWidgetTheme::theme(this);
  // The 3 pixels on each side leave room for the shadow, so the 56 wide widget shows a box of 50.
  const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
  TWidgetTheme::paintShadow(p, box, 16, 3, theme.colorScheme.shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colorScheme.tertiaryContainer);
  p.drawRoundedRect(box, 16, 16);
  const QPixmap icon = TIcon::material(kAdminMenuIcon).pixmap(theme.colorScheme.onTertiaryContainer, 24, devicePixelRatioF());
  // The source is the whole pixmap in device pixels, the target 24 logical pixels around the
  // centre, which keeps the icon sharp on dense screens.
  p.drawPixmap(QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)), icon, icon.rect());
}

void THoroscopesAdminMenu::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the button cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openSheet();
}
