#include "features/horoscopes/ui/list/horoscope_list_tile.widget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "features/chart/domain/factor.h"
#include "features/chart/domain/place.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/settings/domain/horoscope_settings.h"
#include "ui/design/design.h"
#include "ui/widgets/icon.widget.h"
#include "ui/widgets/image.widget.h"
#include "ui/widgets/text.widget.h"
#include "ui/widgets/widget_theme.h"
#include "utils/extensions/date_time.extension.h"

namespace {
const char32_t kListTileWarningIcon = 0xe002;  // warning
}

// ------------------------------------------------------------------------------------------- TSelectedIcon

TSelectedIcon::TSelectedIcon(double avatarSize, QWidget* parent) : QWidget(parent), m_size(avatarSize) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(sizeHint());
}

QSize TSelectedIcon::sizeHint() const {
  const int d = int(std::ceil(20 * m_size / 48));
  return {d, d};
}

void TSelectedIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TThemeData& theme = TWidgetTheme::theme(this);
  const double circle = 20 * m_size / 48;
  const double mark = 12 * m_size / 48;
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colorScheme.primary);
  p.drawEllipse(QRectF(0, 0, circle, circle));
  // The icon colour of the opposite theme.
  const TThemeData& other = theme.isDark() && hasDesign() ? design().lightTheme() : hasDesign() ? design().darkTheme() : theme;
  const QColor markColor = other.iconTheme.color.value_or(theme.isDark() ? QColor(Qt::black) : QColor(Qt::white));
  const QPixmap glyph = TIcon::material(0xe5ca).pixmap(markColor, mark, devicePixelRatioF());  // check
  p.drawPixmap(QRectF((circle - mark) / 2, (circle - mark) / 2, mark, mark), glyph, glyph.rect());
}

// -------------------------------------------------------------------------------- THoroscopeListTileAvatar

QString THoroscopeListTileAvatar::initials(const THoroscope& horoscope) {
  QString text;
  if (!horoscope.name().isEmpty()) text += horoscope.name().left(1).toUpper();
  if (horoscope.lastName() && !horoscope.lastName()->isEmpty()) text += horoscope.lastName()->left(1).toUpper();
  return text;
}

THoroscopeListTileAvatar::THoroscopeListTileAvatar(const THoroscope& horoscope, const std::optional<TChartData>& chartData,
                                                   const THoroscopeTheme& theme, double size, bool showSelected,
                                                   bool selected, QWidget* parent)
    : QWidget(parent), m_initials(initials(horoscope)), m_size(size) {
  // The mark sits up and left of the symbol by size / 48 x 5; the avatar keeps room for it.
  const int shift = showSelected ? int(std::lround(size / 48 * 5)) : 0;
  m_margin = shift;
  setFixedSize(sizeHint());
  const TSign* sign = chartData ? TPlanet::sun().getSign(*chartData) : nullptr;
  if (sign) {
    m_sunSign = true;
    auto* symbol = TImage::symbolicObject(this, *sign, size, sign->getColor(theme), std::nullopt, this);
    symbol->setGeometry(shift, shift, int(size), int(size));
    if (showSelected && selected) {
      auto* mark = new TSelectedIcon(size, this);
      mark->move(0, 0);
      mark->raise();
    }
  }
}

QSize THoroscopeListTileAvatar::sizeHint() const { return {int(m_size) + m_margin, int(m_size) + m_margin}; }

void THoroscopeListTileAvatar::paintEvent(QPaintEvent*) {
  if (m_sunSign) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& scheme = TWidgetTheme::scheme(this);
  p.setPen(Qt::NoPen);
  p.setBrush(scheme.primaryContainer);
  const QRectF circle(m_margin, m_margin, m_size, m_size);
  p.drawEllipse(circle);
  QFont font = TWidgetTheme::font(TWidgetTheme::theme(this).textTheme.titleMedium);
  p.setFont(font);
  p.setPen(scheme.onPrimaryContainer);
  p.drawText(circle, Qt::AlignCenter, m_initials);
}

// ------------------------------------------------------------------------------------------ THoroscopeListTile

