/*
 * Lists, inserts and updates app_versions rows and converts release notes between the dialog's
 * text, a JSON value and the text the table keeps. On the way in, buildRecord parses the notes and
 * create or update turns them back into compact JSON just before writing. On the way out,
 * notesText parses that text again and lays it out for editing.
 */
#include "features/admin/data/app_versions.repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <stdexcept>

#include "data/supabase/supabase.data_source.h"

namespace {

const QString kAppVersionsTable = QStringLiteral("app_versions");

// Empty notes become null. Otherwise valid JSON keeps its type and any other text becomes the
// English entry: 5 stays a number, while Hello becomes {"en": "Hello"}.
QVariant storedNotes(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  QJsonParseError error;
  // QJsonDocument reads only an object or array at the top level, so the text is wrapped in an
  // array to let a bare number, string or boolean parse too.
  const QJsonDocument document = QJsonDocument::fromJson(("[" + trimmed + "]").toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) return QVariantMap{{QStringLiteral("en"), trimmed}};
  const QJsonArray wrapped = document.array();
  // Text such as "1, 2" is valid inside the brackets but gives two elements, so it is kept as
  // plain English text.
  if (wrapped.size() != 1) return QVariantMap{{QStringLiteral("en"), trimmed}};
  return wrapped.first().toVariant();
}

QString appVersionJson(const QJsonValue& value, QJsonDocument::JsonFormat format) {
  // The value is wrapped in an array for writing too, since a document cannot hold a bare value.
  // The compact form then loses just its first and last character: [{"a":1}] becomes {"a":1}.
  const QString wrapped = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(format)).trimmed();
  if (format == QJsonDocument::Compact) return wrapped.mid(1, wrapped.size() - 2);
  // Drops the wrapping array and halves Qt's indent of four to two.
  QStringList lines = wrapped.split(QLatin1Char('\n'));
  // The first and last lines hold only the brackets of the wrapping array.
  lines = lines.mid(1, lines.size() - 2);
  for (QString& line : lines) {
    qsizetype blanks = 0;
    while (blanks < line.size() && line.at(blanks) == QLatin1Char(' ')) ++blanks;
    // Four blanks belong to the wrapper and the rest is halved: a line with 8 blanks keeps (8 - 4)
    // / 2 = 2, and one with 4 keeps none.
    line = QString(qMax<qsizetype>(0, blanks - 4) / 2, QLatin1Char(' ')) + line.mid(blanks);
  }
  return lines.join(QLatin1Char('\n'));
}

// The table keeps the notes as text: anything but a text goes as its JSON, which the devices read back.
QVariantMap appVersionRow(QVariantMap record) {
  const QJsonValue notes = QJsonValue::fromVariant(record.value(QStringLiteral("release_notes")));
  // A text goes unchanged, because writing it as JSON would add quotes around it; null stays null.
  if (!notes.isNull() && !notes.isUndefined() && !notes.isString()) {
    record[QStringLiteral("release_notes")] = appVersionJson(notes, QJsonDocument::Compact);
  }
  return record;
}

}  // namespace

QFuture<QList<QVariantMap>> TAppVersionsAdminRepository::listAll() { return m_backend->getRows(kAppVersionsTable, QStringLiteral("released_at"), false); }

QFuture<QVariantMap> TAppVersionsAdminRepository::create(const QVariantMap& record) {
  return m_backend->createRow(kAppVersionsTable, appVersionRow(record));
}

QFuture<QVariantMap> TAppVersionsAdminRepository::update(const QString& id, const QVariantMap& record) {
  return m_backend->updateRow(appVersionRow(record), kAppVersionsTable, {{QStringLiteral("id"), id}}).then([](const std::optional<QVariantMap>& row) {
    // Throwing inside the continuation makes the returned future fail, so a caller never mistakes
    // a vanished row for an empty one.
    if (!row) throw std::runtime_error("The app version no longer exists");
    return *row;
  });
}

const QStringList& TAppVersionsAdminRepository::platforms() {
  static const QStringList list{QStringLiteral("ios"),     QStringLiteral("android"), QStringLiteral("macos"),
                                QStringLiteral("windows"), QStringLiteral("linux"),   QStringLiteral("web")};
  return list;
}

QVariantMap TAppVersionsAdminRepository::buildRecord(const QString& platform, const QString& version, const QString& buildNumber,
                                                     const QString& releaseNotes) {
  bool ok = false;
  const qint64 build = buildNumber.trimmed().toLongLong(&ok);
  // A build text that is empty or not a whole number is stored as null and raises no error here.
  return {{QStringLiteral("platform"), platform},
          {QStringLiteral("version"), version.trimmed()},
          {QStringLiteral("build_number"), ok ? QVariant(build) : QVariant()},
          {QStringLiteral("release_notes"), storedNotes(releaseNotes)}};
}

QString TAppVersionsAdminRepository::notesText(const QVariant& stored) {
  if (!stored.isValid() || stored.isNull()) return {};
  QJsonValue value = QJsonValue::fromVariant(stored);
  if (value.isString()) {
    // The table keeps an object as its JSON text; it is shown like the object.
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    // Only a text holding an object or array is expanded. Plain words, or a text such as "5", come
    // back exactly as stored.
    if (document.isObject()) value = document.object();
    else if (document.isArray()) value = document.array();
    else return value.toString();
  }
  return appVersionJson(value, QJsonDocument::Indented);
}
