// The choice of a new filter's kind: three cards for horoscope filters, six in two sections for event filters.
// A card opens the add editor with its kind.
#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/interactive_button.h"

// One tappable card: icon tile, title, description and a chevron.
class TFilterTypeCard : public TInteractiveButton {
  Q_OBJECT
 public:
  TFilterTypeCard(TTranslatable title, TTranslatable description, TIcon icon, QWidget* parent = nullptr);
  QString titleText() const { return m_title.tr(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TTranslatable m_title;
  TTranslatable m_description;
  TIcon m_icon;
};

class TSelectHoroscopeFilterTypeView : public QWidget {
  Q_OBJECT
 public:
  explicit TSelectHoroscopeFilterTypeView(QWidget* parent = nullptr);
  const QList<TFilterTypeCard*>& cards() const { return m_cards; }

 private:
  QList<TFilterTypeCard*> m_cards;
};

class TSelectEventFilterTypeView : public QWidget {
  Q_OBJECT
 public:
  explicit TSelectEventFilterTypeView(QWidget* parent = nullptr);
  const QList<TFilterTypeCard*>& cards() const { return m_cards; }

 private:
  QList<TFilterTypeCard*> m_cards;
};

using TSelectHoroscopeFilterTypePage = TSelectHoroscopeFilterTypeView;
using TSelectEventFilterTypePage = TSelectEventFilterTypeView;
