/*
 * Resolves an object's settings against a configuration or theme record and writes them back.
 * buildKeys turns the object's id and carried settings into key numbers; the mixins' getters pick
 * one through keyId and pass it to a chain method. The chain tries the given record, then the
 * built-in record of its kind, then the getter's fall-back. Setters store text under the same key
 * number in the given record alone. The settings table, the key order in buildKeys and the index
 * arithmetic of the getters must agree, or values end up under another setting's key.
 */
#include "astro/chart/configurable.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "astro/chart/aspect.h"
#include "astro/chart/house_system.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "astro/settings/horoscope_settings.h"
#include "core/utils/extensions/color.extension.h"
#include "core/utils/logger.h"

namespace {

// Which extra parts follow the object id in a setting's keys.
enum class Shape : quint8 { plain, chartType, placeType, chartTypeAndAspect };

// The name is the first part of every stored key of the setting, so renaming one cuts existing
// records off from their entries.
struct SettingInfo {
  const char* name;
  Shape shape;
};

// Indexed by TSetting, so a row must sit at its enumerator's position; two swapped rows would use
// each other's keys. The size comes from settingCount, so a forgotten last row still compiles and
// leaves a null name.
constexpr SettingInfo settingInfos[settingCount] = {
    {"visible_in_chart", Shape::chartType},
    {"visible_in_aspect_list", Shape::chartType},
    {"visible_in_aspect_grid", Shape::chartType},
    {"visible_in_position_list", Shape::chartType},
    {"aspect_visible_in_chart", Shape::chartTypeAndAspect},
    {"aspect_visible_in_aspect_list", Shape::chartTypeAndAspect},
    {"aspect_visible_in_aspect_grid", Shape::chartTypeAndAspect},
    {"orb", Shape::chartTypeAndAspect},
    {"weight", Shape::placeType},
    {"position_calculation", Shape::plain},
    {"house_system", Shape::plain},
    {"orb_level", Shape::plain},
    {"orb_calculation", Shape::plain},
    {"chart_alignment", Shape::plain},
    {"color", Shape::plain},
    {"symbol_nr", Shape::plain},
    {"background_color", Shape::plain},
    {"line_color", Shape::plain},
    {"inner_circle_color", Shape::plain},
    {"sign_circle_color", Shape::plain},
    {"planet_circle_color", Shape::plain},
    {"aspect_circle_color", Shape::plain},
    {"axes_visible", Shape::plain},
    {"retrogradation_visible", Shape::plain},
    {"inner_circle_visible", Shape::plain},
    {"house_numbers_visible", Shape::plain},
    {"planet_positions_visible", Shape::plain},
};

// Solar is left out: apart from visible_in_chart, the visibility settings read the natal keys for
// it.
constexpr TChartType bothChartTypes[] = {TChartType::natal, TChartType::transit};

// Messages are dropped until the logger is initialized, so getters can already run before that.
void logData(TLogLevel level, const QString& message) {
  if (isLoggerInitialized()) logger().data().log(level, message);
}

// The null spares lookUp a second pass over the same values when the record is itself the built-in
// one.
const TSettings* builtInOf(const THoroscopeConfiguration& record) {
  return record.isDefault() ? nullptr : &defaultHoroscopeConfiguration();
}

// A theme has two built-ins: a light record without a line colour takes it from the light one,
// never from the dark.
const TSettings* builtInOf(const THoroscopeTheme& record) {
  if (record.isDefault()) return nullptr;
  return record.isLight() ? &defaultHoroscopeThemeLight() : &defaultHoroscopeThemeDark();
}

// Step one in the record, step two in its built-in (unless it is one), else nothing: the caller's fall-back.
template <class Read>
auto lookUp(const TSettings& record, const TSettings* builtIn, int keyId, Read read) {
  // The test is for presence, not truth: a stored false or 0 is an answer and ends the look-up. An
  // unreadable entry yields nothing and so moves on like a missing one.
  if (auto value = read(record.data().find(keyId), true)) return value;
  if (builtIn) return read(builtIn->data().find(keyId), false);
  // read is not called here, only asked for its type; the result is an empty optional that the
  // caller replaces with its fall-back.
  return decltype(read(nullptr, true)){};
}

}  // namespace

