// The catalogue of the application's image assets, in declaration order, with whether each is preloaded
// for the chart canvas.
#pragma once

#include <QList>
#include <QString>

// Each row hands X three things: the enumerator, the asset path and the canvas flag. The macro is
// expanded once for the enum below and once for the lookup table in the source file, so adding a
// row here extends both and they cannot drift apart. Every row but the last needs its trailing
// backslash. A // comment inside the list would swallow the rows after it, because lines are
// joined before comments are removed. Paths need not be unique: polarity_masculine shares its file
// with planet_mars, and polarity_feminine shares one with planet_venus, so a path cannot be mapped
// back to a single value.
#define T_IMAGE_PATHS(X) \
  X(app_logo, "assets/app/app_logo/app_logo.png", false) \
  X(placeholder, "assets/general/placeholder.svg", false) \
  X(question_mark, "assets/general/question_mark.png", false) \
  X(test, "assets/test/test.png", false) \
  X(google, "assets/authentication/google.png", false) \
  X(apple, "assets/authentication/apple.png", false) \
  X(element_fire, "assets/chart/elements/fire/fire_image.png", false) \
  X(element_earth, "assets/chart/elements/earth/earth_image.png", false) \
  X(element_air, "assets/chart/elements/air/air_image.png", false) \
  X(element_water, "assets/chart/elements/water/water_image.png", false) \
  X(modality_cardinal, "assets/chart/modalities/cardinal/cardinal_image.png", false) \
  X(modality_fixed, "assets/chart/modalities/fixed/fixed_image.png", false) \
  X(modality_mutable, "assets/chart/modalities/mutable/mutable_image.png", false) \
  X(polarity_masculine, "assets/chart/planets/mars/mars_image.png", true) \
  X(polarity_feminine, "assets/chart/planets/venus/venus_image.png", true) \
  X(house1, "assets/chart/houses/house1/house1_image.png", true) \
  X(house2, "assets/chart/houses/house2/house2_image.png", true) \
  X(house3, "assets/chart/houses/house3/house3_image.png", true) \
  X(house4, "assets/chart/houses/house4/house4_image.png", true) \
  X(house5, "assets/chart/houses/house5/house5_image.png", true) \
  X(house6, "assets/chart/houses/house6/house6_image.png", true) \
  X(house7, "assets/chart/houses/house7/house7_image.png", true) \
  X(house8, "assets/chart/houses/house8/house8_image.png", true) \
  X(house9, "assets/chart/houses/house9/house9_image.png", true) \
  X(house10, "assets/chart/houses/house10/house10_image.png", true) \
  X(house11, "assets/chart/houses/house11/house11_image.png", true) \
  X(house12, "assets/chart/houses/house12/house12_image.png", true) \
  X(quadrant_first, "assets/chart/quadrants/quadrant1/quadrant1_image.png", true) \
  X(quadrant_second, "assets/chart/quadrants/quadrant2/quadrant2_image.png", true) \
  X(quadrant_third, "assets/chart/quadrants/quadrant3/quadrant3_image.png", true) \
  X(quadrant_fourth, "assets/chart/quadrants/quadrant4/quadrant4_image.png", true) \
  X(sign_aries, "assets/chart/signs/aries/aries_image.png", true) \
  X(sign_taurus, "assets/chart/signs/taurus/taurus_image.png", true) \
  X(sign_gemini, "assets/chart/signs/gemini/gemini_image.png", true) \
  X(sign_cancer, "assets/chart/signs/cancer/cancer_image.png", true) \
  X(sign_leo, "assets/chart/signs/leo/leo_image.png", true) \
  X(sign_virgo, "assets/chart/signs/virgo/virgo_image.png", true) \
  X(sign_libra, "assets/chart/signs/libra/libra_image.png", true) \
  X(sign_scorpio, "assets/chart/signs/scorpio/scorpio_image.png", true) \
  X(sign_sagittarius, "assets/chart/signs/sagittarius/sagittarius_image.png", true) \
  X(sign_capricorn, "assets/chart/signs/capricorn/capricorn_image.png", true) \
  X(sign_aquarius, "assets/chart/signs/aquarius/aquarius_image.png", true) \
  X(sign_pisces, "assets/chart/signs/pisces/pisces_image.png", true) \
  X(planet_sun, "assets/chart/planets/sun/sun_image.png", true) \
  X(planet_moon, "assets/chart/planets/moon_waxing/moon_waxing_image.png", true) \
  X(planet_mercury, "assets/chart/planets/mercury/mercury_image.png", true) \
  X(planet_venus, "assets/chart/planets/venus/venus_image.png", true) \
  X(planet_mars, "assets/chart/planets/mars/mars_image.png", true) \
  X(planet_jupiter, "assets/chart/planets/jupiter/jupiter_image.png", true) \
  X(planet_saturn, "assets/chart/planets/saturn/saturn_image.png", true) \
  X(planet_uranus, "assets/chart/planets/uranus/uranus_image.png", true) \
  X(planet_uranus_2, "assets/chart/planets/uranus_2/uranus_2_image.png", true) \
  X(planet_neptune, "assets/chart/planets/neptune/neptune_image.png", true) \
  X(planet_neptune_2, "assets/chart/planets/neptune_2/neptune_2_image.png", true) \
  X(planet_pluto, "assets/chart/planets/pluto/pluto_image.png", true) \
  X(planet_pluto_2, "assets/chart/planets/pluto_2/pluto_2_image.png", true) \
  X(planet_pluto_3, "assets/chart/planets/pluto_3/pluto_3_image.png", true) \
  X(planet_pluto_4, "assets/chart/planets/pluto_4/pluto_4_image.png", true) \
  X(axis_point_ac, "assets/chart/axis_points/ac/ac_image.png", true) \
  X(axis_point_mc, "assets/chart/axis_points/mc/mc_image.png", true) \
  X(axis_point_dc, "assets/chart/axis_points/dc/dc_image.png", true) \
  X(axis_point_ic, "assets/chart/axis_points/ic/ic_image.png", true) \
  X(sensitive_point_north_node, "assets/chart/sensitive_points/north_node/north_node_image.png", true) \
  X(sensitive_point_south_node, "assets/chart/sensitive_points/south_node/south_node_image.png", true) \
  X(sensitive_point_lilith, "assets/chart/sensitive_points/lilith/lilith_image.png", true) \
  X(sensitive_point_priapus, "assets/chart/sensitive_points/priapus/priapus_image.png", true) \
  X(asteroid_chiron, "assets/chart/asteroids/chiron/chiron_image.png", true) \
  X(asteroid_ceres, "assets/chart/asteroids/ceres/ceres_image.png", true) \
  X(asteroid_pallas, "assets/chart/asteroids/pallas/pallas_image.png", true) \
  X(asteroid_juno, "assets/chart/asteroids/juno/juno_image.png", true) \
  X(asteroid_vesta, "assets/chart/asteroids/vesta/vesta_image.png", true) \
  X(asteroid_pholus, "assets/chart/asteroids/pholus/pholus_image.png", true) \
  X(aspect_conjunction, "assets/chart/aspects/conjunction/conjunction_image.png", false) \
  X(aspect_opposition, "assets/chart/aspects/opposition/opposition_image.png", false) \
  X(aspect_square, "assets/chart/aspects/square/square_image.png", false) \
  X(aspect_trine, "assets/chart/aspects/trine/trine_image.png", false) \
  X(aspect_sextile, "assets/chart/aspects/sextile/sextile_image.png", false) \
  X(aspect_semi_sextile, "assets/chart/aspects/semi_sextile/semi_sextile_image.png", false) \
  X(aspect_quincunx, "assets/chart/aspects/quincunx/quincunx_image.png", false) \
  X(aspect_semi_square, "assets/chart/aspects/semi_square/semi_square_image.png", false) \
  X(aspect_sesqui_square, "assets/chart/aspects/sesqui_square/sesqui_square_image.png", false) \
  X(aspect_quintile, "assets/chart/aspects/quintile/quintile_image.png", false) \
  X(aspect_bi_quintile, "assets/chart/aspects/bi_quintile/bi_quintile_image.png", false) \
  X(icon_natal_chart, "assets/icons/natal_chart/natal_chart_icon.png", false) \
  X(icon_transits, "assets/icons/transits/transits_icon.png", false) \
  X(icon_orbs, "assets/icons/orbs/orbs_icon.png", false) \
  X(icon_astro_clock, "assets/icons/astro_clock/astro_clock_icon.png", false) \
  X(astro_clock, "assets/icons/astro_clock/astro_clock_image.png", false)

