// The user console's state holder: loads the accounts once when first used, again on request, and removes a
// deleted account from the list it keeps.
#pragma once

#include <QFuture>
#include <memory>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/admin/domain/bloc/user_console_admin.state.h"

class TUserConsoleAdminRepository;

class UserConsoleAdminNotifier : public TNotifier<TUserConsoleAdminState> {
  Q_OBJECT
 public:
  explicit UserConsoleAdminNotifier(std::shared_ptr<TUserConsoleAdminRepository> repository, QObject* parent = nullptr);

  QFuture<void> loadUsers();
  QFuture<void> deleteUser(const QString& userId);

 private:
  std::shared_ptr<TUserConsoleAdminRepository> m_repository;
};

extern const TProvider<UserConsoleAdminNotifier> userConsoleAdminProvider;