const QString& settingName(TSetting setting) {
  // Built once on the first call and kept for the life of the program, so the returned reference
  // stays valid.
  static const auto names = [] {
    std::array<QString, settingCount> result;
    for (int i = 0; i < settingCount; ++i) result[i] = QString::fromLatin1(settingInfos[i].name);
    return result;
  }();
  return names[size_t(setting)];
}

// --- keys and raw access --------------------------------------------------------------------------------

QString TConfigurable::mergeKeys(const QString& setting, const QString& id, const QStringList& extras) {
  // "house_system" and "chart" without extras give "house_system|chart"; an extra "radix" would
  // append "|radix". Nothing is escaped, so no part may contain "|" itself.
  QString key = setting + QLatin1Char('|') + id;
  for (const QString& extra : extras) key += QLatin1Char('|') + extra;
  return key;
}

// Meant to run once per object. Numbers are appended without clearing the lists, so after a second
// call with another id keyId would still answer the first id's keys.
void TConfigurable::buildKeys(const QString& id) {
  m_id = id;
  // These arrays must follow the index() of their types, because the getters use that index as the
  // position in the key list.
  static const TChartType chartTypes[] = {TChartType::natal, TChartType::transit, TChartType::solar};
  static const TPlaceType placeTypes[] = {TPlaceType::sign, TPlaceType::house};
  for (int s = 0; s < settingCount; ++s) {
    // One bit per setting in a 32-bit mask, which the 27 settings fit. A setting that is not
    // carried keeps an empty list, and keyId asserts on that.
    if (!(m_carried & (1u << unsigned(s)))) continue;
    // Has to spell keys exactly as mergeKeys does; otherwise getData would miss the entries that
    // setters write by key number.
    const QString base = settingName(TSetting(s)) + QLatin1Char('|') + id;
    QList<int>& keys = m_keys[size_t(s)];
    const auto add = [&keys](const QString& key) { keys.append(TSettingKeys::intern(key)); };
    switch (settingInfos[s].shape) {
      case Shape::plain:
        add(base);
        break;
      case Shape::chartType:
        for (TChartType type : chartTypes) add(base + QLatin1Char('|') + type.id());
        break;
      case Shape::placeType:
        for (TPlaceType type : placeTypes) add(base + QLatin1Char('|') + type.id());
        break;
      case Shape::chartTypeAndAspect:
        // Aspects run fastest: with 10 aspects, natal takes positions 0 to 9, transit 10 to 19 and
        // solar 20 to 29. Swapping the loops would break aspectExtra.
        for (TChartType type : chartTypes)
          for (const QString& aspectId : TAspect::ids())
            add(base + QLatin1Char('|') + type.id() + QLatin1Char('|') + aspectId);
        break;
    }
  }
}

QString TConfigurable::key(TSetting setting, int extra) const { return TSettingKeys::text(keyId(setting, extra)); }

// The position buildKeys gave this pair: with 10 aspects, transit (1) and the aspect at index 3
// give 1 * 10 + 3 = 13. TAspect::ids() must therefore keep the size and order it had when the keys
// were built.
int TConfigurable::aspectExtra(TChartType chartType, const TAspect& aspect) {
  return chartType.index() * int(TAspect::ids().size()) + aspect.index();
}

void TConfigurable::setData(TSettings& record, const QString& setting, const QString& value,
                            const QStringList& extras) const {
  // Works from text, so it also reaches settings that are not in the table or that this object
  // does not carry.
  record.data().insert(mergeKeys(setting, m_id, extras), value);
}

const TSettingValue* TConfigurable::getData(const TSettings& record, const QString& setting,
                                            const QStringList& extras) const {
  // Asks the given record alone; unlike in the chain methods, neither the built-in record nor a
  // fall-back steps in.
  return record.data().find(mergeKeys(setting, m_id, extras));
}

std::optional<bool> TConfigurable::getBoolData(const TSettings& record, const QString& setting,
                                               const QStringList& extras) const {
  const TSettingValue* value = getData(record, setting, extras);
  // A missing entry and one that cannot be read as a switch look the same here; getData tells them
  // apart.
  return value ? value->toBool() : std::nullopt;
}

std::optional<qint64> TConfigurable::getIntData(const TSettings& record, const QString& setting,
                                                const QStringList& extras) const {
  const TSettingValue* value = getData(record, setting, extras);
  return value ? value->toInt() : std::nullopt;
}

