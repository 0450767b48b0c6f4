// The chart report in two phases: on the UI thread the open chart becomes a payload of plain values (texts,
// pictures, table rows); a short-lived worker lays the document out from that payload alone. When the worker
// fails, the same document is made on the UI thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMetaType>
#include <QSizeF>
#include <functional>
#include <optional>

#include "features/chart/chart.h"
#include "features/pdf_report/domain/pdf_payload.h"

class QPainter;
class QImage;

// The report's sections; all of them by default.
struct TPdfContentSelection {
  bool horoscopeData = true;
  bool chart = true;
  bool positionList = true;
  bool aspectList = true;
  bool aspectGrid = true;
  bool weights = true;

  bool any() const { return horoscopeData || chart || positionList || aspectList || aspectGrid || weights; }
  TPdfContentSelection copyWith(std::optional<bool> horoscopeData = {}, std::optional<bool> chart = {},
                                std::optional<bool> positionList = {}, std::optional<bool> aspectList = {},
                                std::optional<bool> aspectGrid = {}, std::optional<bool> weights = {}) const;
  bool operator==(const TPdfContentSelection&) const = default;
};

// A finished report: its document and the payload it was laid out from (printing lays it out again on the
// printer's pages).
struct TPdfReport {
  TPdfPayload payload;
  QByteArray bytes;
};
Q_DECLARE_METATYPE(TPdfReport)

// The theme the report is drawn in: the current theme when it is light, else the first light theme of the
// list, else the current theme.
THoroscopeTheme pdfReportTheme(const QList<THoroscopeTheme>& themes, const THoroscopeTheme& current);

// The painter's drawing at size x ratio pixels (each rounded up), as PNG.
QByteArray painterToImage(const std::function<void(QPainter&, const QSizeF&)>& paint, const QSizeF& size,
                          double ratio);

// Draws an image stretched over the area with the screen filter of a colour: black strokes take the colour,
// white stays.
class TColoredIconPainter {
 public:
  TColoredIconPainter(const QImage& image, const QColor& color);
  void paint(QPainter& canvas, const QSizeF& size) const;

 private:
  QImage m_tinted;
};

class TPdfBuilder {
 public:
  // Lays the document out from a payload; the default runs it on a new worker thread.
  using WorkerStart = std::function<QFuture<QByteArray>(const TPdfPayload& payload)>;

  TPdfBuilder(TChartLoadedState chart, TPdfContentSelection selection, THoroscopeTheme pdfTheme,
              WorkerStart startWorker = {});

  bool isTransit() const { return m_chart.transitPlanets.has_value(); }
  TChartType chartType() const { return isTransit() ? TChartType::transit : TChartType::natal; }

  // Phase 1 on the calling (UI) thread, phase 2 on the worker with the UI thread as fall-back.
  QFuture<TPdfReport> build() const;

  // Phase 1: the payload of the chart and the selection. The painters run on the calling thread; the pictures
  // are encoded and the icons tinted on the pool.
  QFuture<TPdfPayload> collectPayload() const;

 private:
  QImage renderChart() const;
  // The grid's payload without its picture, which is painted into `image`.
  TPdfAspectGridPayload collectAspectGrid(QImage& image) const;
  TPdfPositionListPayload collectPositions() const;
  TPdfAspectListPayload collectAspectList() const;
  TPdfWeightsPayload collectWeights() const;
  TPdfHoroscopeDataPayload collectHoroscopeData() const;

  TChartLoadedState m_chart;
  TPdfContentSelection m_selection;
  THoroscopeTheme m_theme;
  WorkerStart m_startWorker;
};
