// The screens of the update gate: the page shown while this build is blocked, the dialog that urges an
// update, and the listener at the root that turns the gate's states into them.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "uikit/widgets/ok_cancel.dialog.h"

class AppUpdateGateNotifier;
class TDesktopUpdatePlugin;
struct TAppUpdateGateState;
struct TAuthenticationState;
struct TDesktopUpdate;
template <class S>
class TNotifier;

// Opens the store page from the "store_windows" address; nothing happens without one, and only web
// addresses are opened.
void openAppStorePage();

// Staff also get the way to the staff screens, where they can lift the block.
class TUpdateRequiredPage : public QWidget {
  Q_OBJECT
 public:
  // The global authentication state when none is given.
  explicit TUpdateRequiredPage(TNotifier<TAuthenticationState>* authentication = nullptr, QWidget* parent = nullptr);
  QWidget* staffButton() const { return m_staff; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* m_staff = nullptr;
};

class TUpdateAvailableDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TUpdateAvailableDialog(std::optional<QDateTime> deadline, QWidget* parent = nullptr);

  // "This app must be updated by …" with the deadline in local time, or the text without deadline.
  static QString bodyText(const std::optional<QDateTime>& deadline);
};

// On a block it opens the update-required page (staff may use the staff screens meanwhile), and leaves it when
// the block is lifted; on a prompt it shows the dialog (once per published build when there is no deadline).
class TUpdateGateListener : public QObject {
  Q_OBJECT
 public:
  TUpdateGateListener(QWidget* context, AppUpdateGateNotifier* gate);

  // The route the gate sends the user to from the shown one, or none to stay.
  static std::optional<QString> destination(const std::optional<TAppUpdateGateState>& state, const QString& shownRoute,
                                            bool staff);

 private:
  void onState();

  QPointer<QWidget> m_context;
  AppUpdateGateNotifier* m_gate;
  bool m_dialogOpen = false;
};

// A downloaded and verified desktop update: "Show package" hands it to the system (on Linux its folder opens,
// and the system's package manager installs it), "Later" closes the notice.
class TDesktopUpdateReadyDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TDesktopUpdateReadyDialog(const TDesktopUpdate& update, QWidget* parent = nullptr);
};

// Where "Show package" leads: the package's folder on Linux, the package itself elsewhere.
QUrl desktopUpdateInstallTarget(const TDesktopUpdate& update);

// Shows the notice over the root for each update the plug-in has ready, one at a time.
class TDesktopUpdateListener : public QObject {
  Q_OBJECT
 public:
  TDesktopUpdateListener(QWidget* context, TDesktopUpdatePlugin* plugin);

 private:
  QPointer<QWidget> m_context;
  bool m_dialogOpen = false;
};
