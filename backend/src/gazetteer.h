// The offline place list that answers the place lookup here (no external service is reached).
#pragma once

#include <QList>
#include <QString>

struct TPlace {
  QString id;
  QString name;
  double latitude = 0;
  double longitude = 0;
};

class TGazetteer {
 public:
  // An unreadable file leaves the list empty (the lookup then finds nothing).
  explicit TGazetteer(const QString& path);
  bool isEmpty() const { return m_places.isEmpty(); }
  // Places whose name matches the input: names starting with it first, then names containing it.
  QList<TPlace> search(const QString& input, int limit = 5) const;
  const TPlace* find(const QString& id) const;

 private:
  QList<TPlace> m_places;
};
