/*
 * Shows the section choice and the progress view in one dialog and switches between them while the
 * report is built. Ticking a row writes straight into m_selection, and pressOk() hands that
 * selection to the build callback after a short delay. The outcome either closes the dialog with
 * the report or brings the rows back with an error. Two flags, m_generating and m_hasError, decide
 * what is visible, and refresh() has to run after either changes.
 */
#include "features/pdf_report/ui/pdf_content_selection.dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "astro/chart/chart.strings.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/timer.h"
#include "features/pdf_report/pdf_report.strings.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

// A compact check row: the box, then the label; a click anywhere on the row flips it.
class TPdfCheckRow : public QAbstractButton {
 public:
  // The label ignores the mouse so that clicks on the text reach the button beneath it. The left
  // margin of 36 keeps the text clear of the box, which is painted from x = 6 to 24.
  TPdfCheckRow(TTranslatable label, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    m_label = new TText(std::move(label), TText::role(&TTextTheme::bodyMedium), TText::onSurface(), this);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(36, 4, 0, 4);
    row->addWidget(m_label, 1);
    // The box takes its colours from the theme at paint time, so a theme change needs a repaint.
    TWidgetTheme::watch(this, [this] { update(); });
  }
  // The 8 stands for the layout's margins of 4 above and below. A label 20 high would need 28 and
  // gets the minimum of 32; one 40 high gets 48.
  QSize sizeHint() const override { return {36 + m_label->sizeHint().width(), std::max(32, m_label->sizeHint().height() + 8)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TColorScheme& s = TWidgetTheme::scheme(this);
    // Centred vertically: in a row 32 high the box spans y = 7 to 25.
    const QRectF box(6, height() / 2.0 - 9, 18, 18);
    if (isChecked()) {
      QPainterPath fill;
      fill.addRoundedRect(box, 2, 2);
      p.fillPath(fill, s.primary);
      QPainterPath tick;
      // In that row the tick runs from (10, 16) down to (13.5, 20.5) and up to (20.5, 12).
      tick.moveTo(box.left() + 4, box.center().y());
      tick.lineTo(box.left() + 7.5, box.bottom() - 4.5);
      tick.lineTo(box.right() - 3.5, box.top() + 5);
      p.setPen(QPen(s.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(tick);
    } else {
      p.setPen(QPen(s.onSurfaceVariant, 2));
      // Pulled in by 1 because the pen is 2 wide and centred on the line, so the outline stays
      // within the 18 by 18 box.
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
  }

 private:
  TText* m_label;
};

}  // namespace

TPdfContentSelectionDialog::TPdfContentSelectionDialog(BuildOperation onBuild, QWidget* parent)
    : TDialog(TDialog::titleText(TPdfReportStrings::select_content), new QWidget, {}, {}, parent),
      m_onBuild(std::move(onBuild)) {
  // One of the two views shows; a hidden one takes no room.
  auto* views = new QVBoxLayout(content());
  views->setContentsMargins(0, 0, 0, 0);

  auto* choosing = new QWidget;
  auto* column = new QVBoxLayout(choosing);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The error must stay the column's first item and the spacing its second: refresh() finds the
  // spacing by index 1.
  m_error = new TText(TPdfReportStrings::pdf_generation_failed,
                      [](const TThemeData& theme) {
                        TTextStyle style = theme.textTheme.bodyMedium;
                        style.fontSize = 13;
                        return style;
                      },
                      [](const TThemeData& theme) { return theme.colorScheme.error; });
  m_error->setWordWrap(true);
  column->addWidget(m_error);
  column->addSpacing(12);
  // The order must match the field pointers below and the values in setSelection(), since all
  // three are joined by index alone. Index 3, for example, is the aspect list in each.
  const QList<TTranslatable> labels{TPdfReportStrings::horoscope_data, TChartStrings::chart,
                                    TChartStrings::positions,         TChartStrings::aspect_list,
                                    TChartStrings::aspectarium,       TChartStrings::weights};
  for (int i = 0; i < labels.size(); ++i) {
    auto* row = new TPdfCheckRow(labels[i]);
    connect(row, &QAbstractButton::toggled, this, [this, i](bool on) {
      bool* fields[] = {&m_selection.horoscopeData, &m_selection.chart,      &m_selection.positionList,
                        &m_selection.aspectList,    &m_selection.aspectGrid, &m_selection.weights};
      *fields[i] = on;
    });
    m_boxes.append(row);
    column->addWidget(row);
  }
  views->addWidget(choosing);
  m_choosing = choosing;

  auto* generating = new QWidget;
  auto* progress = new QVBoxLayout(generating);
  progress->setContentsMargins(0, 16, 0, 16);
  progress->setSpacing(16);
  progress->addWidget(new TLoadingIndicator(40), 0, Qt::AlignHCenter);
  progress->addWidget(new TText(TPdfReportStrings::generating_pdf), 0, Qt::AlignHCenter);
  views->addWidget(generating);
  m_generatingView = generating;

  m_buttons = {new TDialogButton({.label = TTranslatable(TGeneralStrings::cancel),
                                  .onPressed = [this] { TDialog::close(this); },
                                  .outlined = true}),
               new TDialogButton({.label = TTranslatable(TGeneralStrings::ok), .onPressed = [this] { pressOk(); }})};
  setActions(m_buttons);
  // Brings the rows in line with the default selection and, through refresh(), hides the progress
  // view and the error from the start.
  setSelection(m_selection);
}

QFuture<QVariant> TPdfContentSelectionDialog::show(QWidget* context, BuildOperation onBuild) {
  // Not dismissible: while the report is made, going back must not close the dialog.
  return TDialog::show(context, [onBuild] { return new TPdfContentSelectionDialog(onBuild); }, std::nullopt, false);
}

// The selection is stored before the boxes change. Each setChecked() that flips a box emits
// toggled, whose handler writes the same value back into m_selection, so nothing is lost on the
// way.
void TPdfContentSelectionDialog::setSelection(const TPdfContentSelection& selection) {
  m_selection = selection;
  const bool values[] = {selection.horoscopeData, selection.chart,      selection.positionList,
                         selection.aspectList,    selection.aspectGrid, selection.weights};
  for (int i = 0; i < m_boxes.size(); ++i) m_boxes[i]->setChecked(values[i]);
  refresh();
}

void TPdfContentSelectionDialog::refresh() {
  m_choosing->setVisible(!m_generating);
  m_generatingView->setVisible(m_generating);
  m_error->setVisible(m_hasError);
  // The spacing under the error follows it.
  if (auto* column = qobject_cast<QVBoxLayout*>(m_choosing->layout()))
    if (auto* spacer = column->itemAt(1)->spacerItem())
      spacer->changeSize(0, m_hasError ? 12 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  // No buttons while generating; the dialog keeps them for a retry.
  for (QWidget* button : m_buttons) button->setVisible(!m_generating);
  updateGeometry();
}

// The flag is set before the delay begins, so a second press during those 50 ms returns at once,
// as does a press with no section chosen. Clearing m_hasError removes the message of an earlier
// failed attempt.
void TPdfContentSelectionDialog::pressOk() {
  if (m_generating || !m_selection.any()) return;
  logger().ui().d(QStringLiteral("[PDF] OK pressed – starting generation"));
  m_generating = true;
  m_hasError = false;
  refresh();
  // A moment for the indicator to show before the UI thread is busy with the first phase.
  TTimer::singleShot(50, this, [this] {
    logger().ui().d(QStringLiteral("[PDF] invoking onBuild callback"));
    // The selection is read when the timer fires, not when OK is pressed.
    QFuture<TPdfReport> built = guarded<TPdfReport>([this] { return m_onBuild(m_selection); });
    continueWhileAlive(built, this, [this](QFuture<TPdfReport> done) {
      if (const auto error = errorOf(done)) {
        logger().ui().w(QStringLiteral("[PDF] generation failed: ") + errorText(error));
        // Back to the choice: m_selection and the boxes were not touched, so OK can start another
        // build with the same sections.
        m_generating = false;
        m_hasError = true;
        refresh();
        return;
      }
      if (done.isCanceled()) return;
      const TPdfReport report = done.result();
      logger().ui().d(QStringLiteral("[PDF] onBuild returned ") + QString::number(report.bytes.size()) +
                 QStringLiteral(" bytes"));
      // The report travels in a QVariant, so whoever called show() has to unpack it as a
      // TPdfReport.
      TDialog::close(this, QVariant::fromValue(report));
    });
  });
}
