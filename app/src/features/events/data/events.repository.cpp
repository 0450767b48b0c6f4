/*
 * Reads public events for a time range and a set of filters, from the backend or from the local
 * table. Online, each filter becomes a piece of condition text and the combined text travels with
 * the query; offline, rows are read in a rough date window, tested on their exact moments, sorted
 * and run through a filter tree. Event lists from both sources pass through readEvents and come
 * out as horoscopes. Computed filters cannot be decided here and count as passed, so a caller
 * using them has to filter the result again. A failed backend call is not repeated on the local
 * table.
 */
#include "features/events/data/events.repository.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

#include "astro/chart/factor.h"
#include "astro/dates/parse.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "data/data_providers.h"
#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"
#include "data/supabase/supabase.client.h"
#include "data/supabase/supabase.data_source.h"

namespace {

// Names the table both in backend requests and in the local SQL, where it is joined into the
// statement as plain text.
const QString kPublicEventsTable = QStringLiteral("public_events");

// Fills with zeros on the left and never cuts: 5 gives "05", 44 with width 4 gives "0044".
QString eventTimePad(int value, int width = 2) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// Joins the ids for an in.(…) list. No objects give an empty text, which singleFilterCondition
// reads as "nothing chosen"; the pointers are followed unchecked, so none may be null.
QString eventObjectIds(const auto& objects) {
  QStringList ids;
  for (const TObject* object : objects) ids.append(object->id());
  return ids.join(QLatin1Char(','));
}

// A part of the backend condition: everything, nothing, one term or a list joined by "and" or "or".
struct TEventCondition {
  // Only term and list have text. A default-made condition is "all", which puts no limit on the
  // query.
  enum Kind { all, none, term, list } kind = all;
  QString text;       // term
  QString op;         // list: "and" or "or"
  QStringList parts;  // list: the rendered members

