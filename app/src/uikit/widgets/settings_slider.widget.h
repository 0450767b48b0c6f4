// A titled slider for a settings value from 0 to a maximum in equal steps. The label at the end of the title
// line follows every movement at once; the owner hears only the value where the user paused (after the
// debounce), so a drag across many steps stores once.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"

class QSlider;
class TText;
class TTimer;

class TSettingsSlider : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    TTranslatable title;
    double value = 0;
    double maximum = 1;
    // Steps between 0 and the maximum; the fraction is cut off.
    double divisions = 1;
    // The label's text; no function, or no text from it, shows the number.
    std::function<std::optional<QString>(double)> valueLabel;
    std::function<void(double)> onChanged;
    int debounceMs = 600;
  };

  explicit TSettingsSlider(Options options, QWidget* parent = nullptr);

  // The shortest decimal text that reads back as the value, with at least one digit after the point.
  static QString numberText(double value);
  // The same number as each language writes it ("1,5" in German), for showing.
  static TTranslatable shownNumber(double value);

  // A new value from the owner replaces the current one without a report.
  void setValue(double value);
  double value() const { return m_value; }
  // As a user's drag does: the value becomes current at once and is reported after the pause.
  void drag(double value);

  QSlider* slider() const { return m_slider; }
  QString labelText() const;

 private:
  int stepOf(double value) const;
  double valueOf(int step) const;
  void showValue();

  Options m_options;
  int m_divisions;
  double m_value;
  QSlider* m_slider;
  TText* m_label;
  TTimer* m_debounce;
};
