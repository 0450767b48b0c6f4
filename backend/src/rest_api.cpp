// /rest/v1/<table>: the subset of the REST query syntax the application uses (select, order, limit,
// offset, eq/neq/gt/gte/lt/lte/in/is filters, inserts, upserts, updates, deletes), under per-row access rules.
#include "backend.h"
#include "table_registry.h"

#include <QRegularExpression>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void refuse(int status, const QString& code, const QString& message, const QString& details = {}) {
  throw TReplyError{restError(status, code, message, details)};
}

[[noreturn]] void invalidValue(const QString& column, const QString& value) {
  refuse(400, QStringLiteral("22P02"), QStringLiteral("invalid input syntax for column \"%1\": \"%2\"").arg(column, value));
}

// A moment column's value in its one stored form; refused unless it is a moment of the years that form holds.
QString restMoment(const QString& column, const QString& text) {
  if (std::optional<QString> moment = storedMoment(text)) return *std::move(moment);
  refuse(400, QStringLiteral("22P02"),
         QStringLiteral("invalid input syntax for column \"%1\": an ISO-8601 time of years 1 to 9999 expected").arg(column));
}

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

TColumnType typeOf(const TTableDef& table, const QString& column) {
  const TColumnDef* def = table.column(column);
  return def ? def->type : TColumnType::text;
}

// A filter operand from the query string, as the column's type stores it.
QVariant fromText(const TTableDef& table, const QString& column, const QString& text) {
  bool ok = true;
  switch (typeOf(table, column)) {
    case TColumnType::integer: {
      const qint64 v = text.toLongLong(&ok);
      if (!ok) invalidValue(column, text);
      return v;
    }
    case TColumnType::real: {
      const double v = text.toDouble(&ok);
      if (!ok) invalidValue(column, text);
      return v;
    }
    case TColumnType::boolean: {
      const QString t = text.toLower();
      if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1")) return 1;
      if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("0")) return 0;
      invalidValue(column, text);
    }
    case TColumnType::timestamp:
      // A bound before year 1 (the events list's, in PostgreSQL's form) stays a text: no stored moment is that
      // early, and the events import keeps such moments as their texts.
      if (isMomentBeforeYearOne(text)) return text;
      return restMoment(column, text);
    default:
      return text;
  }
}

QString compactJson(const QJsonValue& value) {
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// A body number as a 64-bit integer: whole and inside the range, checked before any cast (Qt's parser already
// gives the whole numbers it can hold as integers).
std::optional<qint64> restInt64(const QJsonValue& value) {
  const QVariant parsed = value.toVariant();
  if (parsed.typeId() == QMetaType::LongLong) return parsed.toLongLong();
  const double v = value.toDouble();
  if (v >= -9223372036854775808.0 && v < 9223372036854775808.0 && std::trunc(v) == v) return qint64(v);
  return std::nullopt;
}

// Whether a number of the JSON text other than "-9223372036854775808" itself reads as -2^63: the parser rounds
// numbers just past the range (-9223372036854775809) to it, so that value is taken only as written exactly.
bool restRoundsToInt64Min(const QByteArray& body) {
  bool inString = false;
  for (qsizetype i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    qsizetype end = i;
    while (end < body.size() && ((body[end] >= '0' && body[end] <= '9') || QByteArrayView("+-.eE").contains(body[end]))) ++end;
    const QByteArray number = body.mid(i, end - i);
    if (number != "-9223372036854775808" && number.toDouble() == -9223372036854775808.0) return true;
    i = end - 1;
  }
  return false;
}

// A body value, as the column's type stores it.
QVariant fromJson(const TTableDef& table, const QString& column, const QJsonValue& value) {
  if (value.isNull()) return QVariant();
  if ((value.isString() && value.toString().size() > TBackend::maxTextChars) ||
      ((value.isObject() || value.isArray()) && compactJson(value).size() > TBackend::maxTextChars)) {
    refuse(400, QStringLiteral("22001"),
           QStringLiteral("value too long for column \"%1\" (at most %2 characters)").arg(column).arg(TBackend::maxTextChars));
  }
  const TColumnType type = column == QLatin1String("id") ? TColumnType::text : typeOf(table, column);
  switch (type) {
    case TColumnType::json:
      return compactJson(value);
    case TColumnType::boolean:
      if (value.isBool()) return value.toBool() ? 1 : 0;
      if (value.isDouble() && (value.toDouble() == 0 || value.toDouble() == 1)) return int(value.toDouble());
      if (value.isString()) return fromText(table, column, value.toString());
      break;
    case TColumnType::integer:
      if (value.isDouble())
        if (const std::optional<qint64> whole = restInt64(value)) return *whole;
      if (value.isString()) return fromText(table, column, value.toString());
      break;
    case TColumnType::real:
      if (value.isDouble()) return value.toDouble();
      if (value.isString()) return fromText(table, column, value.toString());
      break;
    case TColumnType::timestamp:
      if (value.isString()) return restMoment(column, value.toString());
      break;
    case TColumnType::text:
      if (value.isString()) return value.toString();
      if (value.isDouble() || value.isBool()) return compactJson(value);
      break;
  }
  invalidValue(column, compactJson(value));
}

QJsonValue toJson(const TTableDef& table, const QString& column, const QVariant& stored) {
  if (stored.isNull()) return QJsonValue();
  switch (column == QLatin1String("id") ? TColumnType::text : typeOf(table, column)) {
    case TColumnType::integer:
      return stored.toLongLong();
    case TColumnType::real:
      return stored.toDouble();
    case TColumnType::boolean:
      return stored.toLongLong() != 0;
    case TColumnType::json: {
      const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + stored.toByteArray() + "]");
      return d.array().isEmpty() ? QJsonValue(stored.toString()) : d.array().first();
    }
    default:
      return stored.toString();
  }
}

// The items of "in.(a,b,"c,d")".
QStringList listOperand(const QString& operand, const QString& column) {
  if (!operand.startsWith(QLatin1Char('(')) || !operand.endsWith(QLatin1Char(')'))) invalidValue(column, operand);
  QStringList items;
  QString current;
  bool inQuotes = false;
  const QString inner = operand.mid(1, operand.size() - 2);
  for (int i = 0; i < inner.size(); ++i) {
    const QChar c = inner[i];
    if (c == QLatin1Char('"')) {
      inQuotes = !inQuotes;
    } else if (c == QLatin1Char('\\') && inQuotes && i + 1 < inner.size()) {
      current.append(inner[++i]);
    } else if (c == QLatin1Char(',') && !inQuotes) {
      items.append(current);
      current.clear();
    } else {
      current.append(c);
    }
  }
  if (!inner.isEmpty()) items.append(current);
  return items;
}

struct TWhere {
  QStringList clauses;
  QVariantList params;
  QString hiddenColumn;  // one the caller reads only as rewritten for them: no filter or order may name it
  QString sql() const { return clauses.isEmpty() ? QStringLiteral("TRUE") : clauses.join(QStringLiteral(" AND ")); }
};

const QSet<QString>& reservedKeys() {
  static const QSet<QString> keys{QStringLiteral("select"), QStringLiteral("order"), QStringLiteral("limit"),
                                  QStringLiteral("offset"), QStringLiteral("on_conflict"), QStringLiteral("columns")};
  return keys;
}

// Terms of a query, each filter and each "or"/"and" list of a logic tree counted: SQLite nests a list of n terms n
// deep and takes 1,000 levels at most. The program's own filters make up to 15 terms each (an aspect filter 14,
// one more where it joins the others), so 50 of them fit.
constexpr int maxFilters = 800;
constexpr int maxFilterValues = 10000;
// Parentheses nested in one "or"/"and" value. SQLite's parser takes 84 levels of a statement where each nested part
// comes first in its list, 66 where 9 of them follow another (logicClause puts the largest first: no more follow
// another on any path of 800 terms). The program's own deepest is an aspect filter, five levels with its value
// list, under one level for each change between "and" and "or" in the list of filters (up to 49 for 50 filters).
constexpr int maxLogicNesting = 60;
// Columns one "select" names and terms one "order" has; the program names at most two and orders by one.
constexpr int maxSelectColumns = 64;
constexpr int maxOrderTerms = 16;

