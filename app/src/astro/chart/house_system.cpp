/*
 * Creates the house systems, each with an id, a translated name, a short text symbol and a letter,
 * and finds them again by id. A macro writes one accessor per system, which creates its object on
 * the first call. The ensureObjectsInitialized() methods run the accessors of one kind, and the
 * list functions at the end then keep the map of that kind. Registration therefore has to come
 * before the first use of those lists.
 */
#include "astro/chart/house_system.h"

#include <stdexcept>

#include "astro/chart/house_system.strings.h"

// The only symbol is a text, so getSymbolText() gives the abbreviation for symbol number 0 and
// getSymbolPath() gives an empty string.
THouseSystem::THouseSystem(const QString& id, TTranslatable name, const QString& symbol, char letter)
    : TSymbolicObject(id, std::move(name), {TSymbolSource::text(symbol)}), m_letter(letter) {}

const THouseSystem* THouseSystem::find(const QString& id) {
  // Ids of all kinds of object share one look-up table, so the cast turns a hit that is not a
  // house system, such as "fire", into nullptr. An unknown id is nullptr already and stays so.
  return dynamic_cast<const THouseSystem*>(TObject::find(id));
}

const THouseSystem& THouseSystem::get(const QString& id) {
  if (const THouseSystem* houseSystem = find(id)) return *houseSystem;
  throw std::out_of_range("No house system has the id \"" + id.toStdString() + "\"");
}

// The id is the accessor's own name turned into a string, so renaming an accessor changes what
// find() and get() accept. The name key is separate: equalAC has the id "equalAC" but takes its
// name from equal_AC.
#define T_HOUSE_SYSTEM(Class, id, name, symbol, letter)                                                \
  const Class& Class::id() {                                                                           \
    static const Class& object =                                                                       \
        create<Class>(QStringLiteral(#id), THouseSystemStrings::name, QStringLiteral(symbol), letter); \
    return object;                                                                                     \
  }

T_HOUSE_SYSTEM(TEqualHouseSystem, equalAC, equal_AC, "EA", 'A')
T_HOUSE_SYSTEM(TEqualHouseSystem, equalMC, equal_MC, "EM", 'D')
T_HOUSE_SYSTEM(TEqualHouseSystem, whole, whole, "WS", 'W')
T_HOUSE_SYSTEM(TEqualHouseSystem, equalAries, equal_Aries, "WA", 'N')
T_HOUSE_SYSTEM(TEqualHouseSystem, porphyrius, porphyrius, "PO", 'O')
T_HOUSE_SYSTEM(TEqualHouseSystem, vehlow, vehlow, "VE", 'V')
T_HOUSE_SYSTEM(TOtherHouseSystem, apc, apc, "AP", 'Y')
T_HOUSE_SYSTEM(TOtherHouseSystem, carter, carter, "CA", 'F')
T_HOUSE_SYSTEM(TOtherHouseSystem, horizon, horizon, "HO", 'H')
T_HOUSE_SYSTEM(TOtherHouseSystem, krusinski, krusinski, "KR", 'U')
T_HOUSE_SYSTEM(TOtherHouseSystem, pullenSD, pullen_sd, "PD", 'L')
T_HOUSE_SYSTEM(TOtherHouseSystem, pullenSR, pullen_sr, "PR", 'Q')
T_HOUSE_SYSTEM(TOtherHouseSystem, sripati, sripati, "SR", 'S')
T_HOUSE_SYSTEM(TOtherHouseSystem, sunshineMakransky, sunshine_makransky, "SM", 'i')
T_HOUSE_SYSTEM(TOtherHouseSystem, sunshineTreindl, sunshine_treindl, "ST", 'I')
T_HOUSE_SYSTEM(TTimeHouseSystem, alcabitius, alcabitius, "AL", 'B')
T_HOUSE_SYSTEM(TTimeHouseSystem, koch, koch, "GO", 'K')
T_HOUSE_SYSTEM(TTimeHouseSystem, placidus, placidus, "PL", 'P')
T_HOUSE_SYSTEM(TTimeHouseSystem, topocentric, topocentric, "TO", 'T')
T_HOUSE_SYSTEM(TSpaceHouseSystem, campanus, campanus, "CP", 'C')
T_HOUSE_SYSTEM(TSpaceHouseSystem, meridian, meridian, "ME", 'X')
T_HOUSE_SYSTEM(TSpaceHouseSystem, morinus, morinus, "MO", 'M')
T_HOUSE_SYSTEM(TSpaceHouseSystem, regiomontanus, regiomontanus, "RE", 'R')

void TEqualHouseSystem::ensureObjectsInitialized() {
  equalAC();
  equalMC();
  whole();
  equalAries();
  porphyrius();
  vehlow();
}

void TOtherHouseSystem::ensureObjectsInitialized() {
  apc();
  carter();
  horizon();
  krusinski();
  pullenSD();
  pullenSR();
  sripati();
  sunshineMakransky();
  sunshineTreindl();
}

void TTimeHouseSystem::ensureObjectsInitialized() {
  alcabitius();
  koch();
  placidus();
  topocentric();
}

void TSpaceHouseSystem::ensureObjectsInitialized() {
  campanus();
  meridian();
  morinus();
  regiomontanus();
}

const TObjectMap<TEqualHouseSystem>& equalHouseSystems() {
  // The static calls instances() once, on the first read, and every caller gets a reference to
  // that one map.
  static const TObjectMap<TEqualHouseSystem> all = TEqualHouseSystem::instances();
  return all;
}

const TObjectMap<TOtherHouseSystem>& otherHouseSystems() {
  static const TObjectMap<TOtherHouseSystem> all = TOtherHouseSystem::instances();
  return all;
}

const TObjectMap<TTimeHouseSystem>& timeHouseSystems() {
  static const TObjectMap<TTimeHouseSystem> all = TTimeHouseSystem::instances();
  return all;
}

const TObjectMap<TSpaceHouseSystem>& spaceHouseSystems() {
  static const TObjectMap<TSpaceHouseSystem> all = TSpaceHouseSystem::instances();
  return all;
}
