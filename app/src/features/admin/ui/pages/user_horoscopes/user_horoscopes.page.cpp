/*
 * Fetches one account's horoscope records and shows them as a five-column table, with a spinner,
 * an error or an empty message taking the same place when there is no table. The constructor
 * builds the frame and starts the first refresh(); the button starts further ones. Each outcome
 * goes through showBody(), which swaps the content of m_body. Two members carry state between
 * fetches: m_generation tells which answer still counts, m_hasTable whether a table is on screen.
 */
#include "features/admin/ui/pages/user_horoscopes/user_horoscopes.page.h"

#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "features/admin/data/user_console/user_console_admin.repository.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/admin/ui/widgets/admin_table.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/scroll_views.widget.h"

namespace {

constexpr char32_t kHoroscopesRefreshIcon = 0xe5d5;  // refresh
constexpr char32_t kHoroscopesSparkleIcon = 0xe65f;  // auto_awesome
constexpr char32_t kHoroscopesPublicIcon = 0xe86c;   // check_circle
constexpr char32_t kHoroscopesPrivateIcon = 0xe15c;  // remove_circle
const QString kHoroscopesNoValue = QStringLiteral("–");

QWidget* horoscopesTable(const QList<QVariantMap>& horoscopes) {
  QList<QList<QWidget*>> rows;
  for (const QVariantMap& horoscope : horoscopes) {
    const QStringList texts = TAdminUserHoroscopesPage::rowTexts(horoscope);
    QList<QWidget*> row;
    // The moments are written in the language of the day.
    for (int c = 0; c < 4; ++c)
      row.append(new TText(localizedText([horoscope, c](const QLocale& locale) {
        // The lambda holds its own copy of the record, so the cell can be worded again for another
        // locale after the fetched list is gone.
        return TAdminUserHoroscopesPage::rowTexts(horoscope, locale)[c];
      })));
    // Index 4 is the public flag, which rowTexts() writes as "true" or "false" in every language,
    // so the comparison doesn't depend on the locale.
    const bool isPublic = texts[4] == QLatin1String("true");
    row.append(isPublic ? new TAdminThemedIcon(TIcon::material(kHoroscopesPublicIcon), [](const TThemeData& t) { return t.colorScheme.primary; }, 20)
                        : new TAdminThemedIcon(TIcon::material(kHoroscopesPrivateIcon), [](const TThemeData& t) { return t.colorScheme.onSurfaceVariant; }, 20));
    rows.append(row);
  }
  auto* table = new TAdminDataTable({QStringLiteral("Name"), QStringLiteral("Location"), QStringLiteral("Horoscope Time"),
                                     QStringLiteral("Created"), QStringLiteral("Public")},
                                    rows);
  table->setObjectName(QStringLiteral("horoscopesTable"));
  return adminScrollingTable(table);
}

}  // namespace

QStringList TAdminUserHoroscopesPage::rowTexts(const QVariantMap& horoscope, const QLocale& locale) {
  QStringList name;
  // Blank parts are dropped before joining: " Ann " with an empty last name gives "Ann", without a
  // trailing space, and two blank parts give the dash.
  for (const char* key : {"name", "last_name"}) {
    const QString part = horoscope.value(QLatin1String(key)).toString().trimmed();
    if (!part.isEmpty()) name.append(part);
  }
  const QString location = horoscope.value(QStringLiteral("location")).toString().trimmed();
  const QVariant isPublic = horoscope.value(QStringLiteral("is_public"));
  // horoscopesTable() reads these cells by position, so their order must match its column titles.
  // A flag that is absent or isn't a real bool, such as the text "true", counts as not public.
  return {name.isEmpty() ? kHoroscopesNoValue : name.join(QLatin1Char(' ')),
          location.isEmpty() ? kHoroscopesNoValue : location,
          adminFormatDateTime(horoscope.value(QStringLiteral("time_stamp")).toString(), kHoroscopesNoValue, locale),
          adminFormatDateTime(horoscope.value(QStringLiteral("created_at")).toString(), kHoroscopesNoValue, locale),
          isPublic.typeId() == QMetaType::Bool && isPublic.toBool() ? QStringLiteral("true") : QStringLiteral("false")};
}

TAdminUserHoroscopesPage::TAdminUserHoroscopesPage(QString userId, QString userLabel,
                                                   std::shared_ptr<TUserConsoleAdminRepository> repository, QWidget* parent)
    : QWidget(parent),
      m_userId(std::move(userId)),
      m_repository(repository ? std::move(repository) : requireGlobalContainer().readShared(userConsoleAdminRepositoryProvider)) {
  auto* refreshButton = new TIconButton(TIcon::material(kHoroscopesRefreshIcon), adminText(QStringLiteral("Refresh")));
  refreshButton->setObjectName(QStringLiteral("refresh"));
  connect(refreshButton, &QAbstractButton::clicked, this, [this] { refresh(); });
  // refresh() fills this holder through its layout, so both must exist before the call at the end
  // of the constructor.
  m_body = new QWidget;
  (new QVBoxLayout(m_body))->setContentsMargins(0, 0, 0, 0);
  auto* scaffold = new TAppScaffold({.primary = false,
                                     .title = adminText(QStringLiteral("Horoscopes: ") + userLabel),
                                     .actions = {refreshButton},
                                     .body = m_body});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  refresh();
}

void TAdminUserHoroscopesPage::refresh() {
  // A refresh keeps the table shown until the new one is there.
  if (!m_hasTable) {
    auto* loading = new QWidget;
    (new QVBoxLayout(loading))->addWidget(new TLoadingIndicator, 0, Qt::AlignCenter);
    showBody(loading);
  }
  // Each fetch takes the next number. If Refresh is clicked while fetch 1 runs, fetch 2 raises the
  // counter to 2 and the answer to 1 is dropped, even when it arrives last.
  const quint64 generation = ++m_generation;
  auto rows = guarded<QList<QVariantMap>>([this] { return m_repository->listUserHoroscopes(m_userId); });
  continueWhileAlive(rows, this, [this, generation](QFuture<QList<QVariantMap>> done) {
    // Checked before the error, so a late failure can't replace a newer result either.
    if (generation != m_generation) return;
    if (auto error = errorOf(done)) {
      // The message has taken the table's place, so the next refresh starts with the spinner
      // again.
      m_hasTable = false;
      showBody(adminCenteredMessage(formatUserFacingError(error), [](const TThemeData& t) { return t.colorScheme.error; }, std::nullopt,
                                TText::role(&TTextTheme::bodyLarge)));
      return;
    }
    const QList<QVariantMap> horoscopes = done.result();
    m_hasTable = !horoscopes.isEmpty();
    showBody(horoscopes.isEmpty() ? adminCenteredMessage(QStringLiteral("No horoscopes found"), {}, TIcon::material(kHoroscopesSparkleIcon))
                              : horoscopesTable(horoscopes));
  });
}

void TAdminUserHoroscopesPage::showBody(QWidget* body) {
  adminReplaceContent(m_body, body, QStringLiteral("horoscopesBody"));
}
