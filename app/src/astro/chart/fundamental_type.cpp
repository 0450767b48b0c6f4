/*
 * Creates the elements, modalities, quadrants and polarities as single shared objects. One macro
 * writes an accessor for each, which makes its object on the first call and returns that same
 * object afterwards. The ensureObjectsInitialized() methods call these accessors, so that a family
 * is complete before it is listed through the functions at the end.
 */
#include "astro/chart/fundamental_type.h"

#include "astro/chart/fundamental_type.strings.h"

// The accessor name is also the key in TFundamentalTypeStrings, so the two must match, while the
// id is given separately. Family and folder only choose the picture: fire gets
// assets/chart/elements/fire/fire_image.png.
#define T_FUNDAMENTAL_TYPE(Class, accessor, id, family, folder)                                                    \
  const Class& Class::accessor() {                                                                                 \
    static const Class& object =                                                                                   \
        create<Class>(QStringLiteral(id), TFundamentalTypeStrings::accessor,                                       \
                      QList<TSymbolSource>{TSymbolSource::asset(QStringLiteral(family), QStringLiteral(folder))}); \
    return object;                                                                                                 \
  }

T_FUNDAMENTAL_TYPE(TElement, fire, "fire", "elements", "fire")
T_FUNDAMENTAL_TYPE(TElement, earth, "earth", "elements", "earth")
T_FUNDAMENTAL_TYPE(TElement, air, "air", "elements", "air")
T_FUNDAMENTAL_TYPE(TElement, water, "water", "elements", "water")
T_FUNDAMENTAL_TYPE(TModality, cardinal, "cardinal", "modalities", "cardinal")
T_FUNDAMENTAL_TYPE(TModality, fixed, "fixed", "modalities", "fixed")
T_FUNDAMENTAL_TYPE(TModality, mutable_, "mutable", "modalities", "mutable")
T_FUNDAMENTAL_TYPE(TQuadrant, quadrant1, "quadrant1", "quadrants", "quadrant1")
T_FUNDAMENTAL_TYPE(TQuadrant, quadrant2, "quadrant2", "quadrants", "quadrant2")
T_FUNDAMENTAL_TYPE(TQuadrant, quadrant3, "quadrant3", "quadrants", "quadrant3")
T_FUNDAMENTAL_TYPE(TQuadrant, quadrant4, "quadrant4", "quadrants", "quadrant4")
// The polarities are drawn with the Mars and Venus symbols.
T_FUNDAMENTAL_TYPE(TPolarity, masculine, "masculine", "planets", "mars")
T_FUNDAMENTAL_TYPE(TPolarity, feminine, "feminine", "planets", "venus")

void TElement::ensureObjectsInitialized() {
  // The results are dropped because the calls matter only for creating the objects. Their order is
  // the order of registration, unless an accessor has already been called elsewhere.
  fire();
  earth();
  air();
  water();
}

void TModality::ensureObjectsInitialized() {
  cardinal();
  fixed();
  mutable_();
}

void TQuadrant::ensureObjectsInitialized() {
  quadrant1();
  quadrant2();
  quadrant3();
  quadrant4();
}

void TPolarity::ensureObjectsInitialized() {
  masculine();
  feminine();
}

TObjectMap<TElement> elements() { return TElement::instances(); }
TObjectMap<TModality> modalities() { return TModality::instances(); }
TObjectMap<TPolarity> polarities() { return TPolarity::instances(); }
TObjectMap<TQuadrant> quadrants() { return TQuadrant::instances(); }
