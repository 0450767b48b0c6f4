/*
 * Builds both link dialogs and handles their buttons. The created link sits in a themed box as
 * wrapping text that reports its own height, and its buttons close the dialog before they confirm
 * or share, so whatever they still need is taken from the dialog first. The lifetime dialog turns
 * a number and a unit into whole days, compares them with its limit and either closes with the
 * days or shows an error. Every edit of the number or unit clears that error, and one setter keeps
 * the stored error and its widgets in step.
 */
#include "features/import_export/ui/share_link.dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>
#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/native_plugins/native_plugins.h"
#include "features/import_export/ui/share_export_view.strings.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

// The rounded box behind the link, in the highest surface-container colour.
class TLinkBox : public QWidget {
 public:
  // The layout makes the box the parent of `child`, so the box deletes it. The theme watch only
  // asks for a repaint, because the fill colour is read anew in paintEvent and not stored.
  explicit TLinkBox(QWidget* child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(child);
    TWidgetTheme::watch(this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TColorScheme& scheme = TWidgetTheme::scheme(this);
    // A scheme may leave the container colour unset, and an invalid colour would not give the
    // intended fill, so the plain surface colour stands in.
    const QColor fill = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, fill);
  }
};

// The link as selectable text that wraps anywhere: a link has no blanks to wrap at, and a selection copies it
// without the breaks.
class TLinkText : public QTextEdit {
 public:
  // Both scroll bars are off, so text that does not fit could not be reached by them. The widget
  // therefore depends on its layout giving it the height that heightForWidth reports, and the size
  // policy must announce that dependence.
  explicit TLinkText(const QString& link) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameStyle(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setPlainText(link);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Font and colours both come from the theme, and a new font changes the line breaks, so the
    // layout is told to ask for the size again. The transparent base lets the fill of the
    // surrounding box show through.
    TWidgetTheme::watch(this, [this] {
      const TThemeData& theme = TWidgetTheme::theme(this);
      const TTextStyle style = theme.textTheme.bodySmall.copyWith(QStringLiteral("monospace"));
      setFont(TWidgetTheme::font(style));
      QPalette colours = palette();
      colours.setColor(QPalette::Base, Qt::transparent);
      colours.setColor(QPalette::Text, TWidgetTheme::textColor(style, theme.colorScheme.onSurface));
      setPalette(colours);
      updateGeometry();
    });
  }
  bool hasHeightForWidth() const override { return true; }
  // Measures a copy of the document, because setting a text width on the live one would disturb
  // the layout on screen. The copy gets the widget's font explicitly, and the height is rounded up
  // so the last line is not cut: 33.2 becomes 34.
  int heightForWidth(int width) const override {
    std::unique_ptr<QTextDocument> measured(document()->clone());
    measured->setDefaultFont(font());
    measured->setTextWidth(width);
    return qCeil(measured->size().height());
  }
  // Wants one line where the link fits, with 4 pixels to spare, but no more than 400 pixels. A
  // link 250 pixels wide asks for 254; one of 900 asks for 400 and the height of its wrapped
  // lines.
  QSize sizeHint() const override {
    const int width = qMin(fontMetrics().horizontalAdvance(toPlainText()) + 4, 400);
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override { return {80, fontMetrics().height()}; }

 protected:
  // The base class lays the text out first. A new width can change the number of lines, so the
  // layout is asked again when the height no longer matches; the comparison avoids a request after
  // every resize.
  void resizeEvent(QResizeEvent* event) override {
    QTextEdit::resizeEvent(event);
    if (height() != heightForWidth(width())) updateGeometry();
  }
};

// The switch has no default, so a compiler can warn when a new unit lacks a label. The return
// after it only serves a value outside the enumeration.
TTranslatable shareDurationUnitLabel(TDurationUnit unit) {
  switch (unit) {
    case TDurationUnit::hours: return TShareExportViewStrings::duration_hours;
    case TDurationUnit::days: return TShareExportViewStrings::duration_days;
    case TDurationUnit::weeks: return TShareExportViewStrings::duration_weeks;
    case TDurationUnit::months: return TShareExportViewStrings::duration_months;
    case TDurationUnit::years: return TShareExportViewStrings::duration_years;
  }
  return TShareExportViewStrings::duration_days;
}

}  // namespace

// --- the created link ---

