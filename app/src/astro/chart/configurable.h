// Per-object settings. Every object reads and writes its own entries of a configuration or theme through
// small mixins: a key is the setting name, the object id and extra parts joined by "|"; a getter looks in
// the record, then in the built-in record of its kind, then takes the setting's fall-back.
//
// The keys an object can use are numbered once when it is created, and a record pre-reads its values and
// finds them by key number, so a getter neither builds nor hashes a text nor parses one.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>

#include "astro/chart/chart_type.enum.h"
#include "astro/chart/place_type.enum.h"
#include "astro/chart/setting_types.enum.h"

class TSettings;
class TSettingValue;
class THoroscopeConfiguration;
class THoroscopeTheme;
class TAspect;
class THouseSystem;

// The setting names, in the order of their table in configurable.cpp.
enum class TSetting : quint8 {
  visible_in_chart,
  visible_in_aspect_list,
  visible_in_aspect_grid,
  visible_in_position_list,
  aspect_visible_in_chart,
  aspect_visible_in_aspect_list,
  aspect_visible_in_aspect_grid,
  orb,
  weight,
  position_calculation,
  house_system,
  orb_level,
  orb_calculation,
  chart_alignment,
  color,
  symbol_nr,
  background_color,
  line_color,
  inner_circle_color,
  sign_circle_color,
  planet_circle_color,
  aspect_circle_color,
  axes_visible,
  retrogradation_visible,
  inner_circle_visible,
  house_numbers_visible,
  planet_positions_visible,
};
inline constexpr int settingCount = int(TSetting::planet_positions_visible) + 1;
const QString& settingName(TSetting setting);

using TAspectList = QList<const TAspect*>;

class TConfigurable {
 public:
  virtual ~TConfigurable() = default;

  // The key: setting, id and extras joined by "|".
  static QString mergeKeys(const QString& setting, const QString& id, const QStringList& extras = {});

  // Writes the text under the merged key, replacing any entry.
  void setData(TSettings& record, const QString& setting, const QString& value, const QStringList& extras = {}) const;
  // The raw entry under the merged key, or nothing.
  const TSettingValue* getData(const TSettings& record, const QString& setting, const QStringList& extras = {}) const;
  std::optional<bool> getBoolData(const TSettings& record, const QString& setting,
                                  const QStringList& extras = {}) const;
  std::optional<qint64> getIntData(const TSettings& record, const QString& setting,
                                   const QStringList& extras = {}) const;
  std::optional<double> getDoubleData(const TSettings& record, const QString& setting,
                                      const QStringList& extras = {}) const;
  // The text entry; an entry of another kind is logged and answers nothing.
  std::optional<QString> getStringData(const TSettings& record, const QString& setting,
                                       const QStringList& extras = {}) const;

  // The key of one of this object's settings (extra: the index of the key's extra parts), as text and as
  // its number in TSettingKeys.
  QString key(TSetting setting, int extra = 0) const;
  int keyId(TSetting setting, int extra = 0) const {
    const QList<int>& ids = m_keys[size_t(setting)];
    Q_ASSERT_X(extra < ids.size(), "TConfigurable::keyId", "the object does not carry this setting");
    return ids[extra];
  }

 protected:
  TConfigurable() = default;
  // Mixins declare the settings they carry; the keys are built once the object is complete.
  void carries(TSetting setting) { m_carried |= 1u << unsigned(setting); }
  void buildKeys(const QString& id);

  static int aspectExtra(TChartType chartType, const TAspect& aspect);

  // The three-step look-up of each value kind.
  bool chainBool(const THoroscopeConfiguration& record, int keyId, bool fallback) const;
  bool chainBool(const THoroscopeTheme& record, int keyId, bool fallback) const;
  QColor chainColor(const THoroscopeTheme& record, int keyId, quint32 fallback) const;
  // Numbers count only within min..max (colours within 32 bits); outside, the look-up goes on as for a text.
  qint64 chainInt(const THoroscopeTheme& record, int keyId, qint64 fallback, qint64 min, qint64 max) const;
  // Orbs, weights and the orb level: a value in the given record that is no number or is out of range is
  // logged with the prefix.
  double chainNumber(const THoroscopeConfiguration& record, int keyId, double fallback, double min, double max,
                     const char* invalidPrefix) const;
  std::optional<QString> chainText(const THoroscopeConfiguration& record, int keyId) const;

  void write(TSettings& record, int keyId, const QString& value) const;
  void writeColor(THoroscopeTheme& record, int keyId, const QColor& color) const;
  void writeBool(THoroscopeTheme& record, int keyId, bool value) const;

  friend class TObject;

 private:
  QString m_id;
  quint32 m_carried = 0;
  std::array<QList<int>, settingCount> m_keys;
};