std::optional<double> TConfigurable::getDoubleData(const TSettings& record, const QString& setting,
                                                   const QStringList& extras) const {
  const TSettingValue* value = getData(record, setting, extras);
  return value ? value->toDouble() : std::nullopt;
}

namespace {
// The keys of a record's unreadable values that were logged. Its getters run on every calculation and redraw,
// so each such value is logged once per record read: the record's copies share this until one of them changes.
class TConfigurableReportedKeys {
 public:
  // Const because the set is shared as const data, hence the mutable members. The lock covers
  // copies of a record being read on several threads, and insert reports true only for the first
  // caller with a given key.
  bool isFirst(int keyId) const {
    const std::lock_guard lock(m_mutex);
    return m_keys.insert(keyId).second;
  }

 private:
  mutable std::mutex m_mutex;
  mutable std::unordered_set<int> m_keys;
};

void reportUnreadableValue(const TSettingsData& data, int keyId, const QString& message) {
  // The set hangs on the record's data and starts empty at the first report. The second callback
  // accepts whatever set is there, as nothing in it is computed from the values.
  const auto reported = data.derived<TConfigurableReportedKeys>(
      [] { return std::make_shared<const TConfigurableReportedKeys>(); },
      [](const TConfigurableReportedKeys&) { return true; });
  if (reported->isFirst(keyId)) logData(TLogLevel::error, message);
}

// A missing or null entry is silently nothing, a text is returned as it stands, and an entry of
// another kind is reported once and then treated as missing.
std::optional<QString> textEntry(const TSettingsData& data, int keyId) {
  const TSettingValue* value = data.find(keyId);
  if (!value || value->isNull()) return std::nullopt;
  if (value->isText()) return value->text();
  reportUnreadableValue(data, keyId,
                        QStringLiteral("Data ") + TSettingKeys::text(keyId) +
                            QStringLiteral(" is not of type String nor type String: ") + value->raw().toString());
  return std::nullopt;
}
}  // namespace

std::optional<QString> TConfigurable::getStringData(const TSettings& record, const QString& setting,
                                                    const QStringList& extras) const {
  // Goes by key number, because textEntry needs one to mark the key as reported and to name it in
  // the message.
  return textEntry(record.data(), TSettingKeys::find(mergeKeys(setting, m_id, extras)));
}

// The setters of the mixins end here. Values are stored as text and not checked, so a getter may
// later pass over what was written if it is out of range.
void TConfigurable::write(TSettings& record, int keyId, const QString& value) const {
  record.data().insert(keyId, value);
}

// chainColor reads this entry back as a whole number within 32 bits, so textOf must keep yielding
// such a text.
void TConfigurable::writeColor(THoroscopeTheme& record, int keyId, const QColor& color) const {
  write(record, keyId, TSettingValue::textOf(color));
}

void TConfigurable::writeBool(THoroscopeTheme& record, int keyId, bool value) const {
  write(record, keyId, TSettingValue::textOf(value));
}

// --- the look-up chain per value kind ---------------------------------------------------------------------

namespace {
// The unnamed second parameter only matches the call in lookUp; an unreadable switch is skipped
// without a log entry.
std::optional<bool> readBool(const TSettingValue* value, bool) { return value ? value->toBool() : std::nullopt; }

// A record another account or device wrote may hold any number: one outside its setting's range is unreadable
// like a text that is no number, so the next step of the look-up applies.
auto readIntIn(qint64 min, qint64 max) {
  return [min, max](const TSettingValue* value, bool) -> std::optional<qint64> {
    const std::optional<qint64> number = value ? value->toInt() : std::nullopt;
    if (number && *number >= min && *number <= max) return number;
    return std::nullopt;
  };
}

// The same for decimals; an unreadable one in the given record is logged with the prefix and its key.
auto readNumberIn(double min, double max, const char* invalidPrefix, const TSettingsData& record, int keyId) {
  // The returned reader holds a reference to the record's data and must not outlive it;
  // chainNumber uses it up within one expression.
  return [min, max, invalidPrefix, &record, keyId](const TSettingValue* value,
                                                    bool inGivenRecord) -> std::optional<double> {
    if (!value) return std::nullopt;
    const std::optional<double> number = value->toDouble();
    // Both bounds are included. A NaN fails the comparisons and so counts as out of range.
    if (number && *number >= min && *number <= max) return number;
    // Only the given record is reported, not the built-in. A number out of range or a text that is
    // no number is logged; an entry that is neither is passed over silently.
    if (inGivenRecord && (number || value->isText())) {
      const QString shown = value->isText() ? value->text() : value->raw().toString();
      reportUnreadableValue(record, keyId,
                            QLatin1String(invalidPrefix) + shown + QStringLiteral(" under ") + TSettingKeys::text(keyId));
    }
    return std::nullopt;
  };
}
}  // namespace

