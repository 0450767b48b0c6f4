#include "features/horoscopes/ui/list/horoscope_list.widget.h"

#include <QDebug>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/powersync/powersync.data_source.h"
#include "features/app/domain/error.service.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/horoscopes/ui/list/horoscope_list_tile.widget.h"
#include "features/security/data/user_encryption_key.repository.h"
#include "features/security/domain/local_encryption_health.service.h"
#include "features/security/domain/user_encryption_health.service.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/domain/current_settings.h"
#include "features/settings/ui/help/help_settings.strings.h"
#include "providers/data_providers.h"
#include "ui/locale/general.strings.h"
#include "ui/locale/localization.h"
#include "ui/widgets/button.widget.h"
#include "ui/widgets/dialog.widget.h"
#include "ui/widgets/loading_indicator.widget.h"
#include "ui/widgets/ok_cancel.dialog.h"
#include "ui/widgets/state_helpers.widget.h"
#include "ui/widgets/text.widget.h"
#include "ui/widgets/widget_theme.h"
#include "utils/app_urls.h"
#include "utils/async.h"
#include "utils/error_text.h"

namespace {

const char32_t kListKeyOffIcon = 0xeb84;  // key_off
const char32_t kListLockIcon = 0xe897;    // lock
const char32_t kListWarningIcon = 0xe002; // warning
const char32_t kListDeleteIcon = 0xe872;  // delete
constexpr int kListEndBand = 90;

enum THoroscopeListDeletion { kListResetDatabase, kListLocalInaccessible, kListSyncedInaccessible };

TText* horoscopeListCentredText(TTranslatable text, QWidget* parent, TText::StyleOf style = TText::role(&TTextTheme::bodyLarge)) {
  auto* label = new TText(std::move(text), std::move(style), TText::onSurfaceVariant(), parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

THoroscopeListEnvironment THoroscopeListEnvironment::fromServices() {
  THoroscopeListEnvironment env;
  if (!hasGlobalContainer()) return env;
  TServiceContainer& c = requireGlobalContainer();
  env.isAccount = [&c] {
    const auto& s = c.read(authenticationProvider).state();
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
  env.contactUs = [] {
    getContactURL(TLocalization::current()).then([](const QUrl& url) { launchExternalURL(url); });
  };
  return env;
}

THoroscopeList::THoroscopeList(HoroscopeNotifier* horoscopeBloc, THoroscopeListEnvironment environment, QWidget* parent)
    : QWidget(parent), m_bloc(horoscopeBloc), m_env(std::move(environment)) {
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  if (m_bloc) connect(m_bloc, &TNotifierBase::changed, this, [this] { rebuild(); });
  if (hasGlobalContainer()) {
    connect(&readProvider(horoscopeConfigurationProvider), &TNotifierBase::changed, this, [this] { rebuild(); });
    connect(&readProvider(horoscopeThemeProvider), &TNotifierBase::changed, this, [this] { rebuild(); });
  }
  rebuild();
}

QList<QWidget*> THoroscopeList::builtRows() const {
  QList<QWidget*> rows;
  if (!m_list || m_content != Content::list) return rows;
  for (int i = 0; i < m_list->count(); ++i) {
    if (QWidget* row = m_list->itemWidget(m_list->item(i))) rows << row;
  }
  return rows;
}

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
  if (contact) {
    auto* contactButton = new TButton(THelpSettingsStrings::contact_us, {.variant = TButton::Variant::outlined}, box);
    connect(contactButton, &TButton::clicked, this, [this] { if (m_env.contactUs) m_env.contactUs(); });
    buttons->addWidget(contactButton);
  }
  buttons->addStretch();
  column->addLayout(buttons);
  column->addStretch();
  return box;
}

void THoroscopeList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  buildVisibleRows();
}

void THoroscopeList::rebuild() {
  // A new state (a selection, a sort) keeps the place in the list.
  const int scrolled = m_list ? m_list->verticalScrollBar()->value() : 0;
  if (m_current) {
    m_layout->removeWidget(m_current);
    m_current->deleteLater();
  }
  m_list = nullptr;
  const auto flag = [](const std::function<bool()>& f) { return f && f(); };
  if (!m_bloc || m_bloc->state().isLoading()) {
    m_content = Content::loading;
    auto* failed = new QWidget();
    auto* column = new QVBoxLayout(failed);
    column->addStretch();
    column->addWidget(horoscopeListCentredText(THoroscopesViewStrings::error_loading_horoscopes, failed));
    auto* retry = new TButton(TGeneralStrings::retry, {.variant = TButton::Variant::filled}, failed);
    connect(retry, &TButton::clicked, this, [this] { if (m_bloc) m_bloc->refreshList(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch();
    m_current = new TTimeoutBuilder(failed);
  } else if (flag(m_env.isAccount) && (!flag(m_env.hasUserKey) && m_env.hasUserKey)) {
    m_content = Content::keyUnavailable;
    auto* retry = new TButton(TGeneralStrings::retry, {.variant = TButton::Variant::filled});
    connect(retry, &TButton::clicked, this, [this] { onRetryFetchKey(); });
    m_current = buildLockedView(kListKeyOffIcon, retry, true, 0);
  } else if (flag(m_env.isAccount) && flag(m_env.userMostlyFailing)) {
    m_content = Content::syncedLocked;
    auto* clear = new TButton(THoroscopesViewStrings::delete_cache, {.variant = TButton::Variant::filled, .destructive = true});
    connect(clear, &TButton::clicked, this, [this] { onClearCache(); });
    m_current = buildLockedView(kListLockIcon, clear, true, 1);
  } else if (!flag(m_env.isAccount) && flag(m_env.localMostlyFailing)) {
    m_content = Content::localLocked;
    auto* reset = new TButton(THoroscopesViewStrings::reset_database, {.variant = TButton::Variant::filled, .destructive = true});
    connect(reset, &TButton::clicked, this, [this] { onResetLocalDatabase(); });
    m_current = buildLockedView(kListLockIcon, reset, false, 2);
  } else if (m_bloc->state().horoscopes.isEmpty()) {
    m_content = Content::empty;
    m_current = horoscopeListCentredText(THoroscopesViewStrings::click_to_add_horoscope, this);
  } else {
    m_content = Content::list;
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool account = flag(m_env.isAccount);
    if ((account && flag(m_env.userPartial)) || (!account && flag(m_env.localPartial))) {
      auto* note = new QWidget(box);
      note->setObjectName(QStringLiteral("itemsHiddenNote"));
      auto* noteColumn = new QVBoxLayout(note);
      noteColumn->setContentsMargins(16, 12, 16, 12);
      auto* line = new QHBoxLayout();
      line->addWidget(TIcon::material(kListWarningIcon).build(std::nullopt, 20, note));
      auto* text = new TText(THoroscopesViewStrings::database_some_items_hidden, TText::role(&TTextTheme::bodyMedium), {}, note);
      text->setWordWrap(true);
      line->addWidget(text, 1);
      noteColumn->addLayout(line);
      auto* buttons = new QHBoxLayout();
      auto* remove = new TButton(THoroscopesViewStrings::delete_inaccessible_data,
                                 {.variant = TButton::Variant::filled, .destructive = true, .icon = TIcon::material(kListDeleteIcon)}, note);
      connect(remove, &TButton::clicked, this, [this, account] {
        if (account) onDeleteSyncedInaccessibleData();
        else onDeleteLocalInaccessibleData();
      });
      buttons->addWidget(remove);
      if (account) {
        auto* contact = new TButton(THelpSettingsStrings::contact_us, {.variant = TButton::Variant::outlined}, note);
        connect(contact, &TButton::clicked, this, [this] { if (m_env.contactUs) m_env.contactUs(); });
        buttons->addWidget(contact);
      }
      buttons->addStretch();
      noteColumn->addLayout(buttons);
      TWidgetTheme::watch(note, [note] {
        note->setStyleSheet(QStringLiteral("#itemsHiddenNote { background: %1; }")
                                .arg(TWidgetTheme::css(TWidgetTheme::scheme(note).surfaceContainerHigh)));
      });
      note->setAttribute(Qt::WA_StyledBackground);
      column->addWidget(note);
    }
    m_list = new QListWidget(box);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    TWidgetTheme::watch(m_list, [list = m_list] {
      list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { padding: 0; }") +
                          TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(list)));
    });
    m_rows = m_bloc->state().horoscopes;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
      auto* item = new QListWidgetItem(m_list);
      item->setSizeHint(QSize(0, THoroscopeListTile::kHeight));
    }
    // An empty band at the end keeps the add button off the last row.
    auto* band = new QListWidgetItem(m_list);
    band->setSizeHint(QSize(0, kListEndBand));
    band->setFlags(Qt::NoItemFlags);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleRows(); });
    column->addWidget(m_list, 1);
    m_current = box;
    QTimer::singleShot(0, this, [self = QPointer<THoroscopeList>(this)] {
      if (self) self->buildVisibleRows();
    });
  }
  m_layout->addWidget(m_current);
  if (m_list) {
    m_list->verticalScrollBar()->setValue(scrolled);
    buildVisibleRows();
  }
}

