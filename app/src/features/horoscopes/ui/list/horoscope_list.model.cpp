#include "features/horoscopes/ui/list/horoscope_list.model.h"

THoroscopeListModel::THoroscopeListModel(ChartLookup chartLookup, QObject* parent)
    : QAbstractListModel(parent), m_chartLookup(std::move(chartLookup)) {}

void THoroscopeListModel::setHoroscopes(const QList<THoroscope>& horoscopes) {
  // The state hands the same shared list on for a selection; only another list resets.
  if (horoscopes.constData() == m_horoscopes.constData() && horoscopes.size() == m_horoscopes.size()) return;
  beginResetModel();
  m_horoscopes = horoscopes;
  m_rows.clear();
  m_rowsKnown = false;
  endResetModel();
}

const TChartData* THoroscopeListModel::chartDataAt(int row) const {
  if (row < 0 || row >= m_horoscopes.size() || !m_chartLookup) return nullptr;
  return m_chartLookup(m_horoscopes[row]);
}

int THoroscopeListModel::rowOfId(const QString& id) const {
  if (!m_rowsKnown) {
    m_rows.reserve(m_horoscopes.size());
    for (int i = 0; i < m_horoscopes.size(); ++i) m_rows.insert(m_horoscopes[i].id(), i);
    m_rowsKnown = true;
  }
  return m_rows.value(id, -1);
}

int THoroscopeListModel::rowOf(const THoroscope& horoscope) const {
  const int row = rowOfId(horoscope.id());
  return row >= 0 && m_horoscopes[row] == horoscope ? row : -1;
}

int THoroscopeListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_horoscopes.size());
}

QVariant THoroscopeListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_horoscopes.size()) return {};
  const THoroscope& horoscope = m_horoscopes[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return horoscope.getFullName();
    case horoscopeIdRole: return horoscope.id();
    case hasChartDataRole: return chartDataAt(index.row()) != nullptr;
    default: return {};
  }
}

Qt::ItemFlags THoroscopeListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
