// The web page of a chart's share link as the stand-in serves it: the shared data, escaped, with the app link;
// unknown, malformed and expired links.
#include "support/backend_process.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// A test hands the path from share() to open() and checks the answer with the other helpers. The
// tests of malformed links call open() directly with paths of their own.
class SharePage : public WithBackend<::testing::Test> {
 protected:
  // The page's path of a new share of the chart data.
  static QString share(const QJsonObject& input, const QString& token = {}) {
    // The seven days given here are what the first test counts on when it looks for the "valid
    // until" date.
    const QJsonObject body{{QStringLiteral("input"), input},
                           {QStringLiteral("options"), QJsonObject{{QStringLiteral("size"), 4096}, {QStringLiteral("ttlDays"), 7}}}};
    const TBackendReply reply = backend->request("POST", QStringLiteral("/functions/v1/share-create"),
                                                 QJsonDocument(body).toJson(QJsonDocument::Compact), token);
    // The ASSERT macros need a function returning void, so a failed creation is only recorded here
    // and the test goes on with whatever path the reply holds.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.object().value(QStringLiteral("shareUrl")).toString();
  }
  // As a browser asks: no key of the app.
  static TBackendReply open(const QString& path) { return backend->request("GET", path, {}, {}, {{"apikey", "none"}}); }
  // Takes the first href of the page, so the app link has to come before any other. The value is
  // returned as it stands in the HTML, with "&" still written "&amp;", and is empty when there is
  // no href.
  static QString appLink(const QString& html) {
    const auto match = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).match(html);
    return match.hasMatch() ? match.captured(1) : QString();
  }
  // Used for found, missing and expired shares alike, so the error pages are held to the same
  // policy as the chart.
  static void expectPageHeaders(const TBackendReply& reply, const std::string& what) {
    EXPECT_EQ(reply.headers.value("content-type"), "text/html; charset=utf-8") << what;
    const QByteArray policy = reply.headers.value("content-security-policy");
    EXPECT_TRUE(policy.startsWith("default-src 'none';")) << what << ": " << policy.toStdString();
    // With default-src 'none' and no script directive to loosen it, a browser runs no script on
    // the page, even if some text escaped badly.
    EXPECT_FALSE(policy.contains("script") || policy.contains("unsafe")) << what << ": " << policy.toStdString();
    EXPECT_TRUE(reply.body.startsWith("<!DOCTYPE html>\n<html lang=\"en\">")) << what;
    // Lower-casing first catches a tag in any spelling, while the escaped "&lt;script&gt;" of a
    // shared name does not match.
    EXPECT_FALSE(reply.body.toLower().contains("<script")) << what;
  }
};

TEST_F(SharePage, ShowsTheSharedChartEscapedAndOffersTheAppLink) {
  // The texts carry the characters that mean something in HTML (angle brackets, both quotes, the
  // ampersand) and a letter outside ASCII, so one share covers escaping and encoding.
  const QString path = share(QJsonObject{
      {QStringLiteral("name"), QStringLiteral("Zo\u00EB <script>alert(1)</script>")},
      {QStringLiteral("lastName"), QStringLiteral("O'Brien \"Q\" & Co")},
      {QStringLiteral("birthDate"), QStringLiteral("1815-12-10")},
      {QStringLiteral("birthTime"), QStringLiteral("13:05")},
      {QStringLiteral("birthPlace"), QStringLiteral("London <b>")},
      {QStringLiteral("latitude"), 51.5},
      {QStringLiteral("longitude"), -0.12},
      {QStringLiteral("timezone"), QStringLiteral("Europe/London")},
      {QStringLiteral("timeUnknown"), false},
      {QStringLiteral("locationUnknown"), false}});
  const TBackendReply reply = open(path);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  expectPageHeaders(reply, "shared chart");
  const QString html = QString::fromUtf8(reply.body);
  // First and last name are joined by a blank, and a coordinate's sign turns into a letter:
  // longitude -0.12 is shown as 0.12° W.
  for (const char* shown : {"Zo\u00EB &lt;script&gt;alert(1)&lt;/script&gt; O&#39;Brien &quot;Q&quot; &amp; Co",
                            "10 December 1815", "13:05 local time", "London &lt;b&gt;", "51.5\u00B0 N, 0.12\u00B0 W",
                            "Europe/London", "This link is valid until "}) {
    EXPECT_TRUE(html.contains(QString::fromUtf8(shown))) << shown;
  }
  const QDateTime inAWeek = QDateTime::currentDateTimeUtc().addDays(7);
  // Only day and month are compared: a share made on 28 January has to show "4 February".
  EXPECT_TRUE(html.contains(QStringLiteral("%1 %2").arg(inAWeek.date().day()).arg(QLocale(QLocale::English).monthName(inAWeek.date().month()))));

  // The link as the app writes its links; in the page its "&" are escaped.
  EXPECT_EQ(appLink(html),
            "meridova://share?ty=natal&amp;n=Zo%C3%AB+%3Cscript%3Ealert%281%29%3C%2Fscript%3E&amp;"
            "ln=O%27Brien+%22Q%22+%26+Co&amp;tu=false&amp;lu=false&amp;ts=1815-12-10T13%3A05%3A00.000&amp;"
            "tz=Europe%2FLondon&amp;loc=London+%3Cb%3E&amp;lat=51.5&amp;lng=-0.12");
}

