// The two dialogs of link sharing: the created link with Copy and Share, and the choice of a web link's
// lifetime.
#pragma once

#include <QFuture>
#include <QString>
#include <QVariant>
#include <optional>

#include "core/locale/translatable.h"
#include "uikit/widgets/dialog.widget.h"

class TDropdownButton;
class TErrorService;
class TText;
class TTextField;

// Shows a created link (selectable, monospace) with an optional note under it. Copy puts the link on the
// clipboard and says so; Share hands it to the system's share service.
class TImportLinkCreatedDialog : public TDialog {
  Q_OBJECT
 public:
  // Without `messages` the global error service posts the copy confirmation.
  explicit TImportLinkCreatedDialog(QString link, std::optional<QString> note = std::nullopt,
                                    TErrorService* messages = nullptr, QWidget* parent = nullptr);

  static QFuture<QVariant> show(QWidget* context, const QString& link, const std::optional<QString>& note = std::nullopt,
                                TErrorService* messages = nullptr);

  const QString& link() const { return m_link; }
  QWidget* cancelButton() const { return m_cancel; }
  QWidget* shareButton() const { return m_share; }
  QWidget* copyButton() const { return m_copy; }

 private:
  void copyLink();
  void shareLink();

  QString m_link;
  TErrorService* m_messages = nullptr;
  QWidget* m_cancel = nullptr;
  QWidget* m_share = nullptr;
  QWidget* m_copy = nullptr;
};

// The units a web link's lifetime is entered in.
enum class TDurationUnit { hours, days, weeks, months, years };

// Asks for a web link's lifetime: a number of at most four digits and a unit; closes with the lifetime in
// whole days (an int), never above the maximum it is given.
class TWebLinkDurationDialog : public TDialog {
  Q_OBJECT
 public:
  explicit TWebLinkDurationDialog(int maxDays, QWidget* parent = nullptr);

  // Completes with the days as an int, or an empty value when cancelled or dismissed.
  static QFuture<QVariant> show(QWidget* context, int maxDays);

  // The lifetime of `count` units; none unless the text is a whole number above 0.
  static std::optional<int> _computeTtlDays(const QString& count, TDurationUnit unit);
  // The maximum in the largest unit that divides it: years, then months (of 30 days), else days.
  static QString _maxDaysLabel(int maxDays);

  void setCount(const QString& text);
  void setUnit(TDurationUnit unit);
  // Closes with the lifetime when it is valid and allowed; otherwise shows why not.
  void _onSubmit();

  std::optional<QString> errorText() const;
  TTextField* countField() const { return m_count; }
  TDropdownButton* unitDropdown() const { return m_unit; }
  QWidget* cancelButton() const { return m_cancel; }
  QWidget* submitButton() const { return m_submit; }

 private:
  void setError(std::optional<TTranslatable> error);

  int m_maxDays;
  TDurationUnit m_selectedUnit = TDurationUnit::days;
  std::optional<TTranslatable> m_error;
  TTextField* m_count = nullptr;
  TDropdownButton* m_unit = nullptr;
  TText* m_errorText = nullptr;
  QWidget* m_errorGap = nullptr;
  QWidget* m_cancel = nullptr;
  QWidget* m_submit = nullptr;
};