TImportLinkCreatedDialog::TImportLinkCreatedDialog(QString link, std::optional<QString> note, TErrorService* messages,
                                                   QWidget* parent)
    : TDialog(TDialog::titleText(TShareExportViewStrings::link_created), new QWidget, {}, {}, parent),
      m_link(std::move(link)),
      m_messages(messages) {
  // The base class was given an empty widget as content and no actions. Both are filled here,
  // because the button callbacks need `this` and the buttons are kept as members.
  auto* column = new QVBoxLayout(content());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new TLinkBox(new TLinkText(m_link)));
  if (note) {
    column->addSpacing(12);
    auto* noteText = new TText(asTranslatable(*note), TText::role(&TTextTheme::bodySmall), [](const TThemeData& theme) {
      return theme.colorScheme.onSurfaceVariant.isValid() ? theme.colorScheme.onSurfaceVariant : theme.colorScheme.onSurface;
    });
    noteText->setWordWrap(true);
    column->addWidget(noteText);
  }
  m_cancel = new TDialogButton(
      {.label = TTranslatable(TGeneralStrings::cancel), .onPressed = [this] { TDialog::close(this); }, .outlined = true});
  m_share = new TDialogButton({.label = TTranslatable(TGeneralStrings::share),
                               .icon = TIcon::material(0xe80d),  // share
                               .onPressed = [this] { shareLink(); }});
  m_copy = new TDialogButton({.label = TTranslatable(TGeneralStrings::copy),
                              .icon = TIcon::material(0xe14d),  // content_copy
                              .onPressed = [this] { copyLink(); }});
  setActions({m_cancel, m_share, m_copy});
}

// The lambda copies the link and the note, so it does not depend on the caller's references.
// `messages` is copied only as a pointer, so the service must live until the dialog is done with
// it.
QFuture<QVariant> TImportLinkCreatedDialog::show(QWidget* context, const QString& link, const std::optional<QString>& note,
                                                 TErrorService* messages) {
  return TDialog::show(context, [=] { return new TImportLinkCreatedDialog(link, note, messages); });
}

void TImportLinkCreatedDialog::copyLink() {
  QGuiApplication::clipboard()->setText(m_link);
  // Chosen before the dialog closes, so that no member is read afterwards. The confirmation is
  // then posted through this local pointer.
  TErrorService* messages = m_messages ? m_messages : &msgService();
  TDialog::close(this);
  messages->sendInfo(TShareExportViewStrings::link_copied_to_clipboard);
}

void TImportLinkCreatedDialog::shareLink() {
  // A copy, because the link is still needed after the dialog has been closed.
  const QString link = m_link;
  TDialog::close(this);
  // Without a registered service, do what this system's does: the link goes to the clipboard.
  if (auto plugin = nativePlugins().plugin<TSharePlugin>()) plugin->share(link, {});
  else QGuiApplication::clipboard()->setText(link);
}

// --- the web link's lifetime ---

TWebLinkDurationDialog::TWebLinkDurationDialog(int maxDays, QWidget* parent)
    : TDialog(TDialog::titleText(TShareExportViewStrings::duration_title), new QWidget, {}, {}, parent),
      m_maxDays(maxDays) {
  auto* column = new QVBoxLayout(content());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // Starts at 30, which with the preselected unit means 30 days. Typing removes an old error at
  // once, and Enter does the same as the submit button.
  m_count = new TTextField({.border = TInputDecorator::Border::outlined,
                            .digitsOnly = true,
                            .initialValue = QStringLiteral("30"),
                            .onChanged = [this](const QString&) { setError(std::nullopt); },
                            .onSubmitted = [this](const QString&) { _onSubmit(); }});
  m_count->setFixedWidth(80);
  m_count->lineEdit()->setMaxLength(4);
  m_count->lineEdit()->setAlignment(Qt::AlignCenter);
  row->addWidget(m_count);
  QList<TDropdownItem> units;
  // Each item carries the number of its enumerator, and the change handler casts that number back,
  // so items and enumeration must use the same values.
  for (const TDurationUnit unit : {TDurationUnit::hours, TDurationUnit::days, TDurationUnit::weeks,
                                   TDurationUnit::months, TDurationUnit::years})
    units.append({static_cast<int>(unit), shareDurationUnitLabel(unit)});
  m_unit = new TDropdownButton({.items = units,
                                .value = static_cast<int>(TDurationUnit::days),
                                .onChanged = [this](const QVariant& value) {
                                  setUnit(static_cast<TDurationUnit>(value.toInt()));
                                }});
  row->addWidget(m_unit, 1);
  column->addLayout(row);
  // The gap is a widget and not layout spacing, so it can be hidden together with the error text.
  m_errorGap = new QWidget;
  m_errorGap->setFixedHeight(8);
  column->addWidget(m_errorGap);
  m_errorText = new TText(TTranslatable(), [](const TThemeData& theme) { return theme.textTheme.bodyMedium.copyWith({}, 12.0); },
                          [](const TThemeData& theme) { return theme.colorScheme.error; });
  m_errorText->setWordWrap(true);
  column->addWidget(m_errorText);
  m_cancel = new TDialogButton(
      {.label = TTranslatable(TGeneralStrings::cancel), .onPressed = [this] { TDialog::close(this); }, .outlined = true});
  m_submit = new TDialogButton(
      {.label = TTranslatable(TShareExportViewStrings::create_web_link), .onPressed = [this] { _onSubmit(); }});
  setActions({m_cancel, m_submit});
  // Now that the gap and the error text exist, this hides both for the first display.
  setError(std::nullopt);
}

