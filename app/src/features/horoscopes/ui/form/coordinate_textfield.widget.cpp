/*
 * Shows one coordinate in degrees, minutes and seconds while the controller holds it as decimal
 * text. A value comes in two ways: a readable controller text is followed, and a value confirmed
 * in the sheet is shown, written to the controller and reported. Both end in setShownValue, which
 * stores the number at once and writes the field's text later from the event loop. The validator,
 * the sheet's start value and the theme watch therefore read m_value and not the text.
 */
#include "features/horoscopes/ui/form/coordinate_textfield.widget.h"

#include <QTimer>
#include <QVBoxLayout>

#include "features/horoscopes/data/horoscope.model.h"
#include "features/horoscopes/domain/horoscopes.strings.h"
#include "features/horoscopes/ui/form/dms_input.bottom_sheet.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "astro/format/position_format.h"
#include "uikit/form/text_controller.h"
#include "uikit/widgets/widget_theme.h"

namespace {
const char32_t kCoordinateIcon = 0xe55c;  // my_location
}

TCoordinateTextfield::TCoordinateTextfield(bool isLatitude, std::function<void(double)> onChanged,
                                           TTextController* controller, bool enabled, QWidget* parent)
    : QWidget(parent), m_isLatitude(isLatitude), m_onChanged(std::move(onChanged)), m_controller(controller), m_enabled(enabled) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_field = new TFormTextField({.label = isLatitude ? TTranslatable(THoroscopesStrings::latitude)
                                                    : TTranslatable(THoroscopesStrings::longitude),
                                .validator = [this](const QString&) -> std::optional<TTranslatable> {
                                  // Asks for the stored number, as the shown text may lag behind
                                  // it; a disabled field passes without one.
                                  if (m_enabled && !m_value) return TTranslatable(TValidatorStrings::field_required);
                                  return std::nullopt;
                                },
                                .leadingIcon = TIcon::material(kCoordinateIcon),
                                .onTap = [this] { showDmsInput(); },
                                .readOnly = true,
                                .enabled = enabled},
                               this);
  layout->addWidget(m_field);
  setFocusProxy(m_field);

  // The shown value follows every readable text of the controller.
  const auto follow = [this](const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The comparison stops an echo: confirm stores its value before it writes the controller, so a
    // text that reads back as the same number changes nothing here. Empty or unreadable text
    // leaves the last value standing.
    if (!text.isEmpty() && ok && m_value != value) setShownValue(value);
  };
  if (m_controller) {
    connect(m_controller, &TTextController::textChanged, this, follow);
    follow(m_controller->text());
  }
  // Shows the controller's text as it stands: a form opened again on the same place writes the same texts,
  // which change nothing, so waiting for a change would leave the field empty.
  applyDisabled();
  // The hemisphere letters are the language's.
  TWidgetTheme::watch(this, [this] {
    if (m_value) setShownValue(m_value);
  });
}

TTextField* TCoordinateTextfield::field() const { return m_field->field(); }

void TCoordinateTextfield::setEnabledFlag(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  m_field->field()->setEnabled(enabled);
  applyDisabled();
}

void TCoordinateTextfield::applyDisabled() {
  if (m_enabled) return;
  // A disabled field falls back to zero, but only where nothing is set: a controller with text
  // keeps it, and a value already shown stays when the field is switched off.
  if (m_controller && m_controller->text().isEmpty()) m_controller->setText(QStringLiteral("0"));
  if (!m_value) setShownValue(0.0);
}

void TCoordinateTextfield::setShownValue(std::optional<double> value) {
  m_value = value;
  const QString text = latLngDecimalToDMS(value, m_isLatitude);
  QPointer<TCoordinateTextfield> self(this);
  // After the frame, like every text the form writes while it is being built.
  QTimer::singleShot(0, this, [self, text] {
    if (self && self->field()->text() != text) self->field()->setText(text);
  });
}

void TCoordinateTextfield::confirm(double value) {
  setShownValue(value);
  // The controller is written before the callback, so whoever is told of the new value already
  // finds its text there.
  if (m_controller) m_controller->setText(horoscopeDecimalText(value));
  if (m_onChanged) m_onChanged(value);
}

void TCoordinateTextfield::showDmsInput() {
  if (!m_enabled) return;
  QPointer<TCoordinateTextfield> self(this);
  // Value and side are copied at the tap. The sheet reaches the field through a guarded pointer,
  // so confirming after the field is gone does nothing.
  TBottomSheet::show(this, [self, value = m_value, latitude = m_isLatitude] {
    auto* sheet = new TDmsInputBottomSheet(value, latitude, [self](double confirmed) {
      if (self) self->confirm(confirmed);
    });
    return new TBottomSheet(latitude ? TTranslatable(THoroscopesStrings::latitude) : TTranslatable(THoroscopesStrings::longitude),
                            sheet, TIcon::material(kCoordinateIcon).build());
  });
}