// --- configuration: visibility of factors and aspects -------------------------------------------------

class TVisibleInChartConfigurable : public virtual TConfigurable {
 public:
  bool getVisibleInChart(const THoroscopeConfiguration& record, TChartType chartType) const;
  void setVisibleInChart(THoroscopeConfiguration& record, TChartType chartType, bool visible) const;

 protected:
  TVisibleInChartConfigurable() { carries(TSetting::visible_in_chart); }
};

class TVisibleInAspectListConfigurable : public virtual TConfigurable {
 public:
  bool getVisibleInAspectList(const THoroscopeConfiguration& record, TChartType chartType) const;
  void setVisibleInAspectList(THoroscopeConfiguration& record, TChartType chartType, bool visible) const;

 protected:
  TVisibleInAspectListConfigurable() { carries(TSetting::visible_in_aspect_list); }
};

class TVisibleInAspectGridConfigurable : public virtual TConfigurable {
 public:
  bool getVisibleInAspectGrid(const THoroscopeConfiguration& record, TChartType chartType) const;
  void setVisibleInAspectGrid(THoroscopeConfiguration& record, TChartType chartType, bool visible) const;

 protected:
  TVisibleInAspectGridConfigurable() { carries(TSetting::visible_in_aspect_grid); }
};

class TVisibleInPositionListConfigurable : public virtual TConfigurable {
 public:
  bool getVisibleInPositionList(const THoroscopeConfiguration& record, TChartType chartType) const;
  void setVisibleInPositionList(THoroscopeConfiguration& record, TChartType chartType, bool visible) const;

 protected:
  TVisibleInPositionListConfigurable() { carries(TSetting::visible_in_position_list); }
};

class TAspectVisibleInChartConfigurable : public virtual TConfigurable {
 public:
  bool getAspectVisibleInChart(const THoroscopeConfiguration& record, TChartType chartType,
                               const TAspect& aspect) const;
  void setAspectVisibleInChart(THoroscopeConfiguration& record, TChartType chartType, const TAspect& aspect,
                               bool visible) const;
  void setAspectsVisibleInChart(THoroscopeConfiguration& record, TChartType chartType, const TAspectList& aspects,
                                bool visible) const;

 protected:
  TAspectVisibleInChartConfigurable() { carries(TSetting::aspect_visible_in_chart); }
};

class TAspectVisibleInAspectListConfigurable : public virtual TConfigurable {
 public:
  bool getAspectVisibleInAspectList(const THoroscopeConfiguration& record, TChartType chartType,
                                    const TAspect& aspect) const;
  void setAspectVisibleInAspectList(THoroscopeConfiguration& record, TChartType chartType, const TAspect& aspect,
                                    bool visible) const;
  void setAspectsVisibleInAspectList(THoroscopeConfiguration& record, TChartType chartType, const TAspectList& aspects,
                                     bool visible) const;

 protected:
  TAspectVisibleInAspectListConfigurable() { carries(TSetting::aspect_visible_in_aspect_list); }
};

class TAspectVisibleInAspectGridConfigurable : public virtual TConfigurable {
 public:
  bool getAspectVisibleInAspectGrid(const THoroscopeConfiguration& record, TChartType chartType,
                                    const TAspect& aspect) const;
  void setAspectVisibleInAspectGrid(THoroscopeConfiguration& record, TChartType chartType, const TAspect& aspect,
                                    bool visible) const;
  void setAspectsVisibleInAspectGrid(THoroscopeConfiguration& record, TChartType chartType, const TAspectList& aspects,
                                     bool visible) const;

 protected:
  TAspectVisibleInAspectGridConfigurable() { carries(TSetting::aspect_visible_in_aspect_grid); }
};

// A factor's four visibilities at once.
class TAllVisibleFactorConfigurable : public virtual TVisibleInChartConfigurable,
                                      public virtual TVisibleInAspectListConfigurable,
                                      public virtual TVisibleInAspectGridConfigurable,
                                      public virtual TVisibleInPositionListConfigurable {
 public:
  // Natal and transit; the solar type is left alone.
  void setAllVisible(THoroscopeConfiguration& record, bool visible) const;
  void setAllVisibleForType(THoroscopeConfiguration& record, TChartType chartType, bool visible) const;
};

// A factor's three aspect visibilities for a list of aspects, natal and transit.
class TAspectsAllVisibleConfigurable : public virtual TAspectVisibleInChartConfigurable,
                                       public virtual TAspectVisibleInAspectListConfigurable,
                                       public virtual TAspectVisibleInAspectGridConfigurable {
 public:
  void setAspectsAllVisible(THoroscopeConfiguration& record, const TAspectList& aspects, bool visible) const;
};

