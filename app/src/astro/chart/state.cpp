/*
 * Defines the movement and dignity states as accessors that create their object on the first call
 * and return that same object afterwards. Each ensureObjectsInitialized calls the accessors of its
 * class in turn, so that all its objects exist once it returns.
 */
#include "astro/chart/state.h"

#include "astro/chart/state.strings.h"

// #id turns the accessor's own name into the object's id text, so renaming an accessor also
// changes that id.
#define T_STATE(Class, id, name)                                                                         \
  const Class& Class::id() {                                                                             \
    static const Class& object = create<Class>(QStringLiteral(#id), TTranslatable(TStateStrings::name)); \
    return object;                                                                                       \
  }

T_STATE(TMovement, direct, direct)
T_STATE(TMovement, retrograde, retrograde)
T_STATE(TDignity, domicile, dignity_domicile)
T_STATE(TDignity, detriment, dignity_detriment)
T_STATE(TDignity, exaltation, dignity_exaltation)
T_STATE(TDignity, fall, dignity_fall)

void TMovement::ensureObjectsInitialized() {
  direct();
  retrograde();
}

void TDignity::ensureObjectsInitialized() {
  domicile();
  detriment();
  exaltation();
  fall();
}
