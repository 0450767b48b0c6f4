/*
 * Shows the horoscopes offered for import, lets the user pick among them and starts storing the
 * picks. The page posts the opening of the file or horoscope to the shared
 * ImportHoroscopesNotifier; the list redraws itself from that holder's state at each change, and a
 * tap on a row goes back to the holder instead of altering the row. The view lays the import
 * button over the list and closes when the state becomes success. Widgets thus hold no selection
 * of their own: the holder's state is the one source.
 */
#include "features/import_export/ui/import_horoscopes.page.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "astro/dates/date_time.extension.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "features/authentication/authentication.h"
#include "features/import_export/domain/bloc/import_horoscopes.notifier.h"
#include "features/import_export/ui/import_horoscopes_view.strings.h"
#include "features/settings/settings.h"
#include "uikit/frame.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

const char32_t kImportCheckedIcon = 0xe834;    // check_box
const char32_t kImportUncheckedIcon = 0xe835;  // check_box_outline_blank
const char32_t kImportUploadIcon = 0xe2c6;     // file_upload
// Distance of the import button from the right and bottom edges of the body; placeButton applies
// it to both.
constexpr int kImportButtonInset = 16;
// Room under the last row so that it scrolls clear of the button.
constexpr int kImportListFooter = 88;
// Rows are made this many at a time, the next ones as the list is scrolled near its end: a file of a
// hundred thousand records makes no hundred thousand widgets.
constexpr qsizetype kImportTilesAtOnce = 200;

// What the files held, in the screen's words.
QList<TTranslatable> importSummaryLines(const TImportHoroscopesLoadedState& loaded) {
  const TAAFReadSummary& s = loaded.summary;
  QList<TTranslatable> lines;
  // No record was read and no file needed the Windows-1252 note, so there is nothing to report and
  // the list gets no summary.
  if (s.read == 0 && s.windows1252Files.isEmpty()) return lines;
  lines << TTranslatable(TImportHoroscopesViewStrings::summary)
               .applyArgs({{QStringLiteral("read"), s.read},
                           {QStringLiteral("offered"), loaded.allHoroscopes.size()},
                           {QStringLiteral("skipped"), s.skipped}});
  // These lines show the records kept in firstSkipped, while the count above comes from the
  // separate skipped number.
  for (const TAAFSkippedRecord& skipped : s.firstSkipped)
    lines << TTranslatable(TImportHoroscopesViewStrings::skipped_line)
                 .applyArgs({{QStringLiteral("line"), skipped.line},
                             {QStringLiteral("file"), skipped.file},
                             {QStringLiteral("text"), skipped.text},
                             {QStringLiteral("reason"), skipped.reason}});
  if (s.fileOffsets > 0)
    lines << TTranslatable(TImportHoroscopesViewStrings::file_offsets).applyArgs({{QStringLiteral("count"), s.fileOffsets}});
  if (!s.windows1252Files.isEmpty())
    lines << TTranslatable(TImportHoroscopesViewStrings::windows1252)
                 .applyArgs({{QStringLiteral("files"), s.windows1252Files.join(QStringLiteral(", "))}});
  return lines;
}

// Equal stretches above and below keep the child in the middle at any height. The box has no
// parent yet; the caller has to put it into a layout.
QWidget* importCentred(QWidget* child) {
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->addStretch();
  layout->addWidget(child, 0, Qt::AlignHCenter);
  layout->addStretch();
  return box;
}

// A thin line between rows, in the theme's outline colour.
class TImportDivider : public QWidget {
 public:
  TImportDivider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The colour is looked up at each paint and not stored, so a repaint is enough to pick up
    // another theme.
    painter.fillRect(rect(), TWidgetTheme::theme(this).colorScheme.outlineVariant);
  }
};

// The tick box in the primary colour.
class TImportTick : public QWidget {
 public:
  // The tick is fixed for the widget's life; a changed pick is shown by building a new tile.
  TImportTick(bool ticked, QWidget* parent) : QWidget(parent), m_ticked(ticked) { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TIcon icon = TIcon::material(m_ticked ? kImportCheckedIcon : kImportUncheckedIcon);
    // Drawn for the screen's pixel ratio, so that the 24-unit icon stays sharp on dense displays.
    painter.drawPixmap(0, 0, icon.pixmap(TWidgetTheme::theme(this).colorScheme.primary, 24, devicePixelRatioF()));
  }

 private:
  bool m_ticked;
};

// The body: the list filling it, the button kept at its bottom right corner.
class TImportBody : public QWidget {
 public:
  // Lets the view follow the body's size, since the button lies outside the body's layout and
  // would not move by itself.
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (onResize) onResize();
  }
};

}  // namespace

// ---- tile

