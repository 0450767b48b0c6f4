// The web page of a chart's share link, GET /share/<id>: the shared birth data and the app link that opens the
// chart in Meridova. The data was sent by anyone, so every value is escaped and the page runs no script.
#include "backend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace {

// This text goes into the page unchanged, and sharePageReply hashes the same string for the policy
// header. The browser applies the style only while both agree to the byte, so edit it here and
// nowhere else.
const QString kSharePageStyle = QStringLiteral(
    ":root{color-scheme:light;--ink:#1f1d2b;--muted:#625e78;--line:#e7e4f0;--accent:#5c5891;--accent-dark:#4a4679}"
    "*{box-sizing:border-box}"
    "html{-webkit-text-size-adjust:100%}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;padding:40px 16px;"
    "background:linear-gradient(180deg,#e9e7f5 0%,#f6f5fa 55%,#fbfbfd 100%);color:var(--ink);"
    "font:16px/1.5 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Helvetica Neue\",Arial,sans-serif}"
    "main{width:100%;max-width:600px;background:#fff;border:1px solid var(--line);border-radius:20px;"
    "box-shadow:0 16px 48px rgba(55,45,110,.12);padding:40px}"
    ".brand{display:flex;align-items:center;gap:10px;margin:0 0 32px;font-weight:650;font-size:17px;"
    "letter-spacing:.01em;color:var(--accent)}"
    ".mark{position:relative;flex:none;width:26px;height:26px;border-radius:50%;border:2.5px solid var(--accent)}"
    ".mark::after{content:\"\";position:absolute;inset:6px;border-radius:50%;background:var(--accent)}"
    ".eyebrow{margin:0;font-size:12px;font-weight:650;letter-spacing:.12em;text-transform:uppercase;color:var(--muted)}"
    "h1{margin:6px 0 28px;font-size:32px;line-height:1.2;font-weight:700;overflow-wrap:anywhere}"
    ".lead{margin:-12px 0 8px;color:var(--muted)}"
    "dl{display:grid;grid-template-columns:1fr 1fr;gap:20px 28px;margin:0 0 32px;padding:24px 0;"
    "border-top:1px solid var(--line);border-bottom:1px solid var(--line)}"
    "dt{margin:0 0 2px;font-size:13px;color:var(--muted)}"
    "dd{margin:0;font-weight:550;overflow-wrap:anywhere}"
    ".unknown{font-weight:400;font-style:italic;color:var(--muted)}"
    ".button{display:block;padding:14px 24px;border-radius:999px;background:var(--accent);color:#fff;text-align:center;"
    "font-weight:650;text-decoration:none}"
    ".button:hover{background:var(--accent-dark)}"
    ".button:focus-visible{outline:3px solid #c5c0ff;outline-offset:3px}"
    ".hint{margin:10px 0 0;font-size:14px;color:var(--muted);text-align:center}"
    ".valid{margin:28px 0 0;font-size:13px;color:var(--muted);text-align:center}"
    "@media (max-width:520px){body{align-items:flex-start;padding:16px 12px}"
    "main{padding:28px 22px;border-radius:16px}.brand{margin-bottom:24px}h1{font-size:26px}"
    "dl{grid-template-columns:1fr;gap:14px}}");

// Turns plain text into HTML that fits both element content and quoted attributes: "<b>" becomes
// "&lt;b&gt;". Apply it exactly once to each value, since a second pass would show the entities
// themselves.
QString sharePageEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      case '\'': out += QLatin1String("&#39;"); break;
      default: out += c;
    }
  }
  return out;
}

// Encoded as the app writes its links: UTF-8, letters, digits and "-._~" kept, a blank as "+", the rest %XX.
QString sharePageLinkEncode(const QString& text) {
  QString out;
  // Works on UTF-8 bytes, not characters, so a letter outside ASCII gives several escapes: "é" is
  // the bytes C3 A9 and becomes "%C3%A9".
  for (const char byte : text.toUtf8()) {
    // A plain char may be signed; without the cast, bytes from 0x80 up would be negative and print
    // as wrong hex.
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += QLatin1Char(char(c));
    } else if (c == ' ') {
      out += QLatin1Char('+');
    } else {
      // The first percent sign is literal and "%1" is the marker. The width of 2 keeps the leading
      // zero, so a line feed becomes "%0A".
      out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
  }
  return out;
}

