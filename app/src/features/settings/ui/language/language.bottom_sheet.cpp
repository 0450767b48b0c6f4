/*
 * Offers the interface languages as a column of tiles and applies the one that is clicked. The
 * sheet's constructor takes the given settings, or the application's when there are none, and has
 * the column built from them; the current language code decides which tile is highlighted. A click
 * sets the locale and then closes the sheet the tile sits in.
 */
#include "features/settings/ui/language/language.bottom_sheet.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/app_settings/app_settings.notifier.h"
#include "features/settings/ui/settings.strings.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/interactive_button.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/widget_theme.h"

namespace {
constexpr char32_t kLanguageSheetIcon = 0xe894, kLanguageSheetCheck = 0xe5ca;

// One language: its own name, a check mark when it is the current one.
class TLanguageTile : public TInteractiveButton {
 public:
  TLanguageTile(QString name, bool selected) : m_name(std::move(name)), m_selected(selected) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_name);
    // The colours are read from the theme while painting, so a theme change needs a repaint, and a
    // new layout pass in case the metrics changed.
    TWidgetTheme::watch(this, [this] { updateGeometry(); update(); });
  }
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override { return {320, 56}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TThemeData& theme = TWidgetTheme::theme(this);
    const QColor content = m_selected ? theme.colorScheme.primary : theme.colorScheme.onSurface;
    QPainterPath shape;
    shape.addRect(rect());
    if (m_selected) p.fillPath(shape, TWidgetTheme::withOpacity(theme.colorScheme.primary, 0.08));
    TWidgetTheme::paintStateLayer(p, shape, content, interaction());
    p.setFont(TWidgetTheme::font(theme.textTheme.bodyLarge));
    p.setPen(content);
    // The right inset of 64 keeps a long name clear of the check mark, which takes 24 pixels plus
    // a margin of 24, and leaves a gap of 16.
    p.drawText(rect().adjusted(24, 0, -64, 0), Qt::AlignVCenter | Qt::AlignLeft, m_name);
    if (m_selected) {
      const QPixmap check = TIcon::material(kLanguageSheetCheck).pixmap(content, 24, devicePixelRatioF());
      p.drawPixmap(QPointF(width() - 24 - 24, (height() - 24) / 2.0), check);
    }
    if (hasKeyboardFocus()) TWidgetTheme::paintFocusRing(p, shape, theme.colorScheme.primary);
  }

 private:
  QString m_name;
  bool m_selected;
};

QWidget* languageSheetTiles(AppSettingsNotifier& settings) {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Read once while the column is built: the highlight shows the language at the time the sheet
  // was opened.
  const QString current = settings.state().locale.languageCode;
  // Each language under its own name, so a user who cannot read the current one still finds theirs.
  for (const auto& [code, name] : {std::pair{QStringLiteral("en"), QStringLiteral("English")},
                                   std::pair{QStringLiteral("de"), QStringLiteral("Deutsch")}}) {
    auto* tile = new TLanguageTile(name, current == code);
    // tile() looks the tile up by this name, for example "language_de", so the prefix has to be
    // the same in both places.
    tile->setObjectName(QStringLiteral("language_") + code);
    // The code is captured by value because the list of the loop is gone by the time of a click;
    // the settings are captured by reference and must outlive the sheet.
    QObject::connect(tile, &QAbstractButton::clicked, tile, [&settings, tile, code] {
      settings.setLocale(TAppLocale::canonical(code));
      TBottomSheet::close(tile);
    });
    column->addWidget(tile);
  }
  return box;
}
}  // namespace

TLanguageBottomSheet::TLanguageBottomSheet(AppSettingsNotifier* settings, QWidget* parent)
    : TBottomSheet(TSettingsStrings::language, languageSheetTiles(providedOr(settings, appSettingsProvider)),
                   TIcon::material(kLanguageSheetIcon).build(std::nullopt, 24), nullptr, parent) {}

TInteractiveButton* TLanguageBottomSheet::tile(const QString& languageCode) const {
  return findChild<TInteractiveButton*>(QStringLiteral("language_") + languageCode);
}
