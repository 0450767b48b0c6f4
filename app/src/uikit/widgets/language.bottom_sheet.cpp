#include "uikit/widgets/language.bottom_sheet.h"

#include <QVBoxLayout>

#include "core/app_settings/app_settings.notifier.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/language.strings.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"

namespace {
constexpr char32_t kLanguageSheetIcon = 0xe894;

QWidget* languageSheetTiles(AppSettingsNotifier& settings) {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  const QString current = TAppLocale::canonical(settings.state().locale.languageCode).languageCode;
  // Each language under its own name, so a user who cannot read the current one still finds theirs.
  for (const auto& [code, name] : {std::pair{QStringLiteral("en"), TLanguageStrings::language_en},
                                   std::pair{QStringLiteral("de"), TLanguageStrings::language_de}}) {
    // The check mark moves at once; the language changes after the frame that shows it, then the sheet closes.
    auto* tile = new TSettingsListTile({.title = name,
                                        .onTap = [&settings, box, code] {
                                          settings.setLocale(TAppLocale::canonical(code));
                                          TBottomSheet::close(box);
                                        },
                                        .selected = current == code});
    tile->setObjectName(QStringLiteral("language_") + code);
    tile->setMinimumWidth(320);
    column->addWidget(tile);
  }
  return box;
}
}  // namespace

TLanguageBottomSheet::TLanguageBottomSheet(AppSettingsNotifier* settings, QWidget* parent)
    : TBottomSheet(TLanguageStrings::language, languageSheetTiles(providedOr(settings, appSettingsProvider)),
                   TIcon::material(kLanguageSheetIcon).build(std::nullopt, 24), nullptr, parent) {}

TInteractiveButton* TLanguageBottomSheet::tile(const QString& languageCode) const {
  return findChild<TInteractiveButton*>(QStringLiteral("language_") + languageCode);
}
