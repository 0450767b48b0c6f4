/*
 * Builds the list of share and export actions for one or several horoscopes and runs the one that
 * is tapped. Link, web link, PDF and print start only while the chart is loaded, whereas the AAF
 * export needs nothing but the horoscope list. Actions that ask something first chain their next
 * step to the dialog's future, bound to the view. The web link goes furthest: duration dialog,
 * loading dialog, backend request, then a link dialog or an error message. Services are taken from
 * the injected set or, if unset, from the global providers at the time of use. The static
 * navigateTo selects a single horoscope in the chart before it pushes the page.
 */
#include "features/import_export/ui/share_export.page.h"

#include <QDateTime>
#include <QJsonValue>
#include <QUrl>
#include <QVBoxLayout>

#include "astro/dates/date_time.extension.h"
#include "astro/settings/current_settings.h"
#include "core/config/backend_address.h"
#include "core/config/build_config.h"
#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"
#include "features/authentication/authentication.h"
#include "features/chart/chart.h"
#include "features/import_export/domain/share_links.h"
#include "features/import_export/ui/aaf_export.h"
#include "features/import_export/ui/share_export_view.strings.h"
#include "features/import_export/ui/share_link.dialogs.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

// Material glyphs of the rows.
const char32_t kShareLinkIcon = 0xe157;   // link
const char32_t kShareGlobeIcon = 0xe894;  // language
const char32_t kSharePdfIcon = 0xe415;    // picture_as_pdf
const char32_t kShareAafIcon = 0xe873;    // description
const char32_t kSharePrintIcon = 0xe8ad;  // print

// The loading dialog of the web link: it cannot be dismissed, only closed by the action.
class TShareLoadingDialog : public TDialog {
 public:
  // The column is laid out on the dialog's content widget, and the indicator and text are created
  // without a parent because adding them to the layout gives them one.
  TShareLoadingDialog() : TDialog(nullptr, new QWidget, {}) {
    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(16);
    column->addWidget(new TLoadingIndicator(40), 0, Qt::AlignHCenter);
    auto* text = new TText(TShareExportViewStrings::creating_web_link);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
  }
};

}  // namespace

// --- the view ---

TShareExportView::TShareExportView(QList<THoroscope> horoscopes, std::optional<THoroscope> transitHoroscope,
                                   NavigatorNotifier* navigator, std::function<void()> onBackPressed,
                                   TShareExportServices services, QWidget* parent)
    : QWidget(parent),
      m_horoscopes(std::move(horoscopes)),
      m_transitHoroscope(std::move(transitHoroscope)),
      m_navigator(navigator),
      m_services(std::move(services)) {
  // horoscope() takes the first element, so callers must pass at least one; navigateTo returns
  // early for an empty list.
  Q_ASSERT(!m_horoscopes.isEmpty());
  // Creating a tile also records it, so the order of these calls is the order rowTitles() reports.
  // English titles are stored to keep lookups independent of the display language.
  const auto tile = [this](TTranslatable title, std::optional<TTranslatable> subtitle, char32_t icon,
                           std::function<void()> onTap) {
    m_titles << title.en();
    auto* row = new TSettingsListTile(
        {.title = title, .subtitle = std::move(subtitle), .icon = TIcon::material(icon), .onTap = std::move(onTap)});
    m_rows << row;
    return row;
  };
  // Group titles are recorded in brackets to tell them apart from row titles. They are not in
  // m_rows, so row() finds no group.
  const auto group = [this](TTranslatable title, QList<QWidget*> rows) {
    m_titles << QStringLiteral("[") + title.en() + QStringLiteral("]");
    return new TSettingsGroup({.title = title, .children = std::move(rows)});
  };
  QList<QWidget*> groups;
  if (_isSingleExport()) {
    QList<QWidget*> share;
    // The group is created empty and filled afterwards so that its title is recorded before those
    // of its rows. Building the tiles first would put them ahead of their own heading in m_titles.
    auto* shareGroupTitle = group(TGeneralStrings::share, {});
    share << tile(TShareExportViewStrings::create_link, TTranslatable(TShareExportViewStrings::link_description),
                  kShareLinkIcon, [this] { _onCreateLinkPressed(); });
    if (_canCreateWebLink())
      share << tile(TShareExportViewStrings::create_web_link, TTranslatable(TShareExportViewStrings::web_link_description),
                    kShareGlobeIcon, [this] { _onCreateWebLinkPressed(); });
    for (QWidget* row : share) shareGroupTitle->rows()->addWidget(row);
    groups << shareGroupTitle;
    auto* exportGroup = group(TShareExportViewStrings::export_, {});
    exportGroup->rows()->addWidget(tile(TShareExportViewStrings::create_pdf, std::nullopt, kSharePdfIcon, [this] { _onCreatePdfPressed(); }));
    exportGroup->rows()->addWidget(tile(TShareExportViewStrings::export_aaf, std::nullopt, kShareAafIcon, [this] { _onExportAafPressed(); }));
    exportGroup->rows()->addWidget(tile(TShareExportViewStrings::print, std::nullopt, kSharePrintIcon, [this] { _onPrintPressed(); }));
    groups << exportGroup;
  } else {
    // Several horoscopes get the AAF export alone, since the links are made from the first
    // horoscope only.
    auto* exportGroup = group(TShareExportViewStrings::export_, {});
    exportGroup->rows()->addWidget(tile(TShareExportViewStrings::export_aaf, std::nullopt, kShareAafIcon, [this] { _onExportAafPressed(); }));
    groups << exportGroup;
  }

  std::function<void()> back = std::move(onBackPressed);
  // A handler given by the caller wins; the navigator is just the fallback. The lambda holds a
  // copy of the QPointer and tests it on each press, because the navigator may be gone by then.
  // With neither, the scaffold receives an empty function.
  if (!back && m_navigator) back = [navigator = m_navigator] {
    if (navigator) navigator->pop();
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false,
                                      .title = TShareExportViewStrings::title,
                                      .body = new TSettingsListView(groups),
                                      .onBack = std::move(back)}));
}

