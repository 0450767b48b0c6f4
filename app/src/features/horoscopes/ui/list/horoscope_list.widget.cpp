/*
 * Fills the list area with one body at a time: the rows, a loading or empty view, or a view saying
 * why the data is locked. rebuild picks the body from the horoscope state, the health checks and
 * the debug switches, and runs again whenever a watched notifier changes; when the rows can stay,
 * showState updates them in place. Row gestures go to HoroscopeNotifier or the navigation hook,
 * and the highlighted selection is read back from the notifier's state. The repair actions run an
 * environment function and then reload the list.
 */
#include "features/horoscopes/ui/list/horoscope_list.widget.h"

#include <QDebug>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/powersync/powersync.data_source.h"
#include "core/errors/error.service.h"
#include "features/authentication/authentication.h"
#include "features/horoscopes/domain/bloc/admin_settings.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/horoscopes/ui/list/horoscope_list.model.h"
#include "features/horoscopes/ui/list/horoscope_list_view.widget.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/local_encryption_health.service.h"
#include "data/security/domain/user_encryption_health.service.h"
#include "features/settings/settings.h"
#include "astro/settings/current_settings.h"
#include "data/data_providers.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "features/horoscopes/ui/list/delete_inaccessible_data.dialog.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/state_helpers.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/app_urls.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "uikit/widgets/refresh_indicator.widget.h"