THoroscopeListTile::THoroscopeListTile(const THoroscope& horoscope, bool selected, const std::optional<TChartData>& chartData,
                                       const THoroscopeTheme& theme,
                                       std::function<void(const THoroscope&, const std::optional<TChartData>&)> onTap,
                                       std::function<void(const THoroscope&)> onLongPress, bool divider, QWidget* parent)
    : QWidget(parent),
      m_horoscope(horoscope),
      m_selected(selected),
      m_chartData(chartData),
      m_onTap(std::move(onTap)),
      m_onLongPress(std::move(onLongPress)),
      m_divider(divider) {
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(16);
  auto* avatar = new THoroscopeListTileAvatar(horoscope, chartData, theme, 48, true, selected, this);
  row->addWidget(avatar, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* name = new TText(asTranslatable(horoscope.getFullName()), TText::role(&TTextTheme::bodyLarge), TText::onSurface(), this);
  name->setObjectName(QStringLiteral("THoroscopeListTileName"));  // masked in screen recordings
  name->setMaximumLines(1);
  texts->addWidget(name);
  auto* subtitle = new QHBoxLayout();
  subtitle->setSpacing(0);
  auto* date = new TText(asTranslatable(TDateTimeExtension::toDateTimeString(horoscope.timeStamp())),
                         TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant(), this);
  date->setMaximumLines(1);
  // As wide as its text (in the font the theme gives it later), narrower with an ellipsis only when the
  // row is.
  date->setMinimumWidth(1);
  date->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  subtitle->addWidget(date, 0);
  if (chartData && chartData->hasHouses()) {
    if (const TSign* ascendant = TAxisPoint::ascendant().getSign(*chartData)) {
      subtitle->addSpacing(10);
      subtitle->addWidget(TImage::symbolicObject(this, *ascendant, 14, ascendant->getColor(theme), std::nullopt, this), 0,
                          Qt::AlignVCenter);
    }
  }
  if (!chartData) {
    // The chart could not be calculated: say so, the row stays usable.
    subtitle->addSpacing(10);
    subtitle->addWidget(TIcon::material(kListTileWarningIcon).build(QColor(0xc6, 0x28, 0x28), 16, this), 0, Qt::AlignVCenter);
    auto* note = new TText(THoroscopesViewStrings::chart_not_calculated, TText::role(&TTextTheme::bodySmall),
                           [](const TThemeData& t) { return t.colorScheme.error; }, this);
    note->setMaximumLines(1);
    subtitle->addSpacing(4);
    subtitle->addWidget(note, 0, Qt::AlignVCenter);
  }
  subtitle->addStretch(1);
  texts->addLayout(subtitle);
  row->addLayout(texts, 1);

  m_press.setSingleShot(true);
  m_press.setInterval(kLongPressMs);
  connect(&m_press, &QTimer::timeout, this, [this] {
    m_longPressed = true;
    longPress();
  });
}

void THoroscopeListTile::tap() {
  if (m_onTap) m_onTap(m_horoscope, m_chartData);
}

void THoroscopeListTile::longPress() {
  if (m_onLongPress) m_onLongPress(m_horoscope);
}

void THoroscopeListTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const TColorScheme& scheme = TWidgetTheme::scheme(this);
  if (m_selected) p.fillRect(rect(), TWidgetTheme::withOpacity(scheme.onSurface, 0.05));
  if (m_divider) {
    QPen pen(scheme.outlineVariant);
    pen.setWidthF(0.3);
    p.setPen(pen);
    p.drawLine(QPointF(80, height() - 0.5), QPointF(width() - 10, height() - 0.5));
  }
}

void THoroscopeListTile::mousePressEvent(QMouseEvent* event) {
  m_longPressed = false;
  if (event->button() == Qt::LeftButton) m_press.start();
  event->accept();
}

void THoroscopeListTile::mouseReleaseEvent(QMouseEvent* event) {
  m_press.stop();
  if (!rect().contains(event->position().toPoint())) return;
  // A right click selects, as a long press does.
  if (event->button() == Qt::RightButton) longPress();
  else if (event->button() == Qt::LeftButton && !m_longPressed) tap();
}