TShareExportView::~TShareExportView() {
  // A web link still being made leaves no loading dialog behind.
  closeLoadingDialog();
}

bool TShareExportView::_canCreateWebLink() const {
  // The web request is built from one horoscope and a configuration, with no place for a transit
  // horoscope.
  return !m_transitHoroscope && horoscope().horoscopeType() != THoroscopeType::clock;
}

QStringList TShareExportView::rowTitles() const { return m_titles; }

TSettingsListTile* TShareExportView::row(const QString& title) const {
  for (TSettingsListTile* row : m_rows)
    if (row->titleText() && row->titleText()->translatable().en() == title) return row;
  return nullptr;
}

ChartNotifier& TShareExportView::chart() const { return providedOr(m_services.chart, chartProvider); }

TErrorService& TShareExportView::messages() const { return m_services.messages ? *m_services.messages : msgService(); }

int TShareExportView::webLinkMaxDays() const {
  // Read on each call, so signing in while the page is open counts for the next link. A guest gets
  // 30 days even with the status authenticated; a full account gets 3650, ten years of 365 days.
  const TAuthenticationState& auth =
      m_services.authentication ? m_services.authentication->state() : readProvider(authenticationProvider).state();
  return auth.status == TAuthenticationStatus::authenticated && !auth.isGuest ? 3650 : 30;
}

// --- app link ---

QFuture<void> TShareExportView::_onCreateLinkPressed() {
  const TChartLoadedState* loaded = loadedChart(chart().state());
  if (!loaded) return readyFuture();
  // The stepper that moves the shown chart; only the horoscope stepper keeps a horoscope to compare with.
  TTimerNotifier* stepper = nullptr;
  // Transits are tested first, so a clock chart shown with transits uses the transit stepper, not
  // the clock's.
  if (loaded->transitPlanets) stepper = m_services.transitStepper ? m_services.transitStepper : &readProvider(transitTimerProvider);
  else if (loaded->horoscope.horoscopeType() == THoroscopeType::clock)
    stepper = m_services.clockStepper ? m_services.clockStepper : &readProvider(clockTimerProvider);
  else stepper = m_services.horoscopeStepper ? m_services.horoscopeStepper : &readProvider(horoscopeTimerProvider);
  const std::optional<THoroscope> kept = stepper->keptHoroscope();
  // All three conditions must hold before the user is asked. With a kept time of 12:00, stepping
  // to 12:05 asks, and stepping back to 12:00 does not.
  const bool changed =
      stepper->kind() == TTimerNotifier::Kind::horoscope && kept && stepper->state().dateTime != kept->timeStamp();
  // Without a question the answer counts as true, so both cases share the continuation below.
  const QFuture<QVariant> question = changed ? _showChangesDialog() : readyFuture(QVariant(true));
  return continueWhileAlive(question, this, [this, kept](const QVariant& answer) {
    if (!answer.isValid()) return;  // closed without an answer
    const bool asClock = answer.toBool();
    // Yes, or no question at all, shares the view's horoscope; No shares the kept one. A false
    // answer comes only from the question, which needs a kept horoscope, and the !kept test guards
    // the dereference.
    const THoroscope shared = asClock || !kept ? horoscope() : *kept;
    _showLinkDialog(getShareLink(shared, asClock, m_transitHoroscope));
  });
}

