/*
 * Keeps the one registry through which astrological objects are owned, numbered and found, and
 * resolves the symbols they are drawn with. registerObject() files an object by class and by id,
 * and the look-ups read those tables. ensureObjectsInitialized() fills them by calling each kind
 * in turn. Symbol assets have a separate table, guarded by its own mutex, which gives each picture
 * path a number. The TSymbolicObject methods pick a source by theme or explicit number, with a
 * range check before the list is read.
 */
#include "astro/chart/object.h"

#include <QHash>
#include <memory>
#include <stdexcept>
#include <vector>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/horoscope_settings.h"

namespace {

struct Registry {
  // Objects are not removed from here when a later one with the same id takes their place in the
  // lists, so references to them stay valid.
  std::vector<std::unique_ptr<TObject>> owned;
  QList<std::pair<std::type_index, QList<const TObject*>>> classes;
  QList<const TObject*> ordered;
  QHash<QString, const TObject*> byId;
  int version = 0;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

TObject::TObject(QString id, TTranslatable name) : m_id(std::move(id)), m_name(std::move(name)) {}

void TObject::registerObject(TObject* object, std::type_index type) {
  Registry& r = registry();
  r.owned.emplace_back(object);
  // The number is the index in owned, so it lies below objectCount() and is not reused.
  // TFactorPositions sizes and indexes its array by this rule.
  object->m_objectNumber = int(r.owned.size()) - 1;
  auto it = std::find_if(r.classes.begin(), r.classes.end(), [&](const auto& entry) { return entry.first == type; });
  if (it == r.classes.end()) {
    r.classes.append({type, {}});
    // append() can move the list's storage, so the iterator has to be taken anew.
    it = std::prev(r.classes.end());
  }
  // A repeated id replaces the entry in place; the built-in set never repeats one.
  auto& objects = it->second;
  const auto same =
      std::find_if(objects.begin(), objects.end(), [&](const TObject* o) { return o->id() == object->id(); });
  if (same != objects.end()) {
    *same = object;
  } else {
    objects.append(object);
  }
  // This table spans all classes, so an equal id in another class would take over the look-up
  // while both objects stay listed.
  r.byId.insert(object->id(), object);
  // Rebuilt as a whole because the list is ordered by class first: with a1 and b1 present, a new
  // a2 gives a1, a2, b1.
  r.ordered.clear();
  for (const auto& entry : r.classes) r.ordered.append(entry.second);
  ++r.version;
}

int TObject::registryVersion() { return registry().version; }

int TObject::objectCount() { return int(registry().owned.size()); }

const QList<const TObject*>& TObject::registeredObjects() { return registry().ordered; }

const TObject* TObject::find(const QString& id) { return registry().byId.value(id, nullptr); }

const TObject& TObject::get(const QString& id) {
  if (const TObject* object = find(id)) return *object;
  throw std::out_of_range("No astrological object has the id \"" + id.toStdString() + "\"");
}

void TObject::ensureObjectsInitialized() {
  // Classes are kept in the order of their first registration, so the sequence of these calls
  // shapes registeredObjects(), unless an accessor has run earlier.
  TMajorAspect::ensureObjectsInitialized();
  TMinorAspect::ensureObjectsInitialized();
  TEqualHouseSystem::ensureObjectsInitialized();
  TOtherHouseSystem::ensureObjectsInitialized();
  TTimeHouseSystem::ensureObjectsInitialized();
  TSpaceHouseSystem::ensureObjectsInitialized();
  THouse::ensureObjectsInitialized();
  TSign::ensureObjectsInitialized();
  TMovement::ensureObjectsInitialized();
  TDignity::ensureObjectsInitialized();
  TPlanet::ensureObjectsInitialized();
  TAsteroid::ensureObjectsInitialized();
  TAxisPoint::ensureObjectsInitialized();
  TSensitivePoint::ensureObjectsInitialized();
  TElement::ensureObjectsInitialized();
  TPolarity::ensureObjectsInitialized();
  TModality::ensureObjectsInitialized();
  TQuadrant::ensureObjectsInitialized();
  TChartViewOptions::ensureObjectsInitialized();
}

namespace {

// The symbol assets' numbers: given as the objects are made, read by the picture cache when it loads one.
struct TSymbolAssetNumbers {
  QMutex mutex;
  QHash<QString, int> numbers;
};

TSymbolAssetNumbers& symbolAssetNumbers() {
  static TSymbolAssetNumbers shared;
  return shared;
}

}  // namespace

TSymbolSource TSymbolSource::asset(const QString& family, const QString& folder) {
  // The folder name is used twice: "planets" and "mars" give
  // assets/chart/planets/mars/mars_image.png.
  const QString path = QStringLiteral("assets/chart/") + family + QLatin1Char('/') + folder + QLatin1Char('/') +
                       folder + QStringLiteral("_image.png");
  TSymbolAssetNumbers& shared = symbolAssetNumbers();
  const QMutexLocker lock(&shared.mutex);
  auto known = shared.numbers.constFind(path);
  // A new path gets the table's size before insertion, so numbers run 0, 1, 2 and so on; a known
  // path keeps its number.
  if (known == shared.numbers.constEnd()) known = shared.numbers.insert(path, int(shared.numbers.size()));
  return {path, TSymbolSourceType::asset, *known};
}

int TSymbolSource::assetNumber(const QString& assetPath) {
  TSymbolAssetNumbers& shared = symbolAssetNumbers();
  const QMutexLocker lock(&shared.mutex);
  // -1 means that asset() has not yet been called for this path.
  return shared.numbers.value(assetPath, -1);
}

TSymbolicObject::TSymbolicObject(QString id, TTranslatable name, QList<TSymbolSource> symbols)
    : TObject(std::move(id), std::move(name)), m_symbols(std::move(symbols)) {}

std::optional<TSymbolSource> TSymbolicObject::getSymbolSource(const THoroscopeTheme& theme,
                                                              std::optional<int> symbolNr) const {
  // An explicit number takes precedence over the theme's choice. With a single symbol only 0 fits;
  // -1 or 1 gives no source.
  const int number = symbolNr ? *symbolNr : getSymbolNr(theme);
  if (number < 0 || number >= m_symbols.size()) return std::nullopt;
  return m_symbols.at(number);
}

const TSymbolSource* TSymbolicObject::findSymbolSource(const THoroscopeTheme& theme) const {
  const int number = getSymbolNr(theme);
  // The pointer leads into this object's own list, which spares the copy that getSymbolSource()
  // makes.
  return number < 0 || number >= m_symbols.size() ? nullptr : &m_symbols.at(number);
}

TSymbolSourceType TSymbolicObject::getSymbolSourceType(const THoroscopeTheme& theme,
                                                       std::optional<int> symbolNr) const {
  const auto source = getSymbolSource(theme, symbolNr);
  // A missing source is reported as asset too, so this answer alone does not prove that a symbol
  // exists; getSymbolPath() is empty in that case.
  return source ? source->type : TSymbolSourceType::asset;
}

QString TSymbolicObject::getSymbolPath(const THoroscopeTheme& theme, std::optional<int> symbolNr) const {
  const auto source = getSymbolSource(theme, symbolNr);
  return source && source->type == TSymbolSourceType::asset ? source->value : QString();
}

QString TSymbolicObject::getSymbolText(const THoroscopeTheme& theme, std::optional<int> symbolNr) const {
  const auto source = getSymbolSource(theme, symbolNr);
  return source && source->type == TSymbolSourceType::text ? source->value : QString();
}

std::optional<QString> TSymbolicObject::getSymbolIconData(const THoroscopeTheme& theme,
                                                          std::optional<int> symbolNr) const {
  const auto source = getSymbolSource(theme, symbolNr);
  if (source && source->type == TSymbolSourceType::icon) return source->value;
  return std::nullopt;
}

QString TSymbolicObject::getSymbolPicturePath(const THoroscopeTheme& theme) const {
  // mars_image.png becomes mars_pic.png in the same folder, and an empty path, as for a text
  // symbol, stays empty.
  return getSymbolPath(theme).replace(QStringLiteral("_image.png"), QStringLiteral("_pic.png"));
}