[[noreturn]] void refuseHidden(const TTableDef& table, const QString& column) {
  refuse(403, QStringLiteral("42501"), QStringLiteral("permission denied to filter or order by column %1.%2").arg(table.name, column));
}

// One "column.operator.operand" term as SQL, its values appended to `where.params`; negated once more when asked.
QString filterClause(const TTableDef& table, const QString& key, const QString& encoded, TWhere& where, bool negated = false) {
  static const QMap<QString, QString> comparisons{{QStringLiteral("eq"), QStringLiteral("=")},
                                                  {QStringLiteral("neq"), QStringLiteral("<>")},
                                                  {QStringLiteral("gt"), QStringLiteral(">")},
                                                  {QStringLiteral("gte"), QStringLiteral(">=")},
                                                  {QStringLiteral("lt"), QStringLiteral("<")},
                                                  {QStringLiteral("lte"), QStringLiteral("<=")}};
  if (!table.hasColumn(key)) {
    refuse(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table.name, key));
  }
  if (key == where.hiddenColumn) refuseHidden(table, key);
  // A filter is negated once at most ("not.eq.x"), checked before anything else is read of it.
  const bool negation = encoded.startsWith(QLatin1String("not."));
  if (negation && QStringView(encoded).mid(4).startsWith(QLatin1String("not."))) {
    refuse(400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse filter (%1): at most one negation (not.) in a filter").arg(encoded));
  }
  const QString term = negation ? encoded.mid(4) : encoded;
  if (negation != negated) return QStringLiteral("NOT (%1)").arg(filterClause(table, key, term, where));
  const int dot = term.indexOf(QLatin1Char('.'));
  const QString op = term.left(dot);
  const QString operand = dot < 0 ? QString() : term.mid(dot + 1);
  if (dot < 0) refuse(400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse filter (%1)").arg(encoded));
  if (comparisons.contains(op)) {
    where.params.append(fromText(table, key, operand));
    return quoted(key) + QLatin1Char(' ') + comparisons.value(op) + QStringLiteral(" ?");
  }
  if (op == QLatin1String("in")) {
    const QStringList items = listOperand(operand, key);
    if (items.isEmpty()) return QStringLiteral("FALSE");
    if (where.params.size() + items.size() > maxFilterValues) {
      refuse(400, QStringLiteral("PGRST100"), QStringLiteral("too many filter values (at most %1)").arg(maxFilterValues));
    }
    QStringList marks;
    for (const auto& item : items) {
      marks.append(QStringLiteral("?"));
      where.params.append(fromText(table, key, item));
    }
    return quoted(key) + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
  }
  if (op == QLatin1String("is")) {
    const QString v = operand.toLower();
    if (v == QLatin1String("null")) return quoted(key) + QStringLiteral(" IS NULL");
    if (v == QLatin1String("true") || v == QLatin1String("false")) {
      where.params.append(v == QLatin1String("true") ? 1 : 0);
      return quoted(key) + QStringLiteral(" = ?");
    }
    invalidValue(key, operand);
  }
  refuse(400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse filter (%1)").arg(encoded));
}

// The terms of "(a,b,and(c,d))", split at the commas outside parentheses and quotes.
QStringList logicTerms(const QString& list, const QString& encoded) {
  if (!list.startsWith(QLatin1Char('(')) || !list.endsWith(QLatin1Char(')'))) {
    refuse(400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse logic tree (%1)").arg(encoded));
  }
  QStringList terms;
  QString current;
  int depth = 0;
  bool inQuotes = false;
  const QString inner = list.mid(1, list.size() - 2);
  for (const QChar c : inner) {
    if (c == QLatin1Char('"')) inQuotes = !inQuotes;
    if (!inQuotes && c == QLatin1Char('(')) ++depth;
    if (!inQuotes && c == QLatin1Char(')')) --depth;
    if (depth < 0) refuse(400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse logic tree (%1)").arg(encoded));
    if (c == QLatin1Char(',') && depth == 0 && !inQuotes) {
      terms.append(current);
      current.clear();
    } else {
      current.append(c);
    }
  }
  if (depth != 0 || inQuotes || current.isEmpty()) {
    refuse(400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse logic tree (%1)").arg(encoded));
  }
  terms.append(current);
  return terms;
}

// The deepest parentheses of an "or"/"and" value, outside quotes as logicTerms reads them. One pass, before any
// other work on the value: the tree is read recursively.
int logicNesting(const QString& encoded) {
  int depth = 0;
  int deepest = 0;
  bool inQuotes = false;
  for (const QChar c : encoded) {
    if (c == QLatin1Char('"')) inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == QLatin1Char('(')) deepest = std::max(deepest, ++depth);
    if (c == QLatin1Char(')')) --depth;
  }
  return deepest;
}

// A logic tree "and(...)", "or(...)", "not.and(...)" of terms "column.operator.operand", as the query
// parameters "or" and "and" carry it. Negations go down to the terms (NOT (a AND b) is NOT a OR NOT b, in SQL's
// three-valued logic too), so the SQL nests no deeper than the tree: SQLite's parser has a small fixed stack.
QString logicClause(const TTableDef& table, const QString& op, const QString& list, TWhere& where, bool negated, int& terms) {
  struct TPart {
    QString sql;
    qsizetype firstParam;
    qsizetype params;
    int terms;
  };
  QList<TPart> parts;
  const qsizetype listParams = where.params.size();
  for (const QString& term : logicTerms(list, list)) {
    const int termsBefore = terms;
    const qsizetype paramsBefore = where.params.size();
    if (++terms > maxFilters) {
      refuse(400, QStringLiteral("PGRST100"), QStringLiteral("too many filters (at most %1)").arg(maxFilters));
    }
    QString rest = term;
    bool termNegated = negated;
    if (rest.startsWith(QLatin1String("not."))) {
      rest = rest.mid(4);
      termNegated = !termNegated;
    }
    QString sql;
    if (rest.startsWith(QLatin1String("and(")) || rest.startsWith(QLatin1String("or("))) {
      const int open = rest.indexOf(QLatin1Char('('));
      sql = logicClause(table, rest.left(open), rest.mid(open), where, termNegated, terms);
    } else {
      const int dot = rest.indexOf(QLatin1Char('.'));
      if (dot < 0) refuse(400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse filter (%1)").arg(term));
      sql = filterClause(table, rest.left(dot), rest.mid(dot + 1), where, termNegated);
    }
    parts.append({sql, paramsBefore, where.params.size() - paramsBefore, terms - termsBefore});
  }
  // The largest part first (the order of "and" and "or" changes no result): SQLite's parser spends three times
  // the room of its small stack on a nested part that follows another, and a part that follows is at most half
  // its list, so a path through the tree passes few of them.
  std::stable_sort(parts.begin(), parts.end(), [](const TPart& a, const TPart& b) { return a.terms > b.terms; });
  const QVariantList written = where.params.mid(listParams);
  where.params.resize(listParams);
  QStringList sqls;
  for (const TPart& part : parts) {
    sqls.append(part.sql);
    where.params += written.mid(part.firstParam - listParams, part.params);
  }
  const bool any = (op == QLatin1String("or")) != negated;
  return QLatin1Char('(') + sqls.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + QLatin1Char(')');
}

void addFilters(const TTableDef& table, const TRequest& request, TWhere& where) {
  int filters = 0;
  for (const auto& [key, encoded] : request.query.queryItems(QUrl::FullyDecoded)) {
    if (reservedKeys().contains(key)) continue;
    if (++filters > maxFilters) {
      refuse(400, QStringLiteral("PGRST100"), QStringLiteral("too many filters (at most %1)").arg(maxFilters));
    }
    if (key == QLatin1String("or") || key == QLatin1String("and")) {
      if (logicNesting(encoded) > maxLogicNesting) {
        refuse(400, QStringLiteral("PGRST100"),
               QStringLiteral("logic tree nested too deeply (at most %1 levels of parentheses)").arg(maxLogicNesting));
      }
      where.clauses.append(logicClause(table, key, encoded, where, false, filters));
      continue;
    }
    where.clauses.append(filterClause(table, key, encoded, where));
  }
}

// The terms of an "order" value, each column named after the qualifier ("page." or none).
QStringList orderTerms(const TTableDef& table, const QString& order, const QString& hiddenColumn, const QString& qualifier = {}) {
  if (order.isEmpty()) return {};
  const QStringList given = order.split(QLatin1Char(','));
  if (given.size() > maxOrderTerms) {
    refuse(400, QStringLiteral("PGRST100"), QStringLiteral("too many order terms (at most %1)").arg(maxOrderTerms));
  }
  QStringList terms;
  for (const auto& term : given) {
    const QStringList parts = term.trimmed().split(QLatin1Char('.'));
    if (!table.hasColumn(parts.first())) {
      refuse(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table.name, parts.first()));
    }
    if (parts.first() == hiddenColumn) refuseHidden(table, hiddenColumn);
    // At most one direction, then at most one place for empty values.
    QString direction;
    QString nulls;
    for (int i = 1; i < parts.size(); ++i) {
      const QString& modifier = parts[i];
      const bool isDirection = modifier == QLatin1String("asc") || modifier == QLatin1String("desc");
      const bool isNulls = modifier == QLatin1String("nullsfirst") || modifier == QLatin1String("nullslast");
      if ((!isDirection && !isNulls) || (isDirection && (!direction.isEmpty() || !nulls.isEmpty())) || (isNulls && !nulls.isEmpty())) {
        refuse(400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse order (%1)").arg(order));
      }
      if (modifier == QLatin1String("asc")) direction = QStringLiteral(" ASC");
      else if (modifier == QLatin1String("desc")) direction = QStringLiteral(" DESC");
      else if (modifier == QLatin1String("nullsfirst")) nulls = QStringLiteral(" NULLS FIRST");
      else nulls = QStringLiteral(" NULLS LAST");
    }
    // Empty values sort as the embedded database sorts them (first, or last when descending), whatever the engine.
    if (nulls.isEmpty()) nulls = direction == QLatin1String(" DESC") ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    terms.append(qualifier + quoted(parts.first()) + direction + nulls);
  }
  return terms;
}

QStringList selectedColumns(const TTableDef& table, const QString& select) {
  if (select.isEmpty() || select == QLatin1String("*")) return storedColumns(table);
  const QStringList names = select.split(QLatin1Char(','));
  if (names.size() > maxSelectColumns) {
    refuse(400, QStringLiteral("PGRST100"), QStringLiteral("too many columns selected (at most %1)").arg(maxSelectColumns));
  }
  QStringList chosen;
  for (const auto& name : names) {
    const QString column = name.trimmed();
    if (!table.hasColumn(column)) {
      refuse(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table.name, column));
    }
    chosen.append(column);
  }
  return chosen;
}

QSet<QString> preferences(const TRequest& request) {
  QSet<QString> out;
  for (const auto& part : QString::fromLatin1(request.header("prefer")).split(QLatin1Char(','))) {
    out.insert(part.trimmed());
  }
  return out;
}

// The value a read of a table shared by link names with "<shareKey>=eq.<value>"; empty when it names none.
QString sharedValue(const TTableDef& table, const TRequest& request) {
  if (table.shareKey.isEmpty()) return {};
  for (const auto& [key, encoded] : request.query.queryItems(QUrl::FullyDecoded)) {
    if (key == table.shareKey && encoded.startsWith(QLatin1String("eq.")) && encoded.size() > 3) return encoded.mid(3);
  }
  return {};
}

QJsonObject columnsJson(const TTableDef& table, const QStringList& columns, const QVariantMap& row) {
  QJsonObject o;
  for (const auto& c : columns) o.insert(c, toJson(table, c, row.value(c)));
  return o;
}

[[noreturn]] void refuseByPolicy(int status, const QString& table) {
  refuse(status, QStringLiteral("42501"), QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
}

void refuseUnlessSingle(qsizetype rows) {
  if (rows != 1) {
    refuse(406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
           QStringLiteral("The result contains %1 rows").arg(rows));
  }
}

TReply rowsAnswer(const QJsonArray& rows, int status, bool singleObject) {
  if (singleObject) {
    refuseUnlessSingle(rows.size());
    return TReply::json(rows.first().toObject(), status);
  }
  return TReply::json(rows, status);
}

// "?,?,?": the parameters of an IN list.
QString restMarks(qsizetype count) { return QStringList(count, QStringLiteral("?")).join(QLatin1Char(',')); }

// Ids, record times and the texts of unique indexes keep their forms, whatever the engine's index would take.
void refuseUnlessKeyForm(const TTableDef& table, const QString& column, const QVariant& value) {
  const TKeyForm form = keyFormOf(table, column);
  if (form == TKeyForm::free || value.isNull() || hasKeyForm(form, value.toString())) return;
  const QString expected = form == TKeyForm::id     ? QStringLiteral("a UUID")
                           : form == TKeyForm::time ? QStringLiteral("an ISO-8601 time of years 1 to 9999")
                                                    : QStringLiteral("at most %1 characters").arg(maxKeyTextChars);
  refuse(400, QStringLiteral("22P02"), QStringLiteral("invalid input syntax for column \"%1\": %2 expected").arg(column, expected));
}

// A write touches at most TBackend::maxRowsPerWrite rows, counted before any of them is written.
[[noreturn]] void refuseTooManyRows() {
  refuse(413, QStringLiteral("54000"),
         QStringLiteral("A write may touch at most %1 rows; this one touches more").arg(TBackend::maxRowsPerWrite));
}

// "limit" (-1 when none is given) and "offset" of a read.
qint64 readLimit(const TRequest& request) {
  const QString text = request.queryValue(QStringLiteral("limit"));
  bool ok = true;
  const qint64 limit = text.isEmpty() ? -1 : text.toLongLong(&ok);
  if (!ok || limit < -1) refuse(400, QStringLiteral("PGRST103"), QStringLiteral("Invalid limit"));
  return limit;
}

qint64 readOffset(const TRequest& request) {
  const QString text = request.queryValue(QStringLiteral("offset"));
  bool ok = true;
  const qint64 offset = text.isEmpty() ? 0 : text.toLongLong(&ok);
  if (!ok || offset < 0) refuse(400, QStringLiteral("PGRST103"), QStringLiteral("Invalid offset"));
  return offset;
}

// One read's statement: the rows from `offset` on, at most `rows`, and fewer when their answered columns reach
// TBackend::maxAnswerChars (the first row always comes). Only the ids and order columns of one row more than asked
// are read first; their sizes are summed in order by the database, and only the rows that fit are read whole. Each
// row carries how many the page found ("__found"): fewer answered tells that more follow. Rows of equal order
// keys go by id, so that pages neither repeat nor miss a row.
QString restPageSql(const TTableDef& table, const QStringList& columns, const TWhere& where, const QString& order, qint64 rows, qint64 offset) {
  QStringList pageColumns{QStringLiteral("\"id\"")};
  QStringList terms = orderTerms(table, order, where.hiddenColumn);
  QStringList windowTerms = orderTerms(table, order, where.hiddenColumn, QStringLiteral("\"__page\"."));
  for (const QString& term : order.isEmpty() ? QStringList() : order.split(QLatin1Char(','))) {
    const QString column = quoted(term.trimmed().section(QLatin1Char('.'), 0, 0));
    if (!pageColumns.contains(column)) pageColumns.append(column);
  }
  if (!terms.isEmpty() && !std::any_of(terms.begin(), terms.end(), [](const QString& t) { return t.startsWith(QLatin1String("\"id\" ")); })) {
    terms.append(QStringLiteral("\"id\""));
    windowTerms.append(QStringLiteral("\"__page\".\"id\""));
  }
  QStringList answered;
  for (const QString& column : columns) answered.append(QStringLiteral("\"__row\".%1 AS %1").arg(quoted(column)));
  const QString chars = storedCharsSql(table, columns, QStringLiteral("\"__row\"."));
  return QStringLiteral(
             "WITH \"__page\" AS (SELECT %1 FROM %2 WHERE %3%4 LIMIT %5 OFFSET %6), "
             "\"__sized\" AS (SELECT \"__page\".\"id\" AS \"__id\", ROW_NUMBER() OVER \"__w\" AS \"__n\", COUNT(*) OVER () AS \"__found\", "
             "SUM(%7) OVER \"__w\" - %7 AS \"__before\" FROM \"__page\" JOIN %2 AS \"__row\" ON \"__row\".\"id\" = \"__page\".\"id\" "
             "WINDOW \"__w\" AS (%8ROWS UNBOUNDED PRECEDING)) "
             "SELECT %9, \"__found\" FROM \"__sized\" JOIN %2 AS \"__row\" ON \"__row\".\"id\" = \"__sized\".\"__id\" "
             "WHERE \"__n\" <= %10 AND \"__before\" < %11 ORDER BY \"__n\"")
      .arg(pageColumns.join(QLatin1Char(',')), quoted(table.name), where.sql(),
           terms.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", ")))
      .arg(rows + 1)
      .arg(offset)
      .arg(chars, windowTerms.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + windowTerms.join(QStringLiteral(", ")) + QLatin1Char(' '),
           answered.join(QStringLiteral(", ")))
      .arg(rows)
      .arg(TBackend::maxAnswerChars);
}

// The rows an answer holds, as PostgREST tells them: "first-last/total", the total "*" while more may follow.
QByteArray contentRange(qint64 offset, qint64 count, bool more) {
  const QByteArray total = more ? QByteArray("*") : QByteArray::number(offset + count);
  if (count == 0) return "*/" + (offset == 0 || more ? total : QByteArray("*"));
  return QByteArray::number(offset) + '-' + QByteArray::number(offset + count - 1) + '/' + total;
}

// The most characters a read's answer can hold, as its request bounds it before anything is parsed whole: its
// rows (one for a plain filter on the id, else its limit or Range, at most an answer's) times the most its
// columns hold. Negative when the request leaves that open (rows rewritten for their reader, a malformed part:
// it is refused soon enough).
qint64 restReadBound(const TRequest& request, const TTableDef& table) {
  if (table.readerView) return -1;
  qint64 rows = TBackend::maxRowsPerAnswer;
  for (const auto& [key, value] : request.query.queryItems(QUrl::FullyDecoded))
    if (key == QLatin1String("id") && value.startsWith(QLatin1String("eq."))) rows = 1;
  if (const QString limit = request.queryValue(QStringLiteral("limit")); !limit.isEmpty()) {
    bool ok = false;
    const qint64 asked = limit.toLongLong(&ok);
    if (!ok || asked < 0) return -1;
    rows = std::min(rows, asked);
  }
  static const QRegularExpression range(QStringLiteral("^([0-9]{1,18})-([0-9]{1,18})$"));
  if (const auto m = range.match(QString::fromLatin1(request.header("range").trimmed())); m.hasMatch())
    rows = std::min(rows, std::max<qint64>(0, m.captured(2).toLongLong() - m.captured(1).toLongLong() + 1));
  const QString select = request.queryValue(QStringLiteral("select"));
  QStringList columns{QStringLiteral("id")};
  if (select.isEmpty() || select == QLatin1String("*")) {
    for (const TColumnDef& column : table.columns) columns.append(column.name);
  } else {
    columns = select.split(QLatin1Char(','));
    if (columns.size() > maxSelectColumns) return -1;
  }
  // An id, a number or a moment is short; any text at most a text's limit.
  constexpr qint64 shortValueChars = 40;
  qint64 perRow = 0;
  for (const QString& name : std::as_const(columns)) {
    const TColumnDef* column = table.column(name.trimmed());
    const bool shortValue = name.trimmed() == QLatin1String("id") || (column && column->type != TColumnType::text);
    perRow += shortValue ? shortValueChars : TBackend::maxTextChars;
  }
  return rows * perRow;
}

// One row a write changes, as stored before (none for an insert) and after (none for a delete).
struct TRestRowChange {
  std::optional<QVariantMap> before;
  std::optional<QVariantMap> after;
};

}  // namespace

QJsonObject restRowJson(const TTableDef& table, const QVariantMap& row) {
  QJsonObject o{{QStringLiteral("id"), row.value(QStringLiteral("id")).toString()}};
  for (const auto& c : table.columns) o.insert(c.name, toJson(table, c.name, row.value(c.name)));
  return o;
}

void TBackend::handleRest(const TRequest& request, const QString& tableName, const TReplyDone& done) {
  const TTableDef* tablePtr = findTable(tableName);
  // Where being staff decides nothing, the session is checked in the transaction's first round trip instead of
  // one of its own; nothing of the request runs when it has ended.
  const bool sessionInTransaction = tablePtr && !tablePtr->readerView &&
                                    (tablePtr->access == TTableAccess::owner || tablePtr->access == TTableAccess::parentOwner);
  // The key and the token here; a user's session is looked up beside the event loop, in the transaction's first
  // round trip where it can be, else in a statement of its own before it.
  QString reason;
  const auto token = tokenCallerOf(request.header("apikey"), request.header("authorization"), &reason);
  if (!token) refuse(401, QStringLiteral("PGRST301"), reason);
  const TCaller tokenCaller = *token;
  const bool lookUp = !sessionInTransaction && tokenCaller.isUser();
  const auto notFound = [tableName] { refuse(404, QStringLiteral("42P01"), QStringLiteral("relation \"public.%1\" does not exist").arg(tableName)); };
  if (!tablePtr && !lookUp) notFound();
  // One transaction with the caller's rights: on PostgreSQL the database's row policies hold even where the checks
  // below would fail. Notices go out once it is committed.
  const bool reading = request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD");
  const std::optional<QString> sessionToCheck = sessionInTransaction && tokenCaller.isUser() ? std::optional(tokenCaller.sessionId) : std::nullopt;
  const auto refuseEndedSession = [](const TDatabaseError& error) {
    if (error.extendedCode() != TDatabase::kSessionEnded) throw;  // as it was (a lost database answers 503)
    refuse(401, QStringLiteral("PGRST301"), QStringLiteral("Session not found"));
  };
  // The database work, and the making of the answer, run beside the event loop; one account's requests take
  // only their share of its threads, and only so many of them wait.
  const QString account = shareOf(tokenCaller, request);
  const QString what = request.method + QLatin1Char(' ') + request.path;
  const TReply tooMany = restError(429, QStringLiteral("53400"), QStringLiteral("Too many requests of this account under way; try again shortly"))
                             .retryAfter(1);
  // Refused before its query or body is looked at: a burst of one account costs the event loop little.
  if (m_workers->inFlight(account) >= m_settings.requestsInFlightPerAccount) return done(tooMany);
  // Test builds: the work waits on its thread while the switch holds it.
  const std::function<bool()> held = request.headers.contains("x-test-hold") ? m_tableWorkHeld : nullptr;
  // On the database thread: the caller, and whether it is staff, as the session names them.
  const auto callerOnThread = [this, request, tokenCaller, lookUp, held](bool& staff) {
    while (held && held()) QThread::msleep(5);
    staff = false;
    if (!lookUp) return tokenCaller;
    QString reason;
    const auto caller = callerOf(request.header("apikey"), request.header("authorization"), &reason, &staff);
    if (!caller) refuse(401, QStringLiteral("PGRST301"), reason);
    return *caller;
  };
  if (!tablePtr) {
    return answerBeside(account, what, done, [callerOnThread, notFound] {
      bool staff = false;
      callerOnThread(staff);
      notFound();
      return TReply{};
    }, tooMany, false, 0);
  }
  const TTableDef& table = *tablePtr;
  if (reading) {
    answerBeside(account, what, done, [this, request, &table, callerOnThread, sessionToCheck, refuseEndedSession] {
      bool staff = false;
      const TCaller caller = callerOnThread(staff);
      TRestRead read;
      try {
        restRows(request, table, caller, staff, &read);
      } catch (const TReplyError&) {
        // Refused before anything ran: an ended session still answers first, as it would have been checked first.
        if (sessionToCheck && !callerOf(request.header("apikey"), request.header("authorization"))) {
          refuse(401, QStringLiteral("PGRST301"), QStringLiteral("Session not found"));
        }
        throw;
      }
      QList<QVariantMap> rows;
      try {
        rows = db().transaction([&] {
          db().actAs(caller.userId, sharedValue(table, request), sessionToCheck);
          db().commitWithNextStatement();
          return db().query(read.sql, read.params);
        }, true);
      } catch (const TDatabaseError& error) {
        refuseEndedSession(error);
      }
      return read.answer(std::move(rows));
    }, tooMany, false, restReadBound(request, table));
    return;
  }
  // Answered once the commit is durable; its notices go out then.
  answerBeside(account, what, done, [this, request, &table, callerOnThread, sessionToCheck, refuseEndedSession] {
    bool staff = false;
    const TCaller caller = callerOnThread(staff);
    TBesideWork& work = *t_beside;
    TReply reply;
    QList<QVariantMap> rows;
    try {
      rows = db().transactionWithRead([&] {
        work.notices.clear();  // a transaction run again starts afresh
        work.answer = nullptr;
        db().actAs(caller.userId, QString(), sessionToCheck);
        reply = restRows(request, table, caller, staff);
      });
    } catch (const TDatabaseError& error) {
      refuseEndedSession(error);
    }
    return work.answer ? work.answer(rows) : reply;
  }, tooMany, true);
}

namespace {

// Which rows the caller may see (reads) or change (writes), as conditions on the table's rows.
TWhere accessWhere(const TRequest& request, const TTableDef& table, const TCaller& caller, bool staff, bool skipOwnerCheck) {
  const bool reading = request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD");
  const auto denied = [&] { refuseByPolicy(caller.isUser() ? 403 : 401, table.name); };
  TWhere where;
  const auto ownRows = [&](const QString& clause) {
    where.clauses.append(clause);
    where.params.append(caller.userId);
    if (!caller.isUser()) where.clauses.append(QStringLiteral("FALSE"));
  };
  if (!skipOwnerCheck) switch (table.access) {
    case TTableAccess::owner:
      if (const QString shared = reading ? sharedValue(table, request) : QString(); !shared.isEmpty()) {
        where.clauses.append(quoted(table.shareKey) + QStringLiteral(" = ?"));
        where.params.append(shared);
        if (!table.shareOwnerTable.isEmpty()) {
          where.clauses.append(QStringLiteral("%1 = (SELECT %1 FROM %2 WHERE id = ?)").arg(quoted(table.ownerColumn), quoted(table.shareOwnerTable)));
          where.params.append(shared);
        }
        break;
      }
      ownRows(quoted(table.ownerColumn) + QStringLiteral(" = ?"));
      break;
    case TTableAccess::ownerReadStaffWrite:
      if (!reading && !staff) denied();
      if (!staff) ownRows(quoted(table.ownerColumn) + QStringLiteral(" = ?"));
      break;
    case TTableAccess::publicReadStaffWrite:
      if (!reading && !staff) denied();
      break;
    case TTableAccess::parentOwner: {
      const TTableDef* parent = findTable(table.parentTable);
      ownRows(QStringLiteral("%1 IN (SELECT id FROM %2 WHERE %3 = ?)").arg(quoted(table.parentKey), quoted(parent->name), quoted(parent->ownerColumn)));
      break;
    }
  }
  if (!reading && table.access != TTableAccess::publicReadStaffWrite && table.access != TTableAccess::ownerReadStaffWrite && !caller.isUser()) {
    denied();
  }
  return where;
}

// The rows a "Range: first-last" header asks for (PostgREST's form, positions counted from 0 and the last one
// included), within those of "offset" and "limit": the first position and how many rows at most.
std::pair<qint64, qint64> restRange(const TRequest& request, qint64 offset, qint64 rows) {
  const QByteArray header = request.header("range").trimmed();
  if (header.isEmpty()) return {offset, rows};
  static const QRegularExpression form(QStringLiteral("^([0-9]{1,18})-([0-9]{1,18})?$"));
  const QRegularExpressionMatch match = form.match(QString::fromLatin1(header));
  const qint64 first = match.hasMatch() ? match.captured(1).toLongLong() : -1;
  const qint64 last = match.hasMatch() && match.hasCaptured(2) ? match.captured(2).toLongLong() : std::numeric_limits<qint64>::max();
  if (first < 0 || last < first) {
    refuse(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
           QStringLiteral("The Range header takes the form \"first-last\" or \"first-\", first no greater than last"));
  }
  const qint64 from = std::max(offset, first);
  const qint64 to = std::min(last, offset > std::numeric_limits<qint64>::max() - rows ? std::numeric_limits<qint64>::max() : offset + rows - 1);
  return {from, std::max<qint64>(0, to - from + 1)};
}

// A read's statement, and how its rows are answered (with copies only: it may run after the request is gone).
struct TRestReadPlan {
  QString sql;
  QVariantList params;
  std::function<TReply(QList<QVariantMap> rows)> answer;
};

TRestReadPlan restReadPlan(const TRequest& request, const TTableDef& table, const TCaller& caller, bool staff, bool skipOwnerCheck, TWhere where) {
  const bool singleObject = request.header("accept").contains("application/vnd.pgrst.object+json");
  const QStringList columns = selectedColumns(table, request.queryValue(QStringLiteral("select")));
  // Rows rewritten for their reader are counted and paged after the rewrite: a page tells nothing of the rows left out.
  const bool viewed = table.readerView && !staff && !skipOwnerCheck;
  if (viewed) where.hiddenColumn = table.readerColumn;
  // A read by link tells nobody whose rows they are: not in its answer, nor through a filter or an order.
  const bool byLink = table.access == TTableAccess::owner && !skipOwnerCheck && !sharedValue(table, request).isEmpty();
  if (byLink) where.hiddenColumn = table.ownerColumn;
  addFilters(table, request, where);
  const qint64 asked = readLimit(request);
  const auto [offset, rows] =
      restRange(request, readOffset(request), std::min<qint64>(asked < 0 ? TBackend::maxRowsPerAnswer : asked, TBackend::maxRowsPerAnswer));
  const QStringList order = orderTerms(table, request.queryValue(QStringLiteral("order")), where.hiddenColumn);
  // A row rewritten for its reader is read whole, and paged once rewritten (the staff's announcements only).
  const QString sql = viewed ? QStringLiteral("SELECT * FROM %1 WHERE %2%3")
                                   .arg(quoted(table.name), where.sql(),
                                        order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")))
                             : restPageSql(table, columns, where, request.queryValue(QStringLiteral("order")), rows, offset);
  return {sql, where.params, [&table, columns, singleObject, viewed, rows, offset, byLink, userId = caller.userId](QList<QVariantMap> stored) {
            // Each row goes into the answer's text and out of memory in turn: a large answer is held once, not as
            // its rows, their JSON and its text together.
            QByteArray out = "[";
            qsizetype answered = 0;
            qint64 found = stored.isEmpty() ? 0 : stored.last().value(QStringLiteral("__found")).toLongLong();
            qint64 skipped = 0;
            qint64 chars = 0;
            for (QVariantMap& each : stored) {
              QVariantMap read = std::exchange(each, {});
              const std::optional<QVariantMap> row = viewed ? table.readerView(read, userId) : std::optional(std::move(read));
              if (!row) continue;
              if (viewed) {
                if (skipped++ < offset) continue;
                ++found;
                if (answered >= rows || (answered > 0 && chars >= TBackend::maxAnswerChars)) continue;
                chars += storedChars(table, columns, *row);
              }
              QJsonObject json = columnsJson(table, columns, *row);
              if (byLink && json.contains(table.ownerColumn) && row->value(table.ownerColumn).toString() != userId)
                json.insert(table.ownerColumn, QJsonValue());
              if (answered++ > 0) out += ',';
              out += QJsonDocument(json).toJson(QJsonDocument::Compact);
            }
            if (singleObject) refuseUnlessSingle(answered);
            out = singleObject ? out.mid(1) : std::move(out) + ']';
            out.squeeze();  // its count in the budget is its size
            TReply reply{200, std::move(out), "application/json", {}};
            reply.headers.append({"Content-Range", contentRange(offset, answered, answered < found || rows == 0)});
            return reply;
          }};
}

// A write of the table interface (POST, PATCH, DELETE), inside the request's transaction; a run again after a
// conflict starts afresh with a new one.
class TRestWrite {
 public:
  TRestWrite(TBackend& backend, const TRequest& request, const TTableDef& table, const TCaller& caller, TWhere where,
             std::function<void(qint64)> charge)
      : m_backend(backend),
        m_request(request),
        m_table(table),
        m_caller(caller),
        m_where(std::move(where)),
        m_charge(std::move(charge)),
        m_prefer(preferences(request)),
        m_representation(m_prefer.contains(QStringLiteral("return=representation"))),
        m_singleObject(request.header("accept").contains("application/vnd.pgrst.object+json")),
        m_columns(selectedColumns(table, request.queryValue(QStringLiteral("select")))),
        m_storedNames(storedColumns(table)) {}

  TReply insert();
  TReply update();
  TReply remove();
  // Whose rows the write touched, and the child tables whose rows went or moved with them: for the change notices.
  QSet<QString> owners;
  QSet<QString> childTablesChanged;
  bool changed = false;

 private:
  TDatabase& db() { return m_backend.db(); }
  [[noreturn]] void denied() const { refuseByPolicy(deniedStatus(), m_table.name); }
  int deniedStatus() const { return m_caller.isUser() ? 403 : 401; }
  void noteOwner(const QVariantMap& row) {
    if (!m_table.ownerColumn.isEmpty()) owners.insert(row.value(m_table.ownerColumn).toString());
    if (m_table.access == TTableAccess::parentOwner) owners.insert(m_caller.userId);
  }
  QJsonDocument bodyDocument() const;
  QVariantMap toRow(const QJsonObject& o) const;
  QJsonArray postedObjects() const;
  QList<QVariantMap> postedRows(const QJsonArray& objects) const;
  void findExisting(const QList<QVariantMap>& rows, const QString& conflict, QHash<QString, QVariantMap>& existing, QSet<QString>& mine);
  void checkThenWrite(const QList<TRestRowChange>& changes, const std::function<void(qsizetype first, qsizetype count)>& writeRows);
  void checkOwnership(const QList<QVariantMap>& rows);
  TDatabaseEngine::TFailureMap refuseClash() const;
  void insertRow(const QVariantMap& row);
  void updateRows(const QVariantMap& values, const QVariantList& ids);
  QList<QVariantMap> touchedRows();
  QList<const TTableDef*> childTablesOf(const QVariantList& parentIds);
  TReply answerWritten(const QStringList& ids, int status);

  TBackend& m_backend;
  const TRequest& m_request;
  const TTableDef& m_table;
  const TCaller& m_caller;
  TWhere m_where;
  // What the write adds to the stored characters of the caller's account, charged before any of it is written.
  std::function<void(qint64)> m_charge;
  QSet<QString> m_prefer;
  bool m_representation;
  bool m_singleObject;
  QStringList m_columns;
  QStringList m_storedNames;
};

QJsonDocument TRestWrite::bodyDocument() const {
  QJsonParseError error;
  const QJsonDocument d = QJsonDocument::fromJson(m_request.body, &error);
  if (error.error != QJsonParseError::NoError) refuse(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
  return d;
}

// Converts one body object; unknown columns are refused.
QVariantMap TRestWrite::toRow(const QJsonObject& o) const {
  QVariantMap row;
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (!m_table.hasColumn(it.key())) {
      refuse(400, QStringLiteral("PGRST204"), QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(it.key(), m_table.name));
    }
    const QVariant value = fromJson(m_table, it.key(), it.value());
    if (value.typeId() == QMetaType::LongLong && value.toLongLong() == std::numeric_limits<qint64>::min() &&
        typeOf(m_table, it.key()) == TColumnType::integer && restRoundsToInt64Min(m_request.body)) {
      invalidValue(it.key(), compactJson(it.value()));
    }
    refuseUnlessKeyForm(m_table, it.key(), value);
    row.insert(it.key(), value);
  }
  return row;
}

// The rules read other tables (accounts, roles) as the server, all rows of a write in one turn of the role; the
// writes follow them, writeRows(first, count) writing those rows. A table whose rule reads the table itself has
// each row checked once the rows before it are written (as a write of them one by one would be).
void TRestWrite::checkThenWrite(const QList<TRestRowChange>& changes, const std::function<void(qsizetype first, qsizetype count)>& writeRows) {
  const auto check = [&](qsizetype first, qsizetype count) {
    if (!m_table.checkWrite || count == 0) return;
    db().asServer([&] {
      for (const TRestRowChange& change : changes.mid(first, count))
        m_table.checkWrite(m_backend, m_caller, change.before ? &*change.before : nullptr, change.after ? &*change.after : nullptr);
    });
  };
  if (!m_table.checkSeesEarlierRows) {
    check(0, changes.size());
    return writeRows(0, changes.size());
  }
  for (qsizetype i = 0; i < changes.size(); ++i) {
    check(i, 1);
    writeRows(i, 1);
  }
}

// Written rows must stay the caller's: their owner (or their parent's owner) is the caller. The parents are looked
// up together.
void TRestWrite::checkOwnership(const QList<QVariantMap>& rows) {
  if (m_backend.skipsOwnerCheck()) return;
  if (m_table.access == TTableAccess::owner) {
    for (const QVariantMap& row : rows)
      if (row.value(m_table.ownerColumn).toString() != m_caller.userId) denied();
  }
  if (m_table.access != TTableAccess::parentOwner || rows.isEmpty()) return;
  const TTableDef* parent = findTable(m_table.parentTable);
  QVariantList parentIds;
  for (const QVariantMap& row : rows) parentIds.append(row.value(m_table.parentKey));
  QHash<QString, QString> ownerOf;
  for (const auto& found : db().query(QStringLiteral("SELECT id, %1 AS owner FROM %2 WHERE id IN (%3)")
                                          .arg(quoted(parent->ownerColumn), quoted(parent->name), restMarks(parentIds.size())),
                                      parentIds))
    ownerOf.insert(found.value(QStringLiteral("id")).toString(), found.value(QStringLiteral("owner")).toString());
  for (const QVariantMap& row : rows) {
    const QVariant parentId = row.value(m_table.parentKey);
    if (parentId.isNull() || !ownerOf.contains(parentId.toString()) || ownerOf.value(parentId.toString()) != m_caller.userId) denied();
  }
}

// A clash with another row's id or unique value is the caller's conflict; the database's text stays inside.
// Copies only: a write's failure may come with its commit, after the request's work has returned.
TDatabaseEngine::TFailureMap TRestWrite::refuseClash() const {
  return [deniedStatus = deniedStatus(), tableName = m_table.name](const TDatabaseError& error) {
    if (error.code() == 19) {  // SQLITE_CONSTRAINT
      refuse(409, QStringLiteral("23505"), QStringLiteral("duplicate key value violates unique constraint"));
    }
    if (error.code() == 23) refuseByPolicy(deniedStatus, tableName);  // a row policy of the database refused it
    throw;  // as it was, of its own kind (a lost connection, a time limit)
  };
}

// The writes go after every check and look-up of the request: nothing reads their answers, so they go with the
// commit (PostgreSQL).
void TRestWrite::insertRow(const QVariantMap& row) {
  QStringList names;
  QVariantList values;
  for (auto it = row.begin(); it != row.end(); ++it) {
    names.append(quoted(it.key()));
    values.append(it.value());
  }
  db().queryLater(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoted(m_table.name), names.join(QLatin1Char(',')), restMarks(names.size())),
                  values, refuseClash());
}

// Sets the values on the rows of the ids that still pass the caller's filter.
void TRestWrite::updateRows(const QVariantMap& values, const QVariantList& ids) {
  if (values.isEmpty() || ids.isEmpty()) return;
  QStringList sets;
  QVariantList params;
  for (auto it = values.begin(); it != values.end(); ++it) {
    sets.append(quoted(it.key()) + QStringLiteral(" = ?"));
    params.append(it.value());
  }
  db().queryLater(QStringLiteral("UPDATE %1 SET %2 WHERE id IN (%3) AND %4")
                      .arg(quoted(m_table.name), sets.join(QLatin1Char(',')), restMarks(ids.size()), m_where.sql()),
                  params + ids + m_where.params, refuseClash());
}

// The rows a PATCH or DELETE touches, one more than a write may touch at most: that many are refused.
QList<QVariantMap> TRestWrite::touchedRows() {
  const auto rows = db().query(
      QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT %3").arg(quoted(m_table.name), m_where.sql()).arg(TBackend::maxRowsPerWrite + 1), m_where.params);
  if (rows.size() > TBackend::maxRowsPerWrite) refuseTooManyRows();
  return rows;
}

// Rows of other tables that belong to rows of this one (a chat's messages) go and move with them. Which child
// tables hold such rows is looked up before anything is written, for the change notices.
QList<const TTableDef*> TRestWrite::childTablesOf(const QVariantList& parentIds) {
  QList<const TTableDef*> found;
  for (const auto& child : tableRegistry()) {
    if (child.access != TTableAccess::parentOwner || child.parentTable != m_table.name || parentIds.isEmpty()) continue;
    if (db().query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IN (%3) LIMIT 1").arg(quoted(child.name), quoted(child.parentKey), restMarks(parentIds.size())),
                   parentIds)
            .isEmpty())
      continue;
    childTablesChanged.insert(child.name);
    found.append(&child);
  }
  return found;
}

// The written rows as stored, read back with the commit in the order written. A refused answer (one object asked
// for, several written) is refused before anything is written.
TReply TRestWrite::answerWritten(const QStringList& ids, int status) {
  if (m_singleObject) refuseUnlessSingle(ids.size());
  if (ids.isEmpty()) return rowsAnswer({}, status, m_singleObject);
  QVariantList params;
  for (const QString& id : ids) params.append(id);
  m_backend.answerFromRead(QStringLiteral("SELECT * FROM %1 WHERE id IN (%2)").arg(quoted(m_table.name), restMarks(ids.size())), params,
                           [&table = m_table, columns = m_columns, ids, status, singleObject = m_singleObject](const QList<QVariantMap>& rows) {
                             QHash<QString, QVariantMap> byId;
                             for (const QVariantMap& row : rows) byId.insert(row.value(QStringLiteral("id")).toString(), row);
                             QJsonArray out;
                             for (const QString& id : ids)
                               if (const auto found = byId.constFind(id); found != byId.constEnd()) out.append(columnsJson(table, columns, *found));
                             return rowsAnswer(out, status, singleObject);
                           });
  return TReply{};
}

// A POST's body: one object, or an array of them.
QJsonArray TRestWrite::postedObjects() const {
  const QJsonDocument document = bodyDocument();
  if (document.isObject() == document.isArray()) refuse(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
  const QJsonArray objects = document.isArray() ? document.array() : QJsonArray{document.object()};
  if (objects.size() > TBackend::maxRowsPerWrite) refuseTooManyRows();
  return objects;
}

// The posted objects as rows; a row of the caller's own table without an owner is the caller's.
QList<QVariantMap> TRestWrite::postedRows(const QJsonArray& objects) const {
  QList<QVariantMap> rows;
  for (const auto& value : objects) {
    if (!value.isObject()) refuse(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    QVariantMap row = toRow(value.toObject());
    if (!m_table.ownerColumn.isEmpty() && m_table.access == TTableAccess::owner && row.value(m_table.ownerColumn).isNull()) {
      row.insert(m_table.ownerColumn, m_caller.userId);
    }
    rows.append(std::move(row));
  }
  return rows;
}

// The rows already there with the rows' conflict keys, found as the server sees the table (another user's row is
// a refusal, not a new row), by key, and the ids of those the caller may change: two reads for the whole request.
void TRestWrite::findExisting(const QList<QVariantMap>& rows, const QString& conflict, QHash<QString, QVariantMap>& existing, QSet<QString>& mine) {
  QVariantList keys;
  for (const QVariantMap& row : rows)
    if (!row.value(conflict).isNull()) keys.append(row.value(conflict));
  if (keys.isEmpty()) return;
  const auto found = db().asServer([&] {
    return db().query(QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)").arg(quoted(m_table.name), quoted(conflict), restMarks(keys.size())), keys);
  });
  QVariantList foundIds;
  for (const QVariantMap& old : found) {
    existing.insert(old.value(conflict).toString(), old);
    foundIds.append(old.value(QStringLiteral("id")));
  }
  if (foundIds.isEmpty()) return;
  for (const auto& own : db().query(QStringLiteral("SELECT id FROM %1 WHERE id IN (%2) AND %3").arg(quoted(m_table.name), restMarks(foundIds.size()), m_where.sql()),
                                    foundIds + m_where.params))
    mine.insert(own.value(QStringLiteral("id")).toString());
}

// A POST: new rows, or (with a resolution) rows of the caller's merged or left as they are.
TReply TRestWrite::insert() {
  const QJsonArray objects = postedObjects();
  const bool merge = m_prefer.contains(QStringLiteral("resolution=merge-duplicates"));
  const bool ignore = m_prefer.contains(QStringLiteral("resolution=ignore-duplicates"));
  QString conflict = m_request.queryValue(QStringLiteral("on_conflict"));
  if (conflict.isEmpty()) conflict = QStringLiteral("id");
  if (conflict != QLatin1String("id") && !m_table.uniqueColumns.contains(conflict)) {
    refuse(400, QStringLiteral("42P10"), QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT columns"));
  }
  const QList<QVariantMap> rows = postedRows(objects);
  checkOwnership(rows);
  QHash<QString, QVariantMap> existing;
  QSet<QString> mine;
  findExisting(rows, conflict, existing, mine);
  QList<TRestRowChange> checks;
  QList<std::pair<QVariantMap, QString>> writes;  // the values, and the id of the row they go to (none: a new row)
  QStringList ids;
  qint64 grown = 0;
  for (QVariantMap row : rows) {
    const QVariant key = row.value(conflict);
    if (!key.isNull() && existing.contains(key.toString())) {
      const QVariantMap old = existing.value(key.toString());
      const QString id = old.value(QStringLiteral("id")).toString();
      // A row the caller may not change answers as a plain insert of a taken id does, whatever the resolution: no
      // answer tells a row of someone else's from a taken one.
      if (!mine.contains(id) || (!ignore && !merge)) {
        refuse(409, QStringLiteral("23505"), QStringLiteral("duplicate key value violates unique constraint \"%1_%2_key\"").arg(m_table.name, conflict));
      }
      if (ignore) continue;
      QVariantMap merged = old;
      for (auto it = row.begin(); it != row.end(); ++it) merged.insert(it.key(), it.value());
      checks.append({old, merged});
      grown += storedChars(m_table, m_storedNames, merged) - storedChars(m_table, m_storedNames, old);
      row.remove(QStringLiteral("id"));
      writes.append({row, id});
      noteOwner(old);
      noteOwner(row);
      ids.append(id);
      existing.insert(key.toString(), merged);  // a later object of the request with the same key finds it
      continue;
    }
    if (row.value(QStringLiteral("id")).toString().isEmpty()) row.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    // A release without its moment was released when it was written.
    for (const char* stamp : {"created_at", "updated_at", "released_at"}) {
      const QString name = QLatin1String(stamp);
      if (m_table.column(name) && row.value(name).isNull()) row.insert(name, nowIso());
    }
    checks.append({std::nullopt, row});
    grown += storedChars(m_table, m_storedNames, row);
    writes.append({row, QString()});
    noteOwner(row);
    const QString id = row.value(QStringLiteral("id")).toString();
    ids.append(id);
    if (!row.value(conflict).isNull()) existing.insert(row.value(conflict).toString(), row);
    mine.insert(id);
  }
  m_charge(grown);
  checkThenWrite(checks, [&](qsizetype first, qsizetype count) {
    for (const auto& [values, id] : writes.mid(first, count)) {
      if (id.isEmpty()) insertRow(values);
      else updateRows(values, {id});
    }
  });
  changed = !ids.isEmpty();
  return m_representation ? answerWritten(ids, 201) : TReply::empty(201);
}

// A PATCH: the values set on the rows the filters find.
TReply TRestWrite::update() {
  const QJsonDocument document = bodyDocument();
  if (!document.isObject()) refuse(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
  const QVariantMap changes = toRow(document.object());
  addFilters(m_table, m_request, m_where);
  const auto rows = touchedRows();
  QList<QVariantMap> after;
  QList<TRestRowChange> checks;
  QVariantList oldIds;
  QStringList ids;
  qint64 grown = 0;
  const bool newId = changes.contains(QStringLiteral("id"));
  for (const QVariantMap& old : rows) {
    QVariantMap next = old;
    for (auto it = changes.begin(); it != changes.end(); ++it) next.insert(it.key(), it.value());
    grown += storedChars(m_table, m_storedNames, next) - storedChars(m_table, m_storedNames, old);
    after.append(next);
    checks.append({old, next});
    const QString id = old.value(QStringLiteral("id")).toString();
    oldIds.append(id);
    noteOwner(old);
    noteOwner(next);
    ids.append(newId ? changes.value(QStringLiteral("id")).toString() : id);
  }
  checkOwnership(after);
  // A row's new id takes its children along, once the row has it: their change log finds the owner through it.
  QVariantList moved;
  if (newId) {
    for (const QVariant& id : std::as_const(oldIds))
      if (id.toString() != changes.value(QStringLiteral("id")).toString()) moved.append(id);
  }
  const QList<const TTableDef*> children = childTablesOf(moved);
  m_charge(grown);
  checkThenWrite(checks, [&](qsizetype first, qsizetype count) { updateRows(changes, oldIds.mid(first, count)); });
  for (const TTableDef* child : children) {
    db().queryLater(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 IN (%3)").arg(quoted(child->name), quoted(child->parentKey), restMarks(moved.size())),
                    QVariantList{changes.value(QStringLiteral("id"))} + moved, refuseClash());
  }
  changed = !ids.isEmpty();
  return m_representation ? answerWritten(ids, 200) : TReply::empty(204);
}

// A DELETE: the rows the filters find, and their children.
TReply TRestWrite::remove() {
  addFilters(m_table, m_request, m_where);
  const auto rows = touchedRows();
  QList<TRestRowChange> checks;
  QJsonArray removed;
  QVariantList ids;
  for (const QVariantMap& row : rows) {
    checks.append({row, std::nullopt});
    removed.append(columnsJson(m_table, m_columns, row));
    noteOwner(row);
    ids.append(row.value(QStringLiteral("id")));
  }
  const QList<const TTableDef*> children = childTablesOf(ids);
  qint64 freed = 0;
  for (const QVariantMap& row : rows) freed += storedChars(m_table, m_storedNames, row);
  for (const TTableDef* child : children) {
    freed += db().scalar(QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM %2 WHERE %3 IN (%4)")
                             .arg(storedCharsSql(*child, storedColumns(*child)), quoted(child->name), quoted(child->parentKey), restMarks(ids.size())),
                         ids)
                 .toLongLong();
  }
  m_charge(-freed);
  checkThenWrite(checks, [&](qsizetype first, qsizetype count) {
    const QVariantList these = ids.mid(first, count);
    if (these.isEmpty()) return;
    // Children first: their change log still finds the owner through the parent.
    for (const TTableDef* child : children) {
      db().queryLater(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(quoted(child->name), quoted(child->parentKey), restMarks(these.size())),
                      these, refuseClash());
    }
    db().queryLater(QStringLiteral("DELETE FROM %1 WHERE id IN (%2) AND %3").arg(quoted(m_table.name), restMarks(these.size()), m_where.sql()),
                    these + m_where.params, refuseClash());
  });
  changed = !removed.isEmpty();
  return m_representation ? rowsAnswer(removed, 200, m_singleObject) : TReply::empty(204);
}

}  // namespace

// Runs inside handleRest's transaction: a run again after a conflict starts this function afresh.
TReply TBackend::restRows(const TRequest& request, const TTableDef& table, const TCaller& caller, bool staff, TRestRead* read) {
  const QString& method = request.method;
  TWhere where = accessWhere(request, table, caller, staff, m_skipOwnerCheck);
  if (method == QLatin1String("GET") || method == QLatin1String("HEAD")) {
    TRestReadPlan plan = restReadPlan(request, table, caller, staff, m_skipOwnerCheck, std::move(where));
    *read = {std::move(plan.sql), std::move(plan.params), std::move(plan.answer)};
    return {};
  }
  // Only the rows of an account count towards its allowance; staff write the shared tables.
  TRestWrite write(*this, request, table, caller, std::move(where), [this, &table, &caller](qint64 delta) {
    if (table.access == TTableAccess::owner || table.access == TTableAccess::parentOwner) chargeStorage(caller.userId, delta);
  });
  TReply reply;
  if (method == QLatin1String("POST")) reply = write.insert();
  else if (method == QLatin1String("PATCH")) reply = write.update();
  else if (method == QLatin1String("DELETE")) reply = write.remove();
  else refuse(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(method));
  write.owners.remove(QString());
  // Only real changes are announced, and only to those who may read the rows.
  if (write.changed) announce(table.name, write.owners);
  for (const auto& child : std::as_const(write.childTablesChanged)) announce(child, write.owners);
  return reply;
}