// The result has three outcomes: true for Yes, false for No, and an invalid variant when the
// dialog closes without either button.
QFuture<QVariant> TShareExportView::_showChangesDialog() {
  return TDialog::show(this, [] {
    return new TOkCancelDialog(TDialog::titleText(TShareExportViewStrings::changes_share_warning_title),
                               TDialog::bodyText(TShareExportViewStrings::changes_share_warning_message),
                               TGeneralStrings::yes, TGeneralStrings::no,
                               [](TDialog* dialog) { TDialog::close(dialog, true); },
                               [](TDialog* dialog) { TDialog::close(dialog, false); });
  });
}

QFuture<QVariant> TShareExportView::_showLinkDialog(const QString& link) {
  return TImportLinkCreatedDialog::show(this, link, std::nullopt, m_services.messages);
}

// --- web link ---

QFuture<void> TShareExportView::_onCreateWebLinkPressed() {
  if (!loadedChart(chart().state())) return readyFuture();
  return continueWhileAlive(TWebLinkDurationDialog::show(this, webLinkMaxDays()), this, [this](const QVariant& answer) {
    // The type is tested before toInt(), which would turn a missing answer into a lifetime of 0
    // days.
    if (answer.typeId() != QMetaType::Int) return;  // cancelled or dismissed
    // Looked up again because the chart may have changed while the duration dialog was open.
    const TChartLoadedState* loaded = loadedChart(chart().state());
    if (!loaded) return;
    QJsonObject body = buildWebShareBody(loaded->horoscopeConfiguration, horoscope());
    // value() returns a copy, so the changed options must be inserted back into the body or
    // ttlDays would be lost. Other options already in the body are kept.
    QJsonObject options = body.value(QStringLiteral("options")).toObject();
    options.insert(QStringLiteral("ttlDays"), answer.toInt());
    body.insert(QStringLiteral("options"), options);
    _showLoadingDialog();
    const auto create = m_services.createChartShare;
    QFuture<QJsonObject> reply = guarded<QJsonObject>([&] {
      return create ? create(body) : readProvider(supabaseDataSourceProvider).createChartShare(body);
    });
    // The continuation takes the future itself, not its result, so that a failed request also gets
    // here and closes the loading dialog.
    continueWhileAlive(reply, this, [this](QFuture<QJsonObject> done) {
      closeLoadingDialog();
      std::exception_ptr failure = errorOf(done);
      QString shareUrl;
      std::optional<QString> expiresAt;
      // result() would throw for a failed future, so the reply is read only after the error check.
      // A missing or non-text shareUrl reads as empty and becomes a failure too, sharing the error
      // path below. A missing expiresAt is accepted and just leaves out the validity note.
      if (!failure) {
        const QJsonObject result = done.result();
        shareUrl = result.value(QStringLiteral("shareUrl")).toString();
        if (result.value(QStringLiteral("expiresAt")).isString()) expiresAt = result.value(QStringLiteral("expiresAt")).toString();
        if (shareUrl.isEmpty()) failure = std::make_exception_ptr(std::runtime_error("No shareUrl in response"));
      }
      if (failure) {
        const QString reason = errorText(failure);
        logger().ui().e(QStringLiteral("Creating the web link failed: ") + reason);
        // The backend refuses lifetimes above 30 days without a valid session and names the field.
        messages().sendError(reason.contains(QLatin1String("ttlDays")) ? TShareExportViewStrings::web_link_session_ttl
                                                                       : TShareExportViewStrings::web_link_failed);
        return;
      }
      _showWebLinkDialog(shareWebBaseUrl() + shareUrl, expiresAt);
    });
  });
}

