// The signed-in user as the application sees it. The empty user (three empty texts) stands for nobody.
#pragma once

#include <QString>

struct TUser {
  QString id;
  QString name;   // the backend fills it with the e-mail address
  QString email;

  bool isEmpty() const { return id.isEmpty() && name.isEmpty() && email.isEmpty(); }
  bool operator==(const TUser&) const = default;
};
