/*
 * Checks the table of astrological objects that start-up fills: which ids it holds, in what order,
 * and which class each one belongs to. A global test environment fills it before the first test
 * runs, and the tests then reach the same objects through the whole registry, through class
 * families and through static accessors, comparing addresses to prove that these lead to one
 * instance. Later tests go from an object to its translated name and, with a theme, to its symbol
 * as text or image path. The last ones check the bundled image files and the letters of the house
 * systems.
 */
#include <gtest/gtest.h>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_theme.h"
#include "support/test_support.h"
#include "core/locale/localization.h"
#include "core/utils/app_paths.h"

#include <QFileInfo>

namespace {

// Start-up fills the registry before anything reads an object; these tests do the same.
class RegistryEnvironment : public ::testing::Environment {
 public:
  // GoogleTest calls this once per run, ahead of the first test, so a test run alone through a
  // filter also finds the registry filled.
  void SetUp() override { TObject::ensureObjectsInitialized(); }
};
// Initialising this constant registers the environment before main starts the tests. GoogleTest
// takes ownership of the pointer and deletes it, so nothing here may delete it.
const auto* const registryEnvironment = ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

// Turns a runtime class check into a plain function, so that a table can hold one check per class.
// It also accepts subclasses of T, because dynamic_cast does.
template <class T>
bool isA(const TObject* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

// One run of neighbouring objects in the registry that share a class.
struct ClassGroup {
  // Used only in the failure message.
  const char* name;
  // An instance of isA for the class of this group.
  bool (*check)(const TObject*);
  // In registration order, because the order is compared as well.
  QStringList ids;
};

// Joins the ids of the groups into one expected list, so the order of the groups matters as much
// as the order inside each. A new object needs its id at the right place here and a higher total.
TEST(Registry, HoldsEveryObjectOnceInTheFixedOrder) {
  const QList<ClassGroup> groups = {
      {"TMajorAspect", isA<TMajorAspect>, {"conjunction", "opposition", "square", "trine", "sextile"}},
      {"TMinorAspect",
       isA<TMinorAspect>,
       {"semi_sextile", "quincunx", "semi_square", "sesqui_square", "quintile", "bi_quintile"}},
      {"TEqualHouseSystem",
       isA<TEqualHouseSystem>,
       {"equalAC", "equalMC", "whole", "equalAries", "porphyrius", "vehlow"}},
      {"TOtherHouseSystem",
       isA<TOtherHouseSystem>,
       {"apc", "carter", "horizon", "krusinski", "pullenSD", "pullenSR", "sripati", "sunshineMakransky",
        "sunshineTreindl"}},
      {"TTimeHouseSystem", isA<TTimeHouseSystem>, {"alcabitius", "koch", "placidus", "topocentric"}},
      {"TSpaceHouseSystem", isA<TSpaceHouseSystem>, {"campanus", "meridian", "morinus", "regiomontanus"}},
      {"TModality", isA<TModality>, {"cardinal", "fixed", "mutable"}},
      {"TElement", isA<TElement>, {"fire", "earth", "air", "water"}},
      {"TQuadrant", isA<TQuadrant>, {"quadrant1", "quadrant2", "quadrant3", "quadrant4"}},
      {"TPolarity", isA<TPolarity>, {"masculine", "feminine"}},
      {"THouse",
       isA<THouse>,
       {"house1", "house2", "house3", "house4", "house5", "house6", "house7", "house8", "house9", "house10", "house11",
        "house12"}},
      {"TSign",
       isA<TSign>,
       {"aries", "taurus", "gemini", "cancer", "leo", "virgo", "libra", "scorpio", "sagittarius", "capricorn",
        "aquarius", "pisces"}},
      {"TMovement", isA<TMovement>, {"direct", "retrograde"}},
      {"TDignity", isA<TDignity>, {"domicile", "detriment", "exaltation", "fall"}},
      {"TPlanet",
       isA<TPlanet>,
       {"sun", "moon", "mercury", "venus", "mars", "jupiter", "saturn", "uranus", "neptune", "pluto"}},
      {"TAsteroid", isA<TAsteroid>, {"chiron", "ceres", "pallas", "juno", "vesta", "pholus"}},
      {"TAxisPoint", isA<TAxisPoint>, {"ascendant", "midheaven", "descendant", "immumcoeli"}},
      {"TSensitivePoint", isA<TSensitivePoint>, {"northNode", "southNode", "lilith", "priapus"}},
      {"TChartViewOptions", isA<TChartViewOptions>, {"chart"}},
  };
  QStringList expected;
  // The groups add up to the total checked below, from 5 major aspects and 6 minor ones down to
  // the single chart entry.
  for (const auto& group : groups) expected += group.ids;

  const auto all = TObject::allInstances();
  EXPECT_EQ(all.size(), 102);
  // Comparing the full key lists catches a missing, extra or moved object, which the size alone
  // would not.
  EXPECT_EQ(all.keys(), expected);
  for (const auto& group : groups)
    for (const QString& id : group.ids)
      EXPECT_TRUE(group.check(&TObject::get(id))) << id.toStdString() << " is a " << group.name;

  // Running the start-up step again changes nothing.
  TObject::ensureObjectsInitialized();
  // A second fill must neither append the ids again nor reorder them.
  EXPECT_EQ(TObject::allInstances().keys(), expected);
  EXPECT_EQ(objects().size(), 102);
}

TEST(Registry, FamiliesListTheirObjectsInRegistrationOrder) {
  // Factors run planets, asteroids, axis points, sensitive points: 10 + 6 + 4 + 4 = 24.
  EXPECT_EQ(TFactor::instances().keys(),
            QStringList({"sun",        "moon",       "mercury",   "venus",     "mars",      "jupiter",
                         "saturn",     "uranus",     "neptune",   "pluto",     "chiron",    "ceres",
                         "pallas",     "juno",       "vesta",     "pholus",    "ascendant", "midheaven",
                         "descendant", "immumcoeli", "northNode", "southNode", "lilith",    "priapus"}));
  // The 24 factors without the 4 axis points leave 20, which is why the ascendant must be absent.
  EXPECT_EQ(TLuminary::instances().size(), 20);
  EXPECT_FALSE(TLuminary::instances().contains("ascendant"));
  EXPECT_EQ(TState::instances().keys(),
            QStringList({"direct", "retrograde", "domicile", "detriment", "exaltation", "fall"}));
  EXPECT_EQ(TAspect::instances().keys(), TAspect::ids());
  EXPECT_EQ(aspects().keys(), TAspect::ids());
  // Addresses are compared here, not ids: the family list has to point at the very object that the
  // static accessor returns.
  EXPECT_EQ(TMinorAspect::instances().at(0), &TMinorAspect::semi_sextile());
  // Seven of the 102 objects are not symbolic. The chart entry is one of them, as the lookup test
  // below confirms.
  EXPECT_EQ(TSymbolicObject::instances().size(), 95);
  EXPECT_EQ(TSymbolicObject::instances().at(0), &TMajorAspect::conjunction());
  EXPECT_EQ(planets().size(), 10);
  EXPECT_EQ(asteroids().at(5), &TAsteroid::pholus());
  EXPECT_EQ(sensitivePoints().keys(), QStringList({"northNode", "southNode", "lilith", "priapus"}));
  EXPECT_EQ(axisPoints().at(3), &TAxisPoint::immumcoeli());
  EXPECT_EQ(modalities().keys(), QStringList({"cardinal", "fixed", "mutable"}));
  EXPECT_EQ(elements().size(), 4);
  EXPECT_EQ(polarities().size(), 2);
  EXPECT_EQ(quadrants().size(), 4);
  // An aspect's index counts through both aspect classes: the five major ones take 0 to 4, so
  // semi_sextile, the first minor one, has 5.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(TAspect::instances().at(i)->index(), i);
}

// A class without any registered object. It exists only as a type argument, and its private
// constructor keeps the tests from creating one.
class NeverRegistered : public TObject {
 private:
  NeverRegistered() : TObject(QString(), TTranslatable()) {}
};

// Pins the two ways a lookup can fail: get throws std::out_of_range, while find returns a null
// pointer that the caller has to test.
TEST(Registry, LookupsByIdAndTheirFailures) {
  EXPECT_EQ(&TObject::get("chart"), &chartViewOptions());
  EXPECT_EQ(dynamic_cast<const TSymbolicObject*>(&TObject::get("chart")), nullptr);
  EXPECT_EQ(&TObject::get("semi_sextile"), &TMinorAspect::semi_sextile());
  // Ids match exactly. Neither the camel-case spelling nor a capital letter finds the object,
  // although "semi_sextile" and "sun" exist.
  EXPECT_THROW(TObject::get("semiSextile"), std::out_of_range);
  EXPECT_THROW(TObject::get("Sun"), std::out_of_range);
  EXPECT_THROW(TObject::get(""), std::out_of_range);
  EXPECT_EQ(TObject::find("Sun"), nullptr);
  // Asking for a family with no members gives an empty list and does not throw.
  EXPECT_TRUE(TObject::getInstances<NeverRegistered>().isEmpty());
}

// Separates two texts of an object: toString stays English under a German locale, while
// name().tr() follows the current locale.
TEST(Registry, NamesAndTextForm) {
  EXPECT_EQ(TPlanet::sun().toString(), "Sun");
  // The current locale is shared by the whole process, so it is saved here and put back below.
  // Otherwise later tests would see German names.
  const QLocale previous = TLocalization::current();
  TLocalization::setCurrent(QLocale(QLocale::German));
  EXPECT_EQ(TPlanet::sun().toString(), "Sun");
  EXPECT_EQ(TPlanet::sun().name().tr(), "Sonne");
  EXPECT_EQ(TSensitivePoint::northNode().name().tr(), QString::fromUtf8("Nördl. Mondknoten"));
  EXPECT_EQ(chartViewOptions().name().tr(), "Chart-Optionen");
  TLocalization::setCurrent(previous);
  EXPECT_EQ(TAxisPoint::midheaven().toString(), "Medium Coeli");
  EXPECT_EQ(TModality::mutable_().toString(), "Mutable");
  EXPECT_EQ(TDignity::domicile().toString(), "Domicile");
  EXPECT_EQ(TTimeHouseSystem::koch().toString(), "Koch / GOH");
}

TEST(Registry, SymbolLookups) {
  // A theme without settings of its own, so symbol number 0 applies until one is set.
  THoroscopeTheme theme("user", "Mine", true);
  const TSymbolicObject& house4 = THouse::house4();
  // For house4, number 0 is an image, 1 the text "4" and 2 the text "IV". Text and path exclude
  // each other: the getter for the other kind returns an empty string.
  EXPECT_EQ(house4.getSymbolText(theme, 2), "IV");
  EXPECT_EQ(house4.getSymbolText(theme, 1), "4");
  EXPECT_EQ(house4.getSymbolText(theme), "");
  EXPECT_EQ(house4.getSymbolPath(theme), "assets/chart/houses/house4/house4_image.png");
  EXPECT_EQ(house4.getSymbolSourceType(theme, 2), TSymbolSourceType::text);

  // The theme's choice applies when no number is given.
  house4.setSymbolNr(theme, 2);
  EXPECT_EQ(house4.getSymbolText(theme), "IV");
  EXPECT_EQ(house4.getSymbolPath(theme), "");

  // A number the object does not have yields no source.
  EXPECT_EQ(TSign::aries().getSymbolPath(theme, 1), "");
  EXPECT_EQ(TSign::aries().getSymbolText(theme, 1), "");
  // The source type has no empty value to return, so it reports asset even where no source exists.
  // Callers cannot use it to find out whether a number is valid.
  EXPECT_EQ(TSign::aries().getSymbolSourceType(theme, 1), TSymbolSourceType::asset);
  EXPECT_FALSE(TSign::aries().getSymbolIconData(theme, 1).has_value());
  EXPECT_FALSE(TSign::aries().getSymbolSource(theme, -1).has_value());

  const THoroscopeTheme& builtIn = defaultHoroscopeThemeLight();
  EXPECT_EQ(TPlanet::sun().getSymbolPath(builtIn), "assets/chart/planets/sun/sun_image.png");
  EXPECT_EQ(TPlanet::sun().getSymbolPicturePath(builtIn), "assets/chart/planets/sun/sun_pic.png");
  EXPECT_EQ(TPlanet::moon().getSymbolPath(builtIn), "assets/chart/planets/moon_waxing/moon_waxing_image.png");
  // Symbol numbers count from 0 but the file names from 1, so number 3 is pluto_4, the last of
  // four.
  EXPECT_EQ(TPlanet::pluto().getSymbolPath(builtIn, 3), "assets/chart/planets/pluto_4/pluto_4_image.png");
  EXPECT_EQ(TPlanet::pluto().symbols().size(), 4);
  // The polarities have no images of their own and share those of Mars and Venus.
  EXPECT_EQ(TPolarity::masculine().getSymbolPath(builtIn), "assets/chart/planets/mars/mars_image.png");
  EXPECT_EQ(TPolarity::feminine().getSymbolPath(builtIn), "assets/chart/planets/venus/venus_image.png");
  // The accessor ends in an underscore because mutable is a C++ keyword; the id and the file name
  // do without it.
  EXPECT_EQ(TModality::mutable_().getSymbolPath(builtIn), "assets/chart/modalities/mutable/mutable_image.png");
  EXPECT_EQ(TSensitivePoint::southNode().getSymbolPath(builtIn),
            "assets/chart/sensitive_points/south_node/south_node_image.png");
  EXPECT_EQ(TAxisPoint::immumcoeli().getSymbolPath(builtIn), "assets/chart/axis_points/ic/ic_image.png");
  EXPECT_EQ(TMinorAspect::semi_sextile().getSymbolPath(builtIn),
            "assets/chart/aspects/semi_sextile/semi_sextile_image.png");
  EXPECT_EQ(TTimeHouseSystem::koch().getSymbolText(builtIn), "GO");
}

// Walks each symbol number of each symbolic object, so a newly added symbol is checked without a
// change here.
TEST(Registry, EveryAssetSymbolAndItsPictureAreBundled) {
  const THoroscopeTheme& theme = defaultHoroscopeThemeLight();
  for (const TSymbolicObject* object : TSymbolicObject::instances()) {
    for (int n = 0; n < object->symbols().size(); ++n) {
      const QString path = object->getSymbolPath(theme, n);
      // Text symbols have an empty path and therefore no file to look for.
      if (path.isEmpty()) continue;
      EXPECT_TRUE(QFileInfo::exists(TAppPaths::assetFile(path))) << path.toStdString();
    }
    const QString picture = object->getSymbolPicturePath(theme);
    if (!picture.isEmpty()) EXPECT_TRUE(QFileInfo::exists(TAppPaths::assetFile(picture))) << picture.toStdString();
  }
}

TEST(HouseSystems, TheTwentyThreeWithTheirLetters) {
  const auto all = THouseSystem::instances();
  // ASSERT stops the test here on a wrong size, because reading position 22 below needs all 23
  // entries.
  ASSERT_EQ(all.size(), 23);
  EXPECT_EQ(all.at(0), &TEqualHouseSystem::equalAC());
  EXPECT_EQ(all.at(22), &TSpaceHouseSystem::regiomontanus());
  EXPECT_EQ(equalHouseSystems().size(), 6);
  EXPECT_EQ(otherHouseSystems().size(), 9);
  EXPECT_EQ(timeHouseSystems().keys(), QStringList({"alcabitius", "koch", "placidus", "topocentric"}));
  EXPECT_EQ(spaceHouseSystems().size(), 4);

  QString letters;
  QStringList symbols;
  // Both strings are built in registry order, so a swapped pair of systems fails just like a wrong
  // letter.
  for (const THouseSystem* system : all) {
    letters += QLatin1Char(system->letter());
    symbols += system->getSymbolText(defaultHoroscopeThemeLight());
  }
  // Case matters: sunshineMakransky has "i" and sunshineTreindl has "I". Folding the case would
  // make these two the same.
  EXPECT_EQ(letters, "ADWNOVYFHULQSiIBKPTCXMR");
  EXPECT_EQ(symbols.join(','), "EA,EM,WS,WA,PO,VE,AP,CA,HO,KR,PD,PR,SR,SM,ST,AL,GO,PL,TO,CP,ME,MO,RE");
  EXPECT_FALSE(letters.contains('G'));
  EXPECT_NE(TEqualHouseSystem::whole().name(), TEqualHouseSystem::equalAries().name());

  EXPECT_EQ(&THouseSystem::get("placidus"), &TTimeHouseSystem::placidus());
  // The family's own get rejects an unknown id as the general one does.
  EXPECT_THROW(THouseSystem::get("gauquelin"), std::out_of_range);
  EXPECT_THROW(THouseSystem::get("sun"), std::out_of_range);  // registered, but no house system
}

}  // namespace