namespace {

const char32_t kListKeyOffIcon = 0xeb84;  // key_off
const char32_t kListLockIcon = 0xe897;    // lock
const char32_t kListWarningIcon = 0xe002; // warning
const char32_t kListDeleteIcon = 0xe872;  // delete

// Tells confirmDeletion what to ask about. The two inaccessible kinds share one dialog, so only
// kListResetDatabase leads to a different question.
enum THoroscopeListDeletion { kListResetDatabase, kListLocalInaccessible, kListSyncedInaccessible };

TText* horoscopeListCentredText(TTranslatable text, QWidget* parent, TText::StyleOf style = TText::role(&TTextTheme::bodyLarge)) {
  auto* label = new TText(std::move(text), std::move(style), TText::onSurfaceVariant(), parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Binds the checks and actions to the services of the global container. Without a container the
// functions stay empty, and the list copes with that: an absent check counts as not reported, an
// absent action as nothing to do.
THoroscopeListEnvironment THoroscopeListEnvironment::fromServices() {
  THoroscopeListEnvironment env;
  if (!hasGlobalContainer()) return env;
  TServiceContainer& c = requireGlobalContainer();
  // Each function looks its service up when it is called, so it sees the state of that moment. The
  // container is held by reference, so the environment must not be used after the container is
  // gone.
  env.isAccount = [&c] {
    const auto& s = c.read(authenticationProvider).state();
    // A guest is authenticated too but does not count as an account, so rebuild gives them the
    // local checks and not those for the user key and the synced data.
    return s.status == TAuthenticationStatus::authenticated && !s.isGuest;
  };
  env.hasUserKey = [&c] { return c.read(userEncryptionKeyRepositoryProvider).hasKey(); };
  env.userMostlyFailing = [&c] { return c.read(userEncryptionHealthServiceProvider).mostlyFailing(); };
  env.userPartial = [&c] { return c.read(userEncryptionHealthServiceProvider).partial(); };
  env.localMostlyFailing = [&c] { return c.read(localEncryptionHealthServiceProvider).mostlyFailing(); };
  env.localPartial = [&c] { return c.read(localEncryptionHealthServiceProvider).partial(); };
  env.fetchAndCacheKey = [&c] { return c.read(userEncryptionKeyRepositoryProvider).fetchAndCacheKey(); };
  env.userSanityCheck = [&c] { return c.read(userEncryptionHealthServiceProvider).runStartupSanityCheck(); };
  env.clearSyncedCache = [&c] { return c.read(powerSyncDataSourceProvider).clearSyncedCache(); };
  env.resetLocalData = [&c] { return c.read(localEncryptionHealthServiceProvider).resetLocalData(); };
  env.deleteLocalInaccessibleData = [&c] { return c.read(localEncryptionHealthServiceProvider).deleteInaccessibleData(); };
  env.deleteSyncedInaccessibleData = [&c] { return c.read(userEncryptionHealthServiceProvider).deleteInaccessibleData(); };
  env.debugSwitch = [&c](const QString& key) { return c.read(adminSettingsProvider).get(key).toBool(); };
  // The contact address depends on the current language and arrives through a future, so the page
  // opens some time after the click and nobody waits for it.
  env.contactUs = [] {
    getContactURL(TLocalization::current()).then([](const QUrl& url) { launchExternalURL(url); });
  };
  return env;
}

THoroscopeList::THoroscopeList(HoroscopeNotifier* horoscopes, THoroscopeListEnvironment environment, QWidget* parent)
    : QWidget(parent),
      m_horoscopes(horoscopes),
      m_env(std::move(environment)),
      m_configuration(currentHoroscopeConfiguration()),
      m_theme(currentHoroscopeTheme()) {
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  // One model serves every view that buildRows creates, so the rows survive a change to another
  // body and back. It has to exist before the first rebuild below.
  m_model = new THoroscopeListModel([this](const THoroscope& h) { return chartDataFor(h); }, this);
  // Pulled past its top (or F5), the list reloads; the indication ends at once, without waiting for it.
  m_refresh = new TRefreshIndicator(this, [this] {
    if (m_horoscopes) m_horoscopes->refreshList();
    return readyFuture();
  });
  if (m_horoscopes) connect(m_horoscopes, &TNotifierBase::changed, this, [this] { rebuild(); });
  if (hasGlobalContainer()) {
    // These three reach the rows as well: the configuration changes the charts, the theme changes
    // how rows are painted, and the admin settings hold the debug switches that rebuild asks for.
    connect(&readProvider(horoscopeConfigurationProvider), &TNotifierBase::changed, this, [this] { rebuild(); });
    connect(&readProvider(horoscopeThemeProvider), &TNotifierBase::changed, this, [this] { rebuild(); });
    connect(&readProvider(adminSettingsProvider), &TNotifierBase::changed, this, [this] { rebuild(); });
  }
  // Comes last because it uses the model and the refresh indicator made above.
  rebuild();
}

// After a change to another body the old view lives on until its deferred deletion, and m_list may
// still point to it, so m_content decides whether there is a view to hand out.
THoroscopeListView* THoroscopeList::listView() const { return m_content == Content::list ? m_list.data() : nullptr; }

// Looks in the cache, then calculates once, then remembers the failure. The result of getChartData
// is not used; what counts is whether the cache holds the chart afterwards. The key of a failed
// chart stays in m_unavailable, so repainting the row does not calculate it again until the set is
// cleared by a new configuration or another list.
const TChartData* THoroscopeList::chartDataFor(const THoroscope& horoscope) {
  if (!m_horoscopes) return nullptr;
  if (const TChartData* chart = m_horoscopes->dataCache().findChartData(horoscope)) return chart;
  if (m_unavailable.contains(horoscope.chartDataCacheKey())) return nullptr;
  // Calculated and cached on first display; a chart that cannot be calculated leaves the row marked.
  m_horoscopes->getChartData(horoscope, m_configuration);
  if (const TChartData* chart = m_horoscopes->dataCache().findChartData(horoscope)) return chart;
  m_unavailable.insert(horoscope.chartDataCacheKey());
  return nullptr;
}

QWidget* THoroscopeList::buildContactButton(QWidget* parent) {
  auto* contact = new TButton(THelpSettingsStrings::contact_us, {.variant = TButton::Variant::outlined}, parent);
  // Without a contactUs function the button still shows, and a click does nothing.
  connect(contact, &TButton::clicked, this, [this] { if (m_env.contactUs) m_env.contactUs(); });
  return contact;
}

// descriptionKey picks the text: 0 for the missing key, 1 for the synced data, any other value for
// the local database; rebuild passes 0, 1 and 2. The layout makes the actions widget a child of
// the box, and the box itself gets its parent when rebuild adds it to the list's layout.
QWidget* THoroscopeList::buildLockedView(char32_t icon, QWidget* actions, bool contact, int descriptionKey) {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(16);
  column->addStretch();
  column->addWidget(TIcon::material(icon).build(std::nullopt, 48, box), 0, Qt::AlignHCenter);
  column->addWidget(horoscopeListCentredText(THoroscopesViewStrings::database_locked_title, box, TText::role(&TTextTheme::titleLarge)));
  const TTranslatable description = descriptionKey == 0   ? TTranslatable(THoroscopesViewStrings::encryption_key_unavailable_description)
                                    : descriptionKey == 1 ? TTranslatable(THoroscopesViewStrings::synced_database_locked_description)
                                                          : TTranslatable(THoroscopesViewStrings::database_locked_description);
  auto* text = horoscopeListCentredText(description, box, TText::role(&TTextTheme::bodyMedium));
  text->setMaximumWidth(520);
  column->addWidget(text, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  buttons->addStretch();
  buttons->addWidget(actions);
  if (contact) buttons->addWidget(buildContactButton(box));
  buttons->addStretch();
  column->addLayout(buttons);
  column->addStretch();
  return box;
}

void THoroscopeList::rebuild() {
  // An absent check reads as false here. For hasUserKey false would mean a missing key, so the
  // case below also tests that the function exists.
  const auto flag = [](const std::function<bool()>& f) { return f && f(); };
  const THoroscopeConfiguration configuration = currentHoroscopeConfiguration();
  if (!(configuration == m_configuration)) {
    m_configuration = configuration;
    // A chart that failed under the old configuration may work under the new one, so each gets
    // another try.
    m_unavailable.clear();
  }
  // The row delegate reads m_theme through a reference when it paints, so assigning it is enough
  // for rows that stay.
  m_theme = currentHoroscopeTheme();
  Content next = Content::list;
  Note note = Note::none;
  const auto debug = [this](const char* key) { return m_env.debugSwitch && m_env.debugSwitch(QLatin1String(key)); };
  const bool account = flag(m_env.isAccount);
  // The first case that holds wins, so the order is a ranking. Locked data comes before the empty
  // list, since an account whose data cannot be read would otherwise be told to create its first
  // horoscope. The key and synced cases need an account and the local case needs none, so the two
  // groups exclude each other. A debug switch forces its view but not past a case ranked before
  // it: showEmptyHoroscopeList has no effect while the list loads. The note about hidden items is
  // reached only when the rows are shown.
  if (!m_horoscopes || m_horoscopes->state().isLoading()) next = Content::loading;
  else if (account && ((!flag(m_env.hasUserKey) && m_env.hasUserKey) || debug("showSyncedKeyUnavailable"))) next = Content::keyUnavailable;
  else if (account && (flag(m_env.userMostlyFailing) || debug("showSyncedDatabaseLocked"))) next = Content::syncedLocked;
  else if (!account && (flag(m_env.localMostlyFailing) || debug("showDatabaseLocked"))) next = Content::localLocked;
  else if (m_horoscopes->state().horoscopes.isEmpty() || debug("showEmptyHoroscopeList")) next = Content::empty;
  else if ((account ? flag(m_env.userPartial) : flag(m_env.localPartial)) ||
           debug(account ? "showSyncedItemsHiddenNote" : "showItemsHiddenNote"))
    note = account ? Note::synced : Note::local;

  // Everything but the loading view can be pulled to refresh.
  m_refresh->setEnabled(next != Content::loading);
  // The same rows again: the view stays, with its place, its current row and its focus.
  if (next == Content::list && m_content == Content::list && m_note == note && m_list) {
    showState();
    return;
  }
  if (m_current) {
    m_layout->removeWidget(m_current);
    m_current->hide();
    // The change that led here may have started from a button inside this widget, whose click
    // handler is then still running, so the deletion waits for the event loop. Hiding it first
    // keeps it from showing beside its successor.
    m_current->deleteLater();
  }
  m_content = next;
  m_note = note;
  switch (next) {
    case Content::loading: {
      auto* failed = new QWidget();
      auto* column = new QVBoxLayout(failed);
      column->addStretch();
      column->addWidget(horoscopeListCentredText(THoroscopesViewStrings::error_loading_horoscopes, failed));
      auto* retry = new TButton(TGeneralStrings::retry, {.variant = TButton::Variant::filled}, failed);
      // This view also appears when the notifier is gone, and then the button does nothing.
      connect(retry, &TButton::clicked, this, [this] { if (m_horoscopes) m_horoscopes->refreshList(); });
      column->addWidget(retry, 0, Qt::AlignHCenter);
      column->addStretch();
      m_current = new TTimeoutBuilder(failed);
      break;
    }
    case Content::keyUnavailable: {
      auto* retry = new TButton(TGeneralStrings::retry, {.variant = TButton::Variant::filled});
      connect(retry, &TButton::clicked, this, [this] { onRetryFetchKey(); });
      m_current = buildLockedView(kListKeyOffIcon, retry, true, 0);
      break;
    }
    case Content::syncedLocked: {
      auto* clear = new TButton(THoroscopesViewStrings::delete_cache, {.variant = TButton::Variant::filled, .destructive = true});
      connect(clear, &TButton::clicked, this, [this] { onClearCache(); });
      m_current = buildLockedView(kListLockIcon, clear, true, 1);
      break;
    }
    case Content::localLocked: {
      auto* reset = new TButton(THoroscopesViewStrings::reset_database, {.variant = TButton::Variant::filled, .destructive = true});
      connect(reset, &TButton::clicked, this, [this] { onResetLocalDatabase(); });
      // The text for the local database does not tell the user to get in touch, unlike the two for
      // accounts, and this view goes without the contact button.
      m_current = buildLockedView(kListLockIcon, reset, false, 2);
      break;
    }
    case Content::empty: m_current = horoscopeListCentredText(THoroscopesViewStrings::click_to_add_horoscope, this); break;
    case Content::list: m_current = buildRows(note); break;
  }
  m_layout->addWidget(m_current);
  // A new view starts with an empty selection model even though the data model is shared, so the
  // selection has to be put in again.
  if (m_content == Content::list) showState();
}

// Builds the band about hidden items, if there is a note, above a new list view. The view gets
// callbacks that take row numbers, which openRow, toggleRow and extendSelection check against the
// model before they use them.
QWidget* THoroscopeList::buildRows(Note note) {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (note != Note::none) {
    const bool account = note == Note::synced;
    auto* band = new QWidget(box);
    band->setObjectName(QStringLiteral("itemsHiddenNote"));
    auto* noteColumn = new QVBoxLayout(band);
    noteColumn->setContentsMargins(16, 12, 16, 12);
    auto* line = new QHBoxLayout();
    line->addWidget(TIcon::material(kListWarningIcon).build(std::nullopt, 20, band));
    auto* text = new TText(THoroscopesViewStrings::database_some_items_hidden, TText::role(&TTextTheme::bodyMedium), {}, band);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    noteColumn->addLayout(line);
    auto* buttons = new QHBoxLayout();
    auto* remove = new TButton(THoroscopesViewStrings::delete_inaccessible_data,
                               {.variant = TButton::Variant::filled, .destructive = true, .icon = TIcon::material(kListDeleteIcon)}, band);
    // The kind is captured by value and stays right for the life of this button, because rebuild
    // makes new rows whenever the note changes.
    connect(remove, &TButton::clicked, this, [this, account] {
      if (account) onDeleteSyncedInaccessibleData();
      else onDeleteLocalInaccessibleData();
    });
    buttons->addWidget(remove);
    if (account) buttons->addWidget(buildContactButton(band));
    buttons->addStretch();
    noteColumn->addLayout(buttons);
    TWidgetTheme::watch(band, [band] {
      // The rule names the band's object, so the background applies to the band alone and is not
      // passed on to the text and the buttons inside it.
      band->setStyleSheet(QStringLiteral("#itemsHiddenNote { background: %1; }")
                              .arg(TWidgetTheme::css(TWidgetTheme::scheme(band).surfaceContainerHigh)));
    });
    band->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(band);
  }
  m_list = new THoroscopeListView(m_model,
                                  {.open = [this](int row) { openRow(row); },
                                   .toggle = [this](int row) { toggleRow(row); },
                                   .extend = [this](int anchor, int row) { extendSelection(anchor, row); }},
                                  box);
  // The return type is spelled out to keep it a reference to m_theme; left out, the lambda would
  // return a copy. Reading through a function lets the delegate see the theme that rebuild assigns
  // later.
  m_list->setItemDelegate(new THoroscopeListDelegate([this]() -> const THoroscopeTheme& { return m_theme; }, m_list));
  // Captures the view itself and not m_list, which points to another view once the rows are built
  // anew.
  TWidgetTheme::watch(m_list, [list = m_list.data()] {
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }") +
                        TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(list)));
  });
  column->addWidget(m_list, 1);
  return box;
}

// Brings the view up to date without replacing it: the rows if the list is another one, and in any
// case the selection and the painting.
void THoroscopeList::showState() {
  if (!m_horoscopes || !m_list) return;
  const QList<THoroscope>& shown = m_horoscopes->state().horoscopes;
  // The same test as in setHoroscopes, so the place is saved and restored only when the model is
  // really going to reset.
  if (shown.constData() != m_model->horoscopes().constData() || shown.size() != m_model->horoscopes().size()) {
    // Another list (a search, a sort, a change in the store): the place, the current row and the anchor
    // stay with their horoscopes.
    const int scrolled = m_list->verticalScrollBar()->value();
    // The current row and the anchor are saved as ids, and before the reset, because a row number
    // means another horoscope in the new list: one at row 4 may stand at row 0 after a sort.
    // Neither can be read back once the model has reset.
    const QModelIndex current = m_list->currentIndex();
    const QString currentId = current.isValid() ? m_model->horoscopeAt(current.row()).id() : QString();
    const int anchor = m_list->anchorRow();
    const QString anchorId = anchor >= 0 ? m_model->horoscopeAt(anchor).id() : QString();
    // Another list may bring a corrected version of a horoscope whose chart failed, so the
    // failures are forgotten and tried again when the rows are painted.
    m_unavailable.clear();
    m_model->setHoroscopes(shown);
    if (!currentId.isEmpty()) {
      const int row = m_model->rowOfId(currentId);
      // NoUpdate moves the current row without selecting it; the selection comes from the
      // notifier's state in showSelection below. A horoscope that is no longer listed leaves the
      // view without a restored current row.
      if (row >= 0) m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    }
    // rowOfId gives -1 for a horoscope that has left the list, which is also the value for having
    // no anchor.
    if (!anchorId.isEmpty()) m_list->setAnchorRow(m_model->rowOfId(anchorId));
    // Set after the current row, since changing that row can scroll the view by itself. The scroll
    // bar limits the value to its range when the new list is shorter.
    m_list->verticalScrollBar()->setValue(scrolled);
  }
  showSelection();
  // Asked for even when neither the list nor the selection changed, because a new theme or
  // configuration changes what the same rows look like.
  m_list->viewport()->update();
}

// Copies the selection from the notifier's state to the view, never the other way. It uses the
// notifier and the view untested, so callers check both first, as showState does.
void THoroscopeList::showSelection() {
  const QList<THoroscope>& selected = m_horoscopes->state().selectedHoroscopes;
  // With nothing selected there is no range left to shrink. If it were remembered, a later
  // extension from the same anchor would take back rows that it had not selected itself.
  if (selected.isEmpty()) {
    m_extended.clear();
    m_extensionAnchor.clear();
  }
  const QList<int> rows = m_model->rowsOf(selected);
  QItemSelection selection;
  // Joins neighbouring rows into one range, so a long selection does not become one range per row.
  // For rows 2, 3, 4 and 7 the first pass runs j up to row 4 and selects 2 to 4, and the second
  // selects 7 alone. This relies on rowsOf returning the rows in ascending order.
  for (qsizetype i = 0; i < rows.size();) {
    qsizetype j = i;
    while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1) ++j;
    selection.select(m_model->index(rows[i]), m_model->index(rows[j]));
    i = j + 1;
  }
  // Replaces whatever the view had selected. Selected horoscopes that a search has hidden have no
  // row to highlight, but this does not remove them from the notifier's selection.
  m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void THoroscopeList::openRow(int row) {
  if (!m_horoscopes || row < 0 || row >= m_model->rowCount()) return;
  // Copied, because opening or toggling it can change the state and reset the model, which would
  // leave a reference into the old list. The chart is copied into the optional for the same
  // reason.
  const THoroscope horoscope = m_model->horoscopeAt(row);
  const TChartData* chart = m_model->chartDataAt(row);
  onTap(horoscope, chart ? std::optional<TChartData>(*chart) : std::nullopt);
}

void THoroscopeList::toggleRow(int row) {
  if (!m_horoscopes || row < 0 || row >= m_model->rowCount()) return;
  // Toggling a single row ends the current extension, so the next one starts with nothing to take
  // back and this row keeps its state until then.
  m_extended.clear();
  m_extensionAnchor.clear();
  onLongPress(m_model->horoscopeAt(row));
}

// Selects the rows from the anchor to the given row, in either direction, and lets the range
// shrink again. With the anchor at row 2, extending to row 5 selects 2 to 5; extending to row 3
// after that deselects 4 and 5 and keeps 2 and 3. Rows outside both ranges are not touched.
void THoroscopeList::extendSelection(int anchor, int row) {
  if (!m_horoscopes || anchor < 0 || row < 0 || anchor >= m_model->rowCount() || row >= m_model->rowCount()) return;
  const QString anchorId = m_model->horoscopeAt(anchor).id();
  // Another anchor starts a new range, and forgetting the earlier one leaves its rows selected.
  // The anchor is kept as an id so that it still matches after the rows have moved.
  if (anchorId != m_extensionAnchor) m_extended.clear();
  m_extensionAnchor = anchorId;
  QList<THoroscope> range;
  QSet<QString> inRange;
  for (int r = qMin(anchor, row); r <= qMax(anchor, row); ++r) {
    range << m_model->horoscopeAt(r);
    inRange.insert(range.last().id());
  }
  // Rows the last extension took and this one leaves go back; the others of the range join.
  const QList<THoroscope> earlier = std::exchange(m_extended, range);
  for (const THoroscope& h : earlier) {
    if (!inRange.contains(h.id()) && m_horoscopes->isHoroscopeSelected(h)) m_horoscopes->deselectHoroscope(h);
  }
  for (const THoroscope& h : range) {
    if (!m_horoscopes->isHoroscopeSelected(h)) m_horoscopes->selectHoroscope(h);
  }
}

// Toggles the horoscope in the notifier's selection. The view is not changed here; it follows
// through the notifier's change signal and showSelection.
void THoroscopeList::onLongPress(const THoroscope& horoscope) {
  if (!m_horoscopes) return;
  if (m_horoscopes->isHoroscopeSelected(horoscope)) m_horoscopes->deselectHoroscope(horoscope);
  else m_horoscopes->selectHoroscope(horoscope);
}

void THoroscopeList::onTap(const THoroscope& horoscope, const std::optional<TChartData>& chartData) {
  if (!m_horoscopes) return;
  // While something is selected, a tap selects or deselects, and opening charts resumes once the
  // selection is empty.
  if (!m_horoscopes->state().selectedHoroscopes.isEmpty()) {
    onLongPress(horoscope);
    return;
  }
  // A chart that could not be calculated is still opened: the chart view shows what went wrong.
  if (THoroscopeNavigation::selectHoroscope()) THoroscopeNavigation::selectHoroscope()(horoscope, chartData);
}

QFuture<bool> THoroscopeList::confirmDeletion(int kind) {
  if (kind == kListResetDatabase) {
    return TDialog::show(this, [] {
             return new TDeleteCancelDialog(TDialog::titleText(THoroscopesViewStrings::reset_database),
                                            TDialog::bodyText(THoroscopesViewStrings::reset_database_confirmation),
                                            [](TDialog* d) { TDialog::close(d, true); }, [](TDialog* d) { TDialog::close(d, false); });
           }).then([](const QVariant& answer) { return answer.toBool(); });
  }
  return TDialog::show(this, [] { return new TDeleteInaccessibleDataDialog(); }).then([](const QVariant& answer) {
    return answer.toBool();
  });
}

// Fetches the key, runs the health check and then reloads the list, whose change makes rebuild
// judge the content again. A failed fetch is logged and turned into a normal result; otherwise the
// failure would pass over the check in then.
QFuture<void> THoroscopeList::onRetryFetchKey() {
  // Without a fetch function the chain starts from a finished future, so the check and the reload
  // still take place.
  QFuture<void> fetched = m_env.fetchAndCacheKey ? guarded<void>(m_env.fetchAndCacheKey) : readyFuture();
  return refreshListAfter(
      fetched
          .onFailed([] { qDebug().noquote() << "Retry fetchAndCacheKey failed: " + errorText(std::current_exception()); })
          .then([env = m_env] { return env.userSanityCheck ? env.userSanityCheck() : readyFuture(); })
          .unwrap());
}

// Runs without a question, unlike the reset of the local database, since synced data can be
// downloaded again. The environment is copied into the continuation, so the check does not need
// this widget to be alive. The check returns a future of its own, and unwrap makes the reload wait
// for its end and not just for its start.
QFuture<void> THoroscopeList::onClearCache() {
  QFuture<void> cleared = m_env.clearSyncedCache ? guarded<void>(m_env.clearSyncedCache) : readyFuture();
  return refreshListAfter(cleared.onFailed([] {})
                              .then([env = m_env] { return env.userSanityCheck ? env.userSanityCheck() : readyFuture(); })
                              .unwrap());
}

// Common end of the key retry, the cache clearing and the database reset. The work can outlast
// this widget, so the reload is tied to it through continueWhileAlive.
QFuture<void> THoroscopeList::refreshListAfter(QFuture<void> work) {
  return continueWhileAlive(work, this, [this] {
    if (m_horoscopes) m_horoscopes->refreshList();
  });
}

QFuture<void> THoroscopeList::onResetLocalDatabase() {
  // Everything of the guest goes: ask first.
  return continueWhileAlive(confirmDeletion(kListResetDatabase), this,
                            [this](bool yes) -> QFuture<void> {
                              // A No, or a dialog closed without an answer, ends here with nothing
                              // changed and no reload.
                              if (!yes) return readyFuture();
                              QFuture<void> reset = m_env.resetLocalData ? guarded<void>(m_env.resetLocalData) : readyFuture();
                              // The failure is swallowed so that the list is loaded again even
                              // after a reset that did not succeed, and shows what is there now.
                              return refreshListAfter(reset.onFailed([] {}));
                            })
      .unwrap();
}

QFuture<void> THoroscopeList::onDeleteLocalInaccessibleData() {
  return deleteInaccessibleData(kListLocalInaccessible, m_env.deleteLocalInaccessibleData);
}

QFuture<void> THoroscopeList::onDeleteSyncedInaccessibleData() {
  return deleteInaccessibleData(kListSyncedInaccessible, m_env.deleteSyncedInaccessibleData);
}

// Asks first, then deletes, for both the local and the synced data; the callers differ only in the
// kind and the function they pass. A missing function is noticed only after the question and then
// has the same effect as a No. unwrap makes the returned future last until the deletion is over.
QFuture<void> THoroscopeList::deleteInaccessibleData(int kind, std::function<QFuture<int>()> deletion) {
  return continueWhileAlive(confirmDeletion(kind), this,
                            [this, deletion = std::move(deletion)](bool yes) -> QFuture<void> {
                              if (!yes || !deletion) return readyFuture();
                              return continueWhileAlive(deletion(), this, [this](int deleted) {
                                // The deletion reports how many items it removed: with 3 the list
                                // reloads, with 0 nothing has changed and it stays as it is.
                                if (deleted > 0 && m_horoscopes) m_horoscopes->refreshList();
                              });
                            })
      .unwrap();
}
