/*
 * Draws and lays out text fields: a decorator paints border, label, icon and the text below around
 * a real Qt editor, and the field classes on top choose the editor and wire its events. The height
 * depends on the width, because read-only texts and the lines below wrap, so measuring, placing
 * and painting all go through the same few helpers and must agree. Changes of text, theme, error
 * or enabled state end in a new layout, a repaint or both. Validation runs only when asked for, by
 * the field's owner or by a TForm, and its result is stored as the error text.
 */
#include "uikit/widgets/text_field.widget.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextLayout>
#include <cmath>

#include "uikit/widgets/widget_theme.h"

using namespace TWidgetTheme;

namespace {
constexpr int kFieldLabelReserve = 8;      // above an outlined border, for the floating label
constexpr int kFieldContainerHeight = 56;  // one line of text
constexpr int kFieldOutlinedPadding = 16;
constexpr int kFieldUnderlinePadding = 4;
constexpr int kFieldPrefixWidth = 48;
constexpr int kFieldBelowGap = 4;
constexpr int kFieldLeadingGap = 12;

// A read-only line (a value picked elsewhere, such as a time zone) shows its beginning and ends in "…" when it
// is too long, instead of scrolling to its end as an edited line does.
class TFieldElidedLine : public QLineEdit {
 public:
  // A read-only text too long for one line takes a second, broken between words, with a part in brackets
  // ("Europe/Rome (LMT +00:50:03)") kept whole; what still does not fit ends in "…".
  static constexpr int kMaximumLines = 2;

