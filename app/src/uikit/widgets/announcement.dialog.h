// An announcement: an optional title, a markdown body that scrolls when long, "OK" and an optional
// call-to-action button. A blocking announcement cannot be closed with OK. Enter presses OK, or the call to
// action of a blocking one.
#pragma once

#include <QTextBrowser>
#include <functional>
#include <optional>

#include "uikit/widgets/dialog.widget.h"

// Markdown as rich text in the theme's body style, as tall as its text at the given width.
class TMarkdownView : public QTextBrowser {
  Q_OBJECT
 public:
  explicit TMarkdownView(QString markdown, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  QString m_markdown;
};

class TAnnouncementDialog : public TDialogFrame {
  Q_OBJECT
 public:
  static constexpr int kMaximumWidth = 560;

  struct Options {
    std::optional<TTranslatable> title;
    QString markdown;
    std::optional<TTranslatable> callToActionLabel;
    std::function<void(QWidget* dialog)> onCallToAction;
    bool blocking = false;
  };

  explicit TAnnouncementDialog(Options options, QWidget* parent = nullptr);

  QWidget* okButton() const { return m_ok; }
  QWidget* callToActionButton() const { return m_callToAction; }

 private:
  QWidget* m_ok = nullptr;
  QWidget* m_callToAction = nullptr;
};