QFuture<QVariant> TWebLinkDurationDialog::show(QWidget* context, int maxDays) {
  return TDialog::show(context, [maxDays] { return new TWebLinkDurationDialog(maxDays); });
}

// Surrounding blanks are ignored; text that is not a number, zero and negative numbers give no
// result. Hours round up to whole days, so 1 and 24 hours give 1 day and 25 hours give 2. A month
// counts as 30 days and a year as 365, so 3 months are 90 days. Even 99999 years are 36,499,635
// days, which fits an int.
std::optional<int> TWebLinkDurationDialog::_computeTtlDays(const QString& count, TDurationUnit unit) {
  bool ok = false;
  const qlonglong n = count.trimmed().toLongLong(&ok);
  // The field takes four digits; a longer text (pasted, or from a caller) must not overflow the days.
  if (!ok || n <= 0 || n > 99999) return std::nullopt;
  switch (unit) {
    case TDurationUnit::hours: return static_cast<int>((n + 23) / 24);
    case TDurationUnit::days: return static_cast<int>(n);
    case TDurationUnit::weeks: return static_cast<int>(n * 7);
    case TDurationUnit::months: return static_cast<int>(n * 30);
    case TDurationUnit::years: return static_cast<int>(n * 365);
  }
  return std::nullopt;
}

// Years are tried before months, and only an exact multiple counts: 730 gives 2 years, 90 gives 3
// months, and 45 stays 45 days. The size checks keep 0 out of the first two cases, as 0 is
// divisible by both.
QString TWebLinkDurationDialog::_maxDaysLabel(int maxDays) {
  if (maxDays >= 365 && maxDays % 365 == 0)
    return QString::number(maxDays / 365) + QLatin1Char(' ') + TTranslatable(TShareExportViewStrings::duration_years).tr();
  if (maxDays >= 30 && maxDays % 30 == 0)
    return QString::number(maxDays / 30) + QLatin1Char(' ') + TTranslatable(TShareExportViewStrings::duration_months).tr();
  return QString::number(maxDays) + QLatin1Char(' ') + TTranslatable(TShareExportViewStrings::duration_days).tr();
}

void TWebLinkDurationDialog::setCount(const QString& text) { m_count->setText(text); }

// Serves both the dropdown's own change handler and callers from code. The comparison writes to
// the dropdown only when it shows another unit, so a choice made there is not set a second time.
void TWebLinkDurationDialog::setUnit(TDurationUnit unit) {
  m_selectedUnit = unit;
  if (m_unit->value().toInt() != static_cast<int>(unit)) m_unit->setValue(static_cast<int>(unit));
  setError(std::nullopt);
}

// The limit is compared in days, after rounding, and the limit itself is allowed. With a maximum
// of 30, 720 hours close the dialog with 30, while 721 hours become 31 days and show the limit. On
// an error the dialog stays open and the input is kept.
void TWebLinkDurationDialog::_onSubmit() {
  const std::optional<int> days = _computeTtlDays(m_count->text(), m_selectedUnit);
  if (!days || *days < 1) {
    setError(TTranslatable(TShareExportViewStrings::duration_invalid));
    return;
  }
  if (*days <= m_maxDays) {
    TDialog::close(this, *days);
    return;
  }
  setError(TTranslatable(TShareExportViewStrings::duration_max_exceeded)
               .applyArgs({{QStringLiteral("max"), _maxDaysLabel(m_maxDays)}}));
}

// The error is stored untranslated and turned into text on each call.
std::optional<QString> TWebLinkDurationDialog::errorText() const {
  if (!m_error) return std::nullopt;
  return m_error->tr();
}

// The error is stored before the early return, so errorText() is right even while the widgets are
// missing. Showing or hiding the two widgets changes the height the dialog needs, hence the
// geometry update at the end.
void TWebLinkDurationDialog::setError(std::optional<TTranslatable> error) {
  m_error = std::move(error);
  if (!m_errorText) return;  // the field's first text arrives while the dialog is built
  m_errorText->setTranslatable(m_error.value_or(TTranslatable()));
  m_errorText->setVisible(m_error.has_value());
  m_errorGap->setVisible(m_error.has_value());
  updateGeometry();
}
