// Lays its widgets out left to right and starts a new line when the next one does not fit (chip rows).
#pragma once

#include <QLayout>
#include <QList>

class TWrapLayout : public QLayout {
 public:
  explicit TWrapLayout(int spacing = 8, int runSpacing = 4, QWidget* parent = nullptr);
  ~TWrapLayout() override;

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

 private:
  int place(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> m_items;
  int m_spacing;
  int m_runSpacing;
};
