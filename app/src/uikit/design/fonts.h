// The bundled fonts: Montserrat (body), Playfair Display (headlines and titles), the Material icon fonts.
#pragma once

#include <QString>

struct TFonts {
  static inline const QString body = QStringLiteral("Montserrat");
  static inline const QString headline = QStringLiteral("Playfair Display");
  static inline const QString materialIcons = QStringLiteral("Material Icons");
  static inline const QString materialIconsOutlined = QStringLiteral("Material Icons Outlined");

  // Registers every bundled face with the font database (once per process); a face that cannot be
  // loaded is an error naming its file.
  static void load();
  // Starts registering them on a worker thread; load() then waits for that and reports its failure.
  static void startLoading();
};
