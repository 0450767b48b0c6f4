/*
 * Lets the user search the time zones and pick one. The notifier holds the query, the filtered
 * zones, the current zone and the loading and error states; the content widget only mirrors them,
 * running apply() on each change. A click on a row or OK goes through choose(), which calls the
 * callback and closes the sheet. The outer sheet widget picks the notifier and starts it with the
 * current zone from the event loop, after the content has connected to it.
 */
#include "features/horoscopes/ui/form/timezone_selection.bottom_sheet.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "features/horoscopes/domain/bloc/timezone_selection.notifier.h"
#include "features/horoscopes/domain/horoscopes.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_controller_binding.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {
const char32_t kTimezoneSearchIcon = 0xe8b6;  // search
const char32_t kTimezoneGlobeIcon = 0xe80b;   // public
const char32_t kTimezoneCheckIcon = 0xe5ca;   // check
}  // namespace

// The notifier must not be null here, as its search controller and its signal are used at once.
// Later uses test the QPointer, because the notifier may be gone before this widget.
TTimezoneSelectionContent::TTimezoneSelectionContent(std::function<void(const QString&)> onSelected,
                                                     TimezoneSelectionNotifier* notifier, QWidget* parent)
    : QWidget(parent), m_onSelected(std::move(onSelected)), m_notifier(notifier) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  m_clear = new TIconButton(TIcon::close, TGeneralStrings::close, 20, 6, this);
  connect(m_clear, &TIconButton::clicked, this, [this] {
    if (m_notifier) m_notifier->clearSearch();
  });
  m_search = new TTextField({.label = TGeneralStrings::search,
                             .border = TTextField::Border::outlined,
                             .prefixIcon = TIcon::material(kTimezoneSearchIcon),
                             .suffix = m_clear},
                            this);
  // The field and the notifier share one text controller, so typing reaches the notifier without a
  // textChanged connection here.
  bindTextController(m_search, &m_notifier->searchController());
  column->addWidget(m_search);

  auto* areaHost = new QWidget(this);
  // Shows one of three widgets at a time: spinner, message or list. The stack takes the height of
  // its tallest page, so the 300 of the list stays reserved while a lower page is shown.
  m_area = new QStackedLayout(areaHost);
  auto* loadingBox = new QWidget(areaHost);
  auto* loadingLayout = new QVBoxLayout(loadingBox);
  loadingLayout->addWidget(new TLoadingIndicator(40, loadingBox), 0, Qt::AlignCenter);
  loadingBox->setFixedHeight(200);
  m_loading = loadingBox;
  m_message = new TText(TTranslatable(), TText::role(&TTextTheme::bodyMedium), {}, areaHost);
  m_message->setAlignment(Qt::AlignCenter);
  m_message->setWordWrap(true);
  m_message->setFixedHeight(200);
  m_list = new QListWidget(areaHost);
  m_list->setFixedHeight(300);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setUniformItemSizes(true);
  // Clicks still arrive without selection. The current zone is marked by bold type and a check
  // icon instead.
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The zone name is read from UserRole because the visible text is later replaced by its display
  // form.
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString()); });
  m_area->addWidget(m_loading);
  m_area->addWidget(m_message);
  m_area->addWidget(m_list);
  column->addWidget(areaHost);

  auto* buttons = new QHBoxLayout();
  auto* cancel = new TDialogButton(
      {.label = TTranslatable(TGeneralStrings::cancel), .onPressed = [this] { TBottomSheet::close(this); }, .outlined = true}, this);
  m_ok = new TDialogButton({.label = TTranslatable(TGeneralStrings::ok), .onPressed = [this] {
                              // Takes the zone from the state at the moment of the press, so it is
                              // the form's current zone and not a row of the list.
                              if (m_notifier && m_notifier->state().currentTimezone) choose(*m_notifier->state().currentTimezone);
                            }},
                           this);
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addStretch();
  column->addLayout(buttons);

  connect(m_notifier, &TNotifierBase::changed, this, [this] { apply(); });
  TWidgetTheme::watch(this, [this] {
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }") +
                          TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(this)));
    // An empty m_shown can never equal the list apply() compares it with, since an empty filter
    // result returns earlier. That forces the rows to be rebuilt.
    m_shown.clear();  // rows take the new colours
    apply();
  });
}

QWidget* TTimezoneSelectionContent::clearButton() const { return m_clear; }

// Gives an empty string while the spinner or the list is showing.
QString TTimezoneSelectionContent::messageText() const { return m_area->currentWidget() == m_message ? m_message->text() : QString(); }

// The callback runs before the close and must leave this widget alive, because close() still needs
// it.
void TTimezoneSelectionContent::choose(const QString& zone) {
  if (m_onSelected) m_onSelected(zone);
  TBottomSheet::close(this);
}

