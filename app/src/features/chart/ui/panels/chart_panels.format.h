// What the chart's side panels show, as plain values and texts: the house-system line, the rows of the aspect
// list, the factors and positions of the positions panel, the weight shares and the notes of the information
// panel. The panel widgets only lay these out.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/chart_type.enum.h"
#include "astro/chart/place_type.enum.h"
#include "core/locale/translatable.h"

class TFactor;
class TFundamentalType;
class TObject;
class TSign;
class THouse;
class THouseSystem;
class THoroscope;
class THoroscopeConfiguration;
struct TWeightData;

// ---- house system

// "Houses: Placidus" for the configured system; where the chart's houses came out otherwise "Houses:
// Porphyrius (Placidus is undefined at this latitude)" or "Houses: undefined at a pole".
TTranslatable houseSystemLine(const THouseSystem& configured, const TChartData& chart);
// The chart's houses are not those of the configured system: another one was used, or there are none at a pole.
bool housesDeviateFrom(const THouseSystem& configured, const TChartData& chart);

// ---- aspect list

// The instances the list shows for the chart type, in calculation order (grouped by the first factor), or,
// sorted by aspect, ordered by the aspects' English names (character codes, whatever the language); rows of
// the same aspect keep their calculation order.
QList<TAspectInstance> aspectListRows(const TAspectData& aspectData, const THoroscopeConfiguration& configuration,
                                      TChartType chartType, bool sortByAspect);

// ---- positions

// The four factor cards of the positions panel, in display order.
enum class TPositionCardKind { planets, asteroids, axisPoints, sensitivePoints };

struct TPositionCard {
  TPositionCardKind kind;
  TTranslatable title;
  QList<const TFactor*> factors;  // registration order; never empty
};

// The factors visible in the position list for the natal chart type or, while a transit chart is shown, for
// the transit type too; axis points only when the main chart has houses. Kinds without factors are left out.
QList<TPositionCard> positionCards(const THoroscopeConfiguration& configuration, const TChartData& natal,
                                   bool transitShown);

// One position column: a sign with the position text, and a second line.
struct TPositionEntry {
  const TSign* sign = nullptr;  // absent: no first line
  double position = 0;
  QString positionText;  // 12° 34' 56", never with a retrograde mark
  TTranslatable secondLine;  // "3rd house", "Ruler in 5", or empty

  bool operator==(const TPositionEntry&) const = default;
};

// The column of a factor or a house: in the transit chart when one is given, else in the natal chart; houses
// are always the natal chart's. Absent when the chart holds no position for it (an axis point without houses,
// a body the ephemeris could not compute).
std::optional<TPositionEntry> positionEntry(const TObject& object, const TChartData& natal,
                                            const TChartData* transit = nullptr);

// ---- weights

// The four families in display order: modalities, elements, quadrants, polarities.
struct TWeightFamily {
  TTranslatable title;  // singular|plural text, shown plural
  QList<const TFundamentalType*> types;
};
QList<TWeightFamily> weightFamilies();

// A share as the pie takes it: share x 100, 0 when missing or not a number.
double weightSectionValue(double share);
// "(33.3 %)", "(33,3 %)" in German: share x 100 rounded to one decimal; 0 for a share that is not a number.
QString weightShareText(double share, const QLocale& locale = QLocale(QLocale::English));
// The same in every language.
TTranslatable weightShareTranslatable(double share);
// The pie section's title: the first character of the type's name in the current language.
QString weightSectionTitle(const TFundamentalType& type);

// ---- information panel

// The horoscope's name as the chart's screens show it, following a switch of language: an event's is made of
// its objects' names, the astro clock's is the program's own.
TTranslatable chartHoroscopeName(const THoroscope& horoscope);

// Notes are shortened when they hold more than 3 line breaks or more than 100 characters.
bool notesExpandable(const QString& notes);
// The first 3 lines followed by "..." when there are more, else the first 100 characters followed by "..."
// when longer, else the notes unchanged.
QString truncatedNotes(const QString& notes);
// The upper-cased first letters of the name and of the last name (when there is one); "?" when the name
// gives none.
QString horoscopeInitials(const THoroscope& horoscope);
