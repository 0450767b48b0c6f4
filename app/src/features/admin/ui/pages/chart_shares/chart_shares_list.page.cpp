/*
 * Lists the chart shares as cards that open, copy and describe a share's web link. The rows view
 * loads through the repository and calls card() for a row, which derives the link, the status to
 * show and its colour with the static helpers and builds the widgets from them. Taps are handled
 * by the card itself, the copy button goes through copyLink, and refresh() hands a reload to the
 * rows view. Status and times are worked out when a card is built, so they change only when the
 * rows are built again.
 */
#include "features/admin/ui/pages/chart_shares/chart_shares_list.page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "core/utils/app_urls.h"
#include "core/utils/timer.h"
#include "data/data_providers.h"
#include "features/admin/data/chart_shares/chart_shares_admin.repository.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/admin/ui/widgets/admin_rows.widget.h"
#include "features/admin/ui/widgets/admin_table.widget.h"
#include "features/import_export/import_export.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/message_snackbar.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/widgets/wrap_layout.h"

namespace {

constexpr char32_t kChartShareRefreshIcon = 0xe5d5;  // refresh
constexpr char32_t kChartShareCopyIcon = 0xe14d;     // content_copy
constexpr char32_t kChartShareEmptyIcon = 0xe80d;    // share
constexpr int kChartShareCopiedMs = 2000;

// Missing and null values both become an empty text, which the callers treat as "no value".
QString chartShareText(const QVariantMap& row, const char* key) {
  const QVariant value = row.value(QLatin1String(key));
  return value.isNull() ? QString() : value.toString();
}

// A framed card that opens its link when tapped.
class TChartShareCard : public QFrame {
 public:
  // The style names the object, so that the border is drawn around the card and not around the
  // widgets inside it, which would inherit a rule without a selector.
  TChartShareCard(QString link, QWidget* parent = nullptr) : QFrame(parent), m_link(std::move(link)) {
    setObjectName(QStringLiteral("chartShare"));
    setStyleSheet(QStringLiteral("#chartShare { border: 1px solid rgba(128, 128, 128, 0.35); border-radius: 10px; }"));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The link opens on release and only while the pointer is still over the card, so a press can be
  // called off by dragging away before letting go.
  void mouseReleaseEvent(QMouseEvent* event) override {
    // An unreadable link or a browser that does not start is ignored.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) launchExternalURL(QUrl(m_link, QUrl::StrictMode));
    QFrame::mouseReleaseEvent(event);
  }

 private:
  QString m_link;
};

}  // namespace

QString TAdminChartSharesListPage::shareLink(const QVariantMap& row) {
  // The address the share page hands out, so that staff see the links the users got.
  return shareWebBaseUrl() + QStringLiteral("/share/") + chartShareText(row, "id");
}

// The moment is passed in, so the result depends on the arguments alone. A link expiring at 12:00
// is already "expired" when now is exactly 12:00. An expires_at that is missing or cannot be
// parsed gives an invalid date, and the stored status is returned as it is.
QString TAdminChartSharesListPage::shownStatus(const QVariantMap& row, const QDateTime& now) {
  const QString status = chartShareText(row, "status");
  const QDateTime expires = QDateTime::fromString(chartShareText(row, "expires_at"), Qt::ISODateWithMs);
  // A link past its time no longer opens, whatever its row still says.
  if (expires.isValid() && expires <= now) return QStringLiteral("expired");
  return status;
}

// Expects the status from shownStatus, not the stored one: green for ready, orange while pending
// or rendering, red for failed. Everything else, "expired" and unknown or empty values included,
// falls through to grey.
QColor TAdminChartSharesListPage::statusColor(const QString& status) {
  if (status == QLatin1String("ready")) return QColor(0x2e, 0x7d, 0x32);
  if (status == QLatin1String("pending") || status == QLatin1String("rendering")) return QColor(0xef, 0x6c, 0x00);
  if (status == QLatin1String("failed")) return QColor(0xc6, 0x28, 0x28);
  return QColor(0x75, 0x75, 0x75);
}

// Null and the empty string both count as missing, and they are sorted out first so that
// adminLocalMoment gets a text with content.
QString TAdminChartSharesListPage::formatTime(const QVariant& value) {
  const QString text = value.isNull() ? QString() : value.toString();
  if (text.isEmpty()) return QStringLiteral("–");
  const QDateTime moment = adminLocalMoment(text);
  return moment.isValid() ? moment.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : text;
}

TAdminChartSharesListPage::TAdminChartSharesListPage(std::shared_ptr<TChartSharesAdminRepository> repository, QWidget* parent)
    : QWidget(parent),
      m_repository(repository ? std::move(repository)
                              : std::make_shared<TChartSharesAdminRepository>(requireGlobalContainer().readShared(supabaseDataSourceProvider))) {
  auto* refreshButton = new TIconButton(TIcon::material(kChartShareRefreshIcon), adminText(QStringLiteral("Refresh")));
  refreshButton->setObjectName(QStringLiteral("refresh"));
  connect(refreshButton, &QAbstractButton::clicked, this, [this] { refresh(); });
  // The load callback keeps its own shared pointer to the repository. A failed load and an empty
  // list each get a centred message of their own in place of the cards.
  m_rows = new TAdminRowsView(
      {.load = [repository = m_repository] { return repository->listAll(); },
       .entry = [this](const QVariantMap& row) { return card(row); },
       .errorView = [](const QString& error) { return adminCenteredMessage(error, [](const TThemeData& t) { return t.colorScheme.error; }); },
       .emptyView = [] {
         return adminCenteredMessage(QStringLiteral("No chart shares"), TText::onSurfaceVariant(), TIcon::material(kChartShareEmptyIcon));
       },
       .spacing = 12});
  auto* body = new QWidget;
  auto* inset = new QVBoxLayout(body);
  inset->setContentsMargins(16, 16, 16, 16);
  inset->addWidget(m_rows);
  auto* scaffold =
      new TAppScaffold({.primary = false, .title = adminText(QStringLiteral("Chart Shares")), .actions = {refreshButton}, .body = body});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

void TAdminChartSharesListPage::refresh() { m_rows->refresh(); }

void TAdminChartSharesListPage::copyLink(const QString& link) {
  QGuiApplication::clipboard()->setText(link);
  TSnackbar* shown = TMessageSnackbar::show(this, TMessageLevel::info, QStringLiteral("Share link copied"));
  // The notice is closed after two seconds; without a snackbar there is nothing to close, so no
  // timer is started.
  if (shown) TTimer::singleShot(kChartShareCopiedMs, shown, [shown] { shown->close(); });
}

QWidget* TAdminChartSharesListPage::card(const QVariantMap& row) {
  const QString link = shareLink(row);
  // Compared with the clock once, here: a share that runs out while the list is open keeps its old
  // chip until the next refresh.
  const QString status = shownStatus(row, QDateTime::currentDateTimeUtc());
  // Taken from the shown status, so a stored "ready" whose time is over gets the grey of "expired"
  // on both the bar and the chip.
  const QColor color = statusColor(status);
  auto* card = new TChartShareCard(link);
  auto* line = new QHBoxLayout(card);
  line->setContentsMargins(12, 10, 8, 10);
  line->setSpacing(12);
  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("statusBar"));
  bar->setFixedSize(4, 36);
  bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(color.name()));
  line->addWidget(bar, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* linkText = new TText(adminText(link), TText::role(&TTextTheme::bodyMedium), TText::primary());
  // After the text's own style, which a switch of mode or language applies again.
  TWidgetTheme::watch(linkText, [linkText] {
    // Starts from the font the text has now, so that the size and family of its style stay and
    // only the underline is added.
    QFont underlined = linkText->font();
    underlined.setUnderline(true);
    linkText->setFont(underlined);
  });
  // A link has no spaces to break at; as one unbreakable word it would keep the card from getting
  // narrow.
  linkText->setWrapAnywhere(true);
  texts->addWidget(linkText);
  // The chip and the two times wrap as whole items when the card is narrow.
  auto* facts = new QWidget;
  auto* wrap = new TWrapLayout(10, 4, facts);
  auto* chip = new TText(adminText(status), TText::role(&TTextTheme::labelSmall), [color](const TThemeData&) { return color; });
  chip->setObjectName(QStringLiteral("statusChip"));
  // The border takes the colour by name and the fill takes its parts with low opacity: for "ready"
  // that is #2e7d32 and rgba(46, 125, 50, 0.12).
  chip->setStyleSheet(QStringLiteral("padding: 1px 6px; border: 1px solid %1; border-radius: 6px; background: rgba(%2, %3, %4, 0.12);")
                          .arg(color.name())
                          .arg(color.red())
                          .arg(color.green())
                          .arg(color.blue()));
  wrap->addWidget(chip);
  // The captions bring their own trailing space; a share without an expiry reads "Expires –".
  for (const auto& [caption, key] : {std::pair{"Created ", "created_at"}, std::pair{"Expires ", "expires_at"}}) {
    wrap->addWidget(new TText(adminText(QLatin1String(caption) + formatTime(row.value(QLatin1String(key)))),
                              TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant()));
  }
  texts->addWidget(facts);
  // The stretch gives the texts all spare width, which keeps the copy button at the right edge.
  line->addLayout(texts, 1);
  auto* copy = new TIconButton(TIcon::material(kChartShareCopyIcon), adminText(QStringLiteral("Copy link")));
  copy->setObjectName(QStringLiteral("copy"));
  // The link is copied into the handler, so what lands on the clipboard is the text shown on this
  // card.
  connect(copy, &QAbstractButton::clicked, this, [this, link] { copyLink(link); });
  line->addWidget(copy);
  return card;
}
