// The entry screen of the staff tools ("/admin"): every tool in titled groups, and small diagnostics of its
// own. Tools join by adding an entry to adminOverviewGroups().
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

struct TAdminOverviewEntry {
  QString title;
  std::function<void(QWidget* page)> action;
};

struct TAdminOverviewGroup {
  QString title;
  QList<TAdminOverviewEntry> entries;
};

// The groups and entries of the overview, in their order.
QList<TAdminOverviewGroup> adminOverviewGroups();

// The diagnostics the overview offers (also used by other staff menus).
namespace TAdminDiagnostics {
// An error entry on the app channel, then "Test Error" handed to crash reporting as an unhandled failure.
void throwTestError();
void refreshSession();
}  // namespace TAdminDiagnostics

class TAdminPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminPage(QWidget* parent = nullptr);
};