QWidget* TShareExportView::_showLoadingDialog() {
  TDialog::show(this, [this] {
    auto* dialog = new TShareLoadingDialog;
    // Kept in a QPointer, which turns null if the dialog is destroyed by other means, so closing
    // it later stays harmless.
    m_loading = dialog;
    return dialog;
  }, std::nullopt, false);
  return m_loading;
}

// Called both when the reply arrives and from the destructor; clearing the pointer makes a second
// call do nothing.
void TShareExportView::closeLoadingDialog() {
  if (m_loading) TDialog::close(m_loading);
  m_loading = nullptr;
}

QFuture<QVariant> TShareExportView::_showWebLinkDialog(const QString& link, const std::optional<QString>& expiresAt) {
  std::optional<QString> note;
  if (expiresAt) {
    QDateTime expiry = QDateTime::fromString(*expiresAt, Qt::ISODateWithMs);
    if (!expiry.isValid()) expiry = QDateTime::fromString(*expiresAt, Qt::ISODate);
    // Text that neither format can parse gives no note, but the link is still shown. The time is
    // converted to the local zone: 10:00 UTC reads 12:00 at UTC+2.
    if (expiry.isValid())
      note = TTranslatable(TShareExportViewStrings::web_link_valid_until).tr() + QLatin1Char(' ') +
             TDateTimeExtension::toLocalizedAstroDisplayString(TAstroDateTime::fromQDateTime(expiry.toLocalTime()));
  }
  return TImportLinkCreatedDialog::show(this, link, note, m_services.messages);
}

// --- reports and files ---

QFuture<void> TShareExportView::_onCreatePdfPressed() {
  if (!loadedChart(chart().state())) return readyFuture();
  return m_services.pdf.createPdf(this, m_horoscopes);
}

QFuture<void> TShareExportView::_onPrintPressed() {
  if (!loadedChart(chart().state())) return readyFuture();
  return m_services.pdf.print(this, m_horoscopes);
}

// Works from the horoscope list alone, so unlike PDF and print it does not wait for a loaded
// chart.
QFuture<void> TShareExportView::_onExportAafPressed() { return exportHoroscopesAsAaf(this, m_horoscopes); }

// --- the page ---

TShareExportPage::TShareExportPage(QList<THoroscope> horoscopes, std::optional<THoroscope> transitHoroscope,
                                   NavigatorNotifier* navigator, std::function<void()> onBackPressed,
                                   TShareExportServices services, QWidget* parent)
    : TNavigatablePage(navigator, onBackPressed, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The base class received onBackPressed before this body runs, so it can be moved into the view
  // here.
  m_view = new TShareExportView(std::move(horoscopes), std::move(transitHoroscope), navigator, std::move(onBackPressed),
                                std::move(services));
  layout->addWidget(m_view);
}

std::function<void(const QList<THoroscope>&)>& TShareExportPage::pushRoute() {
  // One slot for the whole process, returned by reference so that assigning to it installs the
  // route. Until then it is empty and navigateTo pushes nothing.
  static std::function<void(const QList<THoroscope>&)> push;
  return push;
}

QFuture<void> TShareExportPage::navigateTo(QWidget* context, const QList<THoroscope>& horoscopes, ChartNotifier* chart) {
  if (horoscopes.isEmpty()) return readyFuture();
  // Holds its own copy of the list because it may run after navigateTo has returned.
  const auto push = [horoscopes] {
    if (pushRoute()) pushRoute()(horoscopes);
  };
  if (horoscopes.size() != 1) {
    push();
    return readyFuture();
  }
  // The page's actions read the chart: show the horoscope there first, without going to the chart.
  ChartNotifier& shown = providedOr(chart, chartProvider);
  QFuture<void> selected = guarded<void>([&] {
    return shown.selectHoroscope(horoscopes.first(), currentHoroscopeConfiguration(), currentHoroscopeTheme(),
                                 {.reCalculate = true, .skipNavigation = true});
  });
  return continueWhileAlive(selected, context, [push](QFuture<void> done) {
    // Rethrowing skips the push and passes the failure on, so the page never opens on a chart that
    // could not be selected.
    if (const std::exception_ptr failure = errorOf(done)) std::rethrow_exception(failure);
    push();
  });
}
