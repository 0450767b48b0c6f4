/*
 * Shows one of three app bars, kept together in a stack: the normal one, the search field, or the
 * actions for selected horoscopes. The handlers do not switch bars themselves. They call the
 * notifier or a THoroscopeNavigation hook, and the notifier's changed signal brings apply(), which
 * picks the bar and refreshes the count, the edit button and the search text from the state. Menus
 * are built afresh each time they are opened, and deletions wait for a confirmation dialog.
 */
#include "features/horoscopes/ui/list/horoscopes_app_bar.widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedLayout>

#include "astro/chart/factor.h"
#include "astro/chart/factor.strings.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/domain/horoscopes.strings.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/horoscopes/ui/list/delete_horoscopes.dialog.h"
#include "astro/settings/current_settings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/async.h"

namespace {
const char32_t kBarSearchIcon = 0xe8b6;   // search
const char32_t kBarMoreIcon = 0xe5d4;     // more_vert
const char32_t kBarSortIcon = 0xe053;     // sort_by_alpha
const char32_t kBarDeleteIcon = 0xe872;   // delete
const char32_t kBarUploadIcon = 0xe2c6;   // file_upload
const char32_t kBarDownloadIcon = 0xe2c4; // file_download
const char32_t kBarEditIcon = 0xe3c9;     // edit
const char32_t kBarPersonIcon = 0xe7fd;   // person
const char32_t kBarCalendarIcon = 0xe935; // calendar_today
const char32_t kBarUpIcon = 0xe5d8;       // arrow_upward
const char32_t kBarDownIcon = 0xe5db;     // arrow_downward
const char32_t kBarShareIcon = 0xe80d;    // share

// The symbol depends on the current chart theme; where that has no image for the object, the
// person icon stands in.
TIcon horoscopeBarSymbol(const TSymbolicObject& object) {
  const QString path = object.getSymbolPath(currentHoroscopeTheme());
  return path.isEmpty() ? TIcon::material(kBarPersonIcon) : TIcon::asset(path);
}
}  // namespace

THoroscopesAppBar::THoroscopesAppBar(HoroscopeNotifier* horoscopes, QWidget* parent)
    : QWidget(parent), m_horoscopes(horoscopes), m_stack(new QStackedLayout(this)) {
  m_stack->setContentsMargins(0, 0, 0, 0);
  // The builders also create m_search, m_count and m_edit, which apply() uses without a check, so
  // all three must run before the first apply() below.
  m_normal = buildHoroscopesAppBar();
  m_searchBar = buildSearchAppBar();
  m_selectionBar = buildSelectedHoroscopesAppBar();
  m_stack->addWidget(m_normal);
  m_stack->addWidget(m_searchBar);
  m_stack->addWidget(m_selectionBar);
  setFixedHeight(TAppBar::kHeight);
  if (m_horoscopes) connect(m_horoscopes, &TNotifierBase::changed, this, [this] { apply(); });
  // Brings the bars in line with the state as it is now, without waiting for the first change.
  apply();
}

QString THoroscopesAppBar::selectionCountText() const { return m_count->text(); }

// A selection outranks a search, and a search the normal bar. With two rows selected during a
// search, the selection bar shows "2"; once they are deselected the search bar returns, its query
// still taken from the state.
void THoroscopesAppBar::apply() {
  if (!m_horoscopes) return;
  const THoroscopeState& s = m_horoscopes->state();
  const Form before = m_form;
  m_form = !s.selectedHoroscopes.isEmpty() ? Form::selection : s.isSearching ? Form::search : Form::normal;
  m_stack->setCurrentWidget(m_form == Form::selection ? m_selectionBar : m_form == Form::search ? m_searchBar : m_normal);
  m_count->setTranslatable(asTranslatable(QString::number(s.selectedHoroscopes.size())));
  // Editing works on a single horoscope, so the button is hidden for two or more.
  m_edit->setVisible(s.selectedHoroscopes.size() == 1);
  // While the user types, the field already equals the query; setting it again would move the
  // cursor to the end.
  if (m_search->text() != s.searchQuery) m_search->setText(s.searchQuery);
  // Focus is taken on entering the search form and not on each change, which would pull it away
  // from the list during a search. It comes after the stack has made the bar visible.
  if (m_form == Form::search && before != Form::search) m_search->setFocus(Qt::OtherFocusReason);
}