// Keeps the first argument of a row and drops the path and the flag, so the list becomes plain
// enumerators. The comma after the last one is legal in an enum. The helper is undefined right
// after use, which keeps it from leaking into files that include this header.
#define T_IMAGE_PATH_VALUE(name, path, canvas) name,
// The enumerators take their numbers from their position: app_logo is 0, placeholder 1,
// question_mark 2. The lookup table is filled from the same list in the same order and is indexed
// by that number, so no enumerator may be given an explicit value. Inserting or moving a row
// renumbers those after it; a row put before placeholder would make placeholder 2. That is
// harmless to code that uses the names, but a number kept outside the program would then stand for
// another image.
enum class TImagePath { T_IMAGE_PATHS(T_IMAGE_PATH_VALUE) };
#undef T_IMAGE_PATH_VALUE

namespace TImagePaths {
// The asset path ("assets/…").
QString path(TImagePath value);
// Returns the third column of the row, which is set by hand and not derived from the path:
// planet_sun gives true, aspect_trine gives false. Two values with the same file carry their own
// flags, so polarity_masculine and planet_mars must be changed separately if one of them is to
// differ.
bool isCanvasImage(TImagePath value);
// The enumerator's own spelling, made from the identifier by the preprocessor: sign_aries gives
// "sign_aries". Unlike the path it is different for every value, since an enum cannot declare a
// name twice. Renaming an enumerator therefore also changes this string, and code that compares or
// stores it has to follow.
QString name(TImagePath value);
// Every value in declaration order.
const QList<TImagePath>& values();
}  // namespace TImagePaths