TImportHoroscopeListTile::TImportHoroscopeListTile(const THoroscope& horoscope, bool selected, QWidget* parent)
    : QWidget(parent), m_horoscope(horoscope), m_selected(selected) {
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 24, 8);
  row->setSpacing(16);
  auto* tick = new TImportTick(selected, this);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(new TText(asTranslatable(horoscope.getFullName()), TText::role(&TTextTheme::bodyLarge)));
  // The time stamp is captured by value and formatted per locale, so the row's date can be written
  // anew when the language changes.
  texts->addWidget(new TText(localizedText([moment = horoscope.timeStamp()](const QLocale& locale) {
                               return TDateTimeExtension::toDateTimeString(moment, {}, locale);
                             }),
                             TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant()));
  row->addWidget(tick);
  row->addLayout(texts, 1);
}

void TImportHoroscopeListTile::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the tile: pressing a row and dragging off it before letting go
  // picks nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

// ---- list

TImportHoroscopeList::TImportHoroscopeList(ImportHoroscopesNotifier* importHoroscopes, QWidget* parent)
    : QWidget(parent), m_importHoroscopes(importHoroscopes), m_stack(new QStackedLayout(this)) {
  // First page of the stack: the loading indicator with the progress text and the cancel button
  // below it. rebuild hides the latter two while there is no progress to tell.
  m_loading = new QWidget();
  {
    auto* column = new QVBoxLayout(m_loading);
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(new TLoadingIndicator(), 0, Qt::AlignHCenter);
    m_progress = new TText(TTranslatable(), TText::role(&TTextTheme::bodyLarge));
    m_progress->setAlignment(Qt::AlignCenter);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_cancel = new TButton(TGeneralStrings::cancel, {.variant = TButton::Variant::outlined});
    connect(m_cancel, &TButton::clicked, this, [this] {
      if (m_importHoroscopes) m_importHoroscopes->cancel();
    });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    column->addStretch();
  }
  m_scroll = new QScrollArea();
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget();
  auto* content = new QVBoxLayout(inner);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  m_summary = new QVBoxLayout();
  m_summary->setContentsMargins(16, 12, 16, 12);
  m_summary->setSpacing(4);
  content->addLayout(m_summary);
  m_rows = new QVBoxLayout();
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(0);
  content->addLayout(m_rows);
  content->addSpacing(kImportListFooter);
  content->addStretch();
  m_scroll->setWidget(inner);
  inner->setAutoFillBackground(false);  // setWidget turns it on; the page's own background shows
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Asks for more rows within two viewport heights of the end, before the user reaches it. With
    // a maximum of 10000 and a viewport of 600 that is from 8800 on. Adding rows raises the
    // maximum, so the next batch waits for further scrolling.
    if (value >= m_scroll->verticalScrollBar()->maximum() - 2 * m_scroll->viewport()->height()) addTiles();
  });
  m_listPage = m_scroll;
  m_message = new TText(TTranslatable(), TText::role(&TTextTheme::bodyLarge));
  m_message->setAlignment(Qt::AlignCenter);
  m_message->setWordWrap(true);
  // The order matters: rebuild selects the message page by its index 2, because the box around the
  // message is not kept in a member. A page inserted before it would shift that index.
  m_stack->addWidget(m_loading);
  m_stack->addWidget(m_listPage);
  m_stack->addWidget(importCentred(m_message));
  if (m_importHoroscopes) connect(m_importHoroscopes, &TNotifierBase::changed, this, [this] { rebuild(); });
  // The settings holders can be read only through the global container; without one the list
  // follows the import holder alone.
  if (hasGlobalContainer()) {
    connect(&readProvider(horoscopeConfigurationProvider), &TNotifierBase::changed, this, [this] { rebuild(); });
    connect(&readProvider(horoscopeThemeProvider), &TNotifierBase::changed, this, [this] { rebuild(); });
  }
  // The signals report later changes only, so the state that already holds is drawn here once.
  rebuild();
}

QList<TImportHoroscopeListTile*> TImportHoroscopeList::tiles() const {
  // m_tiles keeps its old entries while the loading or message page is in front, so the content
  // kind decides whether they count as shown.
  return m_content == Content::list ? m_tiles : QList<TImportHoroscopeListTile*>();
}

// Reads the message label whichever page is in front; the text stays there from the last time the
// message was set.
QString TImportHoroscopeList::shownText() const { return m_message->text(); }

QString TImportHoroscopeList::progressText() const { return m_progress->text(); }

QStringList TImportHoroscopeList::summaryLines() const {
  QStringList lines;
  // rebuild takes old lines out of this layout at once and deletes them later, so lines awaiting
  // deletion are not reported.
  for (int i = 0; i < m_summary->count(); ++i)
    if (auto* text = qobject_cast<TText*>(m_summary->itemAt(i)->widget())) lines << text->text();
  return lines;
}

