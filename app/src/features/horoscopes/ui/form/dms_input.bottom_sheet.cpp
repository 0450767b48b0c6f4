/*
 * Lets a coordinate be entered as three whole numbers and a hemisphere, and hands it on as one
 * decimal value. The constructor splits the start value into parts and a side, and two chips then
 * switch the side through setPositive. Pressing OK runs confirm, which checks the single fields,
 * then the whole, converts, reports and closes in that order. Cancel closes without reporting, so
 * the caller's value stays as it was.
 */
#include "features/horoscopes/ui/form/dms_input.bottom_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "astro/format/position_format.strings.h"
#include "features/horoscopes/domain/coordinate_entry.h"
#include "features/horoscopes/domain/horoscopes.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/choice_chip.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/modal_route.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// In the theme's text colour, readable on the dark field as on the light one.
QWidget* dmsSuffix(const QString& sign, QWidget* parent) {
  // The sign is wrapped as a translatable because the label takes one; the right margin keeps it
  // off the field's border.
  auto* label = new TText(asTranslatable(sign), TText::role(&TTextTheme::bodyLarge), TText::onSurfaceVariant(), parent);
  label->setContentsMargins(0, 0, 8, 0);
  return label;
}

}  // namespace

TDmsInputBottomSheet::TDmsInputBottomSheet(std::optional<double> value, bool isLatitude,
                                           std::function<void(double)> onConfirm, QWidget* parent)
    : QWidget(parent), m_isLatitude(isLatitude), m_onConfirm(std::move(onConfirm)) {
  // The start value may be empty. Both helpers take the optional itself, so the start of an unset
  // coordinate is decided there and not here.
  const TDmsParts parts = TCoordinateEntry::startParts(value);
  m_positive = TCoordinateEntry::startsPositive(value);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);

  auto* chips = new QHBoxLayout();
  chips->setSpacing(8);
  m_first = new TChoiceChip(isLatitude ? TTranslatable(TPositionFormatStrings::latitude_short_north)
                                       : TTranslatable(TPositionFormatStrings::longitude_short_east),
                            m_positive, this);
  m_second = new TChoiceChip(isLatitude ? TTranslatable(TPositionFormatStrings::latitude_short_south)
                                        : TTranslatable(TPositionFormatStrings::longitude_short_west),
                             !m_positive, this);
  // A tap on the selected chip switches to the other hemisphere as well.
  connect(m_first, &TChoiceChip::clicked, this, [this] { setPositive(!m_first->isSelected()); });
  // This chip stands for the negative side, so its present state is already the new value:
  // unselected gives false and switches to south or west, selected gives true and switches back.
  connect(m_second, &TChoiceChip::clicked, this, [this] { setPositive(m_second->isSelected()); });
  chips->addStretch();
  chips->addWidget(m_first);
  chips->addWidget(m_second);
  chips->addStretch();
  column->addLayout(chips);

  const auto makeField = [this](TTranslatable label, int start, const QString& sign, TTextField::Validator validator) {
    // Only digits can be typed, so no field can carry a minus sign; the side lives in m_positive
    // alone.
    return new TTextField({.label = std::move(label),
                           .border = TTextField::Border::outlined,
                           .validator = std::move(validator),
                           .suffix = dmsSuffix(sign, this),
                           .digitsOnly = true,
                           .initialValue = QString::number(start)},
                          this);
  };
  // The degrees check needs to know the axis, as latitude and longitude have different limits;
  // minutes and seconds share one check for both.
  m_degrees = makeField(THoroscopesStrings::degrees, parts.degrees, QStringLiteral("°"),
                        [isLatitude](const QString& t) { return TCoordinateEntry::validateDegrees(t, isLatitude); });
  m_minutes = makeField(THoroscopesStrings::minutes, parts.minutes, QStringLiteral("'"),
                        [](const QString& t) { return TCoordinateEntry::validateMinutesSeconds(t); });
  m_seconds = makeField(THoroscopesStrings::seconds, parts.seconds, QStringLiteral("\""),
                        [](const QString& t) { return TCoordinateEntry::validateMinutesSeconds(t); });
  auto* fields = new QHBoxLayout();
  fields->setSpacing(12);
  // Equal stretch gives the three fields the same width, and the top alignment keeps them level if
  // one grows taller, for example by an error text.
  for (TTextField* field : {m_degrees, m_minutes, m_seconds}) fields->addWidget(field, 1, Qt::AlignTop);
  column->addLayout(fields);

  auto* buttons = new QHBoxLayout();
  auto* cancelButton = new TDialogButton({.label = TTranslatable(TGeneralStrings::cancel), .onPressed = [this] { cancel(); }, .outlined = true}, this);
  auto* ok = new TDialogButton({.label = TTranslatable(TGeneralStrings::ok), .onPressed = [this] { confirm(); }}, this);
  TModalRoute::setDefaultButton(ok);  // Enter in a field confirms
  m_ok = ok;
  buttons->addStretch();
  buttons->addWidget(cancelButton);
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addStretch();
  column->addLayout(buttons);
}

// The one place that changes the side after construction, which keeps the flag and the two chips
// in agreement: exactly one chip is selected.
void TDmsInputBottomSheet::setPositive(bool positive) {
  m_positive = positive;
  m_first->setSelected(positive);
  m_second->setSelected(!positive);
}

bool TDmsInputBottomSheet::confirm() {
  if (m_confirmed) return false;
  // The single checks must pass before the texts are read as numbers, since toInt turns unreadable
  // text into 0 without complaint.
  if (!TForm{m_degrees, m_minutes, m_seconds}.validate()) return false;
  const int degrees = m_degrees->text().toInt();
  const int minutes = m_minutes->text().toInt();
  const int seconds = m_seconds->text().toInt();
  // Each field may be in range while the whole is not (90° 30' N); the degrees field says so.
  if (auto beyond = TCoordinateEntry::validateWhole(degrees, minutes, seconds, m_isLatitude)) {
    m_degrees->setErrorText(*beyond);
    return false;
  }
  // The side travels as a flag beside unsigned parts: 12° 30' 0" south is passed as 12, false, 30,
  // 0. A minus on the degrees could not express 0° 30' south, because an integer has no negative
  // zero.
  const double value = dmsToLatLngDecimal(degrees, m_positive, minutes, seconds);
  // Set before the callback, so a second confirm that arrives while the callback runs or the sheet
  // is closing returns false and reports nothing.
  m_confirmed = true;
  if (m_onConfirm) m_onConfirm(value);
  TBottomSheet::close(this);
  return true;
}

void TDmsInputBottomSheet::cancel() { TBottomSheet::close(this); }