TAppBar* THoroscopesAppBar::buildHoroscopesAppBar() {
  auto* title = new TText(THoroscopesViewStrings::title, TText::role(&TTextTheme::titleLarge));
  auto* search = new TIconButton(TIcon::material(kBarSearchIcon), THoroscopesViewStrings::search);
  connect(search, &TIconButton::clicked, this, [this] { onSearchPressed(); });
  QList<QWidget*> actions{search};
  // The filter button is present when a builder for it has been registered. The search bar asks
  // for one of its own, as a widget can sit in one place at a time.
  if (const auto& filterToggle = THoroscopeNavigation::filterToggle()) actions << filterToggle(m_horoscopes);
  actions << buildMorePopupMenuButton(false);
  return new TAppBar(title, actions, false, nullptr, std::nullopt, this);
}

TAppBar* THoroscopesAppBar::buildSearchAppBar() {
  auto* title = new QWidget();
  auto* row = new QHBoxLayout(title);
  row->setContentsMargins(0, 0, 0, 0);
  auto* back = new TIconButton(TIcon::arrow_back, TGeneralStrings::close, 24, 8, title);
  connect(back, &TIconButton::clicked, this, [this] { onSearchBackPressed(); });
  m_search = new QLineEdit(title);
  m_search->setFrame(false);
  m_search->setMinimumWidth(160);
  // textEdited reports the user's typing and not setText(), so the text written by apply() does
  // not come back to the notifier as a new query.
  connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (m_horoscopes) m_horoscopes->updateSearchQuery(text);
  });
  // Text, font and colours are set together in the callback, so one run brings the whole field up
  // to date with theme and language.
  TWidgetTheme::watch(m_search, [this] {
    const TThemeData& theme = TWidgetTheme::theme(m_search);
    const QColor foreground = theme.colorScheme.onSurface;
    m_search->setPlaceholderText(TTranslatable(THoroscopesViewStrings::search).tr());
    m_search->setFont(TWidgetTheme::font(theme.textTheme.titleMedium));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; }")
                                .arg(TWidgetTheme::css(foreground)));
    QPalette palette = m_search->palette();
    // The style sheet sets the colour of typed text; the hint takes its own from the palette.
    // darker(110) divides the brightness by 1.1, so a value of 220 becomes 200.
    palette.setColor(QPalette::PlaceholderText, foreground.darker(110));
    m_search->setPalette(palette);
  });
  row->addWidget(back);
  row->addWidget(m_search, 1);
  title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* clear = new TIconButton(TIcon::close, THoroscopesViewStrings::clear_search);
  connect(clear, &TIconButton::clicked, this, [this] { onSearchClearPressed(); });
  QList<QWidget*> actions{clear};
  if (const auto& filterToggle = THoroscopeNavigation::filterToggle()) actions << filterToggle(m_horoscopes);
  return new TAppBar(title, actions, false, nullptr, std::nullopt, this);
}

TAppBar* THoroscopesAppBar::buildSelectedHoroscopesAppBar() {
  auto* title = new QWidget();
  auto* row = new QHBoxLayout(title);
  row->setContentsMargins(0, 0, 0, 0);
  auto* deselect = new TIconButton(TIcon::close, THoroscopesViewStrings::deselect_all, 24, 8, title);
  connect(deselect, &TIconButton::clicked, this, [this] { onSelectionClearPressed(); });
  // Created empty; apply() fills in the number.
  m_count = new TText(TTranslatable(), TText::role(&TTextTheme::titleLarge), {}, title);
  row->addWidget(deselect);
  row->addSpacing(8);
  row->addWidget(m_count);
  auto* remove = new TIconButton(TIcon::material(kBarDeleteIcon), THoroscopesViewStrings::delete_);
  connect(remove, &TIconButton::clicked, this, [this] { onDeletePressed(); });
  m_edit = new TIconButton(TIcon::material(kBarEditIcon), THoroscopesViewStrings::edit);
  connect(m_edit, &TIconButton::clicked, this, [this] { onEditPressed(); });
  QList<QWidget*> actions{remove, m_edit};
  // The selection's menu has sharing as its one entry, so without a share hook the button is left
  // out rather than opening an empty menu.
  if (THoroscopeNavigation::shareExport()) actions << buildMorePopupMenuButton(true);
  return new TAppBar(title, actions, false, nullptr, std::nullopt, this);
}