void TImportHoroscopeList::rebuild() {
  if (!m_importHoroscopes) return;
  // Without a global container neither setting counts as loading.
  const bool configurationLoading =
      hasGlobalContainer() && readProvider(horoscopeConfigurationProvider).state().kind == TSettingsStateKind::loading;
  const bool themeLoading =
      hasGlobalContainer() && readProvider(horoscopeThemeProvider).state().kind == TSettingsStateKind::loading;
  const TImportHoroscopesState& state = m_importHoroscopes->state();
  const auto* loaded = std::get_if<TImportHoroscopesLoadedState>(&state);
  if (const auto* loading = std::get_if<TImportHoroscopesLoadingState>(&state)) {
    // Reading or storing runs without blocking the window: how far it is, and the way out.
    m_progress->setVisible(loading->progress.has_value());
    m_cancel->setVisible(loading->progress.has_value());
    // The percentage is cut off, not rounded: 0.999 shows as 99, so 100 appears only when the
    // progress reaches 1.
    if (loading->progress)
      m_progress->setTranslatable(TTranslatable(loading->storing ? TImportHoroscopesViewStrings::storing
                                                                 : TImportHoroscopesViewStrings::reading)
                                      .applyArgs({{QStringLiteral("percent"), int(*loading->progress * 100)}}));
  }
  // Rows wait for the configuration and the theme as well, even if the horoscopes are already
  // loaded. The change signals of those holders call rebuild again once they move on.
  if (configurationLoading || themeLoading || std::holds_alternative<TImportHoroscopesLoadingState>(state)) {
    // Leaving the list content also means that the next list starts with the first batch of rows
    // and not with the number shown before.
    m_content = Content::loading;
    m_stack->setCurrentWidget(m_loading);
    return;
  }
  // Either the files were read and offer nothing, or the state is neither loading nor loaded; the
  // two get different headings on the same page.
  if (!loaded || loaded->allHoroscopes.isEmpty()) {
    m_content = loaded ? Content::empty : Content::error;
    const TTranslatable head = loaded ? TImportHoroscopesViewStrings::no_horoscopes : TImportHoroscopesViewStrings::error;
    // Even with nothing to offer, say what the files held and why nothing was taken.
    const QList<TTranslatable> lines =
        loaded && loaded->summary.read > 0 ? importSummaryLines(*loaded) : QList<TTranslatable>();
    // The heading and lines are copied into the function, as it may run again for another language
    // when the state they came from has been replaced. A summary follows the heading after a blank
    // line.
    m_message->setTranslatable(localizedText([head, lines](const QLocale& locale) {
      QStringList summary;
      for (const TTranslatable& line : lines) summary << line.trLocale(locale);
      return summary.isEmpty() ? head.trLocale(locale)
                               : head.trLocale(locale) + QStringLiteral("\n\n") + summary.join(QLatin1Char('\n'));
    }));
    m_stack->setCurrentIndex(2);
    return;
  }
  // A pick changed: as many rows as were shown, so that the list stays where it was scrolled.
  const qsizetype shown = m_content == Content::list ? m_tiles.size() : 0;
  // Must be set before addTiles below, which adds nothing unless the content is the list.
  m_content = Content::list;
  // The list holds plain pointers, so it is emptied before the tiles behind them are handed over
  // for deletion.
  m_tiles.clear();
  for (QVBoxLayout* layout : {m_rows, m_summary}) {
    while (QLayoutItem* item = layout->takeAt(0)) {
      // The tapped row may still be in its own event handler.
      if (QWidget* widget = item->widget()) {
        // Deletion waits for the event loop, and until then the widget remains a child of the
        // scrolled area. Hiding it keeps old rows from showing through the new ones.
        widget->hide();
        widget->deleteLater();
      }
      // takeAt hands the layout item to the caller. Deleting it frees the item only, not the
      // widget it managed.
      delete item;
    }
  }
  for (const TTranslatable& line : importSummaryLines(*loaded)) {
    auto* text = new TText(line, TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant());
    text->setWordWrap(true);
    m_summary->addWidget(text);
  }
  // A first display passes 0 and gets one batch; a rebuild with 400 rows shown makes 400 again in
  // one go.
  addTiles(shown);
  m_stack->setCurrentWidget(m_listPage);
}

