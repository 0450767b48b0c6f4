// The role administration ("/admin/user-roles"): grant a role to an account by id, narrow the list to one
// role, and withdraw a grant (after a confirmation). The server decides which changes the caller may make.
#pragma once

#include <QWidget>

#include "features/authentication/authentication.h"

class UserRolesAdminNotifier;
class TTextField;
class TDropdownButton;

class TAdminUserRolesPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminUserRolesPage(UserRolesAdminNotifier* notifier = nullptr, QWidget* parent = nullptr);

  TTextField* userIdField() const { return m_userId; }
  TDropdownButton* roleChoice() const { return m_role; }
  TDropdownButton* filterChoice() const { return m_filter; }
  // Grants the chosen role to the trimmed id; an empty id does nothing.
  void addRole();
  void confirmRemove(const QString& role, const QString& userId, const QString& title);

  // The account's title: display name, else e-mail, else the id.
  static QString userRoleTitle(const QString& displayName, const QString& email, const QString& userId);
  // "Unknown" for an empty role, else the role with a capital first letter.
  static QString labelForRole(const QString& role);

 private:
  void rebuild();

  UserRolesAdminNotifier& m_notifier;
  TTextField* m_userId = nullptr;
  TDropdownButton* m_role = nullptr;
  TDropdownButton* m_filter = nullptr;
  QWidget* m_list = nullptr;
  TUserRoleType m_grantRole = TUserRoleType::tester;
};