  // The lines the text takes at the width of the whole line edit.
  int linesAt(int width) const {
    if (!wraps()) return 1;
    // Takes off what the margins use at present: without margins of its own the line loses 2 px on
    // either side, so a width of 200 leaves 196 for text.
    const int area = width - (contentsRect().width() - textArea().width());
    return int(layoutLines(area).size());
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QRect area = textArea();
    // An editable line, or a text that fits, is left to Qt, which also draws cursor and selection.
    if (!wraps() || QFontMetricsF(font()).horizontalAdvance(text()) <= area.width()) {
      QLineEdit::paintEvent(event);
      return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const QStringList lines = layoutLines(area.width());
    const QFontMetrics metrics(font());
    // Centres the block of lines: two lines of 20 px in a height of 46 start 3 px down.
    const int top = area.top() + (area.height() - int(lines.size()) * metrics.lineSpacing()) / 2;
    for (int i = 0; i < lines.size(); ++i)
      painter.drawText(QRect(area.left(), top + i * metrics.lineSpacing(), area.width(), metrics.lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
  }

 private:
  // The echo mode matters because paintEvent draws text() itself and would show a hidden password
  // in clear.
  bool wraps() const { return isReadOnly() && echoMode() == QLineEdit::Normal && !text().isEmpty(); }

  // Where QLineEdit puts its text: inside the text margins, 2 px in from either side.
  QRect textArea() const { return contentsRect().marginsRemoved(textMargins()).adjusted(2, 0, -2, 0); }

  // Splits a copy of the text into at most kMaximumLines lines. Spaces between brackets become
  // no-break spaces, one character for one, so the positions the layout returns still fit the copy
  // and text() stays unchanged. "Europe/Rome (LMT +00:50:03)" thus breaks before the bracket,
  // unless the bracketed part alone is wider than the line.
  QStringList layoutLines(int width) const {
    QString shown = text();
    bool inBrackets = false;
    for (QChar& c : shown) {
      if (c == QLatin1Char('(')) inBrackets = true;
      else if (c == QLatin1Char(')')) inBrackets = false;
      else if (inBrackets && c == QLatin1Char(' ')) c = QChar(0x00A0);
    }
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(qMax(1, width));
      // On the last allowed line the whole remainder is taken, not just what the layout put there,
      // so that elidedText can see that something is cut and add the "…".
      if (lines.size() == kMaximumLines - 1) {
        lines << QFontMetrics(font()).elidedText(shown.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
        break;
      }
      lines << shown.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
  }
};

}  // namespace

// ------------------------------------------------------------------------------------------- TInputDecorator

TInputDecorator::TInputDecorator(QWidget* editor, Options options, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_options(std::move(options)) {
  // Qt repaints a widget with this attribute when the mouse enters or leaves it, which the hover
  // colour in paintEvent needs.
  setAttribute(Qt::WA_Hover);
  // The height follows the width (helper and error texts wrap); a fixed policy would pin it to sizeHint().
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setFocusProxy(editor);
  // The decorator becomes the editor's parent and so deletes it; the same holds for the suffix
  // below.
  editor->setParent(this);
  editor->installEventFilter(this);
  if (m_options.suffix) m_options.suffix->setParent(this);
  watch(this, [this] { applyTheme(); });
}

void TInputDecorator::applyTheme() {
  const TThemeData& theme = TWidgetTheme::theme(this);
  if (m_editor) {
    // The font has to be set before placeEditor() runs, which measures the editor's line height.
    m_editor->setFont(TWidgetTheme::font(theme.textTheme.bodyLarge));
    // The text colour fills both places of %1, so selected text keeps its colour on the pale
    // primary background.
    m_editor->setStyleSheet(QStringLiteral("QLineEdit,QPlainTextEdit{border:none;background:transparent;color:%1;"
                                           "selection-background-color:%2;selection-color:%1;padding:0;}")
                                .arg(css(isEnabled() ? theme.colorScheme.onSurface : disabledColor(this)),
                                     css(withOpacity(theme.colorScheme.primary, 0.3))));
  }
  updateGeometry();
  placeEditor();
  update();
}

void TInputDecorator::setHelperText(std::optional<TTranslatable> helper, QVariantMap args) {
  m_helper = std::move(helper);
  m_helperArgs = std::move(args);
  // Another text below may take more or fewer lines, which changes heightForWidth().
  updateGeometry();
  update();
}

void TInputDecorator::setErrorText(std::optional<TTranslatable> error) {
  m_error = std::move(error);
  updateGeometry();
  update();
}

std::optional<QString> TInputDecorator::errorText() const {
  if (!m_error) return std::nullopt;
  return m_error->tr();
}

QString TInputDecorator::helperText() const {
  if (!m_helper) return {};
  return m_helperArgs.isEmpty() ? m_helper->tr() : m_helper->trArgs(m_helperArgs);
}

// An error hides the helper text until it is cleared. The text is translated on each call, not
// stored, so a repaint shows the current language.
QString TInputDecorator::belowText() const { return m_error ? m_error->tr() : helperText(); }

bool TInputDecorator::isLabelFloating() const { return hasContent() || (m_editor && m_editor->hasFocus()); }

// Gives the width left for the editor and must use the same insets as placeEditor(), or lines
// would be counted at a width the editor does not have. An outlined field of 240 leaves 208; with
// a prefix icon 240 - 52 - 16 = 172.
int TInputDecorator::editorWidth(int width) const {
  const bool outlined = m_options.border == Border::outlined;
  int left = outlined ? kFieldOutlinedPadding : kFieldUnderlinePadding;
  if (m_options.prefixIcon) left = kFieldPrefixWidth + (outlined ? 4 : 0);
  int right = outlined ? kFieldOutlinedPadding : kFieldUnderlinePadding;
  if (m_options.suffix) right = m_options.suffix->sizeHint().width() + (outlined ? 4 : 0);
  return qMax(10, width - left - right);
}

// One line gives 56, or 64 when outlined because of the room for the label. Each further line adds
// the editor's line spacing: at 20 px, an outlined field of two lines is 84 high.
int TInputDecorator::fieldHeight(int width) const {
  const int extraLines = qMax(0, editorLines(editorWidth(width)) - 1);
  const int line = m_editor ? m_editor->fontMetrics().lineSpacing() : 20;
  const int container = kFieldContainerHeight + extraLines * line;
  return m_options.border == Border::outlined ? kFieldLabelReserve + container : container;
}

int TInputDecorator::belowHeight(int width) const {
  const QString text = belowText();
  // No room is kept for a text that is not there, so the field grows when an error appears.
  if (text.isEmpty()) return 0;
  const QFont f = TWidgetTheme::font(TWidgetTheme::theme(this).textTheme.bodySmall);
  const int padding = m_options.border == Border::outlined ? kFieldOutlinedPadding : kFieldUnderlinePadding;
  // Wraps at the width paintEvent uses, then caps the count. At a width of 240 an outlined field
  // wraps at 208; two lines of 16 px give 4 + 32 = 36.
  const int lines = qMin(lineCount(text, f, width - 2 * padding), m_error ? m_options.errorMaxLines : m_options.helperMaxLines);
  return kFieldBelowGap + lines * QFontMetrics(f).lineSpacing();
}

QSize TInputDecorator::sizeHint() const { return {240, heightForWidth(240)}; }
// Counts only the field itself, so in a tight layout the text below is what gives way.
QSize TInputDecorator::minimumSizeHint() const { return {120, fieldHeight(width())}; }
int TInputDecorator::heightForWidth(int width) const { return fieldHeight(width) + belowHeight(width); }

QRectF TInputDecorator::borderRect() const {
  const int top = m_options.border == Border::outlined ? kFieldLabelReserve : 0;
  return QRectF(0.5, top + 0.5, width() - 1.0, fieldHeight(width()) - top - 1.0);
}

void TInputDecorator::placeEditor() {
  if (!m_editor) return;
  const QRectF box = borderRect();
  const bool outlined = m_options.border == Border::outlined;
  int left = outlined ? kFieldOutlinedPadding : kFieldUnderlinePadding;
  if (m_options.prefixIcon) left = kFieldPrefixWidth + (outlined ? 4 : 0);
  int right = outlined ? kFieldOutlinedPadding : kFieldUnderlinePadding;
  if (m_options.suffix) {
    const QSize s = m_options.suffix->sizeHint();
    right = s.width() + (outlined ? 4 : 0);
    // In an outlined field 240 wide, a suffix of 40 × 40 lies at x = 239 - 44 = 195, which keeps
    // it 4 px off the border, and at y = 36 - 20 = 16.
    m_options.suffix->setGeometry(int(box.right()) - right + (outlined ? 0 : 0), int(box.center().y() - s.height() / 2.0),
                                  s.width(), s.height());
  }
  const int lineHeight = m_editor->fontMetrics().lineSpacing() + 4;
  const int lines = editorLines(editorWidth(width()));
  const int height = lines * m_editor->fontMetrics().lineSpacing() + 6;
  int top;
  // A single outlined line is centred in the box, while several start at a fixed distance from its
  // top so that they grow downwards. An underlined field starts at 24, below its floating label.
  if (outlined) top = lines == 1 ? int(box.center().y() - lineHeight / 2.0) : int(box.top()) + 14;
  else top = int(box.top()) + 24;
  m_editor->setGeometry(left, top, qMax(10, width() - left - right), lines == 1 ? lineHeight : height);
}

void TInputDecorator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeEditor();
}

bool TInputDecorator::eventFilter(QObject* watched, QEvent* event) {
  // Both the label's place and the line's colour depend on the editor's focus, and the decorator
  // gets no focus event of its own for that. The event is only watched and goes on to the editor.
  if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

void TInputDecorator::mousePressEvent(QMouseEvent* event) {
  // A click on the label or the padding lands on the decorator, so it hands the focus to the
  // editor.
  if (m_editor && m_editor->isEnabled()) m_editor->setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

void TInputDecorator::changeEvent(QEvent* event) {
  // The editor's text colour is written into its style sheet, which has to be built again for the
  // other state.
  if (event->type() == QEvent::EnabledChange) applyTheme();
  if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
  QWidget::changeEvent(event);
}

void TInputDecorator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TThemeData& theme = TWidgetTheme::theme(this);
  const TColorScheme& s = theme.colorScheme;
  const bool focused = m_editor && m_editor->hasFocus();
  const bool hovered = underMouse();
  const bool outlined = m_options.border == Border::outlined;
  const QRectF box = borderRect();

  QColor line = s.outline;
  double lineWidth = 1;
  QColor labelColour = s.onSurfaceVariant;
  // The first state that applies wins: disabled, error, focus, hover. A field with an error
  // therefore stays in the error colour while focused and only gets the thicker line.
  if (!isEnabled()) {
    line = withOpacity(s.onSurface, 0.12);
    labelColour = disabledColor(this);
  } else if (m_error) {
    line = s.error;
    labelColour = s.error;
    lineWidth = focused ? 2 : 1;
  } else if (focused) {
    line = s.primary;
    labelColour = s.primary;
    lineWidth = 2;
  } else if (hovered) {
    line = s.onSurface;
  }

  // The label: resting inside while empty, else floating small above the text.
  const bool floating = isLabelFloating();
  const QString label = m_options.label.tr();
  const QFont small = TWidgetTheme::font(theme.textTheme.bodySmall);
  const QFont large = TWidgetTheme::font(theme.textTheme.bodyLarge);
  // The same left inset as in placeEditor(), so that label and text line up.
  const int textLeft = m_options.prefixIcon ? kFieldPrefixWidth + (outlined ? 4 : 0) : (outlined ? kFieldOutlinedPadding : kFieldUnderlinePadding);
  const double floatingWidth = QFontMetricsF(small).horizontalAdvance(label);

  if (outlined) {
    QPainterPath border;
    const double r = 4;
    if (floating && !label.isEmpty()) {
      // The top line leaves a gap for the floating label.
      const double gapStart = 12 - 4;
      const double gapEnd = 12 + floatingWidth + 4;
      // Runs counter-clockwise from the left end of the gap round to its right end and stays open
      // there. The label starts at 12 with 4 px free on both sides: a width of 40 leaves the line
      // open from 8 to 56. The qMin stops a long label from pushing the end past the right corner.
      border.moveTo(box.left() + gapStart, box.top());
      border.lineTo(box.left() + r, box.top());
      border.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 90, 90);
      border.lineTo(box.left(), box.bottom() - r);
      border.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 180, 90);
      border.lineTo(box.right() - r, box.bottom());
      border.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 270, 90);
      border.lineTo(box.right(), box.top() + r);
      border.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 0, 90);
      border.lineTo(box.left() + qMin(gapEnd, box.width() - r), box.top());
    } else {
      border.addRoundedRect(box, r, r);
    }
    p.setPen(QPen(line, lineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(border);
  } else {
    // The lower edge stays put and the line thickens upwards, so nothing moves when the field gets
    // the focus.
    p.fillRect(QRectF(0, box.bottom() + 1 - lineWidth, width(), lineWidth), line);
  }

  if (m_options.prefixIcon) {
    // Drawn for the screen's pixel ratio to stay sharp. At 24 px wide from x = 12 it sits in the
    // middle of the 48 px kept for it.
    const QPixmap icon = m_options.prefixIcon->pixmap(isEnabled() ? s.onSurfaceVariant : disabledColor(this), 24,
                                                      devicePixelRatioF());
    p.drawPixmap(QPointF(12, box.center().y() - 12), icon);
  }

  p.setPen(labelColour);
  if (floating) {
    p.setFont(small);
    const QFontMetricsF fm(small);
    if (outlined) {
      // Places the baseline so that the letters straddle the border line: with an ascent of 12 it
      // lies 5 px below the line, and the text fills the gap.
      p.drawText(QPointF(12, box.top() + fm.ascent() / 2 - 1), label);
    } else {
      p.drawText(QPointF(textLeft, 6 + fm.ascent()), label);
    }
  } else {
    p.setFont(large);
    const QFontMetricsF fm(large);
    const QRectF editorRect = m_editor ? QRectF(m_editor->geometry()) : box;
    // Centres the resting label on the editor, where the typed text will be: with an ascent of 15
    // and a descent of 5 the baseline is 5 px below the middle.
    const double baseline = editorRect.center().y() + (fm.ascent() - fm.descent()) / 2;
    p.drawText(QPointF(textLeft, baseline), fm.elidedText(label, Qt::ElideRight, width() - textLeft - 16));
  }

  const QString below = belowText();
  if (!below.isEmpty()) {
    p.setFont(small);
    p.setPen(m_error ? s.error : (isEnabled() ? s.onSurfaceVariant : disabledColor(this)));
    const int padding = outlined ? kFieldOutlinedPadding : kFieldUnderlinePadding;
    const int field = fieldHeight(width());
    const QRectF area(padding, field + kFieldBelowGap, width() - 2 * padding, height() - field - kFieldBelowGap);
    p.save();
    // The whole text is drawn even if belowHeight() capped its lines; the clip cuts off what the
    // height has no room for.
    p.setClipRect(area);
    p.drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, below);
    p.restore();
  }
}

// ------------------------------------------------------------------------------------------------ TTextField

QWidget* TTextField::makeEditor(const Options& options) {
  // The number of lines decides the editor's class. The obscure and digitsOnly options are applied
  // to the one-line editor below.
  if (options.maxLines > 1) {
    auto* area = new QPlainTextEdit();
    area->setFrameShape(QFrame::NoFrame);
    // Otherwise Tab would put a tab character into the text and the keyboard could not leave the
    // field.
    area->setTabChangesFocus(true);
    area->setPlainText(options.initialValue);
    area->setReadOnly(options.readOnly);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->document()->setDocumentMargin(0);
    return area;
  }
  auto* line = options.readOnly ? new TFieldElidedLine() : new QLineEdit();
  line->setFrame(false);
  // Set before the constructor connects any signal, so the initial value does not count as a
  // change.
  line->setText(options.initialValue);
  line->setReadOnly(options.readOnly);
  if (options.obscure) line->setEchoMode(QLineEdit::Password);
  if (options.digitsOnly) {
    // The * accepts an empty text too, so the field can be cleared.
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
    line->setInputMethodHints(Qt::ImhDigitsOnly);
  }
  return line;
}

TInputDecorator::Options TTextField::decoratorOf(const Options& options) {
  return {.label = options.label,
          .border = options.border,
          .prefixIcon = options.prefixIcon,
          .suffix = options.suffix,
          .helperMaxLines = options.helperMaxLines,
          .errorMaxLines = options.errorMaxLines};
}

TTextField::TTextField(Options options, QWidget* parent)
    : TInputDecorator(makeEditor(options), decoratorOf(options), parent), m_fieldOptions(std::move(options)) {
  // One of the two casts succeeds, as makeEditor() returns one class or the other; text() and
  // setText() rely on that. The options could be moved into the member only because the base
  // class, which reads them, is initialised first.
  m_line = qobject_cast<QLineEdit*>(editor());
  m_area = qobject_cast<QPlainTextEdit*>(editor());
  if (m_fieldOptions.helper) setHelperText(m_fieldOptions.helper);
  setEnabled(m_fieldOptions.enabled);
  if (m_line) {
    connect(m_line, &QLineEdit::textChanged, this, [this](const QString& t) {
      // Runs for setText() as well as for typing, with the callback before the signal.
      if (m_fieldOptions.onChanged) m_fieldOptions.onChanged(t);
      emit textChanged(t);
      if (m_line->isReadOnly()) {  // a read-only text may take another line
        updateGeometry();
        placeEditor();
      }
      update();
    });
    connect(m_line, &QLineEdit::returnPressed, this, [this] {
      if (m_fieldOptions.onSubmitted) m_fieldOptions.onSubmitted(text());
      emit submitted(text());
    });
  }
  if (m_area) {
    connect(m_area, &QPlainTextEdit::textChanged, this, [this] {
      const QString t = text();
      if (m_fieldOptions.onChanged) m_fieldOptions.onChanged(t);
      emit textChanged(t);
      update();
    });
    TWidgetTheme::watch(m_area, [this] {
      m_area->verticalScrollBar()->setStyleSheet(TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(this)));
    });
  }
  if (m_fieldOptions.autofocus) editor()->setFocus(Qt::OtherFocusReason);
}

QString TTextField::text() const { return m_line ? m_line->text() : m_area->toPlainText(); }

void TTextField::setText(const QString& value) {
  if (m_line) m_line->setText(value);
  else m_area->setPlainText(value);
}

bool TTextField::validate() {
  if (!m_fieldOptions.validator) {
    setErrorText(std::nullopt);
    return true;
  }
  // An empty optional from the validator means the text is valid, and storing it clears an earlier
  // error.
  const std::optional<TTranslatable> error = m_fieldOptions.validator(text());
  setErrorText(error);
  return !error.has_value();
}

bool TTextField::hasContent() const { return !text().isEmpty(); }

int TTextField::editorLines(int width) const {
  // TFieldElidedLine has no Q_OBJECT, so qobject_cast could not tell it from a plain QLineEdit.
  // Other editors keep the height of maxLines whatever they contain.
  if (const auto* line = dynamic_cast<const TFieldElidedLine*>(m_line)) return line->linesAt(width);
  return qMax(1, m_fieldOptions.maxLines);
}

bool TTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor() && event->type() == QEvent::MouseButtonRelease && m_fieldOptions.onTap) m_fieldOptions.onTap();
  // A field that only opens a picker opens it from the keyboard as well, as a tap does.
  if (watched == editor() && event->type() == QEvent::KeyPress && m_fieldOptions.readOnly && m_fieldOptions.onTap) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    // Enter on the number pad carries KeypadModifier, which is allowed; with Ctrl, Alt or Shift
    // the key is left to the editor.
    if (opens && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // A key held down opens the picker once; its repeats are still consumed here.
      if (!key->isAutoRepeat()) m_fieldOptions.onTap();
      event->accept();
      return true;
    }
  }
  // A field with an Enter of its own keeps it: a dialog around it must not press its default button as well.
  if (watched == m_line && event->type() == QEvent::KeyPress && hasSubmitAction()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Calling event() directly goes round the event filters, so this filter is not entered a
      // second time.
      static_cast<QObject*>(m_line)->event(event);  // the line edit emits returnPressed, the field `submitted`
      event->accept();  // the line edit leaves it ignored, which would hand it on to the parents
      return true;
    }
  }
  return TInputDecorator::eventFilter(watched, event);
}