// The static type of the record selects the builtInOf overload, which is why each record kind has
// its own chainBool.
bool TConfigurable::chainBool(const THoroscopeConfiguration& record, int keyId, bool fallback) const {
  return lookUp(record, builtInOf(record), keyId, readBool).value_or(fallback);
}

bool TConfigurable::chainBool(const THoroscopeTheme& record, int keyId, bool fallback) const {
  return lookUp(record, builtInOf(record), keyId, readBool).value_or(fallback);
}

QColor TConfigurable::chainColor(const THoroscopeTheme& record, int keyId, quint32 fallback) const {
  // The bounds are those of an unsigned 32-bit ARGB value. Opaque black, 0xFF000000, is 4278190080
  // and too large for a signed 32-bit number, so the look-up runs in qint64. A stored 0 is a
  // valid, fully transparent colour and does not lead to the fall-back.
  const auto argb = lookUp(record, builtInOf(record), keyId, readIntIn(0, 0xFFFFFFFF));
  return fromInt(argb ? quint32(*argb) : fallback);
}

qint64 TConfigurable::chainInt(const THoroscopeTheme& record, int keyId, qint64 fallback, qint64 min,
                               qint64 max) const {
  // The fall-back is returned as it is, without a check against min and max.
  return lookUp(record, builtInOf(record), keyId, readIntIn(min, max)).value_or(fallback);
}

double TConfigurable::chainNumber(const THoroscopeConfiguration& record, int keyId, double fallback, double min,
                                  double max, const char* invalidPrefix) const {
  return lookUp(record, builtInOf(record), keyId, readNumberIn(min, max, invalidPrefix, record.data(), keyId))
      .value_or(fallback);
}

std::optional<QString> TConfigurable::chainText(const THoroscopeConfiguration& record, int keyId) const {
  const TSettings* builtIn = builtInOf(record);
  // Only the kind of the entry matters here. A text that names nothing known still counts as
  // found, so the built-in is not asked and the caller has to deal with the id.
  if (auto text = textEntry(record.data(), keyId)) return text;
  return builtIn ? textEntry(builtIn->data(), keyId) : std::nullopt;
}

// --- visibility -------------------------------------------------------------------------------------------

bool TVisibleInChartConfigurable::getVisibleInChart(const THoroscopeConfiguration& record, TChartType chartType) const {
  // The solar type has a key of its own here, unlike in the list and grid getters. With no entry
  // in either record the object stays out of the chart.
  return chainBool(record, keyId(TSetting::visible_in_chart, chartType.index()), false);
}

void TVisibleInChartConfigurable::setVisibleInChart(THoroscopeConfiguration& record, TChartType chartType,
                                                    bool visible) const {
  write(record, keyId(TSetting::visible_in_chart, chartType.index()), TSettingValue::textOf(visible));
}

bool TVisibleInAspectListConfigurable::getVisibleInAspectList(const THoroscopeConfiguration& record,
                                                              TChartType chartType) const {
  // Solar (2) becomes natal (0) before the key is picked, so both types read one entry.
  return chainBool(record, keyId(TSetting::visible_in_aspect_list, chartType.natalForSolar().index()), false);
}

void TVisibleInAspectListConfigurable::setVisibleInAspectList(THoroscopeConfiguration& record, TChartType chartType,
                                                              bool visible) const {
  // Setting this for solar changes the natal list too, because they share the entry. The getter
  // and the setter must map the type alike, or a written value would not be read back.
  write(record, keyId(TSetting::visible_in_aspect_list, chartType.natalForSolar().index()),
        TSettingValue::textOf(visible));
}

bool TVisibleInAspectGridConfigurable::getVisibleInAspectGrid(const THoroscopeConfiguration& record,
                                                              TChartType chartType) const {
  return chainBool(record, keyId(TSetting::visible_in_aspect_grid, chartType.natalForSolar().index()), false);
}

