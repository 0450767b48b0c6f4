/*
 * Keeps one double value in step with an integer QSlider whose positions run from 0 to
 * m_divisions; stepOf() and valueOf() convert between the two. A move of the handle goes through
 * valueOf() into drag(), which stores the value, refreshes the label and restarts the debounce
 * timer, whose timeout calls onChanged. setValue() moves the handle with its signals blocked, so
 * it starts no timer.
 */
#include "uikit/widgets/settings_slider.widget.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "core/locale/number_format.h"
#include "core/utils/timer.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

// At least one division is enforced because valueOf() divides by m_divisions; 4.9 divisions become
// 4, and 0.5 becomes 1.
TSettingsSlider::TSettingsSlider(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_divisions(qMax(1, int(m_options.divisions))),
      m_value(m_options.value), m_slider(new QSlider(Qt::Horizontal)),
      m_label(new TText(TTranslatable(), TText::role(&TTextTheme::bodyLarge), TText::onSurface())),
      m_debounce(new TTimer(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 8);
  column->setSpacing(4);
  auto* titleLine = new QHBoxLayout;
  auto* title = new TText(m_options.title, TText::role(&TTextTheme::bodyLarge), TText::onSurface());
  title->setWordWrap(true);
  titleLine->addWidget(title, 1);
  m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_label->setObjectName(QStringLiteral("settingsSliderLabel"));
  titleLine->addWidget(m_label);
  column->addLayout(titleLine);

  m_slider->setRange(0, m_divisions);
  // Set before valueChanged is connected below, so the starting position does not count as a drag
  // and is not reported.
  m_slider->setValue(stepOf(m_value));
  m_slider->setMinimumWidth(160);
  TWidgetTheme::watch(m_slider, [this] {
    const TColorScheme& scheme = TWidgetTheme::scheme(m_slider);
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                       "QSlider::handle:horizontal { background: %2; width: 20px; height: 20px; margin: -8px 0; "
                       "border-radius: 10px; }")
            .arg(TWidgetTheme::css(scheme.surfaceContainerHighest), TWidgetTheme::css(scheme.primary)));
  });
  column->addWidget(m_slider);

  m_debounce->setSingleShot(true);
  m_debounce->setInterval(m_options.debounceMs);
  // The report reads the value current when the pause ends, so only the settled value goes out.
  connect(m_debounce, &TTimer::timeout, this, [this] {
    if (m_options.onChanged) m_options.onChanged(m_value);
  });
  connect(m_slider, &QSlider::valueChanged, this, [this](int step) { drag(valueOf(step)); });
  showValue();
}

QString TSettingsSlider::numberText(double value) {
  QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
  // A whole number comes out of QString::number without a point: 2 gives "2" and becomes "2.0".
  // Infinity and NaN stay as they are.
  if (!text.contains(u'.') && std::isfinite(value)) text += QStringLiteral(".0");
  return text;
}

TTranslatable TSettingsSlider::shownNumber(double value) {
  const QString text = numberText(value);
  return localizedText([text](const QLocale& locale) { return QString(text).replace(u'.', locale.decimalPoint()); });
}

void TSettingsSlider::setValue(double value) {
  m_value = value;
  // Unblocked, valueChanged would run drag(), which would start a report and replace the value by
  // the one of the nearest step.
  const QSignalBlocker block(m_slider);
  m_slider->setValue(stepOf(value));
  showValue();
}

void TSettingsSlider::drag(double value) {
  m_value = value;
  // False when the handle itself caused the call. A direct call may pass a value between two
  // steps: the handle goes to the nearest one while m_value keeps the exact number.
  if (m_slider->value() != stepOf(value)) {
    const QSignalBlocker block(m_slider);
    m_slider->setValue(stepOf(value));
  }
  showValue();
  m_debounce->start();
}

QString TSettingsSlider::labelText() const { return m_label->text(); }

// Rounds to the nearest step after clamping: with maximum 1 and 4 divisions, 0.6 gives 2.4 and so
// step 2, which valueOf() turns into 0.5. A maximum of 0 or less gives step 0 and avoids the
// division.
int TSettingsSlider::stepOf(double value) const {
  if (m_options.maximum <= 0) return 0;
  return int(std::lround(qBound(0.0, value, m_options.maximum) / m_options.maximum * m_divisions));
}

double TSettingsSlider::valueOf(int step) const { return m_options.maximum * step / m_divisions; }

void TSettingsSlider::showValue() {
  std::optional<QString> text;
  if (m_options.valueLabel) text = m_options.valueLabel(m_value);
  m_label->setTranslatable(text && !text->isEmpty() ? asTranslatable(*text) : shownNumber(m_value));
}
