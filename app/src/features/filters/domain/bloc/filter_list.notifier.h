// The state holder of one filter family's saved filters (the horoscope and the event family are twins): it
// watches the family's filter and group tables for the signed-in user, keeps the master switch and the
// marked filters, and stores every change the filter screens ask for. While the master switch is on, the
// enabled filters and the groups with members go to the list they narrow, again after every change.
//
// Changes reach the state only through the watched tables. The operations of one family run one after another,
// each works on the rows as stored when it starts (never on the older list in memory), and writes all its rows
// in one transaction.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/errors/error.service.h"
#include "core/loading/loading.notifier.h"
#include "core/message/message.repository.h"
#include "core/update_gate/version_ok.notifier.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "core/utils/notifier.h"
#include "features/authentication/authentication.h"
#include "features/filters/domain/bloc/filter_list.state.h"
#include "features/filters/domain/bloc/filter_operations.h"
#include "features/filters/ui/filter.strings.h"

struct TFilterListServices {
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<TMessageRepository> messages;
  std::shared_ptr<LoadingNotifier> loading;
  std::shared_ptr<TNotifier<TAuthenticationState>> authentication;
  std::shared_ptr<VersionOkNotifier> versionOk;
};

// `Family` names the family's records, repositories, watches and list (see THoroscopeFilterFamily).
template <class Family>
class TFilterListNotifier : public TNotifier<TFilterListState<typename Family::Filter, typename Family::Group>> {
 public:
  using Filter = typename Family::Filter;
  using Group = typename Family::Group;
  using State = TFilterListState<Filter, Group>;
  using ListNotifier = typename Family::ListNotifier;
  using Base = TNotifier<State>;

  TFilterListNotifier(std::shared_ptr<typename Family::FilterRepository> filters,
                      std::shared_ptr<typename Family::GroupRepository> groups, TFilterListServices services,
                      QObject* parent = nullptr)
      : Base(State::initial(), parent),
        m_filterRepository(std::move(filters)),
        m_groupRepository(std::move(groups)),
        m_services(std::move(services)) {
    QObject::connect(m_services.authentication.get(), &TNotifierBase::changed, this, [this] {
      if (m_services.authentication->state().user.id != m_userId) build();
    });
    QObject::connect(this, &TNotifierBase::changed, this, [this] { handOverIfChanged(); });
    build();
  }

  // ---- master switch and selection

  // Flips the master switch and hands the enabled filters (or, switched off, none) to the list.
  void toggleFiltersEnabled(ListNotifier& list) {
    safeSync([&] {
      m_list = &list;
      m_listAlive = dynamic_cast<QObject*>(&list);
      m_handed.reset();
      this->setState(this->state().copyWith(!this->state().filtersEnabled));
      handOverIfChanged();
    });
  }

  void toggleFilterSelection(const Filter& filter) {
    safeSync([&] {
      QList<Filter> selected = this->state().selectedFilters;
      if (isFilterSelected(filter)) {
        selected.removeAll(filter);
      } else {
        selected.append(filter);
      }
      this->setState(this->state().copyWith({}, selected));
    });
  }

  bool isFilterSelected(const Filter& filter) const { return this->state().isFilterSelected(filter); }

  void clearSelectedFilters() {
    safeSync([&] { this->setState(this->state().copyWith({}, QList<Filter>())); });
  }

  // ---- stored changes; each completes when its writes are done (or failed and were reported)

  QFuture<void> toggleFilter(const Filter& filter) {
    return enqueue([this, id = filter.id] {
      return withSnapshot([this, id](const Snapshot& snapshot) {
        return write(planFilterToggle(snapshot, id, QDateTime::currentMSecsSinceEpoch()));
      });
    });
  }

  // update: the edited condition goes over the stored filter; else a new row.
  QFuture<void> saveFilter(const Filter& filter, bool update) {
    return enqueue([this, filter, update] {
      if (!update)
        return continueWhileAlive(Family::createFilter(*m_filterRepository, filter), this,
                                  [this] { m_services.err->sendInfo(TFilterStrings::filter_created); });
      return withSnapshot([this, filter](const Snapshot& snapshot) {
        return continueWhileAlive(write(planFilterConditionSave(snapshot, filter)), this,
                                  [this] { m_services.err->sendInfo(TFilterStrings::filter_updated); });
      });
    });
  }

  // The filter's group stays as it is.
  QFuture<void> deleteFilter(const Filter& filter) {
    return enqueue([this, filter] {
      return continueWhileAlive(Family::deleteFilter(*m_filterRepository, filter), this,
                                [this] { m_services.err->sendInfo(TFilterStrings::filter_deleted); });
    });
  }

