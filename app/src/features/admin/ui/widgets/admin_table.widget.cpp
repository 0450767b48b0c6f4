/*
 * Lays cell widgets out in a grid whose row 0 is the header, so data row r sits in grid row r + 1;
 * the constructor and cell() both rest on that offset. Painting adds the lines from the geometry
 * the grid worked out. The free functions put a finished table into a scrolling view and turn ISO
 * texts into local moments for date columns.
 */
#include "features/admin/ui/widgets/admin_table.widget.h"

#include <QDateTime>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QPainter>

#include "astro/dates/date_time.extension.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/scroll_views.widget.h"
#include "uikit/widgets/widget_theme.h"

TAdminDataTable::TAdminDataTable(const QStringList& headers, const QList<QList<QWidget*>>& rows, QSet<int> numericColumns,
                                 QWidget* parent)
    : QWidget(parent), m_rows(int(rows.size())) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(32);
  grid->setVerticalSpacing(0);
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  for (int c = 0; c < headers.size(); ++c) {
    auto* header = new TText(adminText(headers[c]), TText::role(&TTextTheme::titleSmall), TText::onSurface(), this);
    header->setMinimumHeight(56);
    grid->addWidget(header, 0, c, numericColumns.contains(c) ? right : left);
  }
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < rows[r].size(); ++c) {
      QWidget* cell = rows[r][c];
      // The table becomes the parent and destroys the cells with itself, so one widget must not be
      // given to two tables.
      cell->setParent(this);
      cell->setMinimumHeight(48);
      grid->addWidget(cell, r + 1, c, numericColumns.contains(c) ? right : left);
    }
  }
  // Columns keep their content's width; the room left stays at the end.
  grid->setColumnStretch(int(headers.size()), 1);
  // The line colour is read from the theme on each paint, so a repaint is enough.
  TWidgetTheme::watch(this, [this] { update(); });
}

QWidget* adminScrollingTable(TAdminDataTable* table) {
  auto* inset = new QWidget;
  auto* box = new QVBoxLayout(inset);
  box->setContentsMargins(16, 16, 16, 16);
  box->addWidget(table);
  // Takes the surplus height, which would otherwise be spread over the table's rows.
  box->addStretch(1);
  return new TBidirectionalListView({inset});
}

// Null where the grid holds nothing, as in a row with fewer cells than others.
QWidget* TAdminDataTable::cell(int row, int column) const {
  auto* grid = static_cast<QGridLayout*>(layout());
  QLayoutItem* item = grid->itemAtPosition(row + 1, column);
  return item ? item->widget() : nullptr;
}

void TAdminDataTable::paintEvent(QPaintEvent*) {
  // A line under the header and under every row.
  QPainter painter(this);
  painter.setPen(QPen(TWidgetTheme::scheme(this).outlineVariant, 1));
  auto* grid = static_cast<QGridLayout*>(layout());
  for (int r = 0; r < grid->rowCount(); ++r) {
    const QRect row = grid->cellRect(r, 0);
    // A cell rectangle without a size would put a stray line at the top.
    if (!row.isValid()) continue;
    const int y = row.bottom();
    painter.drawLine(0, y, width(), y);
  }
}

QDateTime adminLocalMoment(const QString& text) {
  QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!moment.isValid()) moment = QDateTime::fromString(text, Qt::ISODate);
  // A text with an offset is shifted: 12:30Z becomes 14:30 on a device at UTC+2.
  return moment.isValid() ? moment.toLocalTime() : QDateTime();
}

QString adminFormatDateTime(const QString& text, const QString& missing, const QLocale& locale) {
  if (text.isEmpty()) return missing;
  const QDateTime moment = adminLocalMoment(text);
  if (!moment.isValid()) return text;
  // The language's numeric date, and the hours always on the 24-hour clock.
  return TDateTimeExtension::toLocalizedAstroDisplayString(TAstroDateTime::fromQDateTime(moment), locale) +
         QLatin1Char(' ') + moment.toString(QStringLiteral("HH:mm"));
}
