// Text fields in the Material style: a field with a label that rests inside while the field is empty and
// floats above the text otherwise, an outlined or underlined border, helper and error texts below, and a
// validator that a form runs on submit.
//
//   auto* year = new TTextField({.label = TGeneralStrings::year, .border = TTextField::Border::outlined,
//                                .validator = [](const QString& t) -> std::optional<TTranslatable> { … }});
//   TForm form{year, day};
//   if (!form.validate()) return;  // errors show under the fields
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <optional>

#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"

class QLineEdit;
class QPlainTextEdit;
class QValidator;

// The border, label, icons and helper/error texts around an editor widget (a line edit, a text area, a
// dropdown).
class TInputDecorator : public QWidget {
  Q_OBJECT
 public:
  enum class Border { outlined, underline };

  struct Options {
    TTranslatable label;
    Border border = Border::underline;
    std::optional<TIcon> prefixIcon;
    QWidget* suffix = nullptr;
    int helperMaxLines = 1;
    int errorMaxLines = 3;
  };

  TInputDecorator(QWidget* editor, Options options, QWidget* parent = nullptr);

  void setHelperText(std::optional<TTranslatable> helper, QVariantMap args = {});
  void setErrorText(std::optional<TTranslatable> error);
  std::optional<QString> errorText() const;
  QString helperText() const;
  bool hasError() const { return m_error.has_value(); }
  // Whether the label floats above the text (focus or content).
  bool isLabelFloating() const;
  QWidget* editor() const { return m_editor; }
  const Options& decoratorOptions() const { return m_options; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  // True when the editor holds something (the label floats).
  virtual bool hasContent() const = 0;
  // Lines of text the editor shows at its width (text areas grow, a read-only line may wrap).
  virtual int editorLines(int editorWidth) const { return 1; }
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void applyTheme();
  void placeEditor();

 private:
  int fieldHeight(int width) const;
  // The editor's width in a decorator of that width.
  int editorWidth(int width) const;
  int belowHeight(int width) const;
  QString belowText() const;
  QRectF borderRect() const;

  QPointer<QWidget> m_editor;
  Options m_options;
  std::optional<TTranslatable> m_helper;
  QVariantMap m_helperArgs;
  std::optional<TTranslatable> m_error;
  bool m_hovered = false;
};

class TTextField : public TInputDecorator {
  Q_OBJECT
 public:
  using Validator = std::function<std::optional<TTranslatable>(const QString& text)>;

  struct Options {
    TTranslatable label;
    Border border = Border::underline;
    Validator validator;
    std::optional<TIcon> prefixIcon;
    QWidget* suffix = nullptr;
    std::optional<TTranslatable> helper;
    int helperMaxLines = 1;
    int errorMaxLines = 3;
    int maxLines = 1;  // above 1: a text area of that many lines
    bool obscure = false;
    bool readOnly = false;
    bool enabled = true;
    bool autofocus = false;
    bool digitsOnly = false;
    QString initialValue;
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    std::function<void()> onTap;
  };

  explicit TTextField(Options options, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  // Runs the validator and shows its message (or clears it); true when valid.
  bool validate();
  QLineEdit* lineEdit() const { return m_line; }
  QPlainTextEdit* textArea() const { return m_area; }

 signals:
  void textChanged(const QString& text);
  void submitted(const QString& text);

 protected:
  bool hasContent() const override;
  int editorLines(int editorWidth) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static QWidget* makeEditor(const Options& options);
  static TInputDecorator::Options decoratorOf(const Options& options);

  Options m_fieldOptions;
  QLineEdit* m_line = nullptr;
  QPlainTextEdit* m_area = nullptr;
};

// The fields of one form, validated together.
class TForm {
 public:
  TForm() = default;
  TForm(std::initializer_list<TTextField*> fields);
  void add(TTextField* field);
  // Validates every field (each shows its own message); true when all are valid.
  bool validate();

 private:
  QList<QPointer<TTextField>> m_fields;
};

// The field of the feature forms (horoscope form and the like): an optional leading icon, 12 apart from an
// underlined field with a floating label; Enter moves to the next field.
class TFormTextField : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    TTranslatable label;
    std::function<void(const QString&)> onChanged;
    TTextField::Validator validator;
    std::optional<TIcon> leadingIcon;
    bool autofocus = false;
    int maxLines = 1;
    std::function<void()> onTap;
    bool readOnly = false;
    bool digitsOnly = false;
    bool enabled = true;
    QString initialValue;
  };

  explicit TFormTextField(Options options, QWidget* parent = nullptr);
  TTextField* field() const { return m_field; }

 private:
  TTextField* m_field;
};

// The fields of the sign-in and registration forms: outlined, with a prefix icon and an optional suffix
// button (such as a show-password toggle).
class TAuthFormTextField : public TTextField {
  Q_OBJECT
 public:
  struct Options {
    TTranslatable label;
    std::function<void(const QString&)> onChanged;
    bool obscure = false;
    TTextField::Validator validator;
    QWidget* suffixButton = nullptr;
    std::optional<TIcon> prefixIcon;
    std::function<void(const QString&)> onSubmitted;
    bool autofocus = false;
    QString initialValue;
  };

  explicit TAuthFormTextField(Options options, QWidget* parent = nullptr);
  void setObscure(bool obscure);

 private:
  static TTextField::Options fieldOf(const Options& options);
};