// An aspect's own three visibilities, natal and transit.
class TAllVisibleAspectConfigurable : public virtual TVisibleInChartConfigurable,
                                      public virtual TVisibleInAspectListConfigurable,
                                      public virtual TVisibleInAspectGridConfigurable {
 public:
  void setAllVisible(THoroscopeConfiguration& record, bool visible) const;
};

// --- configuration: orbs, weights, calculation -----------------------------------------------------------

class TOrbConfigurable : public virtual TConfigurable {
 public:
  // A stored orb outside these is unreadable: no two factors are more than 180° apart (the sliders offer 0..10).
  static constexpr double kOrbMin = 0, kOrbMax = 180;

  // Degrees; fall-back 1.
  double getOrb(const THoroscopeConfiguration& record, TChartType chartType, const TAspect& aspect) const;
  void setOrb(THoroscopeConfiguration& record, TChartType chartType, const TAspect& aspect, double orb) const;
  void setOrbs(THoroscopeConfiguration& record, TChartType chartType,
               const QList<std::pair<const TAspect*, double>>& orbs) const;

 protected:
  TOrbConfigurable() { carries(TSetting::orb); }
};

class TWeightConfigurable : public virtual TConfigurable {
 public:
  // The weight sliders' range; a stored weight outside it is unreadable.
  static constexpr double kWeightMin = 0, kWeightMax = 12;

  // Fall-back 0.
  double getWeight(const THoroscopeConfiguration& record, TPlaceType placeType) const;
  void setWeight(THoroscopeConfiguration& record, TPlaceType placeType, double weight) const;
  void setWeights(THoroscopeConfiguration& record, const QList<std::pair<TPlaceType, double>>& weights) const;

 protected:
  TWeightConfigurable() { carries(TSetting::weight); }
};

class TPositionCalculationConfigurable : public virtual TConfigurable {
 public:
  TPositionCalculationType getPositionCalculationType(const THoroscopeConfiguration& record) const;
  void setPositionCalculationType(THoroscopeConfiguration& record, TPositionCalculationType type) const;

 protected:
  TPositionCalculationConfigurable() { carries(TSetting::position_calculation); }
};

class THouseSystemConfigurable : public virtual TConfigurable {
 public:
  // Fall-back placidus; a stored id that names no house system is logged and answers placidus too.
  const THouseSystem& getHouseSystem(const THoroscopeConfiguration& record) const;
  void setHouseSystem(THoroscopeConfiguration& record, const THouseSystem& houseSystem) const;

 protected:
  THouseSystemConfigurable() { carries(TSetting::house_system); }
};

class TOrbLevelConfigurable : public virtual TConfigurable {
 public:
  // The orb-level slider's range; a stored level outside it is unreadable.
  static constexpr double kOrbLevelMin = 0, kOrbLevelMax = 2;

  // The factor applied to every orb; fall-back 1.
  double getOrbLevel(const THoroscopeConfiguration& record) const;
  void setOrbLevel(THoroscopeConfiguration& record, double level) const;
  // The level as a change in percent: "0%", "+25%", "-20%".
  QString getOrbLevelString(const THoroscopeConfiguration& record) const;

 protected:
  TOrbLevelConfigurable() { carries(TSetting::orb_level); }
};

class TOrbCalculationConfigurable : public virtual TConfigurable {
 public:
  TOrbCalculationType getOrbCalculationType(const THoroscopeConfiguration& record) const;
  void setOrbCalculationType(THoroscopeConfiguration& record, TOrbCalculationType type) const;

 protected:
  TOrbCalculationConfigurable() { carries(TSetting::orb_calculation); }
};

class TChartAlignmentConfigurable : public virtual TConfigurable {
 public:
  TChartAlignment getChartAlignment(const THoroscopeConfiguration& record) const;
  void setChartAlignment(THoroscopeConfiguration& record, TChartAlignment alignment) const;

 protected:
  TChartAlignmentConfigurable() { carries(TSetting::chart_alignment); }
};

// --- theme ----------------------------------------------------------------------------------------------

// A theme colour setting with its fall-back (ARGB).
template <TSetting S, quint32 Fallback>
class TThemeColorSetting : public virtual TConfigurable {
 protected:
  TThemeColorSetting() { carries(S); }
  QColor readColor(const THoroscopeTheme& record) const { return chainColor(record, keyId(S), Fallback); }
  void writeColor(THoroscopeTheme& record, const QColor& color) const {
    TConfigurable::writeColor(record, keyId(S), color);
  }
};

// A theme switch with its fall-back.
template <TSetting S, bool Fallback>
class TThemeSwitchSetting : public virtual TConfigurable {
 protected:
  TThemeSwitchSetting() { carries(S); }
  bool readSwitch(const THoroscopeTheme& record) const { return chainBool(record, keyId(S), Fallback); }
  void writeSwitch(THoroscopeTheme& record, bool value) const { writeBool(record, keyId(S), value); }
};

