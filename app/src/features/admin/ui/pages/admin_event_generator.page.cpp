/*
 * Lets staff choose a date range and output kind, runs the event search for them and saves the
 * resulting text. generate() asks for a path, run() starts the search, and a future watcher's
 * signals then drive the status line and, at the end, the writing of the file. setRunning() keeps
 * the running flag and the controls in step, so the range and output kind are locked on the page
 * while a search runs.
 */
#include "features/admin/ui/pages/admin_event_generator.page.h"

#include <QCheckBox>
#include <QDir>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QVBoxLayout>

#include "astro/events/vozur_orovod.h"
#include "astro/settings/current_settings.h"
#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/astro_date_picker.dialog.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/file_dialogs.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

constexpr int kGeneratorLabelWidth = 128;

// The picker's dates are wall-clock readings; the generator reads them as universal time.
TAstroDateTime generatorDate(const QDate& date) { return TAstroDateTime(date.year(), date.month(), date.day()); }

// Year-month-day in every language: "2025-03-01".
TTranslatable generatorDateText(const QDate& date) { return adminText(date.toString(QStringLiteral("yyyy-MM-dd"))); }

// "2025-03-01 00:00:00.000", the date's full text form at midnight.
QString generatorMoment(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000"); }

}  // namespace

TAdminEventGeneratorPage::TAdminEventGeneratorPage(QWidget* parent) : QWidget(parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  // start picks the object name, the date a click edits and the member that gets the button. Both
  // members must be set before the date setters run, as those write to the buttons.
  const auto dateRow = [this](const QString& label, bool start) {
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    auto* caption = new TText(adminText(label));
    caption->setFixedWidth(kGeneratorLabelWidth);
    line->addWidget(caption);
    auto* button = new TButton(adminText(QString()), {.variant = TButton::Variant::text});
    button->setObjectName(start ? QStringLiteral("startDate") : QStringLiteral("endDate"));
    connect(button, &QAbstractButton::clicked, this, [this, start] { pickDate(start); });
    line->addWidget(button);
    line->addStretch();
    (start ? m_startButton : m_endButton) = button;
    return holder;
  };
  column->addWidget(dateRow(QStringLiteral("Start Date:"), true));
  column->addSpacing(4);
  column->addWidget(dateRow(QStringLiteral("End Date:"), false));
  column->addSpacing(10);
  m_sql = new QCheckBox(QStringLiteral("Generate SQL output"));
  TWidgetTheme::watch(m_sql, [this] {
    m_sql->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(TWidgetTheme::css(TWidgetTheme::scheme(m_sql).onSurface)));
  });
  column->addWidget(m_sql);
  column->addSpacing(10);
  m_generateButton = new TButton(adminText(QStringLiteral("Generate Astro Events")), {.minimumWidth = 125});
  m_generateButton->setObjectName(QStringLiteral("generate"));
  connect(m_generateButton, &QAbstractButton::clicked, this, [this] { generate(); });
  column->addWidget(m_generateButton, 0, Qt::AlignHCenter);
  column->addSpacing(20);
  m_status = new TText(adminText(QString()), TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant());
  m_status->setWordWrap(true);
  m_status->setAlignment(Qt::AlignHCenter);
  column->addWidget(m_status);
  m_cancelButton = new TDialogButton({.label = TTranslatable(TGeneralStrings::cancel), .onPressed = [this] { cancel(); }, .outlined = true});
  column->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
  column->addStretch();

  auto* scaffold = new TAppScaffold({.primary = false, .title = adminText(QStringLiteral("Event Generator")), .body = body});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  // The buttons were made with empty labels, and the setters fill them, at first with 2025-03-01
  // and 2025-05-01. setRunning() comes last because it touches the buttons and the check box,
  // which must exist by then.
  setStartDate(m_start);
  setEndDate(m_end);
  setRunning(false);
}

// The watcher is a child of this page and goes with it, so its finished handler, which would write
// the file, does not run afterwards.
TAdminEventGeneratorPage::~TAdminEventGeneratorPage() {
  // A run nobody waits for stops at its next step and writes nothing.
  if (m_running) m_run.cancel();
}

void TAdminEventGeneratorPage::setStartDate(const QDate& date) {
  m_start = date;
  m_startButton->setLabel(generatorDateText(date));
}

void TAdminEventGeneratorPage::setEndDate(const QDate& date) {
  m_end = date;
  m_endButton->setLabel(generatorDateText(date));
}

bool TAdminEventGeneratorPage::sqlOutput() const { return m_sql->isChecked(); }

void TAdminEventGeneratorPage::setSqlOutput(bool sql) { m_sql->setChecked(sql); }

QString TAdminEventGeneratorPage::statusText() const { return m_status->text(); }

