// The body of a staff list screen: a progress indicator while the rows load, "Error: " and the failure's text
// when they cannot (or the screen's own error view), otherwise one entry per row. Only the most recently
// started load is shown. Pulled past its top (or F5), whatever it shows loads again; the indication lasts until
// the new rows have arrived.
#pragma once

#include <QFuture>
#include <QList>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class TRefreshIndicator;

class TAdminRowsView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::function<QFuture<QList<QVariantMap>>()> load;
    std::function<QWidget*(const QVariantMap& row)> entry;
    QString emptyText;   // shown for no rows; empty: an empty list
    QString entryName;   // the object name of every entry
    // Screens that show a failure or no rows otherwise.
    std::function<QWidget*(const QString& error)> errorView;
    std::function<QWidget*()> emptyView;
    int spacing = 0;     // between entries; 0 puts a thin divider between them
  };

  explicit TAdminRowsView(Options options, QWidget* parent = nullptr);

  // Finishes when the rows (or the failure) are shown, or when a later load replaced this one.
  QFuture<void> refresh();
  bool isLoading() const { return m_loading; }
  TRefreshIndicator* refreshIndicator() const { return m_refresh; }

 private:
  void showBody(QWidget* body);

  Options m_options;
  quint64 m_generation = 0;
  bool m_loading = false;
  TRefreshIndicator* m_refresh = nullptr;
};