inline constexpr quint32 opaqueBlack = 0xFF000000u;
inline constexpr quint32 opaqueWhite = 0xFFFFFFFFu;
inline constexpr quint32 transparentColor = 0x00000000u;

class TColorConfigurable : public TThemeColorSetting<TSetting::color, opaqueBlack> {
 public:
  QColor getColor(const THoroscopeTheme& record) const { return readColor(record); }
  void setColor(THoroscopeTheme& record, const QColor& color) const { writeColor(record, color); }
};

class TSymbolConfigurable : public virtual TConfigurable {
 public:
  // Fall-back 0.
  int getSymbolNr(const THoroscopeTheme& record) const;
  void setSymbolNr(THoroscopeTheme& record, int number) const;

 protected:
  TSymbolConfigurable() { carries(TSetting::symbol_nr); }
};

class TBackgroundColorConfigurable : public TThemeColorSetting<TSetting::background_color, transparentColor> {
 public:
  QColor getBackgroundColor(const THoroscopeTheme& record) const { return readColor(record); }
  void setBackgroundColor(THoroscopeTheme& record, const QColor& color) const { writeColor(record, color); }
};

class TLineColorConfigurable : public TThemeColorSetting<TSetting::line_color, opaqueBlack> {
 public:
  QColor getLineColor(const THoroscopeTheme& record) const { return readColor(record); }
  void setLineColor(THoroscopeTheme& record, const QColor& color) const { writeColor(record, color); }
};

class TInnerCircleColorConfigurable : public TThemeColorSetting<TSetting::inner_circle_color, opaqueWhite> {
 public:
  QColor getInnerCircleColor(const THoroscopeTheme& record) const { return readColor(record); }
  void setInnerCircleColor(THoroscopeTheme& record, const QColor& color) const { writeColor(record, color); }
};

class TSignCircleColorConfigurable : public TThemeColorSetting<TSetting::sign_circle_color, transparentColor> {
 public:
  QColor getSignCircleColor(const THoroscopeTheme& record) const { return readColor(record); }
  void setSignCircleColor(THoroscopeTheme& record, const QColor& color) const { writeColor(record, color); }
};

class TPlanetCircleColorConfigurable : public TThemeColorSetting<TSetting::planet_circle_color, transparentColor> {
 public:
  QColor getPlanetCircleColor(const THoroscopeTheme& record) const { return readColor(record); }
  void setPlanetCircleColor(THoroscopeTheme& record, const QColor& color) const { writeColor(record, color); }
};

class TAspectCircleColorConfigurable : public TThemeColorSetting<TSetting::aspect_circle_color, transparentColor> {
 public:
  QColor getAspectCircleColor(const THoroscopeTheme& record) const { return readColor(record); }
  void setAspectCircleColor(THoroscopeTheme& record, const QColor& color) const { writeColor(record, color); }
};

class TAxesVisibleConfigurable : public TThemeSwitchSetting<TSetting::axes_visible, true> {
 public:
  bool getAxesVisible(const THoroscopeTheme& record) const { return readSwitch(record); }
  void setAxesVisible(THoroscopeTheme& record, bool visible) const { writeSwitch(record, visible); }
};

class TRetrogradationVisibleConfigurable : public TThemeSwitchSetting<TSetting::retrogradation_visible, true> {
 public:
  bool getRetrogradationVisible(const THoroscopeTheme& record) const { return readSwitch(record); }
  void setRetrogradationVisible(THoroscopeTheme& record, bool visible) const { writeSwitch(record, visible); }
};

class TInnerCircleVisibleConfigurable : public TThemeSwitchSetting<TSetting::inner_circle_visible, true> {
 public:
  bool getInnerCircleVisible(const THoroscopeTheme& record) const { return readSwitch(record); }
  void setInnerCircleVisible(THoroscopeTheme& record, bool visible) const { writeSwitch(record, visible); }
};

class THouseNumbersVisibleConfigurable : public TThemeSwitchSetting<TSetting::house_numbers_visible, true> {
 public:
  bool getHouseNumbersVisible(const THoroscopeTheme& record) const { return readSwitch(record); }
  void setHouseNumbersVisible(THoroscopeTheme& record, bool visible) const { writeSwitch(record, visible); }
};

class TPlanetPositionsVisibleConfigurable : public TThemeSwitchSetting<TSetting::planet_positions_visible, true> {
 public:
  bool getPlanetPositionsVisible(const THoroscopeTheme& record) const { return readSwitch(record); }
  void setPlanetPositionsVisible(THoroscopeTheme& record, bool visible) const { writeSwitch(record, visible); }
};
