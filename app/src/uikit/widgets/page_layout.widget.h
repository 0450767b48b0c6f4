// The body of the feature pages: titled cards in a column on the desktop background, which shows as thin
// separators between them, under an optional page title with actions.
#pragma once

#include <QList>
#include <QMargins>
#include <QWidget>
#include <optional>

#include "core/locale/translatable.h"

class QVBoxLayout;
class TText;
class ScreenNotifier;

// A card: an optional header (title in the primary colour and actions), then the content.
class TPageCard : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::optional<TTranslatable> title;
    QWidget* content = nullptr;
    // Default: 32 left and right, 16 bottom, 12 on top under a header, else 16.
    std::optional<QMargins> padding;
    // Added to the padding side by side.
    QMargins extraPadding;
    // Default: 16 left, 12 top, 16 right, 0 bottom.
    std::optional<QMargins> headerPadding;
    QList<QWidget*> headerActions;
  };

  explicit TPageCard(Options options, QWidget* parent = nullptr);

  bool hasHeader() const { return m_header != nullptr; }
  QWidget* header() const { return m_header; }
  QWidget* contentBox() const { return m_contentBox; }
  // The padding around the content.
  QMargins effectivePadding() const { return m_padding; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* m_header = nullptr;
  QWidget* m_contentBox = nullptr;
  QMargins m_padding;
};

// Cards 2 apart on the desktop background colour.
class TPageCardColumn : public QWidget {
  Q_OBJECT
 public:
  explicit TPageCardColumn(QList<QWidget*> cards, QWidget* parent = nullptr);
  static constexpr int kSpacing = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Page title with actions over the card column; a scrollable layout scrolls as a whole, another stretches
// the column to the remaining height.
class TPageLayout : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::optional<TTranslatable> title;
    bool scrollable = true;
    QList<QWidget*> actions;
    TPageCardColumn* column = nullptr;
    ScreenNotifier* screen = nullptr;  // the global one when absent
  };

  explicit TPageLayout(Options options, QWidget* parent = nullptr);

  // The gap above the title: 24 on the desktop with a title, else 12.
  int topGap() const;

 private:
  void applyScreen();

  Options m_options;
  QWidget* m_topGap = nullptr;
};

// The elevated card of the side panels; it fills the height of its column.
class TPanelCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kElevation = 5;
  static constexpr double kRadius = 12;
  static constexpr int kShadowMargin = 3;

  explicit TPanelCard(QWidget* content, QWidget* parent = nullptr);
  QColor cardColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