void THoroscopeList::buildVisibleRows() {
  if (!m_list || !m_bloc) return;
  const int height = std::max(m_list->viewport()->height(), THoroscopeListTile::kHeight * 12);
  const THoroscopeConfiguration configuration = currentHoroscopeConfiguration();
  const THoroscopeTheme theme = currentHoroscopeTheme();
  for (int i = 0; i < m_rows.size(); ++i) {
    QListWidgetItem* item = m_list->item(i);
    if (m_list->itemWidget(item)) continue;
    const QRect rect = m_list->visualItemRect(item);
    if (rect.bottom() < 0 || rect.top() > height) continue;
    const THoroscope& horoscope = m_rows[i];
    // Calculated and cached on first display; a chart that cannot be calculated leaves the row marked.
    const std::optional<TChartData> chartData = m_bloc->getChartData(horoscope, configuration);
    auto* tile = new THoroscopeListTile(
        horoscope, m_bloc->isHoroscopeSelected(horoscope), chartData, theme,
        [this](const THoroscope& h, const std::optional<TChartData>& data) { onTap(h, data); },
        [this](const THoroscope& h) { onLongPress(h); }, i + 1 < m_rows.size());
    m_list->setItemWidget(item, tile);
  }
}

void THoroscopeList::onLongPress(const THoroscope& horoscope) {
  if (!m_bloc) return;
  if (m_bloc->isHoroscopeSelected(horoscope)) m_bloc->deselectHoroscope(horoscope);
  else m_bloc->selectHoroscope(horoscope);
}