void TImportHoroscopeList::addTiles(qsizetype atLeast) {
  const auto* loaded = m_importHoroscopes ? std::get_if<TImportHoroscopesLoadedState>(&m_importHoroscopes->state()) : nullptr;
  if (!loaded || m_content != Content::list) return;
  const qsizetype from = m_tiles.size();
  // Continues after the rows already made. With 450 horoscopes, successive calls with atLeast 0
  // stop at 200, 400 and 450, and a further call adds nothing. A rebuild asking for 400 starts
  // from 0 and reaches min(450, max(400, 200)) = 400.
  const qsizetype to = std::min(loaded->allHoroscopes.size(), std::max(atLeast, from + kImportTilesAtOnce));
  for (qsizetype i = from; i < to; ++i) {
    const THoroscope& horoscope = loaded->allHoroscopes[i];
    // Tests the index in the whole list, not in the batch, so a divider also stands between row
    // 199 and row 200, where two batches meet.
    if (i > 0) m_rows->addWidget(new TImportDivider());
    auto* tile = new TImportHoroscopeListTile(horoscope, loaded->isSelected(horoscope));
    // The horoscope is captured by value: the reference points into the loaded state, which may be
    // replaced while the row still exists.
    connect(tile, &TImportHoroscopeListTile::tapped, this, [this, horoscope] {
      if (m_importHoroscopes) m_importHoroscopes->toggleSelectHoroscope(horoscope);
    });
    m_rows->addWidget(tile);
    m_tiles << tile;
  }
}

// ---- view

TImportHoroscopesView::TImportHoroscopesView(ImportHoroscopesNotifier* importHoroscopes, std::function<void()> importPressed,
                                             std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
  auto* body = new TImportBody();
  // placeButton uses m_import without a check, so the button has to exist by the time the first
  // resize event arrives.
  body->onResize = [this] { placeButton(); };
  m_body = body;
  auto* bodyLayout = new QVBoxLayout(m_body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  m_list = new TImportHoroscopeList(importHoroscopes, m_body);
  bodyLayout->addWidget(m_list);
  // A child of the body but not in its layout, so it can lie over the list instead of taking room
  // from it.
  m_import = new TButton(TImportHoroscopesViewStrings::import,
                         {.variant = TButton::Variant::filled, .icon = TIcon::material(kImportUploadIcon)}, m_body);
  connect(m_import, &TButton::clicked, this, [importPressed] { importPressed(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The back action and a successful import leave through the same close function.
  layout->addWidget(new TAppScaffold({.primary = false, .title = TImportHoroscopesViewStrings::title, .body = m_body,
                                      .onBack = close},
                                     this));
  // The view can be built without a holder; it then shows the list's first page and never closes
  // by itself.
  if (importHoroscopes)
    connect(importHoroscopes, &TNotifierBase::changed, this, [importHoroscopes, close] {
      // Other states keep the page open, so an error stays readable until the user goes back.
      if (std::holds_alternative<TImportHoroscopesSuccessState>(importHoroscopes->state())) close();
    });
}

void TImportHoroscopesView::placeButton() {
  const QSize size = m_import->sizeHint();
  // The button keeps its preferred size and is measured from the far corner. In a body of 400 by
  // 700 a button of 120 by 40 lands at x = 400 - 120 - 16 = 264 and y = 700 - 40 - 16 = 644.
  m_import->setGeometry(m_body->width() - size.width() - kImportButtonInset,
                        m_body->height() - size.height() - kImportButtonInset, size.width(), size.height());
  // The list is a sibling in the same body; raising the button keeps it drawn above the rows and
  // able to receive clicks.
  m_import->raise();
}

// ---- page

TImportHoroscopesPage::TImportHoroscopesPage(std::optional<QString> file, std::optional<THoroscope> horoscope,
                                             std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
  // The holder belongs to the provider and not to the page, so what is opened here goes to the
  // same object that importSelected uses later.
  ImportHoroscopesNotifier* importHoroscopes = &readProvider(importHoroscopesProvider);
  m_view = new TImportHoroscopesView(importHoroscopes, [] { importSelected(); }, std::move(close), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  QPointer<TImportHoroscopesPage> self(this);
  // The opening is posted instead of run in the constructor. The page may be deleted before its
  // turn comes; the guarded pointer is then null and nothing is opened.
  postFrame([self, file = std::move(file), horoscope = std::move(horoscope)] {
    if (self) readProvider(importHoroscopesProvider).open(file, horoscope, self);
  });
}

QFuture<bool> TImportHoroscopesPage::importSelected() {
  const TAuthenticationState auth = readProvider(authenticationProvider).state();
  // Being signed in is not required: without an authenticated user the import goes ahead with an
  // empty user id.
  const QString userId = auth.status == TAuthenticationStatus::authenticated ? auth.user.id : QString();
  // The button ignores the returned future, since the view learns of success through the holder's
  // state; other callers can wait for it.
  return readProvider(importHoroscopesProvider).importHoroscopes(&readProvider(horoscopeProvider), userId);
}
