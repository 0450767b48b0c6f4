// The language sheet: English and German, the current language marked; a tap sets that language in the app
// settings (stored) and closes the sheet.
#pragma once

#include "uikit/widgets/bottom_sheet.widget.h"

class AppSettingsNotifier;
class TInteractiveButton;

class TLanguageBottomSheet : public TBottomSheet {
  Q_OBJECT
 public:
  explicit TLanguageBottomSheet(AppSettingsNotifier* settings = nullptr, QWidget* parent = nullptr);
  // The tile of a language code ("en", "de").
  TInteractiveButton* tile(const QString& languageCode) const;
};
