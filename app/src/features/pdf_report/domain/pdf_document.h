// The chart report's pages, laid out from its payload alone: A4 with margins of 40 points, a header with the
// title, the logo and the product name, a footer with the web site and "n / N", and one section per content,
// each starting on a new page. The same layout paints a PDF writer and a printer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include "features/pdf_report/domain/pdf_payload.h"

class QPagedPaintDevice;

// What lies where on the pages, in points from the page's top-left corner.
struct TPdfPlacedBlock {
  QString kind;  // "header", "footer", "title", "subtitle", "data", "chart", "grid", "row", "weights"
  QRectF rect;
  QString text;  // the block's first text, for reading the layout
};

struct TPdfPageLayout {
  QList<TPdfPlacedBlock> blocks;
};

struct TPdfDocumentLayout {
  QList<TPdfPageLayout> pages;
  // The area between header and footer that content may take.
  QRectF contentArea;
};

// Places the payload's content over pages without painting.
TPdfDocumentLayout layoutPdfReport(const TPdfPayload& payload);

// Paints the report on the device, one device page per report page; the device's page layout is set to A4
// portrait without margins. Throws std::runtime_error when the device cannot be painted on.
void paintPdfReport(QPagedPaintDevice& device, const TPdfPayload& payload);

// The serialised PDF document. Runs on any thread; throws std::runtime_error on failure.
QByteArray assemblePdf(const TPdfPayload& payload);
