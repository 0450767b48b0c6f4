// The snack bar of user messages: at the bottom of the window, in the primary colour, with the level's icon,
// the text and a close button; it closes by itself after 15 s. A long text shows two lines under a fade
// until the text or the icon is clicked, which shows all of it (and a second click folds it again).
// Snack bars of a window queue: the next one shows when the current one has closed.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "core/message/message.model.h"

class TTimer;
class TIconButton;

// The selectable message text; a click that selects nothing toggles the snack bar.
class TSnackbarText : public QLabel {
  Q_OBJECT
 public:
  explicit TSnackbarText(QString text, QWidget* parent = nullptr);

  void setExpanded(bool expanded);
  bool isExpanded() const { return m_expanded; }
  const QString& fullText() const { return m_full; }
  // Lines the whole text needs at the width.
  int lineCount(int width) const;
  // Lines shown now: all when expanded, else 1 or at most 2.
  int shownLines(int width) const;
  bool hasFade() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  void tapped();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QString m_full;
  bool m_expanded = false;
};

class TSnackbar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDurationMs = 15000;

  TSnackbar(TMessageLevel level, QString text, QWidget* parent = nullptr);

  // Closes now (as the close button does); `closed` follows.
  void close();
  bool isClosed() const { return m_closed; }
  TSnackbarText* textArea() const { return m_text; }
  QWidget* levelIcon() const { return m_icon; }
  TIconButton* closeButton() const { return m_closeButton; }
  // Milliseconds until it closes by itself; -1 when its timer is not running.
  int remainingTime() const;
  QColor backgroundColor() const;
  QColor foregroundColor() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // Starts the 15 s once it is on screen.
  void startTimer();

 signals:
  void closed();
  void heightChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void toggle();

  TSnackbarText* m_text = nullptr;
  QWidget* m_icon = nullptr;
  TIconButton* m_closeButton = nullptr;
  TTimer* m_timer = nullptr;
  bool m_closed = false;
};

struct TMessageSnackbar {
  // A snack bar for the level and text, not yet shown.
  static TSnackbar* build(QWidget* context, TMessageLevel level, const QString& text);
  // Shows a snack bar at the bottom of the window of `context`, after the ones already queued there.
  static TSnackbar* show(QWidget* context, TSnackbar* snackbar);
  static TSnackbar* show(QWidget* context, TMessageLevel level, const QString& text);
  // Closes the snack bar on screen over the window (the next queued one follows).
  static void hideCurrent(QWidget* context);
  static TSnackbar* current(const QWidget* context);
};