void THoroscopeList::onTap(const THoroscope& horoscope, const std::optional<TChartData>& chartData) {
  if (!m_bloc) return;
  if (!m_bloc->state().selectedHoroscopes.isEmpty()) {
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

QFuture<void> THoroscopeList::onRetryFetchKey() {
  QPointer<THoroscopeList> self(this);
  QFuture<void> fetched = m_env.fetchAndCacheKey ? guarded<void>(m_env.fetchAndCacheKey) : readyFuture();
  return fetched
      .onFailed([] { qDebug().noquote() << "Retry fetchAndCacheKey failed: " + errorText(std::current_exception()); })
      .then([env = m_env] { return env.userSanityCheck ? env.userSanityCheck() : readyFuture(); })
      .unwrap()
      .then(this, [self] {
        if (self && self->m_bloc) self->m_bloc->refreshList();
      });
}

QFuture<void> THoroscopeList::onClearCache() {
  QPointer<THoroscopeList> self(this);
  QFuture<void> cleared = m_env.clearSyncedCache ? guarded<void>(m_env.clearSyncedCache) : readyFuture();
  return cleared.onFailed([] {})
      .then([env = m_env] { return env.userSanityCheck ? env.userSanityCheck() : readyFuture(); })
      .unwrap()
      .then(this, [self] {
        if (self && self->m_bloc) self->m_bloc->refreshList();
      });
}

QFuture<void> THoroscopeList::onResetLocalDatabase() {
  QPointer<THoroscopeList> self(this);
  // Everything of the guest goes: ask first.
  return confirmDeletion(kListResetDatabase)
      .then(this,
            [self](bool yes) -> QFuture<void> {
              if (!yes || !self) return readyFuture();
              QFuture<void> reset = self->m_env.resetLocalData ? guarded<void>(self->m_env.resetLocalData) : readyFuture();
              return reset.onFailed([] {}).then(self.data(), [self] {
                if (self && self->m_bloc) self->m_bloc->refreshList();
              });
            })
      .unwrap();
}

QFuture<void> THoroscopeList::onDeleteLocalInaccessibleData() {
  QPointer<THoroscopeList> self(this);
  return confirmDeletion(kListLocalInaccessible)
      .then(this,
            [self](bool yes) -> QFuture<void> {
              if (!yes || !self || !self->m_env.deleteLocalInaccessibleData) return readyFuture();
              return self->m_env.deleteLocalInaccessibleData().then(self.data(), [self](int deleted) {
                if (deleted > 0 && self && self->m_bloc) self->m_bloc->refreshList();
              });
            })
      .unwrap();
}

QFuture<void> THoroscopeList::onDeleteSyncedInaccessibleData() {
  QPointer<THoroscopeList> self(this);
  return confirmDeletion(kListSyncedInaccessible)
      .then(this,
            [self](bool yes) -> QFuture<void> {
              if (!yes || !self || !self->m_env.deleteSyncedInaccessibleData) return readyFuture();
              return self->m_env.deleteSyncedInaccessibleData().then(self.data(), [self](int deleted) {
                if (deleted > 0 && self && self->m_bloc) self->m_bloc->refreshList();
              });
            })
      .unwrap();
}
