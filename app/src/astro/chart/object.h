// The astrological objects: one instance each for the whole run, registered under its class and id in a
// fixed order. That order is the order of every list, table, search and drawing pass.
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>
#include <typeindex>
#include <typeinfo>

#include "astro/chart/configurable.h"
#include "core/locale/translatable.h"

class THoroscopeTheme;

// An insertion-ordered map from id to object, as the registry hands it out.
template <class T>
class TObjectMap {
 public:
  void append(const T* object) { m_values.append(object); }

  // The object with that id, or nullptr.
  const T* value(const QString& id) const {
    for (const T* object : m_values)
      if (object->id() == id) return object;
    return nullptr;
  }
  bool contains(const QString& id) const { return value(id) != nullptr; }

  const QList<const T*>& values() const { return m_values; }
  QStringList keys() const {
    QStringList ids;
    for (const T* object : m_values) ids.append(object->id());
    return ids;
  }
  qsizetype size() const { return m_values.size(); }
  bool isEmpty() const { return m_values.isEmpty(); }
  const T* at(qsizetype i) const { return m_values.at(i); }
  auto begin() const { return m_values.cbegin(); }
  auto end() const { return m_values.cend(); }

 private:
  QList<const T*> m_values;
};

class TObject : public virtual TConfigurable {
 public:
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  ~TObject() override = default;

  const QString& id() const { return m_id; }
  // The object's place among all objects ever registered in the run (0, 1, …): tables of per-object values
  // are indexed by it.
  int objectNumber() const { return m_objectNumber; }
  const TTranslatable& name() const { return m_name; }
  // The English name, whatever the language.
  QString toString() const { return m_name.en(); }

  // Every registered object that is a T, grouped by class in first-registration order. The selection is
  // kept until the registry changes: a cast of every object per call would cost more than a chart's
  // ephemeris work.
  template <class T>
  static TObjectMap<T> getInstances() {
    static QMutex mutex;
    static int version = -1;
    static TObjectMap<T> selection;
    QMutexLocker lock(&mutex);
    if (version != registryVersion()) {
      selection = {};
      for (const TObject* object : registeredObjects())
        if (const T* match = dynamic_cast<const T*>(object)) selection.append(match);
      version = registryVersion();
    }
    return selection;
  }
  static TObjectMap<TObject> allInstances() { return getInstances<TObject>(); }
  // The object with that id; throws std::out_of_range for an id no object has.
  static const TObject& get(const QString& id);
  // The object with that id, or nullptr.
  static const TObject* find(const QString& id);
  // Creates every built-in object in the registration order.
  static void ensureObjectsInitialized();
  // How many objects were ever registered: every objectNumber() is below it.
  static int objectCount();
  // Counts the registrations: what was read from the registry holds while it stays the same.
  static int registryVersion();

 protected:
  TObject(QString id, TTranslatable name);

  // Builds an object, completes its setting keys and registers it under its concrete class.
  template <class T, class... Args>
  static const T& create(Args&&... args) {
    auto* object = new T(std::forward<Args>(args)...);
    object->buildKeys(object->id());
    registerObject(object, typeid(T));
    return *object;
  }

 private:
  static void registerObject(TObject* object, std::type_index type);
  // All registered objects: classes in first-registration order, each class's objects in theirs.
  static const QList<const TObject*>& registeredObjects();

  QString m_id;
  TTranslatable m_name;
  int m_objectNumber = -1;
};

// Every registered object, read from the registry on every call.
inline TObjectMap<TObject> objects() { return TObject::allInstances(); }

enum class TSymbolSourceType { asset, text, icon };

struct TSymbolSource {
  QString value;  // asset path, glyph text or icon name
  TSymbolSourceType type = TSymbolSourceType::asset;
  // The asset's number among the symbol assets (see assetNumber), so that a picture cache can keep them in a
  // table instead of hashing the path per drawing record; -1 for other sources.
  int number = -1;

  // "assets/chart/<family>/<folder>/<folder>_image.png"
  static TSymbolSource asset(const QString& family, const QString& folder);
  static TSymbolSource text(const QString& glyph) { return {glyph, TSymbolSourceType::text}; }

  // The number of a symbol asset's path, given once per path for the run; -1 for a path no symbol uses.
  static int assetNumber(const QString& assetPath);

  bool operator==(const TSymbolSource&) const = default;
};

class TSymbolicObject : public TObject, public TColorConfigurable, public TSymbolConfigurable {
 public:
  // Symbol variants by number, from 0.
  const QList<TSymbolSource>& symbols() const { return m_symbols; }

  // The variant `symbolNr`, else the theme's choice for this object; nothing when there is no such variant.
  std::optional<TSymbolSource> getSymbolSource(const THoroscopeTheme& theme, std::optional<int> symbolNr = {}) const;
  // The same without a copy: the object's own variant, or nullptr.
  const TSymbolSource* findSymbolSource(const THoroscopeTheme& theme) const;
  TSymbolSourceType getSymbolSourceType(const THoroscopeTheme& theme, std::optional<int> symbolNr = {}) const;
  QString getSymbolPath(const THoroscopeTheme& theme, std::optional<int> symbolNr = {}) const;
  QString getSymbolText(const THoroscopeTheme& theme, std::optional<int> symbolNr = {}) const;
  std::optional<QString> getSymbolIconData(const THoroscopeTheme& theme, std::optional<int> symbolNr = {}) const;
  // The picture variant of the chosen asset ("_pic.png" for "_image.png"), shown in avatars.
  QString getSymbolPicturePath(const THoroscopeTheme& theme) const;

  static TObjectMap<TSymbolicObject> instances() { return getInstances<TSymbolicObject>(); }

 protected:
  TSymbolicObject(QString id, TTranslatable name, QList<TSymbolSource> symbols);

 private:
  QList<TSymbolSource> m_symbols;
};
