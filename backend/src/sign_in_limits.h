// Limits on failed sign-ins: after 5 for one address in 15 minutes, or 20 from one client address in a
// minute, further attempts are refused until the window ends. An attempt counts as failed from its start
// (so parallel guesses cannot slip past the limit) until it succeeds.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>

class TSignInLimits {
 public:
  TSignInLimits();
  // Seconds until an attempt for the address from the client may be made; 0: it may, and it is counted.
  qint64 begin(const QString& emailKey, const QString& client);
  // The attempt begun for the address from the client succeeded and no longer counts.
  void succeeded(const QString& emailKey, const QString& client);

 private:
  struct TWindow {
    qint64 milliseconds;
    int limit;
    QHash<QString, QList<qint64>> attempts;  // start times, oldest first
    qint64 wait(const QString& key, qint64 now);
  };
  QElapsedTimer m_clock;
  TWindow m_perAddress{15 * 60 * 1000, 5, {}};
  TWindow m_perClient{60 * 1000, 20, {}};
};
