// The frame of every dialog: a title (optionally after a back arrow), a body limited to a maximum width
// (500 unless given), and centred actions that stack when they do not fit. Dialogs open with TDialog::show
// and close with TDialog::close, which completes show's future with the result.
//
//   continueWhileAlive(TDialog::show(this, [] {
//     return new TInfoDialog(TGeneralStrings::ok, asTranslatable(text));
//   }), this, [](const QVariant& result) { … });
#pragma once

#include <QColor>
#include <QFuture>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"

class QVBoxLayout;
class TOverflowBarLayout;
class TFitScrollArea;

// A plain dialog panel: the dialog colour with rounded corners around one child, limited in size.
class TDialogFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 28;

  TDialogFrame(QWidget* child, QSize maximumSize, QMargins padding = {}, std::optional<QColor> background = {},
               QWidget* parent = nullptr);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QColor backgroundColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> m_child;
  QSize m_maximumSize;
  QMargins m_padding;
  std::optional<QColor> m_background;
};

struct TDialogOptions {
  std::optional<int> maximumWidth;  // of the body; 500 when absent
  std::optional<QMargins> insetPadding;
  std::optional<QColor> backgroundColor;
  // A back arrow before the title that closes the dialog without a result.
  bool backButton = false;
};

class TDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDefaultMaximumWidth = 500;
  static constexpr int kMinimumWidth = 280;

  using Options = TDialogOptions;

  // Any of title and content may be null.
  TDialog(QWidget* title, QWidget* content, QList<QWidget*> actions, Options options = {}, QWidget* parent = nullptr);

  // A title and a body text in the dialog's text styles.
  static QWidget* titleText(TTranslatable text);
  static QWidget* bodyText(TTranslatable text);

  // Opens the builder's widget as a modal dialog over the window of `context` and completes with the value
  // it is closed with (an empty QVariant when it is dismissed). With `constraints` the widget is placed in a
  // plain dialog frame of at most that size; without, the widget is the dialog itself.
  static QFuture<QVariant> show(QWidget* context, const std::function<QWidget*()>& builder,
                                std::optional<QSize> constraints = std::nullopt, bool dismissible = true);
  // Closes the dialog that holds `inside` with the result.
  static bool close(const QWidget* inside, QVariant result = {});

  // Replaces the buttons under the body (subclasses add buttons that act on the dialog itself). The last
  // button is the default one, which Enter presses.
  void setActions(const QList<QWidget*>& actions);
  // Makes another of the actions the default one.
  void setDefaultAction(QWidget* action);

  int contentMaximumWidth() const { return m_options.maximumWidth.value_or(kDefaultMaximumWidth); }
  QWidget* content() const { return m_content; }
  QWidget* backButton() const { return m_backButton; }
  const Options& options() const { return m_options; }
  QColor backgroundColor() const;
  // Another background (a switch of light and dark); none takes the dialog theme's.
  void setBackgroundColor(std::optional<QColor> color);
  // Whether the actions sit side by side at the dialog's current width.
  bool actionsInRow() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int preferredContentWidth() const;

  Options m_options;
  QPointer<QWidget> m_title;
  QPointer<QWidget> m_content;
  QPointer<QWidget> m_backButton;
  QVBoxLayout* m_layout = nullptr;
  TOverflowBarLayout* m_actions = nullptr;
  TFitScrollArea* m_body = nullptr;
};