  // Meant for term and list only: "all" and "none" would render as an empty text, so
  // combineEventConditions resolves them before it renders a member.
  QString render() const { return kind == list ? op + '(' + parts.join(',') + ')' : text; }
};

// Joins the members into one condition and simplifies on the way, because "everything" and
// "nothing" have no text of their own in the query. "and" over all, X, Y gives and(X,Y); "or" over
// X, all gives all. A result of kind list has at least two parts.
TEventCondition combineEventConditions(const QString& op, const QList<TEventCondition>& members) {
  // Any operator name other than "and" is handled as "or".
  const bool isAnd = op == QLatin1String("and");
  TEventCondition result{.kind = TEventCondition::list, .op = op};
  for (const TEventCondition& member : members) {
    // One such member decides the whole: nothing passes an "and" with none, everything passes an
    // "or" with all.
    if (member.kind == (isAnd ? TEventCondition::none : TEventCondition::all)) return member;
    // The neutral member changes nothing: all within "and", none within "or".
    if (member.kind == (isAnd ? TEventCondition::all : TEventCondition::none)) continue;
    if (member.kind == TEventCondition::list && member.op == op) {
      result.parts += member.parts;  // (a and b) and c is and(a,b,c)
    } else {
      result.parts.append(member.render());
    }
  }
  // Only neutral members, or no members: an "and" then passes everything, an "or" nothing.
  if (result.parts.isEmpty()) return {.kind = isAnd ? TEventCondition::all : TEventCondition::none};
  // A nested list of the same operator brings at least two parts, so a single part comes from a
  // single remaining member. That member is returned itself rather than wrapped, so it keeps its
  // kind and operator and a later step can still merge it.
  if (result.parts.size() == 1) {
    const auto single = std::find_if(members.begin(), members.end(), [](const TEventCondition& m) {
      return m.kind == TEventCondition::term || m.kind == TEventCondition::list;
    });
    return *single;
  }
  return result;
}

// Include or exclude makes no difference to a computed filter here: it becomes "all" either way.
// An exact filter that singleFilterCondition cannot write also puts no limit on the query.
TEventCondition leafEventCondition(const TEventFilter& filter) {
  const auto kind = filter.filterType();
  if (!kind) return {.kind = TEventCondition::none};  // matches no event, on the device as well
  if (kind->isComputed()) return {.kind = TEventCondition::all};  // decided on the device
  const auto condition = TEventsRepository::singleFilterCondition(filter);
  return condition ? TEventCondition{.kind = TEventCondition::term, .text = *condition} : TEventCondition{};
}

// What the repository can decide of the filters: the exact ones; computed ones let everything through.
class TExactEventFilterCheck {
 public:
  // Called for the leaves while the tree is evaluated. A horoscope that carries no event, or a
  // filter without a known type, does not match; the second agrees with leafEventCondition, which
  // gives "none" for it.
  bool matchesFilter(const THoroscope& horoscope, const TEventFilter& filter) {
    const TEvent* event = eventOf(horoscope);
    const auto kind = filter.filterType();
    if (!event || !kind) return false;
    return kind->isComputed() || TEventFilterCalculator::matchesExactFilter(*event, filter);
  }
};

using TExactEventFilterTree = TFilterExpressionTreeOf<TEventFilter, TEventFilterGroup, THoroscope, TExactEventFilterCheck>;

// Keeps the given order, which matters because the tree is evaluated from left to right.
QList<TEventFilter> enabledEventFilters(const QList<TEventFilter>& filters) {
  QList<TEventFilter> enabled;
  for (const TEventFilter& filter : filters) {
    if (filter.enabled) enabled.append(filter);
  }
  return enabled;
}

// Warns about enabled filters whose group is not given: they take part on their own.
void warnAboutOrphanEventFilters(const QList<TEventFilter>& enabled, const QList<TEventFilterGroup>& groups) {
  int orphans = 0;
  for (const TEventFilter& filter : enabled) {
    // Only a groupId that is set but found in no group counts; a filter without one stands alone
    // on purpose.
    if (filter.groupId && std::none_of(groups.begin(), groups.end(),
                                       [&](const TEventFilterGroup& g) { return g.id == *filter.groupId; })) {
      ++orphans;
    }
  }
  if (orphans > 0) {
    logger().data().w(QStringLiteral("Found %1 enabled filters with a groupId but no matching group definition. "
                                     "Treating them as standalone.")
                          .arg(orphans));
  }
}

QList<THoroscope> eventHoroscopes(const QList<TEvent>& events) {
  QList<THoroscope> horoscopes;
  horoscopes.reserve(events.size());
  for (const TEvent& event : events) horoscopes.append(event.toHoroscope());
  return horoscopes;
}

// A value that is not an array gives an empty list, and a row that is not an object gives an empty
// map, which is left to TEvent::fromJson.
QList<QVariantMap> eventRowsOf(const QJsonValue& rows) {
  QList<QVariantMap> list;
  for (const QJsonValue& row : rows.toArray()) list.append(row.toObject().toVariantMap());
  return list;
}

}  // namespace

QList<TEvent> readEvents(const QList<QVariantMap>& rows) {
  QList<TEvent> events;
  events.reserve(rows.size());
  for (const QVariantMap& row : rows) {
    // The try stands inside the loop so that one unreadable row costs only itself. The result can
    // therefore be shorter than the rows.
    try {
      events.append(TEvent::fromJson(row));
    } catch (...) {
      logger().data().e(QStringLiteral("Error parsing event: ") + errorText(std::current_exception()));
    }
  }
  return events;
}