// A calendar day that sharePageDate has checked. Years count through zero: 0 is 1 BC and -43 is 44
// BC.
struct TSharedDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// "1815-12-10"; a year before 1 carries its minus sign, whatever zeros pad it ("-043", "0-43").
std::optional<TSharedDate> sharePageDate(const QString& text) {
  // The zeros on either side of the sign are dropped and at most four digits may remain, so
  // "0-43-03-15" and "-043-03-15" both give year -43. "0000" still leaves one digit and gives year
  // 0.
  static const QRegularExpression pattern(QStringLiteral(R"(^0*(-?)0*(\d{1,4})-(\d\d)-(\d\d)$)"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const int year = (match.captured(1).isEmpty() ? 1 : -1) * match.captured(2).toInt();
  const int month = match.captured(3).toInt();
  const int day = match.captured(4).toInt();
  // The Gregorian rule is applied to every year, however early. It also works for zero and
  // negative years, as the remainder of an exact multiple is 0: years 0 and -4 are leap, -100 is
  // not.
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it is used as an index into the table. February gains a day in
  // leap years: 29 passes for 2024 (28 + 1) and fails for 2023.
  if (month < 1 || month > 12 || day < 1 || day > lengths[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  return TSharedDate{year, month, day};
}

// "HH:MM" on the 24-hour clock.
std::optional<QString> sharePageTime(const QString& text) {
  // Both fields need two digits and nothing may follow: "07:05" passes, while "7:05", "24:00" and
  // "07:05:00" do not. The accepted text is used as it stands in the app link's time stamp.
  static const QRegularExpression pattern(QStringLiteral(R"(^([01]\d|2[0-3]):[0-5]\d$)"));
  return pattern.match(text).hasMatch() ? std::optional<QString>(text) : std::nullopt;
}

// Writes the date in English whatever the server's locale. Zero and negative years shift by one,
// as there is no year 0 in this notation: -43 gives 1 + 43, "44 BC". The month must be from 1 to
// 12, which sharePageDate ensures.
QString sharePageDateText(const TSharedDate& date) {
  const QString month = QLocale(QLocale::English).monthName(date.month);
  const QString year = date.year > 0 ? QString::number(date.year) : QString::number(1 - date.year) + QStringLiteral(" BC");
  return QStringLiteral("%1 %2 %3").arg(date.day).arg(month, year);
}

QString sharePageDegrees(double value, QChar positive, QChar negative) {
  // Four fixed decimals guarantee a point, so stripping zeros stops there and cannot eat into the
  // whole part: "100.0000" becomes "100." and then "100", while "51.5000" becomes "51.5".
  QString number = QString::number(std::abs(value), 'f', 4);
  while (number.endsWith(QLatin1Char('0'))) number.chop(1);
  if (number.endsWith(QLatin1Char('.'))) number.chop(1);
  // The sign is shown by the letter alone, as the number was made from the absolute value; zero
  // takes the positive letter.
  return number + QStringLiteral("\u00B0 ") + (value < 0 ? negative : positive);
}

// The shortest text that reads back as the same double, so the app gets the stored coordinate and
// not the four decimals shown on the page.
QString sharePageNumber(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// The app link of the shared chart, with the keys the app's share-link receiver reads; none without a date.
std::optional<QString> sharePageAppLink(const QJsonObject& input) {
  // A missing birth date, or one that is not a string, reads as empty text and fails here like a
  // malformed one.
  const std::optional<TSharedDate> date = sharePageDate(input.value(QStringLiteral("birthDate")).toString());
  if (!date) return std::nullopt;
  const bool timeUnknown = input.value(QStringLiteral("timeUnknown")).toBool();
  const std::optional<QString> time = sharePageTime(input.value(QStringLiteral("birthTime")).toString());
  // Time stamps as the app writes them; an unknown time stands at noon, as in the app's form.
  const QString year = (date->year < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("%1").arg(std::abs(date->year), 4, 10, QLatin1Char('0'));
  // Chained arg() calls work here because the inserted parts hold only digits, signs and colons,
  // never a percent sign that a later call could take for a marker. Year -43, 15 March, without a
  // time gives "-0043-03-15T12:00:00.000".
  const QString timeStamp = QStringLiteral("%1-%2-%3T%4:00.000")
                                .arg(year)
                                .arg(date->month, 2, 10, QLatin1Char('0'))
                                .arg(date->day, 2, 10, QLatin1Char('0'))
                                .arg(!timeUnknown && time ? *time : QStringLiteral("12:00"));
  const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
  // An unreadable time sets the same flag as one marked unknown, so the noon put in its place is
  // not taken for a real time. All keys are always written: a missing text is left empty and a
  // missing coordinate is 0.
  const QList<std::pair<QString, QString>> keys{
      {QStringLiteral("ty"), QStringLiteral("natal")},
      {QStringLiteral("n"), input.value(QStringLiteral("name")).toString()},
      {QStringLiteral("ln"), input.value(QStringLiteral("lastName")).toString()},
      {QStringLiteral("tu"), flag(timeUnknown || !time)},
      {QStringLiteral("lu"), flag(input.value(QStringLiteral("locationUnknown")).toBool())},
      {QStringLiteral("ts"), timeStamp},
      {QStringLiteral("tz"), input.value(QStringLiteral("timezone")).toString()},
      {QStringLiteral("loc"), input.value(QStringLiteral("birthPlace")).toString()},
      {QStringLiteral("lat"), sharePageNumber(input.value(QStringLiteral("latitude")).toDouble())},
      {QStringLiteral("lng"), sharePageNumber(input.value(QStringLiteral("longitude")).toDouble())},
  };
  QStringList pairs;
  // Encoding each value before joining keeps shared text from adding or cutting keys: the name
  // "A&B" becomes "n=A%26B".
  for (const auto& [key, value] : keys) pairs << sharePageLinkEncode(key) + QLatin1Char('=') + sharePageLinkEncode(value);
  return QStringLiteral("meridova://share?") + pairs.join(QLatin1Char('&'));
}

// Reads the fields as they are and only writes "UTC" after them, so the time must already be in
// UTC, as findSharedChart returns it. Example: "5 January 2030, 09:07 UTC".
QString sharePageWhen(const QDateTime& utc) {
  const QLocale english(QLocale::English);
  return QStringLiteral("%1 %2 %3, %4 UTC")
      .arg(utc.date().day())
      .arg(english.monthName(utc.date().month()))
      .arg(utc.date().year())
      .arg(utc.time().toString(QStringLiteral("HH:mm")));
}

// The label is plain text and is escaped here; the value is inserted as HTML because it may be the
// span from sharePageUnknown. Callers must therefore escape any shared text they pass as the
// value.
QString sharePageFact(const QString& label, const QString& valueHtml) {
  return QStringLiteral("<div><dt>%1</dt><dd>%2</dd></div>").arg(sharePageEscape(label), valueHtml);
}

// Returns finished markup, which must not be escaped again.
QString sharePageUnknown(const QString& text) {
  return QStringLiteral("<span class=\"unknown\">%1</span>").arg(sharePageEscape(text));
}

// The whole page around a body; the title and every part of the body are escaped by the caller.
TReply sharePageReply(int status, const QString& titleHtml, const QString& bodyHtml) {
  // Computed once, as the style never changes while the server runs. The policy header needs the
  // base64 form of the digest over exactly what stands between the style tags.
  static const QByteArray styleHash =
      QCryptographicHash::hash(kSharePageStyle.toUtf8(), QCryptographicHash::Sha256).toBase64();
  // One arg() call fills all three places in a single pass. Chained calls would search the
  // inserted text again and take a "%2" in a chart's name, or a percent escape in the app link,
  // for a marker.
  const QString html = QStringLiteral(
                           "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                           "<meta name=\"robots\" content=\"noindex\">\n<title>%1</title>\n<style>%2</style>\n</head>\n"
                           "<body>\n<main>\n<p class=\"brand\"><span class=\"mark\" aria-hidden=\"true\"></span>Meridova</p>\n"
                           "%3</main>\n</body>\n</html>\n")
                           .arg(titleHtml, kSharePageStyle, bodyHtml);
  TReply reply{status, html.toUtf8(), "text/html; charset=utf-8", {}};
  // Only the page's own style may apply: no script, no other source, no form, no framing.
  reply.headers.append(qMakePair(QByteArray("Content-Security-Policy"),
                                 "default-src 'none'; style-src 'sha256-" + styleHash +
                                     "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"));
  // Keeps browsers from guessing another content type than the declared HTML.
  reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
  return reply;
}

// Takes plain text and escapes it itself, unlike sharePageReply; the title serves as both page
// title and heading.
TReply sharePageMessage(int status, const QString& title, const QString& text) {
  return sharePageReply(status, sharePageEscape(title) + QStringLiteral(" \u00B7 Meridova"),
                        QStringLiteral("<h1>%1</h1>\n<p class=\"lead\">%2</p>\n").arg(sharePageEscape(title), sharePageEscape(text)));
}

TReply sharePageNotFound() {
  return sharePageMessage(404, QStringLiteral("Link not found"),
                          QStringLiteral("There is no shared chart at this address. Check that the link is complete."));
}

}  // namespace

namespace {

// The stored chart of a share: missing (unknown id), expired, or its data.
struct TSharedChart {
  // Missing is the default, so a plain {} returned from findSharedChart means that no such share
  // exists.
  enum class Kind { missing, expired, ready } kind = Kind::missing;
  // Filled only for a ready share.
  QJsonObject input;
  // In UTC. It is valid for a ready share, but may be invalid for an expired one whose stored time
  // could not be read.
  QDateTime expires;
};

TSharedChart findSharedChart(TBackend& backend, const QString& id) {
  static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  // The pattern is the lower-case form without braces in which share-create makes its ids.
  // Anything else is answered like an unknown id, without asking the database.
  if (!uuid.match(id).hasMatch()) return {};
  // Anyone holding the link may read its chart, as the web page shows it to anyone.
  const QList<QVariantMap> rows = backend.db().asServer([&] {
    return backend.db().query(QStringLiteral("SELECT status, expires_at, input FROM chart_shares WHERE id = ?"), {id});
  });
  if (rows.isEmpty()) return {};
  const QVariantMap& row = rows.first();
  // An absent or malformed time gives an invalid value, which the next check treats as expired
  // rather than as a link without end.
  const QDateTime expires = QDateTime::fromString(row.value(QStringLiteral("expires_at")).toString(), Qt::ISODateWithMs).toUTC();
  // The link ends at the very instant of its expiry, not after it. A status of "expired" closes it
  // even when the stored time still lies ahead.
  if (!expires.isValid() || expires <= QDateTime::currentDateTimeUtc() || row.value(QStringLiteral("status")).toString() == QLatin1String("expired"))
    return {TSharedChart::Kind::expired, {}, expires};
  // Data that does not parse as a JSON object becomes an empty one and the share still counts as
  // ready: the page then shows its placeholders, and shareAppLink answers 422 for want of a date.
  return {TSharedChart::Kind::ready, QJsonDocument::fromJson(row.value(QStringLiteral("input")).toString().toUtf8()).object(), expires};
}

}  // namespace

// Gives the failure cases distinct statuses, so a client can tell them apart: 404 for an unknown
// or malformed id, 410 for an expired share and 422 for a chart without a readable birth date.
TReply shareAppLink(TBackend& backend, const QString& id) {
  const TSharedChart chart = findSharedChart(backend, id);
  if (chart.kind == TSharedChart::Kind::missing) return functionError(404, QStringLiteral("There is no shared chart at this address"));
  if (chart.kind == TSharedChart::Kind::expired) return functionError(410, QStringLiteral("This link has expired"));
  const std::optional<QString> link = sharePageAppLink(chart.input);
  if (!link) return functionError(422, QStringLiteral("The shared chart has no readable birth date"));
  return TReply::json(QJsonObject{{QStringLiteral("success"), true},
                                  {QStringLiteral("appLink"), *link},
                                  {QStringLiteral("expiresAt"), chart.expires.toString(Qt::ISODateWithMs)}});
}

// Uses the same lookup as shareAppLink, so page and app link agree on which shares are open. A
// chart without a readable date still gets its page here, only without the button.
TReply sharePage(TBackend& backend, const QString& id) {
  const TSharedChart chart = findSharedChart(backend, id);
  if (chart.kind == TSharedChart::Kind::missing) return sharePageNotFound();
  const QDateTime& expires = chart.expires;
  if (chart.kind == TSharedChart::Kind::expired) {
    return sharePageMessage(410, QStringLiteral("This link has expired"),
                            QStringLiteral("The shared chart is no longer available. Ask the person who shared it for a new link."));
  }

  const QJsonObject& input = chart.input;
  // Each part is trimmed and then the whole, so that the joining blank vanishes when one part is
  // empty: "Ada" with no last name gives "Ada", and two empty parts give an empty name.
  const QString name = (input.value(QStringLiteral("name")).toString().trimmed() + QLatin1Char(' ') +
                        input.value(QStringLiteral("lastName")).toString().trimmed())
                           .trimmed();
  const QString shownName = name.isEmpty() ? QStringLiteral("Unnamed chart") : name;

  const QString birthDate = input.value(QStringLiteral("birthDate")).toString();
  const std::optional<TSharedDate> date = sharePageDate(birthDate);
  const std::optional<QString> time = sharePageTime(input.value(QStringLiteral("birthTime")).toString());
  // An unreadable time counts as unknown too. The time row below depends on this: it reads *time
  // only when this is false.
  const bool timeUnknown = input.value(QStringLiteral("timeUnknown")).toBool() || !time;
  const bool locationUnknown = input.value(QStringLiteral("locationUnknown")).toBool();
  const QString place = input.value(QStringLiteral("birthPlace")).toString().trimmed();
  const QString zone = input.value(QStringLiteral("timezone")).toString();

  QString facts;
  // Three cases: a readable date is written out ("10 December 1815"), an empty one shows as
  // unknown, and any other text is shown as it was sent, escaped.
  facts += sharePageFact(QStringLiteral("Date of birth"),
                         date ? sharePageEscape(sharePageDateText(*date))
                              : birthDate.isEmpty() ? sharePageUnknown(QStringLiteral("Unknown")) : sharePageEscape(birthDate));
  facts += sharePageFact(QStringLiteral("Time of birth"), timeUnknown ? sharePageUnknown(QStringLiteral("Time unknown"))
                                                                      : sharePageEscape(*time) + QStringLiteral(" local time"));
  facts += sharePageFact(QStringLiteral("Place"), locationUnknown || place.isEmpty()
                                                      ? sharePageUnknown(QStringLiteral("Place unknown"))
                                                      : sharePageEscape(place));
  // Only the flag hides the coordinates; with an empty place name they still appear under "Place
  // unknown".
  if (!locationUnknown) {
    const double latitude = input.value(QStringLiteral("latitude")).toDouble();
    const double longitude = input.value(QStringLiteral("longitude")).toDouble();
    facts += sharePageFact(QStringLiteral("Coordinates"),
                           sharePageEscape(sharePageDegrees(latitude, QLatin1Char('N'), QLatin1Char('S')) + QStringLiteral(", ") +
                                           sharePageDegrees(longitude, QLatin1Char('E'), QLatin1Char('W'))));
  }
  facts += sharePageFact(QStringLiteral("Time zone"),
                         zone.isEmpty() ? sharePageUnknown(QStringLiteral("Unknown")) : sharePageEscape(zone));

  // The facts are already HTML and go in as they are; only the name still needs escaping.
  QString body = QStringLiteral("<p class=\"eyebrow\">Shared birth chart</p>\n<h1>%1</h1>\n<dl>%2</dl>\n")
                     .arg(sharePageEscape(shownName), facts);
  if (const std::optional<QString> link = sharePageAppLink(input)) {
    // The link is escaped on top of its percent encoding, because it stands in an attribute: the
    // "&" between keys is written "&amp;", which the browser turns back before opening the link.
    body += QStringLiteral("<a class=\"button\" href=\"%1\">Open in Meridova</a>\n"
                           "<p class=\"hint\">Opens this chart in the Meridova app on this device.</p>\n")
                .arg(sharePageEscape(*link));
  }
  // The time is valid here, as findSharedChart reports a share without a readable expiry as
  // expired.
  body += QStringLiteral("<p class=\"valid\">This link is valid until %1.</p>\n").arg(sharePageEscape(sharePageWhen(expires)));
  return sharePageReply(200, sharePageEscape(shownName) + QStringLiteral(" \u00B7 Shared chart \u00B7 Meridova"), body);
}
