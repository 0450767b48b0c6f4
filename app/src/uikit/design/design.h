// The design: the reference themes built from the imported colour schemes and the final light and dark
// themes the application uses. One instance is built at start-up and kept as the global design.
#pragma once

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>

#include "uikit/design/theme_data.h"

class TDesign : public QObject {
  Q_OBJECT
 public:
  TDesign() = default;

  // Loads the bundled fonts and builds the four themes; called once at start-up before any screen.
  QFuture<void> initialize();
  // Builds the two reference themes (the first step of initialize).
  void useImportedTheme();

  // Each is set exactly once; reading one before that is an error.
  const TThemeData& referenceLightTheme() const;
  const TThemeData& referenceDarkTheme() const;
  const TThemeData& lightTheme() const;
  const TThemeData& darkTheme() const;

  // The mode the application root shows; widgets read the matching theme through TDesignContext.
  bool isDarkMode() const { return m_darkMode; }
  void setDarkMode(bool dark);
  const TThemeData& currentTheme() const { return m_darkMode ? darkTheme() : lightTheme(); }

 signals:
  void themeModeChanged();

 private:
  std::optional<TThemeData> m_referenceLightTheme;
  std::optional<TThemeData> m_referenceDarkTheme;
  std::optional<TThemeData> m_lightTheme;
  std::optional<TThemeData> m_darkTheme;
  bool m_darkMode = false;
};

// The global design, set once at start-up.
TDesign& design();
bool hasDesign();
void setGlobalDesign(std::shared_ptr<TDesign> value);

// The final text theme of a mode: Montserrat throughout, with the headline and title styles of the
// reference text theme in Playfair Display.
TTextTheme finalTextTheme(const TThemeData& referenceTheme);