QWidget* THoroscopesAppBar::buildMorePopupMenuButton(bool selection) {
  auto* more = new TIconButton(TIcon::material(kBarMoreIcon), TGeneralStrings::more);
  connect(more, &TIconButton::clicked, this, [this, more, selection] { buildMoreMenu(more, selection); });
  return more;
}

// Builds the menu behind the More button. With `show` false it is returned unopened, for a caller
// that wants to inspect its entries. The items are children of the menu and go with it.
TPopupMenu* THoroscopesAppBar::buildMoreMenu(QWidget* button, bool selection, bool show) {
  auto* menu = new TPopupMenu(button);
  // Without this each click would leave another closed menu behind as a child of the button.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (selection) {
    menu->addAction(new TPopupMenuItem({.leading = TIcon::material(kBarShareIcon),
                                        .label = TGeneralStrings::share_export,
                                        .onTap = [this] { onShareExportSelectedPressed(); }},
                                       menu));
  } else {
    menu->addAction(new TPopupMenuItem(
        {.leading = TIcon::material(kBarSortIcon), .label = THoroscopesViewStrings::sort, .onTap = [this] { onSortPressed(); }}, menu));
    menu->addAction(new TPopupMenuItem({.leading = TIcon::material(kBarUploadIcon),
                                        .label = THoroscopesViewStrings::import_horoscopes,
                                        .onTap = [this] { onImportPressed(); }},
                                       menu));
    menu->addAction(new TPopupMenuItem({.leading = TIcon::material(kBarDownloadIcon),
                                        .label = THoroscopesViewStrings::export_all_horoscopes,
                                        .onTap = [this] { onExportAllHoroscopesPressed(); }},
                                       menu));
    menu->addAction(new TPopupMenuItem({.leading = TIcon::material(kBarDeleteIcon),
                                        .label = THoroscopesViewStrings::delete_all_horoscopes,
                                        .onTap = [this] { onDeleteAllHoroscopesPressed(); }},
                                       menu));
  }
  if (show) menu->openBelow(button);
  return menu;
}

void THoroscopesAppBar::onImportPressed() {
  if (THoroscopeNavigation::pushImportHoroscopes()) THoroscopeNavigation::pushImportHoroscopes()();
}

QFuture<void> THoroscopesAppBar::onExportAllHoroscopesPressed() {
  // Every stored horoscope, whatever the filters and the search show.
  if (!m_horoscopes || m_horoscopes->allHoroscopes().isEmpty()) return readyFuture();
  // A finished future stands for "nothing to do", so callers can wait on the result in either
  // case.
  if (!THoroscopeNavigation::exportAaf()) return readyFuture();
  return THoroscopeNavigation::exportAaf()(this, m_horoscopes->allHoroscopes());
}

void THoroscopesAppBar::onSearchPressed() {
  if (m_horoscopes) m_horoscopes->updateIsSearching(true);
}

// Changes the flag and nothing else; the bar and the field follow through apply().
void THoroscopesAppBar::onSearchBackPressed() {
  if (m_horoscopes) m_horoscopes->updateIsSearching(false);
}

// Works in two steps: the first press empties the query and stays in the search, a press with an
// empty query leaves it.
void THoroscopesAppBar::onSearchClearPressed() {
  if (!m_horoscopes) return;
  if (!m_horoscopes->state().searchQuery.isEmpty()) m_horoscopes->clearSearchQuery();
  else m_horoscopes->updateIsSearching(false);
}

