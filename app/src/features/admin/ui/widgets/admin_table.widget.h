// A data table of the staff screens: a header row and rows of cells with thin lines between them, and the
// moment format of their date columns.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include "core/locale/localization.h"

class TAdminDataTable : public QWidget {
  Q_OBJECT
 public:
  TAdminDataTable(const QStringList& headers, const QList<QList<QWidget*>>& rows, QSet<int> numericColumns = {},
                  QWidget* parent = nullptr);

  int rowCount() const { return m_rows; }
  // The cell's widget (row 0 is the first data row).
  QWidget* cell(int row, int column) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_rows = 0;
};

// The table inset 16 in a view that scrolls both ways, its rows at their natural height.
QWidget* adminScrollingTable(TAdminDataTable* table);

// An ISO-8601 text as a moment on the device's clock; invalid when the text is no moment.
QDateTime adminLocalMoment(const QString& text);
// An ISO-8601 moment on the device's clock: the language's numeric date and 24-hour hours and minutes
// ("6/15/2024 14:30", "15.6.2024 14:30"); a text that is no moment unchanged; `missing` for an empty one.
QString adminFormatDateTime(const QString& text, const QString& missing, const QLocale& locale = TLocalization::current());