void TVisibleInAspectGridConfigurable::setVisibleInAspectGrid(THoroscopeConfiguration& record, TChartType chartType,
                                                              bool visible) const {
  write(record, keyId(TSetting::visible_in_aspect_grid, chartType.natalForSolar().index()),
        TSettingValue::textOf(visible));
}

bool TVisibleInPositionListConfigurable::getVisibleInPositionList(const THoroscopeConfiguration& record,
                                                                  TChartType chartType) const {
  return chainBool(record, keyId(TSetting::visible_in_position_list, chartType.natalForSolar().index()), false);
}

void TVisibleInPositionListConfigurable::setVisibleInPositionList(THoroscopeConfiguration& record, TChartType chartType,
                                                                  bool visible) const {
  write(record, keyId(TSetting::visible_in_position_list, chartType.natalForSolar().index()),
        TSettingValue::textOf(visible));
}

bool TAspectVisibleInChartConfigurable::getAspectVisibleInChart(const THoroscopeConfiguration& record,
                                                                TChartType chartType, const TAspect& aspect) const {
  // The fall-back is true, where an object's own visibility falls back to false: an aspect shows
  // until a record hides it. Solar uses the natal entry even for the chart, though its
  // visible_in_chart key is separate.
  return chainBool(record, keyId(TSetting::aspect_visible_in_chart, aspectExtra(chartType.natalForSolar(), aspect)),
                   true);
}

void TAspectVisibleInChartConfigurable::setAspectVisibleInChart(THoroscopeConfiguration& record, TChartType chartType,
                                                                const TAspect& aspect, bool visible) const {
  write(record, keyId(TSetting::aspect_visible_in_chart, aspectExtra(chartType.natalForSolar(), aspect)),
        TSettingValue::textOf(visible));
}

void TAspectVisibleInChartConfigurable::setAspectsVisibleInChart(THoroscopeConfiguration& record, TChartType chartType,
                                                                 const TAspectList& aspects, bool visible) const {
  // An empty list writes nothing. The pointers are dereferenced unchecked, so none may be null.
  for (const TAspect* aspect : aspects) setAspectVisibleInChart(record, chartType, *aspect, visible);
}

bool TAspectVisibleInAspectListConfigurable::getAspectVisibleInAspectList(const THoroscopeConfiguration& record,
                                                                          TChartType chartType,
                                                                          const TAspect& aspect) const {
  return chainBool(
      record, keyId(TSetting::aspect_visible_in_aspect_list, aspectExtra(chartType.natalForSolar(), aspect)), true);
}

void TAspectVisibleInAspectListConfigurable::setAspectVisibleInAspectList(THoroscopeConfiguration& record,
                                                                          TChartType chartType, const TAspect& aspect,
                                                                          bool visible) const {
  write(record, keyId(TSetting::aspect_visible_in_aspect_list, aspectExtra(chartType.natalForSolar(), aspect)),
        TSettingValue::textOf(visible));
}

void TAspectVisibleInAspectListConfigurable::setAspectsVisibleInAspectList(THoroscopeConfiguration& record,
                                                                           TChartType chartType,
                                                                           const TAspectList& aspects,
                                                                           bool visible) const {
  for (const TAspect* aspect : aspects) setAspectVisibleInAspectList(record, chartType, *aspect, visible);
}

bool TAspectVisibleInAspectGridConfigurable::getAspectVisibleInAspectGrid(const THoroscopeConfiguration& record,
                                                                          TChartType chartType,
                                                                          const TAspect& aspect) const {
  return chainBool(
      record, keyId(TSetting::aspect_visible_in_aspect_grid, aspectExtra(chartType.natalForSolar(), aspect)), true);
}

void TAspectVisibleInAspectGridConfigurable::setAspectVisibleInAspectGrid(THoroscopeConfiguration& record,
                                                                          TChartType chartType, const TAspect& aspect,
                                                                          bool visible) const {
  write(record, keyId(TSetting::aspect_visible_in_aspect_grid, aspectExtra(chartType.natalForSolar(), aspect)),
        TSettingValue::textOf(visible));
}

void TAspectVisibleInAspectGridConfigurable::setAspectsVisibleInAspectGrid(THoroscopeConfiguration& record,
                                                                           TChartType chartType,
                                                                           const TAspectList& aspects,
                                                                           bool visible) const {
  for (const TAspect* aspect : aspects) setAspectVisibleInAspectGrid(record, chartType, *aspect, visible);
}

