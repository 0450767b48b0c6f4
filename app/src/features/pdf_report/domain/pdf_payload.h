// Everything the report document is laid out from, as plain values: translated texts, font and picture bytes,
// table rows and pie slices. The document reads nothing else, so it can be built on any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

struct TPdfHoroscopeDataPayload {
  QStringList lines;
  bool operator==(const TPdfHoroscopeDataPayload&) const = default;
};

// Transit texts are absent without a transit chart; the house symbol without houses. An empty path: no icon.
struct TPdfFactorRowPayload {
  QString name;
  QString signName;
  QString positionText;
  QString symbolPath;
  QString signSymbolPath;
  std::optional<QString> transitSignName;
  std::optional<QString> transitPositionText;
  std::optional<QString> transitSignSymbolPath;
  std::optional<QString> houseSymbolPath;
  std::optional<QString> transitHouseSymbolPath;
  bool operator==(const TPdfFactorRowPayload&) const = default;
};

struct TPdfFactorGroupPayload {
  QString label;
  QList<TPdfFactorRowPayload> rows;
  bool operator==(const TPdfFactorGroupPayload&) const = default;
};

struct TPdfHouseRowPayload {
  QString houseName;
  QString signName;
  QString cuspPositionText;
  QString houseSymbolPath;
  QString signSymbolPath;
  bool operator==(const TPdfHouseRowPayload&) const = default;
};

struct TPdfHouseGroupPayload {
  QString label;
  QList<TPdfHouseRowPayload> rows;
  bool operator==(const TPdfHouseGroupPayload&) const = default;
};

struct TPdfPositionListPayload {
  QString title;
  bool hasHouses = false;
  bool isTransit = false;
  QList<TPdfFactorGroupPayload> factorGroups;
  std::optional<TPdfHouseGroupPayload> houseGroup;
  bool operator==(const TPdfPositionListPayload&) const = default;
};

struct TPdfAspectRowPayload {
  QString factor1Name;
  QString aspectName;
  QString factor2Name;
  QString factor1SymbolPath;
  QString aspectSymbolPath;
  QString factor2SymbolPath;
  bool operator==(const TPdfAspectRowPayload&) const = default;
};

struct TPdfAspectListPayload {
  QString title;
  QList<TPdfAspectRowPayload> rows;
  bool operator==(const TPdfAspectListPayload&) const = default;
};

struct TPdfAspectGridPayload {
  QString title;
  QByteArray image;  // PNG
  double ratio = 1;  // height / width
  bool operator==(const TPdfAspectGridPayload&) const = default;
};

// Colour channels from 0 to 1.
struct TPdfPieSlice {
  double value = 0;  // the member's share, 0 to 1
  double red = 0;
  double green = 0;
  double blue = 0;
  bool operator==(const TPdfPieSlice&) const = default;
};

struct TPdfLegendItem {
  QString name;
  QString percentageText;  // "33.3 %"
  QString symbolPath;
  double red = 0;
  double green = 0;
  double blue = 0;
  bool operator==(const TPdfLegendItem&) const = default;
};

struct TPdfWeightGroupPayload {
  QString label;
  QList<TPdfPieSlice> slices;
  QList<TPdfLegendItem> legend;
  bool operator==(const TPdfWeightGroupPayload&) const = default;
};

struct TPdfWeightPairPayload {
  QString familyLabel;
  TPdfWeightGroupPayload signGroup;
  std::optional<TPdfWeightGroupPayload> houseGroup;  // absent without houses
  bool operator==(const TPdfWeightPairPayload&) const = default;
};

struct TPdfWeightsPayload {
  QString title;
  QList<TPdfWeightPairPayload> pairs;
  bool operator==(const TPdfWeightsPayload&) const = default;
};

// A4 is 595.28 points wide; the content lies between two margins of 40.
inline constexpr double kPdfPageWidth = 595.275590551181;
inline constexpr double kPdfPageHeight = 841.8897637795275;
inline constexpr double kPdfMargin = 40;
inline constexpr double kPdfContentWidth = kPdfPageWidth - 2 * kPdfMargin;

struct TPdfPayload {
  QByteArray regularFont;  // TrueType
  QByteArray boldFont;
  QByteArray logo;  // PNG
  double contentWidth = kPdfContentWidth;
  QString title;
  QString subtitle;
  QString footerText;  // the web site's domain
  QMap<QString, QByteArray> icons;  // symbol asset path -> PNG
  std::optional<TPdfHoroscopeDataPayload> horoscopeData;
  std::optional<QByteArray> chartImage;  // PNG
  std::optional<TPdfPositionListPayload> positions;
  std::optional<TPdfAspectListPayload> aspects;
  std::optional<TPdfAspectGridPayload> aspectGrid;
  std::optional<TPdfWeightsPayload> weights;
  bool operator==(const TPdfPayload&) const = default;
};