// The picker spans 1800-01-01 to 2400-01-01 and opens on the date being edited; the setters
// themselves apply no such limit. Closing it without a date leaves the range as it was.
void TAdminEventGeneratorPage::pickDate(bool start) {
  const QDate shown = start ? m_start : m_end;
  auto chosen = showAstroDatePicker(this, TAstroDateTime(1800, 1, 1), generatorDate(shown), TAstroDateTime(2400, 1, 1));
  continueWhileAlive(chosen, this, [this, start](const std::optional<TAstroDateTime>& date) {
    if (!date) return;
    const QDate day(date->year(), date->month(), date->day());
    start ? setStartDate(day) : setEndDate(day);
  });
}

void TAdminEventGeneratorPage::generate() {
  if (m_running) return;
  const TFileType type = sqlOutput() ? TFileType{QStringLiteral("SQL files"), QStringLiteral("sql")}
                                     : TFileType{QStringLiteral("Text files"), QStringLiteral("txt")};
  auto path = TFileDialogs::saveFile()(this, VozurOrovod::fileName, type);
  continueWhileAlive(path, this, [this](const std::optional<QString>& chosen) {
    if (chosen && !chosen->isEmpty()) run(*chosen);
  });
}

void TAdminEventGeneratorPage::run(const QString& path) {
  logger().raw().d(QStringLiteral("Calculating events from ") + generatorMoment(m_start) + QStringLiteral(" to ") + generatorMoment(m_end));
  // A throw here leaves no future to watch, so it is logged before setRunning(true) and the page
  // stays idle. Failures inside the search arrive through the future instead.
  try {
    m_run = VozurOrovod::generateEvents(generatorDate(m_start), generatorDate(m_end), VozurOrovod::staffLuminaries(),
                                        VozurOrovod::staffAspects(), currentHoroscopeConfiguration(), sqlOutput());
  } catch (const std::exception& error) {
    logger().raw().e(QStringLiteral("Failed to generate events: ") + QString::fromUtf8(error.what()));
    return;
  }
  setRunning(true);
  showStatus(QStringLiteral("Calculating… 0 %"));
  auto* watcher = new QFutureWatcher<QString>(this);
  // The value is printed unscaled, so the search has to report progress from 0 to 100: 42 shows as
  // "Calculating… 42 %".
  connect(watcher, &QFutureWatcher<QString>::progressValueChanged, this, [this](int percent) {
    showStatus(QStringLiteral("Calculating… %1 %").arg(percent));
  });
  connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, path] {
    watcher->deleteLater();
    setRunning(false);
    std::exception_ptr failure;
    try {
      // The search has already finished, so this does not block; it is called because QFuture
      // rethrows here what the worker threw.
      m_run.waitForFinished();
    } catch (...) {
      failure = std::current_exception();
    }
    // Comes before the cancelled check because Qt also marks a future that ended in an exception
    // as cancelled; the other order would report a failure as a cancellation.
    if (failure) {
      showStatus(QString());
      msgService().tryCall([failure] { std::rethrow_exception(failure); }, {.reportToSentry = true});
      return;
    }
    // A search that stopped early may hold no result, and result() needs one, so the count is
    // checked too. A cancel that lands after the text was made still ends here, without a file.
    if (m_run.isCanceled() || m_run.resultCount() == 0) {
      showStatus(QStringLiteral("Cancelled; nothing was written."));
      return;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed open, a
    // short write or a failed commit leaves a file already at this path as it was.
    QSaveFile file(path);
    const QByteArray text = m_run.result().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
      logger().raw().e(QStringLiteral("Failed to write events to ") + path + QStringLiteral(": ") + file.errorString());
      msgService().sendError(adminText(QStringLiteral("The events could not be written to ") + QDir::toNativeSeparators(path)));
      showStatus(QString());
      return;
    }
    showStatus(QStringLiteral("Events written to ") + QDir::toNativeSeparators(path));
  });
  // Set after the connections, so that a search that finishes quickly cannot signal before the
  // handlers are attached.
  watcher->setFuture(m_run);
}

// Just requests the stop. The controls stay locked until the watcher reports the end and its
// handler calls setRunning(false).
void TAdminEventGeneratorPage::cancel() {
  if (m_running) m_run.cancel();
}

void TAdminEventGeneratorPage::setRunning(bool running) {
  m_running = running;
  m_generateButton->setEnabled(!running);
  m_startButton->setEnabled(!running);
  m_endButton->setEnabled(!running);
  m_sql->setEnabled(!running);
  m_cancelButton->setVisible(running);
}

void TAdminEventGeneratorPage::showStatus(const QString& text) { m_status->setTranslatable(adminText(text)); }
