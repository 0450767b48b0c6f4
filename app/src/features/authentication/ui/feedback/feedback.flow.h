// Free feedback: the user writes what should be improved, says whether we may contact them and sees the
// screenshot that goes with it; then the feedback is sent.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QWidget>
#include <functional>

class TTextField;

// The form of the feedback dialog: the question and a text that must not be empty.
class TFeedbackForm : public QWidget {
  Q_OBJECT
 public:
  explicit TFeedbackForm(QWidget* parent = nullptr);
  TTextField* field() const { return m_field; }
  // Shows "Please type in something" when empty; true when there is a text.
  bool validate();
  QString text() const;

 private:
  TTextField* m_field;
};

// Asks whether we may contact the user: "No" hands on empty details, "Yes" the typed name and e-mail.
class TFeedbackContactBottomSheet : public QWidget {
  Q_OBJECT
 public:
  using Submit = std::function<void(const QString& name, const QString& email)>;
  explicit TFeedbackContactBottomSheet(Submit onSubmit, QWidget* parent = nullptr);
  TTextField* nameField() const { return m_name; }
  TTextField* emailField() const { return m_email; }
  QWidget* yesButton() const { return m_yes; }
  QWidget* noButton() const { return m_no; }

 private:
  TTextField* m_name;
  TTextField* m_email;
  QWidget* m_yes;
  QWidget* m_no;
};

// Sends one feedback (contact e-mail, text, name, PNG screenshot).
using TFeedbackSender =
    std::function<QFuture<void>(const QString& email, const QString& text, const QString& name, const QByteArray& png)>;

// Takes a screenshot of the window of `context`, then opens the feedback dialog over it; returns at once.
void showFeedbackFlow(QWidget* context, TFeedbackSender send);
