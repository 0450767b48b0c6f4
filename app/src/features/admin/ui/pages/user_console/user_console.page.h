// The user console ("/admin/user-console"): every account with e-mail, roles and horoscope count; an account's
// horoscopes open on their own page, and an account can be deleted after a confirmation.
#pragma once

#include <QWidget>

class UserConsoleAdminNotifier;
class QStackedLayout;

class TAdminUserConsolePage : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminUserConsolePage(UserConsoleAdminNotifier* notifier = nullptr, QWidget* parent = nullptr);

  // Asks before deleting the account.
  void confirmDelete(const QString& userId, const QString& email);

 private:
  void rebuild();

  UserConsoleAdminNotifier& m_notifier;
  QWidget* m_body = nullptr;
};

// A role name as a small coloured badge: owner in the error colour, admin tertiary, others secondary.
class TAdminRoleChip : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminRoleChip(QString role, QWidget* parent = nullptr);
  QString role() const { return m_role; }
  QColor color() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_role;
};
