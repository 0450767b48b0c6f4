// The rows of the horoscope list: the shown horoscopes of the list state, in its order. The model only holds
// the (shared) list; a row's chart is looked up when the row is painted, so a new list, a search or a sort
// costs the same whatever its length.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <functional>

#include "features/horoscopes/data/horoscope.model.h"

struct TChartData;

class THoroscopeListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { horoscopeIdRole = Qt::UserRole + 1, hasChartDataRole };
  // The chart data a row shows, or null when its chart cannot be calculated.
  using ChartLookup = std::function<const TChartData*(const THoroscope&)>;

  explicit THoroscopeListModel(ChartLookup chartLookup, QObject* parent = nullptr);

  // Resets the rows when the list differs from the one shown.
  void setHoroscopes(const QList<THoroscope>& horoscopes);
  const QList<THoroscope>& horoscopes() const { return m_horoscopes; }
  const THoroscope& horoscopeAt(int row) const { return m_horoscopes[row]; }
  const TChartData* chartDataAt(int row) const;
  // The row of the horoscope with this id, or -1. One pass over the rows: cheaper than keeping an index that
  // every new list would have to rebuild.
  int rowOfId(const QString& id) const;
  // The rows showing exactly these horoscopes (every field alike), in row order.
  QList<int> rowsOf(const QList<THoroscope>& horoscopes) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  ChartLookup m_chartLookup;
  QList<THoroscope> m_horoscopes;
};
