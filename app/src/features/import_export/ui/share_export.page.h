// The share and export page: for one horoscope the app link, the web link (not for a clock chart or a chart
// shown with transits), the PDF report, the AAF file and printing; for several horoscopes only the AAF file.
// It lives on the chart area's side panel (opened from the chart's information panel) or as a full-screen
// route (opened from the selection bars of the horoscope and events lists through navigateTo).
#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

#include "core/utils/notifier.h"
#include "features/horoscopes/horoscopes.h"
#include "features/pdf_report/pdf_report.h"
#include "uikit/widgets/navigatable_page.widget.h"

class ChartNotifier;
class NavigatorNotifier;
class TErrorService;
class TSettingsListTile;
class TTimerNotifier;
struct TAuthenticationState;

// What the page's actions use; unset members fall back to the global providers.
struct TShareExportServices {
  ChartNotifier* chart = nullptr;
  TTimerNotifier* horoscopeStepper = nullptr;
  TTimerNotifier* transitStepper = nullptr;
  TTimerNotifier* clockStepper = nullptr;
  TNotifier<TAuthenticationState>* authentication = nullptr;
  TErrorService* messages = nullptr;
  // Stores a shared chart and answers the backend's reply; by default the backend client's createChartShare.
  std::function<QFuture<QJsonObject>(const QJsonObject& body)> createChartShare;
  TPdfReportActions pdf;
};

class TShareExportView : public QWidget {
  Q_OBJECT
 public:
  TShareExportView(QList<THoroscope> horoscopes, std::optional<THoroscope> transitHoroscope,
                   NavigatorNotifier* navigator, std::function<void()> onBackPressed,
                   TShareExportServices services = {}, QWidget* parent = nullptr);
  ~TShareExportView() override;

  const THoroscope& horoscope() const { return m_horoscopes.first(); }
  bool _isSingleExport() const { return m_horoscopes.size() == 1; }
  bool _canCreateWebLink() const;

  // The rows as shown: group titles and row titles in order.
  QStringList rowTitles() const;
  // The row with that title (English), or null.
  TSettingsListTile* row(const QString& title) const;

  QFuture<void> _onCreateLinkPressed();
  QFuture<void> _onCreateWebLinkPressed();
  QFuture<void> _onCreatePdfPressed();
  QFuture<void> _onPrintPressed();
  QFuture<void> _onExportAafPressed();

  // Whether the web link may last up to ten years: an account is signed in.
  int webLinkMaxDays() const;

 private:
  QFuture<QVariant> _showChangesDialog();
  QFuture<QVariant> _showLinkDialog(const QString& link);
  QFuture<QVariant> _showWebLinkDialog(const QString& link, const std::optional<QString>& expiresAt);
  QWidget* _showLoadingDialog();
  void closeLoadingDialog();
  ChartNotifier& chart() const;
  TErrorService& messages() const;

  QList<THoroscope> m_horoscopes;
  std::optional<THoroscope> m_transitHoroscope;
  QPointer<NavigatorNotifier> m_navigator;
  TShareExportServices m_services;
  QPointer<QWidget> m_loading;
  QList<TSettingsListTile*> m_rows;
  QStringList m_titles;
};

class TShareExportPage : public TNavigatablePage {
  Q_OBJECT
 public:
  TShareExportPage(QList<THoroscope> horoscopes, std::optional<THoroscope> transitHoroscope = std::nullopt,
                   NavigatorNotifier* navigator = nullptr, std::function<void()> onBackPressed = {},
                   TShareExportServices services = {}, QWidget* parent = nullptr);

  TShareExportView* view() const { return m_view; }

  // Opens the page for the horoscopes as a full-screen route. Nothing for an empty list; a single horoscope is
  // first shown in the chart (without going there), so the page's actions read its chart.
  static QFuture<void> navigateTo(QWidget* context, const QList<THoroscope>& horoscopes, ChartNotifier* chart = nullptr);

  // Pushes the full-screen route with the horoscopes; installed by the application shell.
  static std::function<void(const QList<THoroscope>& horoscopes)>& pushRoute();

 private:
  TShareExportView* m_view;
};

