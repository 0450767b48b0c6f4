/*
 * Links a field and its controller in both directions; the controller's text wins at the start,
 * and comparing texts before writing to the field ends the echo.
 */
#include "uikit/widgets/text_controller_binding.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "uikit/widgets/text_field.widget.h"
#include "uikit/form/text_controller.h"

void bindTextController(TTextField* field, TTextController* controller) {
  if (field->text() != controller->text()) field->setText(controller->text());
  QObject::connect(controller, &TTextController::textChanged, field, [field](const QString& text) {
    if (field->text() != text) field->setText(text);
  });
  if (QLineEdit* line = field->lineEdit()) {
    QObject::connect(line, &QLineEdit::textEdited, controller, [controller](const QString& text) { controller->setText(text); });
  } else if (QPlainTextEdit* area = field->textArea()) {
    // Unlike textEdited, this signal also fires after setText() from the controller; the
    // comparison above then finds equal texts and stops.
    QObject::connect(area, &QPlainTextEdit::textChanged, controller, [controller, area] {
      controller->setText(area->toPlainText());
    });
  }
}
