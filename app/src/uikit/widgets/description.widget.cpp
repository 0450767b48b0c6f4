/*
 * Frames content in a bordered box with a close button and takes its visibility from the app
 * settings. A click on the button does not hide the box directly: it toggles the key in the
 * settings, whose change signal runs refresh, and that compares the key with the dismissed ones.
 * Boxes that share a key and a notifier therefore follow each other. The static builders turn one
 * or several texts into labels and hand them to the constructor as content.
 */
#include "uikit/widgets/description.widget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_settings/app_settings.notifier.h"
#include "uikit/design/design.h"
#include "uikit/design/design_context.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {
constexpr int kMargin = 16, kPadding = 12, kRadius = 8;

QLabel* bodyLabel(const TTranslatable& text) {
  // With the design the text follows the language and the light/dark mode by itself.
  if (hasDesign()) {
    auto* label = new TText(text, TText::role(&TTextTheme::bodyMedium));
    label->setWordWrap(true);
    return label;
  }
  auto* label = new QLabel(text.tr());
  label->setWordWrap(true);
  // The label is the connection's context, so the connection ends with it. The text is captured by
  // value because the caller's reference may be gone when the language changes.
  QObject::connect(&TLocalization::instance(), &TLocalization::localeChanged, label, [label, text] { label->setText(text.tr()); });
  return label;
}
}  // namespace

TDescription::TDescription(QString key, QWidget* content, AppSettingsNotifier* settings, QWidget* parent)
    : QWidget(parent), m_key(std::move(key)), m_settings(settings ? settings : &readProvider(appSettingsProvider)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kMargin, 0, kMargin, 0);
  m_box = new QWidget(this);
  outer->addWidget(m_box);
  auto* grid = new QGridLayout(m_box);
  grid->setContentsMargins(kPadding, kPadding, 4, kPadding);
  if (content) grid->addWidget(content, 0, 0);
  // The content column takes the spare width, which keeps the button at the right edge.
  grid->setColumnStretch(0, 1);
  m_close = new QToolButton(m_box);
  m_close->setAutoRaise(true);
  // The colour goes in when the icon is made, so a theme change needs a new icon, not just a
  // repaint.
  if (hasDesign())
    TWidgetTheme::watch(m_close, [this] {
      m_close->setIcon(TIcon::close.icon(TDesignContext::theme(this).iconTheme.color.value_or(Qt::black), 18));
    });
  else
    m_close->setIcon(TIcon::close.icon(Qt::black, 18));
  m_close->setToolTip(TTranslatable(TGeneralStrings::close).tr());
  grid->addWidget(m_close, 0, 1, Qt::AlignTop | Qt::AlignRight);
  // The tooltip holds an already translated string and has to be set again for each new language.
  connect(&TLocalization::instance(), &TLocalization::localeChanged, this,
          [this] { m_close->setToolTip(TTranslatable(TGeneralStrings::close).tr()); });
  connect(m_close, &QToolButton::clicked, this, [this] {
    if (m_settings) m_settings->toggleDescriptionVisibility(m_key);
  });
  connect(m_settings, &TNotifierBase::changed, this, &TDescription::refresh);
  // The signal only tells of later changes; this call applies a dismissal that is already stored.
  refresh();
}

TDescription* TDescription::text(QWidget* context, const QString& key, const TTranslatable& text,
                                 AppSettingsNotifier* settings) {
  return new TDescription(key, bodyLabel(text), settings, context);
}

TDescription* TDescription::textGroup(QWidget* context, const QString& key, const QList<TTranslatable>& texts,
                                      AppSettingsNotifier* settings) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (const TTranslatable& text : texts) layout->addWidget(bodyLabel(text));
  return new TDescription(key, column, settings, context);
}

// Once the notifier is gone the box counts as not dismissed.
bool TDescription::isDismissed() const {
  return m_settings && m_settings->state().dismissedDescriptions.contains(m_key);
}

void TDescription::refresh() { setVisible(!isDismissed()); }

void TDescription::paintEvent(QPaintEvent*) {
  if (!hasDesign()) return;
  const TThemeData& theme = TDesignContext::theme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the 1 wide border on whole pixels: a box from 0 to 100 is outlined
  // from 0.5 to 99.5, so the line covers 0 to 1 and 99 to 100.
  const QRectF box = QRectF(m_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(theme.colors().dividerColor, 1));
  p.setBrush(theme.isDark() ? theme.colorScheme.inversePrimary : theme.colorScheme.primaryFixed);
  p.drawRoundedRect(box, kRadius, kRadius);
}