TEventsRepository::TEventsRepository(std::shared_ptr<TSQLDataSource> db, std::shared_ptr<TSupabaseDataSource> backend,
                                     QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_backend(std::move(backend)) {}

// Asked anew at each call, so a backend that becomes initialised later is used from then on.
bool TEventsRepository::canUseOnlineDataSource() const { return m_backend && m_backend->isInitialized(); }

TAstroDateTime TEventsRepository::defaultStartTime() { return TAstroDateTime::currentLocal(); }

TAstroDateTime TEventsRepository::defaultEndTime() {
  const TAstroDateTime now = TAstroDateTime::currentLocal();
  return TAstroDateTime(now.year(), now.month() + 1, now.day());
}

QString TEventsRepository::toPostgresTimestamp(const TAstroDateTime& time) {
  // Year 0 is 1 BC, hence 1 - year below: 0 gives "0001", -43 gives "0044". The fields are written
  // with "+00" unconverted, so a time before year 1 must already be in UTC.
  if (time.year() >= 1) return time.toIso8601String();
  return eventTimePad(1 - time.year(), 4) + '-' + eventTimePad(time.month()) + '-' + eventTimePad(time.day()) + ' ' + eventTimePad(time.hour()) + ':' +
         eventTimePad(time.minute()) + ':' + eventTimePad(time.second()) + QStringLiteral("+00 BC");
}

std::optional<QString> TEventsRepository::singleFilterCondition(const TEventFilter& filter) {
  const auto kind = filter.filterType();
  // Absent here means "no condition can be written". An empty value list has to stop here too, as
  // it would otherwise produce an empty in.() list.
  if (!kind || kind->isComputed() || filter.selectedValues.isEmpty()) return std::nullopt;
  const QString first = eventObjectIds(filter.selectedPlanets1);
  const QString second = eventObjectIds(filter.selectedPlanets2);
  QString bodies;
  if (*kind == TEventType::aspect) {
    // An aspect is tested on both of its bodies, so with one list empty no condition is written.
    if (first.isEmpty() || second.isEmpty()) return std::nullopt;
    // Either order; a row without a second body matches on its first body alone.
    bodies = QStringLiteral("or(and(planet_1.in.(%1),or(planet_2.in.(%2),planet_2.is.null)),"
                            "and(planet_1.in.(%2),or(planet_2.in.(%1),planet_2.is.null)))")
                 .arg(first, second);
  } else {
    // The first list names the body that moves, the second an alternative second body; a missing second body
    // is no match (also under not.).
    QStringList alternatives;
    // Either list alone is enough here, unlike for an aspect. With ids a and b in the first list
    // only, bodies becomes or(planet_1.in.(a,b)).
    if (!first.isEmpty()) alternatives.append(QStringLiteral("planet_1.in.(%1)").arg(first));
    // In SQL a null planet_2 makes the in test null, and not(null) is still null, so an excluding
    // filter would drop the row. The null test in front turns the part into a plain false, which
    // "not." can reverse.
    if (!second.isEmpty()) alternatives.append(QStringLiteral("and(planet_2.not.is.null,planet_2.in.(%1))").arg(second));
    if (alternatives.isEmpty()) return std::nullopt;
    bodies = QStringLiteral("or(%1)").arg(alternatives.join(','));
  }
  // Type, value and bodies must all fit. Excluding negates the whole of it, so an event of another
  // type passes an excluding filter.
  const QString condition = QStringLiteral("and(type.in.(%1),value.in.(%2),%3)")
                                .arg(kind->name(), eventObjectIds(filter.selectedValues), bodies);
  return filter.includeType == TFilterIncludeType::exclude ? "not." + condition : condition;
}

// Builds the same kind of tree as applyExactFilters but folds it into text. A computed leaf
// becomes "all", which can only widen an and/or expression: X and computed gives X, X or computed
// gives no condition. The rows fetched are thus a superset that the caller narrows down.
std::optional<QString> TEventsRepository::backendFilter(const QList<TEventFilter>& filters,
                                                        const QList<TEventFilterGroup>& groups) {
  const QList<TEventFilter> enabled = enabledEventFilters(filters);
  if (enabled.isEmpty()) return std::nullopt;
  warnAboutOrphanEventFilters(enabled, groups);
  const TEventFilterExpressionTree tree = TEventFilterExpressionTree::build(enabled, groups);
  using Tree = TEventFilterExpressionTree;
  // A node is a single filter or a group. Groups hold only filters, joined by one operator, so one
  // level is enough; another node type would make the reference cast throw.
  const auto conditionOf = [](const Tree::Node& node) {
    if (const auto* leaf = dynamic_cast<const Tree::LeafNode*>(&node)) return leafEventCondition(leaf->filter());
    const auto& group = dynamic_cast<const Tree::GroupNode&>(node);
    QList<TEventCondition> members;
    for (const Tree::LeafNode& child : group.children()) members.append(leafEventCondition(child.filter()));
    return combineEventConditions(group.op().name(), members);
  };
  // Strictly left to right, as the device evaluates: ((a op b) op c) …
  TEventCondition result;
  // operators()[i - 1] stands between node i - 1 and node i. The first node is taken as it is,
  // because joining it to the initial "all" with "or" would swallow it. For a or b and c the
  // result is and(or(a,b),c).
  for (std::size_t i = 0; i < tree.nodes().size(); ++i) {
    const TEventCondition next = conditionOf(*tree.nodes()[i]);
    result = i == 0 ? next : combineEventConditions(tree.operators()[i - 1].name(), {result, next});
  }
  // The text becomes the value of an "or" parameter, which supplies the outer "or" itself. An "or"
  // list therefore gives only its members, (X,Y), while an "and" list is wrapped as the one
  // member, (and(X,Y)).
  switch (result.kind) {
    case TEventCondition::all: return std::nullopt;
    case TEventCondition::none: return QString();
    case TEventCondition::term: return '(' + result.text + ')';
    case TEventCondition::list: return '(' + (result.op == QLatin1String("or") ? result.parts.join(',') : result.render()) + ')';
  }
  return std::nullopt;
}

QList<THoroscope> TEventsRepository::applyExactFilters(const QList<THoroscope>& events,
                                                       const QList<TEventFilter>& filters,
                                                       const QList<TEventFilterGroup>& groups) {
  const QList<TEventFilter> enabled = enabledEventFilters(filters);
  // Without enabled filters everything passes, as on the backend when no condition is sent.
  if (enabled.isEmpty()) return events;
  // The tree is built once and evaluated for each event; the order of the events is kept.
  const TExactEventFilterTree tree = TExactEventFilterTree::build(enabled, groups);
  TExactEventFilterCheck check;
  QList<THoroscope> passing;
  for (const THoroscope& event : events) {
    if (tree.evaluate(event, check)) passing.append(event);
  }
  return passing;
}

// Both from and to are inclusive row positions, so 40 and 60 ask for 21 rows. Errors are not
// logged here; getEventsWithCount and getEventsOnline do that with their own messages.
QFuture<QList<THoroscope>> TEventsRepository::fetchOnline(std::optional<TAstroDateTime> start,
                                                          std::optional<TAstroDateTime> end,
                                                          const QList<TEventFilter>& filters,
                                                          const QList<TEventFilterGroup>& groups, int from, int to) {
  return guarded<QList<THoroscope>>([&] {
    const std::optional<QString> condition = backendFilter(filters, groups);
    if (condition && condition->isEmpty()) return readyFuture(QList<THoroscope>{});  // nothing can match
    TRestRequest request;
    request.table = kPublicEventsTable;
    request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
    // The two time_stamp items do not replace each other: addQueryItem appends, and the backend
    // joins separate parameters with "and". Both ends are inclusive, like the moment test in
    // getEventsOffline.
    request.query.addQueryItem(QStringLiteral("time_stamp"), "gte." + toPostgresTimestamp(start.value_or(defaultStartTime())));
    request.query.addQueryItem(QStringLiteral("time_stamp"), "lte." + toPostgresTimestamp(end.value_or(defaultEndTime())));
    if (condition) request.query.addQueryItem(QStringLiteral("or"), *condition);
    // Offset and limit cut pages only from an ordered result, so the order has to go with them.
    request.query.addQueryItem(QStringLiteral("order"), QStringLiteral("time_stamp.asc"));
    request.query.addQueryItem(QStringLiteral("offset"), QString::number(from));
    request.query.addQueryItem(QStringLiteral("limit"), QString::number(to - from + 1));
    return continueWhileAlive(m_backend->client().restAll(request), this, [](const QJsonArray& rows) {
      return eventHoroscopes(readEvents(eventRowsOf(rows)));
    });
  });
}

QFuture<TEventPageResult> TEventsRepository::getEventsWithCount(std::optional<TAstroDateTime> start,
                                                           std::optional<TAstroDateTime> end,
                                                           const QList<TEventFilter>& filters,
                                                           const QList<TEventFilterGroup>& groups, int offset) {
  // Offline the whole filtered range is read and cut here, so count is the true total. With 47
  // events and offset 40 the page holds 7; an offset beyond the end is clamped to 47 and gives an
  // empty page.
  if (!canUseOnlineDataSource()) {
    return continueWhileAlive(getEventsOffline(start, end, filters, groups), this, [offset](const QList<THoroscope>& all) {
      const qsizetype n = all.size();
      const qsizetype from = std::clamp<qsizetype>(offset, 0, n);
      const qsizetype to = std::clamp<qsizetype>(qsizetype(offset) + pageSize, 0, n);
      return TEventPageResult{int(n), all.mid(from, to - from)};
    });
  }
  // One row more than a page tells whether another page exists.
  return continueWhileAlive(fetchOnline(start, end, filters, groups, offset, offset + pageSize), this,
                            [offset](QFuture<QList<THoroscope>> done) {
                              try {
                                // result() throws again what made the fetch fail, which is why the
                                // continuation takes the future and not the list.
                                QList<THoroscope> events = done.result();
                                const bool more = events.size() > pageSize;
                                if (more) events = events.mid(0, pageSize);
                                // At offset 40, 21 events read give a count of 61 and a page of
                                // 20; 7 events read give 47. The count is a lower bound while more
                                // is set, just high enough for offset + pageSize < count to hold.
                                return TEventPageResult{more ? offset + pageSize + 1 : offset + int(events.size()), events};
                              } catch (...) {
                                // Logged and passed on: the list shows the failure, not an empty range.
                                logger().data().e(QStringLiteral("Error fetching events with count: ") +
                                                  errorText(std::current_exception()));
                                throw;
                              }
                            });
}

QFuture<QList<THoroscope>> TEventsRepository::getEvents(std::optional<TAstroDateTime> start,
                                                        std::optional<TAstroDateTime> end,
                                                        const QList<TEventFilter>& filters,
                                                        const QList<TEventFilterGroup>& groups, int limit) {
  // The source is chosen once: when the online call fails, its error reaches the caller and the
  // local table is not tried.
  if (canUseOnlineDataSource()) return getEventsOnline(start, end, filters, groups, limit);
  return getEventsOffline(start, end, filters, groups, limit, 0);
}

QFuture<QList<THoroscope>> TEventsRepository::getEventsOnline(std::optional<TAstroDateTime> start,
                                                              std::optional<TAstroDateTime> end,
                                                              const QList<TEventFilter>& filters,
                                                              const QList<TEventFilterGroup>& groups, int limit) {
  // A limit of 0 would make the last row position -1, so it is answered without a request.
  if (limit <= 0) return readyFuture(QList<THoroscope>{});
  return continueWhileAlive(fetchOnline(start, end, filters, groups, 0, limit - 1), this,
                            [](QFuture<QList<THoroscope>> done) {
                              try {
                                return done.result();
                              } catch (...) {
                                logger().data().e(QStringLiteral("Error fetching data: ") + errorText(std::current_exception()));
                                throw;
                              }
                            });
}

// Works in two steps: SQL narrows the rows by date text, then the continuation tests moments,
// sorts, filters and cuts. The local table needs no backend, so this can also be called directly.
QFuture<QList<THoroscope>> TEventsRepository::getEventsOffline(std::optional<TAstroDateTime> start,
                                                               std::optional<TAstroDateTime> end,
                                                               const QList<TEventFilter>& filters,
                                                               const QList<TEventFilterGroup>& groups,
                                                               std::optional<int> limit, std::optional<int> offset) {
  const TAstroDateTime from = toAstroUtc(start.value_or(TAstroDateTime::currentLocal()));
  const TAstroDateTime to = toAstroUtc(end.value_or(defaultEndTime()));
  // The stored texts differ in form ("T" or a blank, offsets); whole dates a day wider compare safely as text,
  // the exact test follows on the read moments. Years before 1000 are tested on the moments only.
  QStringList clauses;
  QVariantList parameters;
  // From year 1000 on, years have four digits and date texts sort like dates. A start of
  // 2024-03-10 gives time_stamp >= '2024-03-09', so a text written with another offset is not
  // lost.
  if (from.year() >= 1000) {
    clauses.append(QStringLiteral("time_stamp >= ?"));
    parameters.append(from.addDays(-1).toIso8601String().left(10));
  }
  // Two days with "<" keep one whole spare day: an end on 2024-03-31 gives < '2024-04-02', and 1
  // April still gets through. The limit of 9998 keeps the added days from reaching a five-digit
  // year.
  if (to.year() >= 1000 && to.year() <= 9998) {
    clauses.append(QStringLiteral("time_stamp < ?"));
    parameters.append(to.addDays(2).toIso8601String().left(10));
  }
  // The question marks are filled by position, so each clause and its parameter must be appended
  // together.
  const QString where = clauses.isEmpty() ? QString() : " WHERE " + clauses.join(QStringLiteral(" AND "));
  logger().data().d("whereClause: " + clauses.join(QStringLiteral(" AND ")));
  return continueWhileAlive(
      m_db->execute("SELECT * FROM " + kPublicEventsTable + where + " ORDER BY time_stamp", parameters), this,
      [from, to, filters, groups, limit, offset](const QList<TRow>& rows) {
        QList<TEvent> events;
        for (TEvent& event : readEvents(rows)) {
          const int64_t moment = toAstroUtc(event.timeStamp).microsecondsSinceEpoch();
          // The window in SQL is too wide on purpose, so this test sets the real range, with both
          // ends included.
          if (moment >= from.microsecondsSinceEpoch() && moment <= to.microsecondsSinceEpoch()) events.append(std::move(event));
        }
        // ORDER BY sorted texts, not moments: "2024-03-10T01:00+02:00" is 23:00 UTC of the day
        // before and belongs ahead of "2024-03-10 00:30+00". Events at the same moment keep their
        // order from the query.
        std::stable_sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) {
          return toAstroUtc(a.timeStamp).microsecondsSinceEpoch() < toAstroUtc(b.timeStamp).microsecondsSinceEpoch();
        });
        // Filtering comes before cutting, so offset and limit count matching events and not rows
        // read.
        const QList<THoroscope> passing = applyExactFilters(eventHoroscopes(events), filters, groups);
        const qsizetype n = passing.size();
        // With 30 passing events, offset 25 and limit 20, this takes 25 to 30 and returns 5. No
        // limit means up to the end.
        const qsizetype first = std::clamp<qsizetype>(offset.value_or(0), 0, n);
        const qsizetype last = limit ? std::clamp<qsizetype>(first + *limit, 0, n) : n;
        return passing.mid(first, last - first);
      });
}