bool TTextField::hasSubmitAction() const {
  // Counts listeners to the signal too, so a field without a callback still keeps its Enter when
  // someone is connected, as TFormTextField is.
  return bool(m_fieldOptions.onSubmitted) || isSignalConnected(QMetaMethod::fromSignal(&TTextField::submitted));
}

// ----------------------------------------------------------------------------------------------------- TForm

TForm::TForm(std::initializer_list<TTextField*> fields) {
  for (TTextField* field : fields) add(field);
}

// The form does not own its fields: they are held as QPointer, and validate() skips those already
// destroyed.
void TForm::add(TTextField* field) { m_fields.append(field); }

bool TForm::validate() {
  bool valid = true;
  for (const QPointer<TTextField>& field : m_fields) {
    // Goes on after a failure so that every invalid field shows its error, not just the first.
    if (field && !field->validate()) valid = false;
  }
  return valid;
}

// ------------------------------------------------------------------------------------------- TFormTextField

TFormTextField::TFormTextField(Options options, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (options.leadingIcon) {
    auto* icon = options.leadingIcon->build(std::nullopt, 24, this);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addSpacing(kFieldLeadingGap);
  }
  m_field = new TTextField({.label = options.label,
                            .border = TInputDecorator::Border::underline,
                            .validator = options.validator,
                            .maxLines = options.maxLines,
                            .readOnly = options.readOnly,
                            .enabled = options.enabled,
                            .autofocus = options.autofocus,
                            .digitsOnly = options.digitsOnly,
                            .initialValue = options.initialValue,
                            .onChanged = options.onChanged,
                            .onTap = options.onTap},
                           this);
  row->addWidget(m_field, 1);
  setFocusProxy(m_field);
  // Enter moves on to the next field.
  if (QLineEdit* line = m_field->lineEdit()) {
    // Only for a one-line field, since Enter starts a new line in a text area.
    connect(m_field, &TTextField::submitted, this, [line] {
      // As Tab does, so that a modal dialog keeps the keyboard inside.
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      // Handled before sendEvent returns, so the event can live on the stack.
      QApplication::sendEvent(line, &tab);
    });
  }
}

// ---------------------------------------------------------------------------------------- TAuthFormTextField

TTextField::Options TAuthFormTextField::fieldOf(const Options& options) {
  return {.label = options.label,
          .border = Border::outlined,
          .validator = options.validator,
          .prefixIcon = options.prefixIcon,
          .suffix = options.suffixButton,
          .obscure = options.obscure,
          .autofocus = options.autofocus,
          .initialValue = options.initialValue,
          .onChanged = options.onChanged,
          .onSubmitted = options.onSubmitted};
}

TAuthFormTextField::TAuthFormTextField(Options options, QWidget* parent) : TTextField(fieldOf(options), parent) {}

void TAuthFormTextField::setObscure(bool obscure) {
  // Changes only how the characters are drawn; text() returns the real text in both modes.
  if (lineEdit()) lineEdit()->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}