  // One after the other in marking order; then the marks are cleared.
  QFuture<void> deleteSelectedFilters() {
    return enqueue([this, selected = this->state().selectedFilters] {
      const auto deleteNext = [this, selected](int index) -> QFuture<bool> {
        if (index >= selected.size()) return readyFuture(false);
        return Family::deleteFilter(*m_filterRepository, selected.at(index)).then([] { return true; });
      };
      return continueWhileAlive(repeatWhileAlive(this, deleteNext), this, [this] {
        m_services.err->sendInfo(TFilterStrings::filters_deleted);
        this->setState(this->state().copyWith({}, QList<Filter>()));
      });
    });
  }

  // ---- groups and operators

  // Two or more filters become a new group, in the given order; fewer write nothing.
  QFuture<void> groupFilters(const QList<Filter>& filters) {
    if (filters.size() < 2) return readyFuture();
    return enqueue([this, ids = idsOf(filters)] {
      return withSnapshot([this, ids](const Snapshot& snapshot) {
        const TFilterChanges changes = planFilterGrouping(snapshot, ids, Group(), QDateTime::currentMSecsSinceEpoch());
        if (changes.isEmpty()) return readyFuture();
        return continueWhileAlive(write(changes), this, [this] { m_services.err->sendInfo(TFilterStrings::filter_updated); });
      });
    });
  }

  QFuture<void> ungroupSelectedFilters(const QList<Filter>& filters) {
    return enqueue([this, ids = idsOf(filters)] {
      return withSnapshot([this, ids](const Snapshot& snapshot) {
        const std::optional<TFilterChanges> changes = planFilterUngrouping(snapshot, ids);
        if (!changes) return readyFuture();
        return continueWhileAlive(write(*changes), this, [this] { m_services.err->sendInfo(TFilterStrings::filter_updated); });
      });
    });
  }

  QFuture<void> changeFilterOperator(const Filter& filter, TFilterLogicOperator op) {
    return enqueue([this, id = filter.id, op] {
      return withSnapshot([this, id, op](const Snapshot& snapshot) { return write(planFilterOperator(snapshot, id, op)); });
    });
  }

  QFuture<void> changeGroupOperator(const Group& group, TFilterLogicOperator op) {
    return enqueue([this, group, op] {
      return Family::updateGroup(*m_groupRepository, group, {{QStringLiteral("internal_operator"), op.name()}});
    });
  }

  QFuture<void> changeGroupOperatorBefore(const Group& group, TFilterLogicOperator op) {
    return enqueue([this, group, op] {
      return Family::updateGroup(*m_groupRepository, group, {{QStringLiteral("operator_before"), op.name()}});
    });
  }

 private:
  using Snapshot = TFilterSnapshot<Filter, Group>;

  static QStringList idsOf(const QList<Filter>& filters) {
    QStringList ids;
    for (const Filter& filter : filters) ids << filter.id;
    return ids;
  }

  // ---- start and rebuild for every signed-in user

  void build() {
    m_userId = m_services.authentication->state().user.id;
    const int build = ++m_build;
    m_filterWatch.reset();
    m_groupWatch.reset();
    QObject::disconnect(m_gateWait);
    this->setState(State::initial());
    // The group watch starts first, the filter watch once the update gate lets this build read synced data.
    QTimer::singleShot(0, this, [this, build] {
      if (build == m_build) watchGroups();
    });
    QTimer::singleShot(0, this, [this, build] {
      if (build == m_build) watchFiltersWhenAllowed(build);
    });
  }

  void watchFiltersWhenAllowed(int build) {
    switch (m_services.versionOk->state().status) {
      case TVersionOkStatus::waiting:
        m_gateWait = QObject::connect(m_services.versionOk.get(), &TNotifierBase::changed, this, [this, build] {
          QObject::disconnect(m_gateWait);
          if (build == m_build) watchFiltersWhenAllowed(build);
        });
        return;
      case TVersionOkStatus::blocked:
        logger().scheduler().w(QLatin1String(Family::gateWarning) +
                               QStringLiteral("App version is blocked — update required"));
        return;
      case TVersionOkStatus::ok: watchFilters(); return;
    }
  }