TEST_F(SharePage, UnknownTimeAndPlaceAndYearsBeforeOne) {
  // Years count astronomically, with year 0 as 1 BC, so -99 is shown as 1 + 99 = 100 BC. The input
  // pads the year to three digits, while the link below has four: -0099.
  const TBackendReply reply = open(share(QJsonObject{{QStringLiteral("name"), QStringLiteral("Caesar")},
                                                     {QStringLiteral("birthDate"), QStringLiteral("-099-07-12")},
                                                     {QStringLiteral("birthPlace"), QString()},
                                                     {QStringLiteral("latitude"), 0},
                                                     {QStringLiteral("longitude"), 0},
                                                     {QStringLiteral("timezone"), QStringLiteral("UTC +00:49")},
                                                     {QStringLiteral("timeUnknown"), true},
                                                     {QStringLiteral("locationUnknown"), true}}));
  ASSERT_EQ(reply.status, 200);
  const QString html = QString::fromUtf8(reply.body);
  for (const char* shown : {"12 July 100 BC", "Time unknown", "Place unknown", "UTC +00:49"}) EXPECT_TRUE(html.contains(QString::fromUtf8(shown))) << shown;
  // The coordinates were sent as 0 and 0, which is a real position, so the locationUnknown flag
  // alone has to keep them off the page.
  EXPECT_FALSE(html.contains(QStringLiteral("Coordinates")));
  // An unknown time stands at noon, as the app's form keeps it.
  const QString link = appLink(html);
  EXPECT_TRUE(link.contains(QStringLiteral("&amp;tu=true&amp;lu=true&amp;ts=-0099-07-12T12%3A00%3A00.000&amp;"))) << link.toStdString();
  // No last name was shared, yet the link still carries its parameter, left empty.
  EXPECT_TRUE(link.contains(QStringLiteral("&amp;ln=&amp;"))) << link.toStdString();
}

TEST_F(SharePage, UnknownMalformedAndExpiredLinks) {
  // A well-formed id that no share has, a text that is no id, an empty id, an extra path segment
  // and a percent-encoded piece of SQL all get the same 404 page.
  for (const char* path : {"/share/00000000-0000-4000-8000-000000000000", "/share/not-an-id", "/share/",
                           "/share/00000000-0000-4000-8000-000000000000/x", "/share/%27%20OR%201%3D1"}) {
    const TBackendReply reply = open(QLatin1String(path));
    EXPECT_EQ(reply.status, 404) << path;
    expectPageHeaders(reply, path);
    EXPECT_TRUE(reply.body.contains("Link not found")) << path;
  }

  // Staff move a share's expiry into the past.
  const QString staff = backend->createUser(QStringLiteral("share-staff@example.com")).value(QStringLiteral("access_token")).toString();
  ASSERT_TRUE(backend->grantRole(QStringLiteral("share-staff@example.com"), QStringLiteral("admin")));
  const QString path = share(QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")}, {QStringLiteral("birthDate"), QStringLiteral("1815-12-10")}});
  // Opening the page once before the change shows that the later 410 comes from the moved expiry
  // alone.
  ASSERT_EQ(open(path).status, 200);
  const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs);
  // The path is "/share/" and the id; mid(7) drops those seven characters and leaves the id for
  // the filter.
  const TBackendReply moved = backend->request("PATCH", QStringLiteral("/rest/v1/chart_shares?id=eq.") + path.mid(7),
                                               QJsonDocument(QJsonObject{{QStringLiteral("expires_at"), yesterday}}).toJson(), staff);
  ASSERT_LT(moved.status, 300) << moved.body.toStdString();
  const TBackendReply expired = open(path);
  // An expired share answers 410 and not 404, so a visitor can tell it from a link that never
  // existed.
  EXPECT_EQ(expired.status, 410);
  expectPageHeaders(expired, "expired");
  EXPECT_TRUE(expired.body.contains("This link has expired"));
  // The expired page must no longer give away the shared data, here the name.
  EXPECT_FALSE(expired.body.contains("Ada"));
}

}  // namespace