QFuture<std::optional<TEvent>> TEventsRepository::getEvent(const QString& id) {
  // Turns every failure into a log entry and an absent event, so callers see no exception from a
  // failed request or an unreadable row.
  const auto failed = [](const std::exception_ptr& error) {
    logger().data().e(QStringLiteral("Error getting event: ") + errorText(error));
    return std::optional<TEvent>{};
  };
  // The local table is not consulted for a single event, even if it holds the row.
  if (!canUseOnlineDataSource()) {
    return readyFuture(failed(std::make_exception_ptr(std::runtime_error("The backend client is not initialised"))));
  }
  TRestRequest request;
  request.table = kPublicEventsTable;
  request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
  request.query.addQueryItem(QStringLiteral("id"), "eq." + id);
  return continueWhileAlive(m_backend->client().rest(request), this, [failed](QFuture<QJsonValue> done) {
    try {
      const QJsonArray rows = done.result().toArray();
      // An unknown id gives no rows and so ends here as well, logged and absent.
      if (rows.size() != 1) throw std::runtime_error("Expected exactly one event row, got " + std::to_string(rows.size()));
      return std::optional<TEvent>(TEvent::fromJson(rows.first().toObject().toVariantMap()));
    } catch (...) {
      return failed(std::current_exception());
    }
  });
}

