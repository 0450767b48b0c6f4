#include "postgres_engine.h"

#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <libpq-fe.h>

namespace {

// Type ids of the built-in types the server reads back (pg_type.oid).
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

struct Result {
  PGresult* res = nullptr;
  ~Result() { PQclear(res); }
};

// SQLite's result codes for the failures callers tell apart, from PostgreSQL's SQLSTATE.
std::pair<int, int> sqliteCodes(const QByteArray& state) {
  if (state == "23505") return {19, 2067};  // unique
  if (state == "23503") return {19, 787};   // foreign key
  if (state == "23502") return {19, 1299};  // not null
  if (state == "23514") return {19, 275};   // check
  if (state.startsWith("23")) return {19, 19};
  if (state == "40001" || state == "40P01" || state == "55P03") return {5, 5};  // busy
  if (state == "42501") return {23, 23};  // refused by a row-level security policy or a grant
  return {1, 1};
}

class TPostgresEngine final : public TDatabaseEngine {
 public:
  explicit TPostgresEngine(const QString& url) : m_url(url.toUtf8()) {
    m_conn = connect(m_url);
    exec(QStringLiteral("SET client_encoding = 'UTF8'"));
  }
  ~TPostgresEngine() override {
    m_notifier.reset();
    if (m_listener) PQfinish(m_listener);
    PQfinish(m_conn);
  }