  void watchFilters() {
    logger().domain().d(QLatin1String(Family::name) + QStringLiteral(" filters: watching the filter table"));
    m_filterWatch = Family::listenToFilters(*m_filterRepository);
    QObject::connect(m_filterWatch.get(), Family::filtersChanged, this, [this](QList<Filter> filters) {
      m_services.err->tryCall(
          [&] {
            const QHash<const TObject*, int> ranks = objectRegistryRanks();
            for (Filter& filter : filters) Family::putValuesInRegistryOrder(filter, ranks);
            sortIntoDisplayOrder(filters);
          },
          quietly());
      this->setState(State::fromState(this->state(), filters, this->state().groups, {}));
    });
    QObject::connect(m_filterWatch.get(), &Family::FiltersWatch::failed, this, [](const QString& error) {
      logger().domain().w(QLatin1String(Family::name) + QStringLiteral(" filter watch failed: ") + error);
    });
  }

  void watchGroups() {
    logger().domain().d(QLatin1String(Family::name) + QStringLiteral(" filters: watching the group table"));
    m_groupWatch = Family::listenToGroups(*m_groupRepository);
    QObject::connect(m_groupWatch.get(), Family::groupsChanged, this, [this](QList<Group> groups) {
      m_services.err->tryCall(
          [&] {
            std::stable_sort(groups.begin(), groups.end(),
                             [](const Group& a, const Group& b) { return a.position < b.position; });
          },
          quietly());
      this->setState(State::fromState(this->state(), this->state().filters, groups, this->state().selectedFilters));
    });
    QObject::connect(m_groupWatch.get(), &Family::GroupsWatch::failed, this, [](const QString& error) {
      logger().domain().w(QLatin1String(Family::name) + QStringLiteral(" filter group watch failed: ") + error);
    });
  }

  // ---- the list the filters narrow

  void handOverIfChanged() {
    if (!m_list || !m_listAlive) return;
    const State& state = this->state();
    auto next = state.filtersEnabled ? std::make_pair(state.getEnabledFilters(), state.getActiveGroups())
                                     : std::make_pair(QList<Filter>(), QList<Group>());
    if (m_handed && *m_handed == next) return;
    m_handed = next;
    Family::handOver(*m_list, next.first, next.second);
  }

  // ---- running operations

  static TTryCallOptions quietly() {
    TTryCallOptions options;
    options.showError = false;
    return options;
  }

  TErrorHandler failureHandler() {
    return [messages = m_services.messages, loading = m_services.loading](const std::exception_ptr&, const QString&) {
      messages->sendMessage(TMessage::internalError());
      loading->stopGlobalLoading();
    };
  }

  template <class F>
  void safeSync(F&& body) {
    TTryCallOptions options = quietly();
    options.onError = failureHandler();
    m_services.err->tryCall(std::forward<F>(body), options);
  }

  // Starts the operation once every earlier one has ended, inside the error service.
  QFuture<void> enqueue(std::function<QFuture<void>()> operation) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const QFuture<void> previous = m_lastOperation;
    m_lastOperation = done->future();
    continueWhileAlive(previous, this, [this, done, operation = std::move(operation)](QFuture<void>) {
      TTryCallAsyncOptions<void> options;
      options.onError = failureHandler();
      continueWhileAlive(m_services.err->tryCallAsync(operation, options), this,
                         [done](QFuture<bool>) { done->finish(); });
    });
    return done->future();
  }

  QFuture<void> withSnapshot(std::function<QFuture<void>(const Snapshot&)> step) {
    return continueWhileAlive(Family::readRows(*m_filterRepository), this,
                              [step = std::move(step)](const TFilterRows& rows) {
                                return step(Snapshot::read(rows, Family::readFilters, Family::readGroups));
                              })
        .unwrap();
  }

  QFuture<void> write(const TFilterChanges& changes) {
    return changes.isEmpty() ? readyFuture() : Family::writeChanges(*m_filterRepository, changes);
  }

  std::shared_ptr<typename Family::FilterRepository> m_filterRepository;
  std::shared_ptr<typename Family::GroupRepository> m_groupRepository;
  TFilterListServices m_services;
  QString m_userId;
  int m_build = 0;  // a step scheduled by an earlier build does nothing
  QMetaObject::Connection m_gateWait;
  std::unique_ptr<typename Family::FiltersWatch> m_filterWatch;
  std::unique_ptr<typename Family::GroupsWatch> m_groupWatch;
  // The list is a state holder, a QObject whether or not its interface is one; a list that has gone is not narrowed.
  ListNotifier* m_list = nullptr;
  QPointer<QObject> m_listAlive;
  std::optional<std::pair<QList<Filter>, QList<Group>>> m_handed;
  QFuture<void> m_lastOperation = readyFuture();
};