void TAllVisibleFactorConfigurable::setAllVisible(THoroscopeConfiguration& record, bool visible) const {
  // Writes eight entries, four for natal and four for transit. Solar follows in the lists and the
  // grid through the natal keys, while its own visible_in_chart entry stays as it was.
  for (TChartType type : bothChartTypes) setAllVisibleForType(record, type, visible);
}

// Called with solar, this sets solar's own chart visibility, but the other three calls land on the
// natal entries.
void TAllVisibleFactorConfigurable::setAllVisibleForType(THoroscopeConfiguration& record, TChartType chartType,
                                                         bool visible) const {
  setVisibleInChart(record, chartType, visible);
  setVisibleInAspectList(record, chartType, visible);
  setVisibleInAspectGrid(record, chartType, visible);
  setVisibleInPositionList(record, chartType, visible);
}

void TAspectsAllVisibleConfigurable::setAspectsAllVisible(THoroscopeConfiguration& record, const TAspectList& aspects,
                                                          bool visible) const {
  // With 5 aspects this writes 2 * 3 * 5 = 30 entries. Solar needs no pass of its own, as these
  // settings map it to natal.
  for (TChartType type : bothChartTypes) {
    setAspectsVisibleInChart(record, type, aspects, visible);
    setAspectsVisibleInAspectList(record, type, aspects, visible);
    setAspectsVisibleInAspectGrid(record, type, aspects, visible);
  }
}

// Three entries per chart type, since this mixin carries no position-list setting. Solar's own
// visible_in_chart entry is not touched.
void TAllVisibleAspectConfigurable::setAllVisible(THoroscopeConfiguration& record, bool visible) const {
  for (TChartType type : bothChartTypes) {
    setVisibleInChart(record, type, visible);
    setVisibleInAspectList(record, type, visible);
    setVisibleInAspectGrid(record, type, visible);
  }
}

// --- orbs, weights, calculation ---------------------------------------------------------------------------

double TOrbConfigurable::getOrb(const THoroscopeConfiguration& record, TChartType chartType,
                                const TAspect& aspect) const {
  // There is no natalForSolar here, so solar keeps orbs of its own. A stored 200 exceeds kOrbMax:
  // it is logged, then the built-in's orb applies, or 1.0 if that has none.
  return chainNumber(record, keyId(TSetting::orb, aspectExtra(chartType, aspect)), 1.0, kOrbMin, kOrbMax,
                     "Invalid orb value: ");
}

void TOrbConfigurable::setOrb(THoroscopeConfiguration& record, TChartType chartType, const TAspect& aspect,
                              double orb) const {
  // The orb is not checked here; the caller keeps it within kOrbMin and kOrbMax, or getOrb will
  // pass over it.
  write(record, keyId(TSetting::orb, aspectExtra(chartType, aspect)), TSettingValue::textOf(orb));
}

void TOrbConfigurable::setOrbs(THoroscopeConfiguration& record, TChartType chartType,
                               const QList<std::pair<const TAspect*, double>>& orbs) const {
  for (const auto& [aspect, orb] : orbs) setOrb(record, chartType, *aspect, orb);
}

double TWeightConfigurable::getWeight(const THoroscopeConfiguration& record, TPlaceType placeType) const {
  // The place type's index picks the key, in the order of placeTypes in buildKeys. The limits 0
  // and 12 themselves are accepted.
  return chainNumber(record, keyId(TSetting::weight, placeType.index()), 0.0, kWeightMin, kWeightMax,
                     "Invalid weight value: ");
}

void TWeightConfigurable::setWeight(THoroscopeConfiguration& record, TPlaceType placeType, double weight) const {
  write(record, keyId(TSetting::weight, placeType.index()), TSettingValue::textOf(weight));
}

void TWeightConfigurable::setWeights(THoroscopeConfiguration& record,
                                     const QList<std::pair<TPlaceType, double>>& weights) const {
  for (const auto& [placeType, weight] : weights) setWeight(record, placeType, weight);
}

TPositionCalculationType TPositionCalculationConfigurable::getPositionCalculationType(
    const THoroscopeConfiguration& record) const {
  const auto id = chainText(record, keyId(TSetting::position_calculation));
  // The mean value applies only when neither record holds a text; any text found goes to get().
  return id ? TPositionCalculationType::get(*id) : TPositionCalculationType(TPositionCalculationType::meanValue);
}

