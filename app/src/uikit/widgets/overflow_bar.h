// Lays its widgets out in a centred row, or, when they do not fit, stacked and centred (dialog actions).
#pragma once

#include <QLayout>
#include <QList>

class TOverflowBarLayout : public QLayout {
 public:
  explicit TOverflowBarLayout(int spacing = 16, int overflowSpacing = 12, Qt::Alignment alignment = Qt::AlignHCenter,
                              QWidget* parent = nullptr);
  ~TOverflowBarLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return {}; }

  // Whether the items fit side by side in the width.
  bool fitsInRow(int width) const;

 private:
  int rowWidth() const;

  QList<QLayoutItem*> m_items;
  int m_rowSpacing;
  int m_overflowSpacing;
  Qt::Alignment m_alignment;
};