// Chooses the page in a fixed order: loading, error, nothing found, list. An empty list during
// loading thus shows the spinner and not "nothing found". The clear and OK buttons are set before
// the first return, so they are right in each of these cases.
void TTimezoneSelectionContent::apply() {
  if (!m_notifier) return;
  const TTimezoneSelectionState& s = m_notifier->state();
  m_clear->setVisible(!s.searchQuery.isEmpty());
  m_ok->setEnabled(s.currentTimezone.has_value() && !s.currentTimezone->isEmpty());
  const TColorScheme& scheme = TWidgetTheme::scheme(this);
  if (s.isLoading) {
    m_area->setCurrentWidget(m_loading);
    return;
  }
  if (s.error) {
    m_message->setTranslatable(asTranslatable(*s.error));
    m_message->setColorOf([](const TThemeData& theme) { return theme.colorScheme.error; });
    m_area->setCurrentWidget(m_message);
    return;
  }
  if (s.filteredTimezones.isEmpty()) {
    m_message->setTranslatable(THoroscopesStrings::no_timezones_found);
    m_message->setColorOf(TText::onSurface());
    m_area->setCurrentWidget(m_message);
    return;
  }
  m_area->setCurrentWidget(m_list);
  const QString current = s.currentTimezone.value_or(QString());
  // Stops when neither the zones nor the current one changed, which keeps the rows and the scroll
  // position. It comes after the page switch, so the list still returns once loading ends.
  if (m_shown == s.filteredTimezones && m_shownCurrent == current) return;
  m_shown = s.filteredTimezones;
  m_shownCurrent = current;
  m_list->clear();
  const QFont base = TWidgetTheme::font(TWidgetTheme::theme(this).textTheme.bodyLarge);
  // Rows are made as they scroll into view: the offset text of a zone is worked out only when shown.
  for (const QString& zone : s.filteredTimezones) {
    // Passing the list as parent appends the item and gives the list ownership; clear() deletes it
    // on the next rebuild. Until fillVisible reaches the row it shows the bare zone name.
    auto* item = new QListWidgetItem(zone, m_list);
    item->setData(Qt::UserRole, zone);
    item->setSizeHint(QSize(0, 44));
    QFont font = base;
    font.setWeight(zone == current ? QFont::Bold : QFont::Normal);
    item->setFont(font);
    item->setForeground(scheme.onSurface);
    if (zone == current) item->setIcon(TIcon::material(kTimezoneCheckIcon).icon(QColor(0x2e, 0x7d, 0x32), 20));
  }
  m_list->setLayoutDirection(Qt::LeftToRight);
  // Gives visible rows their display text, once each; UserRole + 1 marks the finished ones.
  // Rectangles are relative to the viewport: at the top of a 300 pixel view with rows of 44, row 6
  // starts at 264 and is filled, row 7 starts at 308 and waits.
  const auto fillVisible = [this] {
    for (int i = 0; i < m_list->count(); ++i) {
      QListWidgetItem* item = m_list->item(i);
      if (item->data(Qt::UserRole + 1).toBool()) continue;
      const QRect rect = m_list->visualItemRect(item);
      if (rect.bottom() < 0 || rect.top() > m_list->viewport()->height()) continue;
      item->setText(TimezoneSelectionNotifier::formatTimezoneDisplay(item->data(Qt::UserRole).toString()));
      item->setData(Qt::UserRole + 1, true);
    }
  };
  // Each rebuild connects a new handler, so the old one is removed first. Without this the
  // handlers would pile up with every search.
  QObject::disconnect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, nullptr);
  connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, fillVisible);
  // Runs again from the event loop, when the new rows and the viewport have been laid out. The
  // direct call below fills what can already be placed.
  QTimer::singleShot(0, this, fillVisible);
  fillVisible();
}

TTimezoneSelectionBottomSheet::TTimezoneSelectionBottomSheet(std::optional<QString> currentTimezone,
                                                             std::function<void(const QString&)> onSelected,
                                                             TimezoneSelectionNotifier* notifier, QWidget* parent)
    : QWidget(parent) {
  TimezoneSelectionNotifier& zones = providedOr(notifier, timezoneSelectionProvider);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_content = new TTimezoneSelectionContent(std::move(onSelected), &zones, this);
  layout->addWidget(m_content);
  // After the first frame, while the sheet is still open: a fresh list for the form's zone.
  QPointer<TTimezoneSelectionBottomSheet> self(this);
  // The notifier does not belong to the sheet and may be gone when the timer fires.
  QPointer<TimezoneSelectionNotifier> holder(&zones);
  QTimer::singleShot(0, this, [self, holder, currentTimezone] {
    if (self && holder) holder->init(currentTimezone);
  });
}

void TTimezoneSelectionBottomSheet::show(QWidget* context, std::optional<QString> currentTimezone,
                                         std::function<void(const QString&)> onSelected, TimezoneSelectionNotifier* notifier) {
  // The lambda copies the zone and the callback, so it does not depend on the arguments of show().
  // The notifier is copied as a bare pointer and must still exist when the sheet is built.
  TBottomSheet::show(context, [=] {
    return new TBottomSheet(THoroscopesStrings::timezone,
                            new TTimezoneSelectionBottomSheet(currentTimezone, onSelected, notifier),
                            TIcon::material(kTimezoneGlobeIcon).build());
  });
}
