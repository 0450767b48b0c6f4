/*
 * Serves the shown horoscopes to a Qt view as flat rows. setHoroscopes swaps the list in under a
 * model reset, and the other methods read it by row; charts are fetched through the lookup given
 * to the constructor and not kept here. rowOfId and rowsOf lead from horoscopes back to rows,
 * which THoroscopeList uses to restore the current row, the anchor and the selection after a
 * reset.
 */
#include "features/horoscopes/ui/list/horoscope_list.model.h"

#include <QHash>

THoroscopeListModel::THoroscopeListModel(ChartLookup chartLookup, QObject* parent)
    : QAbstractListModel(parent), m_chartLookup(std::move(chartLookup)) {}

void THoroscopeListModel::setHoroscopes(const QList<THoroscope>& horoscopes) {
  // The state hands the same shared list on for a selection; only another list resets.
  if (horoscopes.constData() == m_horoscopes.constData() && horoscopes.size() == m_horoscopes.size()) return;
  // A reset makes the view drop its current row and selection, so a caller that wants them back
  // saves them before this call, as THoroscopeList::showState does.
  beginResetModel();
  // Keeping a share of the data also keeps its address taken, so the comparison above cannot
  // mistake a new list for the old one.
  m_horoscopes = horoscopes;
  endResetModel();
}

// The model does not own the chart it returns. A row out of range and a missing lookup both give
// null, the same answer as a chart that cannot be calculated.
const TChartData* THoroscopeListModel::chartDataAt(int row) const {
  if (row < 0 || row >= m_horoscopes.size() || !m_chartLookup) return nullptr;
  return m_chartLookup(m_horoscopes[row]);
}

int THoroscopeListModel::rowOfId(const QString& id) const {
  for (int row = 0; row < m_horoscopes.size(); ++row) {
    if (m_horoscopes[row].id() == id) return row;
  }
  return -1;
}

QList<int> THoroscopeListModel::rowsOf(const QList<THoroscope>& horoscopes) const {
  QList<int> rows;
  if (horoscopes.isEmpty()) return rows;
  // The id finds the candidate, and the full comparison below drops a horoscope that has been
  // edited since. The pointers refer to the caller's list and are used only during this call. The
  // loop ends once it has as many rows as there are wanted ids: with two wanted at rows 3 and 7,
  // row 8 is not looked at.
  QHash<QString, const THoroscope*> wanted;
  for (const THoroscope& h : horoscopes) wanted.insert(h.id(), &h);
  for (int row = 0; row < m_horoscopes.size() && rows.size() < wanted.size(); ++row) {
    const THoroscope* h = wanted.value(m_horoscopes[row].id());
    if (h && *h == m_horoscopes[row]) rows << row;
  }
  return rows;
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
    // Asking for this role can calculate the chart, because the lookup that THoroscopeList
    // installs does so on the first request.
    case hasChartDataRole: return chartDataAt(index.row()) != nullptr;
    default: return {};
  }
}

Qt::ItemFlags THoroscopeListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
