/*
 * Creates the eleven aspects on demand and gives each its angle, symbol and index. An accessor
 * such as square() makes its object on the first call and returns the same one afterwards; the two
 * ensureObjectsInitialized methods run through the accessors of the majors and the minors. The
 * index comes from ids(), and the aspect search uses such indices as bit numbers and as positions
 * in the orb tables, so the order of that list matters.
 */
#include "astro/chart/aspect.h"

#include "astro/chart/aspect.strings.h"

const QStringList& TAspect::ids() {
  static const QStringList list{
      QStringLiteral("conjunction"), QStringLiteral("opposition"),  QStringLiteral("square"),
      QStringLiteral("trine"),       QStringLiteral("sextile"),     QStringLiteral("semi_sextile"),
      QStringLiteral("quincunx"),    QStringLiteral("semi_square"), QStringLiteral("sesqui_square"),
      QStringLiteral("quintile"),    QStringLiteral("bi_quintile"),
  };
  return list;
}

// An id that is missing from ids() would get index -1; "square" gets 2.
TAspect::TAspect(const QString& id, TTranslatable name, double angle)
    : TSymbolicObject(id, std::move(name), {TSymbolSource::asset(QStringLiteral("aspects"), id)}),
      m_angle(angle),
      m_index(int(ids().indexOf(id))) {}

// The one token id becomes the accessor, the id string and the member of TAspectStrings, so all
// three must be spelled alike.
#define T_ASPECT(Class, id, angle)                                                                      \
  const Class& Class::id() {                                                                            \
    static const Class& object = create<Class>(QStringLiteral(#id), TAspectStrings::id, double(angle)); \
    return object;                                                                                      \
  }

T_ASPECT(TMajorAspect, conjunction, 0)
T_ASPECT(TMajorAspect, opposition, 180)
T_ASPECT(TMajorAspect, square, 90)
T_ASPECT(TMajorAspect, trine, 120)
T_ASPECT(TMajorAspect, sextile, 60)
T_ASPECT(TMinorAspect, semi_sextile, 30)
T_ASPECT(TMinorAspect, quincunx, 150)
T_ASPECT(TMinorAspect, semi_square, 45)
T_ASPECT(TMinorAspect, sesqui_square, 135)
T_ASPECT(TMinorAspect, quintile, 72)
T_ASPECT(TMinorAspect, bi_quintile, 144)

void TMajorAspect::ensureObjectsInitialized() {
  // Same order as in ids(), so that objects first created here are created in index order.
  conjunction();
  opposition();
  square();
  trine();
  sextile();
}

void TMinorAspect::ensureObjectsInitialized() {
  semi_sextile();
  quincunx();
  semi_square();
  sesqui_square();
  quintile();
  bi_quintile();
}

const TObjectMap<TAspect>& aspects() {
  static const TObjectMap<TAspect> all = TAspect::instances();
  return all;
}
