// After the first sign-in of an account on this device: asks whether the guest data kept here goes into the
// account, once per account and device. The shell starts a pass whenever a user signs in or guest mode
// begins; a newer pass, or the shell going away, makes an older one stop at its next step.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class AuthenticationNotifier;
class TAppSettingsRepository;
class TPowerSyncDataSource;

class TCopyLocalDataCheck : public QObject {
  Q_OBJECT
 public:
  // Shows the question and answers true for Yes; anything else keeps the guest data.
  using Ask = std::function<QFuture<bool>()>;

  TCopyLocalDataCheck(std::shared_ptr<AuthenticationNotifier> authentication,
                      std::shared_ptr<TAppSettingsRepository> settings, std::shared_ptr<TPowerSyncDataSource> db,
                      Ask ask, QObject* parent = nullptr);

  // The question as a modal dialog over the window of `context`; a tap outside does not close it.
  static Ask dialogOver(QWidget* context);

  // Runs a pass and ends when it has (silently on every stop and failure).
  QFuture<void> run();
  // Makes running passes stop at their next step.
  void invalidate() { ++m_generation; }
  int generation() const { return m_generation; }

 private:
  QFuture<void> pass(int generation);

  std::shared_ptr<AuthenticationNotifier> m_authentication;
  std::shared_ptr<TAppSettingsRepository> m_settings;
  std::shared_ptr<TPowerSyncDataSource> m_db;
  Ask m_ask;
  int m_generation = 0;
};
