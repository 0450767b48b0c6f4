// The announcement form's preview column: the content as users will read it (English and German title and
// Markdown body) and the users whom the audience reaches.
#pragma once

#include <QList>
#include <QWidget>

#include "features/admin/data/remote_messages/announcement_audience.repository.h"

class QVBoxLayout;
struct TAnnouncementForm;

class TRemoteMessagePreview : public QWidget {
  Q_OBJECT
 public:
  explicit TRemoteMessagePreview(QWidget* parent = nullptr);

  // Shows the trimmed titles and bodies of the form; the call-to-action fields are not previewed.
  void showContent(const TAnnouncementForm& form);
  void showTargetUsers(bool loading, const QList<TTargetUser>& users);

  // The texts shown, top to bottom (content and users), for checks.
  QStringList contentTexts() const;
  QStringList targetUserTexts() const;

 private:
  QWidget* m_content = nullptr;
  QWidget* m_users = nullptr;
  QVBoxLayout* m_column = nullptr;
};
