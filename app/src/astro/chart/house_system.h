// The 23 house systems in four kinds; each passes its Swiss Ephemeris letter to the house calculation.
#pragma once

#include "astro/chart/object.h"

class THouseSystem : public TSymbolicObject {
 public:
  // The library's house-system letter ('i' and 'I' are two different systems).
  char letter() const { return m_letter; }

  // The registered house system with that id; throws std::out_of_range for any other id.
  static const THouseSystem& get(const QString& id);
  // The registered house system with that id, or nullptr.
  static const THouseSystem* find(const QString& id);
  static TObjectMap<THouseSystem> instances() { return getInstances<THouseSystem>(); }

 protected:
  THouseSystem(const QString& id, TTranslatable name, const QString& symbol, char letter);

 private:
  char m_letter;
};

class TEqualHouseSystem : public THouseSystem {
 public:
  static const TEqualHouseSystem& equalAC();
  static const TEqualHouseSystem& equalMC();
  static const TEqualHouseSystem& whole();
  static const TEqualHouseSystem& equalAries();
  static const TEqualHouseSystem& porphyrius();
  static const TEqualHouseSystem& vehlow();

  static TObjectMap<TEqualHouseSystem> instances() { return getInstances<TEqualHouseSystem>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using THouseSystem::THouseSystem;
};

class TOtherHouseSystem : public THouseSystem {
 public:
  static const TOtherHouseSystem& apc();
  static const TOtherHouseSystem& carter();
  static const TOtherHouseSystem& horizon();
  static const TOtherHouseSystem& krusinski();
  static const TOtherHouseSystem& pullenSD();
  static const TOtherHouseSystem& pullenSR();
  static const TOtherHouseSystem& sripati();
  static const TOtherHouseSystem& sunshineMakransky();
  static const TOtherHouseSystem& sunshineTreindl();

  static TObjectMap<TOtherHouseSystem> instances() { return getInstances<TOtherHouseSystem>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using THouseSystem::THouseSystem;
};

class TTimeHouseSystem : public THouseSystem {
 public:
  static const TTimeHouseSystem& alcabitius();
  static const TTimeHouseSystem& koch();
  static const TTimeHouseSystem& placidus();
  static const TTimeHouseSystem& topocentric();

  static TObjectMap<TTimeHouseSystem> instances() { return getInstances<TTimeHouseSystem>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using THouseSystem::THouseSystem;
};

class TSpaceHouseSystem : public THouseSystem {
 public:
  static const TSpaceHouseSystem& campanus();
  static const TSpaceHouseSystem& meridian();
  static const TSpaceHouseSystem& morinus();
  static const TSpaceHouseSystem& regiomontanus();

  static TObjectMap<TSpaceHouseSystem> instances() { return getInstances<TSpaceHouseSystem>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using THouseSystem::THouseSystem;
};

// The house systems of one kind, taken from the registry at first read (after start-up).
const TObjectMap<TEqualHouseSystem>& equalHouseSystems();
const TObjectMap<TOtherHouseSystem>& otherHouseSystems();
const TObjectMap<TTimeHouseSystem>& timeHouseSystems();
const TObjectMap<TSpaceHouseSystem>& spaceHouseSystems();