QFuture<TEventDateRange> TEventsRepository::getEventDateRange() {
  // A failure gives a range with both ends absent, the same as an empty table; only the log tells
  // them apart.
  const auto failed = [](const std::exception_ptr& error) {
    logger().data().e(QStringLiteral("Error fetching event date range: ") + errorText(error));
    return TEventDateRange{};
  };
  if (canUseOnlineDataSource()) {
    return continueWhileAlive(m_backend->client().invoke(QStringLiteral("get_public_event_date_range")), this,
                              [failed](QFuture<TFunctionResponse> done) {
                                try {
                                  const QJsonArray rows = done.result().data.toArray();
                                  if (rows.isEmpty()) return TEventDateRange{};
                                  const QJsonObject row = rows.first().toObject();
                                  // Each end is parsed on its own, so one may be absent while the
                                  // other is set.
                                  return TEventDateRange{safeParseDateTime(row.value(QStringLiteral("min_time"))),
                                                         safeParseDateTime(row.value(QStringLiteral("max_time")))};
                                } catch (...) {
                                  return failed(std::current_exception());
                                }
                              });
  }
  // Reads every time stamp, because MIN and MAX in SQL would compare the differing text forms and
  // not the moments.
  return continueWhileAlive(m_db->execute("SELECT time_stamp FROM " + kPublicEventsTable), this,
                            [failed](QFuture<QList<TRow>> done) {
                              try {
                                QList<TAstroDateTime> times;
                                for (const TRow& row : done.result()) {
                                  const QVariant value = row.value(QStringLiteral("time_stamp"));
                                  // Null and other non-text values are passed over, and so are
                                  // texts that cannot be parsed.
                                  if (value.typeId() != QMetaType::QString) continue;
                                  if (const auto time = safeParseDateTime(value)) times.append(*time);
                                }
                                // minmax_element returns end() for an empty list, which must not
                                // be dereferenced below.
                                if (times.isEmpty()) return TEventDateRange{};
                                const auto byMoment = [](const TAstroDateTime& a, const TAstroDateTime& b) {
                                  return toAstroUtc(a).microsecondsSinceEpoch() < toAstroUtc(b).microsecondsSinceEpoch();
                                };
                                const auto [min, max] = std::minmax_element(times.begin(), times.end(), byMoment);
                                return TEventDateRange{*min, *max};
                              } catch (...) {
                                return failed(std::current_exception());
                              }
                            });
}

// The backend client need not be initialised when the repository is made, since
// canUseOnlineDataSource asks at each call.
const TProvider<TEventsRepository> eventsRepositoryProvider{
    "eventsRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<TEventsRepository>(c.readShared(powerSyncDataSourceProvider),
                                                 c.readShared(supabaseDataSourceProvider));
    }};