// Offers five sort criteria and marks the active one with an arrow for its direction: sorted by
// date descending, the date entry has the down arrow and the other four have none. Returns null
// when there is no notifier.
TPopupMenu* THoroscopesAppBar::onSortPressed(bool show) {
  if (!m_horoscopes) return nullptr;
  const THoroscopeState& s = m_horoscopes->state();
  // Parented to the bar and not to the More menu it is chosen from, since that one deletes itself
  // on closing.
  auto* menu = new TPopupMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Captures by reference, which is fine as it is called in this method alone. The onTap inside
  // runs after the method has returned, so it takes copies of the notifier pointer and the
  // criterion.
  const auto entry = [&](TTranslatable label, TIcon leading, THoroscopeSortCriteria criteria) {
    std::optional<TIcon> trailing;
    if (s.sortCriteria == criteria) {
      trailing = TIcon::material(s.sortDirection == THoroscopeSortDirection::ascending ? kBarUpIcon : kBarDownIcon);
    }
    menu->addAction(new TPopupMenuItem({.leading = std::move(leading),
                                        .trailing = trailing,
                                        .label = std::move(label),
                                        .onTap = [horoscopes = m_horoscopes, criteria] {
                                          if (horoscopes) horoscopes->updateSortCriteria(criteria);
                                        }},
                                       menu));
  };
  entry(THoroscopesStrings::name, TIcon::material(kBarPersonIcon), THoroscopeSortCriteria::name);
  entry(THoroscopesStrings::last_name, TIcon::material(kBarPersonIcon), THoroscopeSortCriteria::lastName);
  entry(THoroscopesStrings::date, TIcon::material(kBarCalendarIcon), THoroscopeSortCriteria::timestamp);
  entry(TFactorStrings::sun, horoscopeBarSymbol(TPlanet::sun()), THoroscopeSortCriteria::sunSign);
  entry(TFactorStrings::ascendant, horoscopeBarSymbol(TAxisPoint::ascendant()), THoroscopeSortCriteria::ascendantSign);
  // Over the bar's own rectangle, at its right end.
  if (show) menu->popup(mapToGlobal(QPoint(width() - menu->sizeHint().width(), 0)));
  return menu;
}

QFuture<void> THoroscopesAppBar::onDeleteAllHoroscopesPressed() {
  return continueWhileAlive(TDeleteHoroscopesDialog::ask(this, std::nullopt, true), this, [this](bool yes) {
    // Checked again here, because the notifier may have gone while the dialog was open.
    if (yes && m_horoscopes) m_horoscopes->deleteAllHoroscopes();
  });
}

void THoroscopesAppBar::onSelectionClearPressed() {
  if (m_horoscopes) m_horoscopes->clearSelectedHoroscopes();
}

// No list of horoscopes is passed on after the confirmation: the notifier works from the selection
// it holds itself.
QFuture<void> THoroscopesAppBar::onDeletePressed() {
  return continueWhileAlive(TDeleteHoroscopesDialog::ask(this), this, [this](bool yes) {
    if (yes && m_horoscopes) m_horoscopes->deleteSelectedHoroscopes();
  });
}

// The button is shown for exactly one selected horoscope, but the method can also be called
// directly, so an empty selection is turned away before first() is used.
void THoroscopesAppBar::onEditPressed() {
  if (!m_horoscopes || m_horoscopes->state().selectedHoroscopes.isEmpty()) return;
  if (THoroscopeNavigation::pushEditHoroscope()) {
    THoroscopeNavigation::pushEditHoroscope()(this, m_horoscopes, m_horoscopes->state().selectedHoroscopes.first());
  }
}

void THoroscopesAppBar::onShareExportSelectedPressed() {
  // The selection stays as it is.
  if (!m_horoscopes || !THoroscopeNavigation::shareExport()) return;
  THoroscopeNavigation::shareExport()(this, m_horoscopes->state().selectedHoroscopes);
}