  void watchChanges(QObject* context, std::function<void(const QString&)> onChange) override {
    // A connection of its own waits for the notices; the main one stays free for requests.
    m_listener = connect(m_url);
    Result r{PQexec(m_listener, "LISTEN meridova_changes")};
    if (PQresultStatus(r.res) != PGRES_COMMAND_OK) throw TDatabaseError(QStringLiteral("LISTEN failed"), 1, 1);
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_listener), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, context, [this, onChange = std::move(onChange)] {
      if (!PQconsumeInput(m_listener)) {
        // The connection is gone: the streams' own poll still finds the changes, only later.
        qWarning("PostgreSQL change notices lost their connection: %s", PQerrorMessage(m_listener));
        m_notifier->setEnabled(false);
        return;
      }
      while (PGnotify* notice = PQnotifies(m_listener)) {
        // This process's own writes are announced by itself already.
        const bool own = notice->be_pid == PQbackendPID(m_conn);
        const QString payload = QString::fromUtf8(notice->extra);
        PQfreemem(notice);
        if (!own) onChange(payload);
      }
    });
  }

  QList<QVariantMap> query(const QString& sql, const QVariantList& params) override {
    auto cached = m_statements.constFind(sql);
    if (cached == m_statements.constEnd()) {
      if (m_statements.size() > 2000) m_statements.clear();
      cached = m_statements.insert(sql, numberedParameters(sql));
    }
    const int n = int(params.size());
    QList<QByteArray> storage(n);
    std::vector<const char*> values(size_t(n), nullptr);
    std::vector<int> lengths(size_t(n), 0);
    std::vector<int> formats(size_t(n), 0);
    std::vector<Oid> types(size_t(n), 0);  // 0: the server infers the type from where the value goes
    for (int i = 0; i < n; ++i) {
      const QVariant& v = params[i];
      if (v.isNull() || !v.isValid()) continue;
      switch (v.typeId()) {
        case QMetaType::Bool:
          storage[i] = v.toBool() ? "1" : "0";
          break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
          storage[i] = QByteArray::number(v.toLongLong());
          break;
        case QMetaType::Double:
          storage[i] = QByteArray::number(v.toDouble(), 'g', 17);
          break;
        case QMetaType::QByteArray:
          storage[i] = v.toByteArray();
          formats[size_t(i)] = 1;
          types[size_t(i)] = kByteaOid;
          break;
        default:
          storage[i] = v.toString().toUtf8();
      }
      values[size_t(i)] = storage[i].constData();
      lengths[size_t(i)] = int(storage[i].size());
    }
    Result r{PQexecParams(m_conn, cached->constData(), n, types.data(), values.data(), lengths.data(), formats.data(), 0)};
    check(r.res, sql);
    const char* touched = PQcmdTuples(r.res);
    m_changes = touched && *touched ? std::atoi(touched) : 0;
    QList<QVariantMap> rows;
    const int columns = PQnfields(r.res);
    const int count = PQntuples(r.res);
    rows.reserve(count);
    QList<QString> names;
    for (int c = 0; c < columns; ++c) names.append(QString::fromUtf8(PQfname(r.res, c)));
    for (int row = 0; row < count; ++row) {
      QVariantMap out;
      for (int c = 0; c < columns; ++c) out.insert(names[c], value(r.res, row, c));
      rows.append(std::move(out));
    }
    return rows;
  }

  void exec(const QString& sql) override {
    Result r{PQexec(m_conn, sql.toUtf8().constData())};
    check(r.res, sql);
    m_changes = 0;
  }

  int changes() const override { return m_changes; }
  void begin() override { exec(QStringLiteral("BEGIN")); }

 private:
  static PGconn* connect(const QByteArray& url) {
    PGconn* conn = PQconnectdb(url.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
      const QString message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
      PQfinish(conn);
      // The address may carry a password: only the failure is told.
      throw TDatabaseError(QStringLiteral("Cannot connect to the PostgreSQL database: %1").arg(message), 14, 14);
    }
    // Notices ("relation already exists, skipping") are no news for the server's log.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return conn;
  }

  static QVariant value(PGresult* res, int row, int column) {
    if (PQgetisnull(res, row, column)) return QVariant();
    const char* text = PQgetvalue(res, row, column);
    const int size = PQgetlength(res, row, column);
    switch (PQftype(res, column)) {
      case kBoolOid:
        return qint64(text[0] == 't' ? 1 : 0);
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid:
      case kOidOid:
        return QByteArray(text, size).toLongLong();
      case kFloat4Oid:
      case kFloat8Oid:
      case kNumericOid:
        return QByteArray(text, size).toDouble();
      case kByteaOid: {
        size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
      }
      default:
        return QString::fromUtf8(text, size);
    }
  }

  void check(PGresult* res, const QString& sql) {
    const ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return;
    const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    const QString message = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_conn)).trimmed();
    // A lost connection comes back for the next statement; this one fails.
    if (PQstatus(m_conn) == CONNECTION_BAD) PQreset(m_conn);
    const auto [code, extended] = sqliteCodes(state);
    throw TDatabaseError(sql + QStringLiteral(": ") + message, code, extended);
  }

  QByteArray m_url;
  PGconn* m_conn = nullptr;
  PGconn* m_listener = nullptr;
  std::unique_ptr<QSocketNotifier> m_notifier;
  int m_changes = 0;
  QHash<QString, QByteArray> m_statements;
};

}  // namespace

std::unique_ptr<TDatabaseEngine> openPostgresEngine(const QString& url) { return std::make_unique<TPostgresEngine>(url); }

QByteArray numberedParameters(const QString& sql) {
  const QByteArray in = sql.toUtf8();
  QByteArray out;
  out.reserve(in.size() + 16);
  int number = 0;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '\'' || c == '"') {
      // A quoted text or name, its doubled quotes included.
      const qsizetype end = in.indexOf(c, i + 1);
      const qsizetype stop = end < 0 ? in.size() - 1 : end;
      out.append(in.mid(i, stop - i + 1));
      i = stop;
    } else if (c == '-' && i + 1 < in.size() && in[i + 1] == '-') {
      const qsizetype end = in.indexOf('\n', i);
      const qsizetype stop = end < 0 ? in.size() - 1 : end;
      out.append(in.mid(i, stop - i + 1));
      i = stop;
    } else if (c == '?') {
      out.append('$').append(QByteArray::number(++number));
    } else {
      out.append(c);
    }
  }
  return out;
}
