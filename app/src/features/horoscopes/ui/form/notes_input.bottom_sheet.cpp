/*
 * Builds the editor for a long text shown in a bottom sheet, with a live character count under it.
 * Each change of the text runs count(), which sets the counter, the error text and the Save button
 * together, so the three always agree. save() tests the limit once more, hands the text to the
 * callback and closes the sheet, while Cancel closes it without a call. The caller's notes
 * therefore change only through the callback.
 */
#include "features/horoscopes/ui/form/notes_input.bottom_sheet.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "features/horoscopes/domain/horoscopes.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"

TNotesInputBottomSheet::TNotesInputBottomSheet(std::optional<QString> notes, std::function<void(const QString&)> onSave,
                                               QWidget* parent)
    : QWidget(parent), m_onSave(std::move(onSave)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  m_area = new TTextField({.label = TTranslatable(),
                           .border = TTextField::Border::outlined,
                           .validator = [](const QString& text) -> std::optional<TTranslatable> {
                             // size() counts UTF-16 units, so an emoji may count as two. Exactly
                             // 5000 passes and 5001 fails, the same limit as in count() and
                             // save().
                             if (text.size() > kMaximum) return TTranslatable(THoroscopesStrings::max_5000_characters);
                             return std::nullopt;
                           },
                           .helper = THoroscopesStrings::enter_notes_here,
                           .maxLines = 12,
                           .autofocus = true,
                           .initialValue = notes.value_or(QString())},
                          this);
  TWidgetTheme::watch(m_area, [this] {
    m_area->textArea()->setPlaceholderText(TTranslatable(THoroscopesStrings::enter_notes_here).tr());
  });
  m_area->setHelperText(std::nullopt);
  // Half the screen high.
  const QScreen* screen = this->screen();
  // A screen with 1040 available pixels gives 520. Very low screens stop at 160, and without a
  // screen the height is 400.
  m_area->setFixedHeight(std::max(160, (screen ? screen->availableGeometry().height() : 800) / 2));
  column->addWidget(m_area);
  m_counter = new TText(TTranslatable(), [](const TThemeData& theme) {
    TTextStyle style = theme.textTheme.bodySmall;
    style.fontSize = 12;
    return style;
  });
  m_counter->setAlignment(Qt::AlignRight);
  column->addWidget(m_counter);

  auto* buttons = new QHBoxLayout();
  auto* cancel = new TDialogButton(
      {.label = TTranslatable(TGeneralStrings::cancel), .onPressed = [this] { TBottomSheet::close(this); }, .outlined = true}, this);
  m_save = new TDialogButton({.label = TTranslatable(TGeneralStrings::save), .onPressed = [this] { save(); }}, this);
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(m_save);
  buttons->addStretch();
  column->addLayout(buttons);

  // Connected only now because count() uses the area, the counter and the Save button, which must
  // all exist. The direct call covers the notes given at the start, which may already be too long.
  connect(m_area, &TTextField::textChanged, this, [this] { count(); });
  count();
}

void TNotesInputBottomSheet::count() {
  const int length = int(m_area->text().size());
  const bool tooLong = length > kMaximum;
  m_counter->setTranslatable(asTranslatable(QString::number(length) + QStringLiteral("/") + QString::number(kMaximum)));
  // The colour function keeps its own copy of tooLong, so it has to be set anew on each count.
  m_counter->setColorOf([tooLong](const TThemeData&) { return tooLong ? QColor(Qt::red) : QColor(Qt::gray); });
  m_area->setErrorText(tooLong ? std::optional<TTranslatable>(THoroscopesStrings::max_5000_characters) : std::nullopt);
  m_save->setEnabled(!tooLong);
}

void TNotesInputBottomSheet::save() {
  // save() is public and can be called without the button, so a disabled button alone would not
  // hold the limit. Text above it leaves the sheet open.
  if (m_area->text().size() > kMaximum) return;
  // Empty text is handed over too, which is how notes are deleted.
  if (m_onSave) m_onSave(m_area->text());
  TBottomSheet::close(this);
}