void TPositionCalculationConfigurable::setPositionCalculationType(THoroscopeConfiguration& record,
                                                                  TPositionCalculationType type) const {
  write(record, keyId(TSetting::position_calculation), type.id());
}

const THouseSystem& THouseSystemConfigurable::getHouseSystem(const THoroscopeConfiguration& record) const {
  const auto id = chainText(record, keyId(TSetting::house_system));
  if (!id) return TTimeHouseSystem::placidus();
  // An unknown id does not send the look-up on to the built-in record: chainText has already
  // answered, so the result is placidus whatever the built-in names.
  if (const THouseSystem* houseSystem = THouseSystem::find(*id)) return *houseSystem;
  // An imported record may name a house system this version does not know; the chart still opens.
  logData(TLogLevel::warning, QStringLiteral("Unknown house system ") + *id + QStringLiteral(", using placidus"));
  return TTimeHouseSystem::placidus();
}

void THouseSystemConfigurable::setHouseSystem(THoroscopeConfiguration& record, const THouseSystem& houseSystem) const {
  // Only the id is stored, so THouseSystem::find has to know it when the record is read again.
  write(record, keyId(TSetting::house_system), houseSystem.id());
}

double TOrbLevelConfigurable::getOrbLevel(const THoroscopeConfiguration& record) const {
  // 0 is within the range and a real level, so it is returned and not replaced by 1.
  return chainNumber(record, keyId(TSetting::orb_level), 1.0, kOrbLevelMin, kOrbLevelMax,
                     "Invalid orb level value: ");
}

void TOrbLevelConfigurable::setOrbLevel(THoroscopeConfiguration& record, double level) const {
  write(record, keyId(TSetting::orb_level), TSettingValue::textOf(level));
}

QString TOrbLevelConfigurable::getOrbLevelString(const THoroscopeConfiguration& record) const {
  const double level = getOrbLevel(record);
  // Rounding is needed because the difference is inexact: 0.8 gives about -19.9999999999999964,
  // which a plain cast would cut to -19 instead of -20.
  const auto percent = qint64(std::round((level - 1.0) * 100.0));
  // QString::number writes the minus itself, so only the plus is added: 1.25 gives "+25%", 1 gives
  // "0%".
  return (level > 1.0 ? QStringLiteral("+") : QString()) + QString::number(percent) + QLatin1Char('%');
}

TOrbCalculationType TOrbCalculationConfigurable::getOrbCalculationType(const THoroscopeConfiguration& record) const {
  const auto id = chainText(record, keyId(TSetting::orb_calculation));
  // As with the position calculation, the mean value stands in only when no text is found in
  // either record.
  return id ? TOrbCalculationType::get(*id) : TOrbCalculationType(TOrbCalculationType::meanValue);
}

void TOrbCalculationConfigurable::setOrbCalculationType(THoroscopeConfiguration& record,
                                                        TOrbCalculationType type) const {
  write(record, keyId(TSetting::orb_calculation), type.id());
}

TChartAlignment TChartAlignmentConfigurable::getChartAlignment(const THoroscopeConfiguration& record) const {
  const auto id = chainText(record, keyId(TSetting::chart_alignment));
  // Without an entry in either record the chart is aligned by TChartAlignment::ac.
  return id ? TChartAlignment::get(*id) : TChartAlignment(TChartAlignment::ac);
}

void TChartAlignmentConfigurable::setChartAlignment(THoroscopeConfiguration& record, TChartAlignment alignment) const {
  write(record, keyId(TSetting::chart_alignment), alignment.id());
}

// --- theme ------------------------------------------------------------------------------------------------

int TSymbolConfigurable::getSymbolNr(const THoroscopeTheme& record) const {
  // The upper bound is the largest int, so the cast from qint64 loses nothing. A negative stored
  // number is unreadable and leads to the built-in's number, then to 0.
  return int(chainInt(record, keyId(TSetting::symbol_nr), 0, 0, std::numeric_limits<int>::max()));
}

// A negative number would be stored but never returned by getSymbolNr, so pass 0 or more.
void TSymbolConfigurable::setSymbolNr(THoroscopeTheme& record, int number) const {
  write(record, keyId(TSetting::symbol_nr), TSettingValue::textOf(number));
}
