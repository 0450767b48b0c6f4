// Renders every symbol and icon image of the application into the assets folder, and a review sheet.
// Usage: render_symbols <DejaVuSans.ttf> <assets dir> <sheet.png>
//
// Every drawing works in a 100 x 100 box. Font glyphs are filled outlines of DejaVu Sans at one common
// size; drawn symbols use a pen of the glyphs' stem width, so all symbols share one line weight.
// Symbols are black on a transparent ground: the application tints black into the theme colour.
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// In pixels the pen follows the image size: 7.2 box units become about 9.2 px in a 128 px image
// and 2.3 px in a 32 px one.
constexpr double kStroke = 7.2;     // pen width of drawn symbols, in box units (matches the glyph stems)
constexpr double kGlyphSize = 92;   // pixel size of DejaVu glyphs in box units
// Family name of the font loaded in main. textPath reads it when a drawing runs, not when the
// catalogue is built, so it must be set before the first call of render.
QString g_family;

using Draw = std::function<void(QPainter&)>;

// One entry of the catalogue. The draw function receives a painter already scaled to the 100 x 100
// box, and for a chart symbol it runs three times on three separate images, so it must give the
// same result on each call.
struct Symbol {
  QString base;   // below the assets folder: a chart symbol without its suffix ("chart/planets/sun/sun"),
                  // another picture with its file name
  Draw draw;
  // Decides how main reads base: true appends "_image.png", "_icon.png" and "_pic.png" to it,
  // false uses it as the complete file name, extension included.
  bool chart;     // chart symbols get _image, _icon and _pic variants; others one image
  int size = 128; // size of the single image of a non-chart picture
};

// Round caps reach half the pen width past the end points. At 7.2 that is 3.6 units, so
// coordinates of drawn symbols should stay within about 3.6 to 96.4 or the line is cut off at the
// image edge.
QPen pen(double width = kStroke) {
  QPen p(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return p;
}

// Sets both pen and brush on each call, so a drawing may mix stroke and fill in any order without
// one leaking into the other. Both helpers force black; coloured pictures have to use the painter
// directly.
void stroke(QPainter& p, const QPainterPath& path, double width = kStroke) {
  p.setPen(pen(width));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void fill(QPainter& p, const QPainterPath& path) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPath(path);
}

QPainterPath line(QPointF a, QPointF b) {
  QPainterPath path(a);
  path.lineTo(b);
  return path;
}

// With closed set, the edge from the last point back to the first is added here, so callers list
// each corner once.
QPainterPath poly(std::initializer_list<QPointF> points, bool closed) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& pt : points) {
    if (first) path.moveTo(pt); else path.lineTo(pt);
    first = false;
  }
  if (closed) path.closeSubpath();
  return path;
}

QPainterPath circle(QPointF c, double r) {
  QPainterPath path;
  path.addEllipse(c, r, r);
  return path;
}

// Arc on the circle (c, r) from angle a0 sweeping by sweep degrees (Qt's counter-clockwise degrees).
QPainterPath arc(QPointF c, double r, double a0, double sweep) {
  QPainterPath path;
  const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
  // Moves to the start of the arc first. Without this, arcTo would join the path's initial
  // position at (0, 0) to the arc with a straight line.
  path.arcMoveTo(box, a0);
  path.arcTo(box, a0, sweep);
  return path;
}

// A text outline of DejaVu Sans centred on (cx, cy) at the given pixel size; optional flips.
QPainterPath textPath(const QString& text, double size, bool flipV = false, double cx = 50, double cy = 50,
                      int weight = QFont::Normal, double stretch = 100) {
  QFont font(g_family);
  // The pixel size is an integer, so the outline is built ten times too large and scaled back by
  // 0.1 below. This keeps a tenth of a unit of precision: 92 becomes 920, and a size of 57.5 would
  // become 575 instead of being cut to 57.
  font.setPixelSize(int(size * 10));
  font.setWeight(QFont::Weight(weight));
  font.setStretch(int(stretch));
  font.setHintingPreference(QFont::PreferNoHinting);
  QPainterPath path;
  path.addText(0, 0, font, text);
  QTransform scale;
  scale.scale(0.1, 0.1);
  path = scale.map(path);
  // Centring uses the bounds of the outline itself, not the font's advance width or baseline, so
  // signs with uneven side bearings still sit in the middle of the box.
  const QRectF b = path.boundingRect();
  QTransform t;
  // QTransform applies the call made last first: the outline's centre moves to the origin, is
  // mirrored there if wanted, then moves to (cx, cy). Flipping at the origin keeps the sign in
  // place; in another order it would be thrown out of the box.
  t.translate(cx, cy);
  if (flipV) t.scale(1, -1);
  t.translate(-b.center().x(), -b.center().y());
  return t.map(path);
}

Draw glyph(char32_t code, bool flipV = false, double size = kGlyphSize) {
  // The captures are copies, because the returned function runs long after glyph has returned. The
  // code point goes through fromUcs4, so values beyond 16 bits would work too.
  return [=](QPainter& p) { fill(p, textPath(QString::fromUcs4(&code, 1), size, flipV)); };
}

Draw label(const QString& text, double size = 58, double stretch = 100) {
  // The stretch is a percentage of the normal letter width; 85 makes the text narrower at the same
  // height.
  return [=](QPainter& p) { fill(p, textPath(text, size, false, 50, 50, QFont::Normal, stretch)); };
}

// ---- drawn symbols -------------------------------------------------------------------------------

void triangle(QPainter& p, bool up, bool bar) {
  const double h = 62, half = 36;
  const double top = 50 - h / 2, bottom = 50 + h / 2;
  if (up) {
    stroke(p, poly({{50, top}, {50 + half, bottom}, {50 - half, bottom}}, true));
    if (bar) stroke(p, line({50 - half * 0.75, 50 + h * 0.12}, {50 + half * 0.75, 50 + h * 0.12}));
  } else {
    stroke(p, poly({{50 - half, top}, {50 + half, top}, {50, bottom}}, true));
    if (bar) stroke(p, line({50 - half * 0.75, 50 - h * 0.12}, {50 + half * 0.75, 50 - h * 0.12}));
  }
}

// n must be 1 to 4, as it indexes the table of start angles without a check. Example: n = 1 starts
// at 180 degrees and sweeps 90 counter-clockwise to 270, which on screen is the lower left
// quarter.
void quadrant(QPainter& p, int n) {
  const QPointF c(50, 50);
  const double r = 36;
  // Quadrant 1 lies below the horizon on the east (left) side, then counter-clockwise as the houses run.
  const double start[] = {180, 270, 0, 90};
  // The path starts at the centre, so arcTo first draws the radius out to the arc and closeSubpath
  // draws the other one back, giving a wedge rather than a circular segment.
  QPainterPath pie(c);
  pie.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start[n - 1], 90);
  pie.closeSubpath();
  fill(p, pie);
  stroke(p, circle(c, r));
  stroke(p, line({50 - r, 50}, {50 + r, 50}));
  stroke(p, line({50, 50 - r}, {50, 50 + r}));
}

void sextile(QPainter& p) {
  // Three full diameters give six arms. Sines are subtracted because y grows downwards: 30 degrees
  // runs from about (81, 32) at the upper right to (19, 68) at the lower left.
  for (double a : {90.0, 30.0, 150.0}) {
    const double rad = a * M_PI / 180, r = 36;
    stroke(p, line({50 + r * std::cos(rad), 50 - r * std::sin(rad)}, {50 - r * std::cos(rad), 50 + r * std::sin(rad)}));
  }
}

void semiSextile(QPainter& p) {
  stroke(p, poly({{24, 22}, {50, 66}, {76, 22}}, false));
  stroke(p, line({22, 78}, {78, 78}));
}

// The same shape as semiSextile mirrored top to bottom (each y becomes 100 - y), so a change to
// one should be carried over to the other.
void quincunx(QPainter& p) {
  stroke(p, line({22, 22}, {78, 22}));
  stroke(p, poly({{24, 78}, {50, 34}, {76, 78}}, false));
}

void semiSquare(QPainter& p) {
  stroke(p, poly({{74, 24}, {24, 76}, {78, 76}}, false));
}

void sesquiSquare(QPainter& p) {
  stroke(p, poly({{22, 44}, {54, 44}, {54, 78}, {22, 78}}, true));
  stroke(p, line({22, 44}, {78, 22}));
}

// The tail scales with r, starting inside the ring and ending outside it. For r = 26 and cx = 50
// it runs from (56.5, 59.7) to (77.3, 80.5).
void letterQ(QPainter& p, double cx, double r) {
  stroke(p, circle({cx, 48}, r));
  stroke(p, line({cx + r * 0.25, 48 + r * 0.45}, {cx + r * 1.05, 48 + r * 1.25}));
}

void quintile(QPainter& p) { letterQ(p, 50, 26); }

void biQuintile(QPainter& p) {
  // A small "b" before the Q.
  stroke(p, line({18, 24}, {18, 74}));
  stroke(p, circle({27, 64}, 9.5));
  letterQ(p, 62, 20);
}

void squareAspect(QPainter& p) { stroke(p, poly({{25, 25}, {75, 25}, {75, 75}, {25, 75}}, true)); }

void trineAspect(QPainter& p) { triangle(p, true, false); }

void cardinal(QPainter& p) {
  // An impulse: an arrow leaving a start line.
  stroke(p, line({22, 30}, {22, 70}));
  stroke(p, line({22, 50}, {78, 50}));
  stroke(p, poly({{60, 32}, {78, 50}, {60, 68}}, false));
}

void fixedModality(QPainter& p) {
  stroke(p, poly({{50, 18}, {82, 50}, {50, 82}, {18, 50}}, true));
  fill(p, circle({50, 50}, 7));
}

void mutableModality(QPainter& p) {
  // Two waves, one above the other: change.
  for (double y : {38.0, 62.0}) {
    // The control points on both sides of (50, y) lie on one straight line through it, so the two
    // halves join without a kink. Each crest rises three quarters of the control offset, 12 units,
    // and the waves stay 24 units apart throughout.
    QPainterPath wave(QPointF(16, y));
    wave.cubicTo(27, y - 16, 39, y - 16, 50, y);
    wave.cubicTo(61, y + 16, 73, y + 16, 84, y);
    stroke(p, wave);
  }
}

void sun(QPainter& p) {
  stroke(p, circle({50, 50}, 34));
  fill(p, circle({50, 50}, 7.5));
}

void waxingMoon(QPainter& p) {
  // A crescent bulging to the right, outlined with the common line weight.
  QPainterPath outer, inner;
  // The inner circle spans x -2 to 58 and cuts away the left of the outer one, which spans 12 to
  // 80. That leaves a crescent 22 units thick at its middle, with its tips near x 30 at y 20 and
  // 80.
  outer.addEllipse(QPointF(46, 50), 34, 34);
  inner.addEllipse(QPointF(28, 50), 30, 30);
  stroke(p, outer.subtracted(inner).simplified());
}

void pholus(QPainter& p) {
  // Staff with a small orb below and an open cup above.
  stroke(p, circle({50, 76}, 8));
  stroke(p, line({50, 68}, {50, 30}));
  stroke(p, arc({50, 22}, 17, 180, 180));
}

void neptune2(QPainter& p) {
  // Trident resting on an orb.
  stroke(p, arc({50, 24}, 24, 180, 180));
  // The staff ends at y 62 and the orb's ring begins at 65; the round cap and the pen width of the
  // ring close that gap.
  stroke(p, line({50, 16}, {50, 62}));
  stroke(p, line({36, 54}, {64, 54}));
  stroke(p, circle({50, 74}, 9));
}

void plutoOrbCrescentCross(QPainter& p, bool solidOrb) {
  // The ring is drawn with the pen centred on radius 9, so it reaches out to 12.6, while the solid
  // disc ends at 9.
  if (solidOrb) fill(p, circle({50, 26}, 9)); else stroke(p, circle({50, 26}, 9));
  stroke(p, arc({50, 24}, 22, 180, 180));
  stroke(p, line({50, 46}, {50, 86}));
  stroke(p, line({37, 70}, {63, 70}));
}

void plutoBident(QPainter& p) {
  QPainterPath fork(QPointF(30, 16));
  fork.lineTo(30, 34);
  // A cubic whose inner control points lie 14 units below its ends sinks by three quarters of
  // that, to y 44.5. The staff starts at 44 to meet it; move both together.
  fork.cubicTo(30, 48, 70, 48, 70, 34);
  fork.lineTo(70, 16);
  stroke(p, fork);
  stroke(p, line({50, 44}, {50, 86}));
  stroke(p, line({37, 70}, {63, 70}));
}

// ---- icons and marks ----------------------------------------------------------------------------

void wheel(QPainter& p, double r, double inner, double width) {
  stroke(p, circle({50, 50}, r), width);
  stroke(p, circle({50, 50}, inner), width);
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6;
    stroke(p, line({50 + inner * std::cos(a), 50 + inner * std::sin(a)}, {50 + r * std::cos(a), 50 + r * std::sin(a)}),
           width);
  }
}

void natalChartIcon(QPainter& p) {
  wheel(p, 42, 28, 6);
  // The cross spans 22 to 78, exactly the diameter of the inner ring of radius 28, so it has to
  // change along with that radius.
  stroke(p, line({22, 50}, {78, 50}), 5);
  stroke(p, line({50, 22}, {50, 78}), 5);
}

void transitsIcon(QPainter& p) {
  // The natal wheel inside, and an outer ring turning clockwise with an arrowhead.
  wheel(p, 27, 16, 5.5);
  // A negative sweep runs clockwise in Qt. From 110 degrees, -260 ends at -150, the lower left
  // near (13.6, 71), and leaves 100 degrees of the ring open.
  const double r = 42, start = 110, sweep = -260;
  stroke(p, arc({50, 50}, r, start, sweep), 6);
  const double end = (start + sweep) * M_PI / 180;
  const QPointF at(50 + r * std::cos(end), 50 - r * std::sin(end));
  const QPointF dir(std::sin(end), std::cos(end));  // clockwise on screen
  const QPointF normal(-dir.y(), dir.x());
  // The tip lies 11 units ahead of the end of the arc along its tangent, and the base 3 units
  // behind it and 18 wide, so the head covers the rounded end of the line.
  fill(p, poly({at + dir * 11, at + normal * 9 - dir * 3, at - normal * 9 - dir * 3}, true));
}

void orbsIcon(QPainter& p) {
  const QPointF c(22, 78);
  stroke(p, line(c, {86, 78}), 6);
  stroke(p, line(c, {72, 28}), 6);
  // The second arm goes 50 right and 50 up from the corner, which is 45 degrees, so this sweep
  // ends exactly on it.
  stroke(p, arc(c, 40, 0, 45), 6);
  fill(p, circle({86, 78}, 7));
  fill(p, circle({72, 28}, 7));
}

void clockFace(QPainter& p, double width) {
  stroke(p, circle({50, 50}, 40), width);
  for (int i = 0; i < 12; ++i) {
    // Every third mark starts at radius 30 instead of 34. All end at 37, so the quarter marks are
    // 7 units long and the others 3.
    const double a = i * M_PI / 6, r0 = i % 3 == 0 ? 30 : 34;
    stroke(p, line({50 + r0 * std::cos(a), 50 + r0 * std::sin(a)}, {50 + 37 * std::cos(a), 50 + 37 * std::sin(a)}),
           width * 0.6);
  }
  stroke(p, line({50, 50}, {50, 24}), width);
  stroke(p, line({50, 50}, {68, 58}), width);
  fill(p, circle({50, 50}, width * 0.9));
}

// Visits points * 2 corners, alternating outer and inner radius, starting with an outer one at the
// top. Four points give eight corners 45 degrees apart; five give ten, 36 degrees apart.
QPainterPath star(QPointF c, double outer, double inner, int points) {
  QPainterPath path;
  for (int i = 0; i < points * 2; ++i) {
    const double r = i % 2 ? inner : outer, a = -M_PI / 2 + i * M_PI / points;
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0) path.moveTo(pt); else path.lineTo(pt);
  }
  path.closeSubpath();
  return path;
}

void astroClock(QPainter& p, double width) {
  clockFace(p, width);
  fill(p, star({78, 20}, 15, 6, 4));
}

void horoscopesIcon(QPainter& p) {
  // A record card with a star beside its text lines.
  QPainterPath card;
  card.addRoundedRect(QRectF(10, 22, 80, 56), 10, 10);
  stroke(p, card, 6);
  fill(p, star({32, 50}, 13, 5.5, 5));
  stroke(p, line({50, 40}, {78, 40}), 6);
  stroke(p, line({50, 52}, {78, 52}), 6);
  stroke(p, line({50, 64}, {70, 64}), 6);
}

void aspectsIcon(QPainter& p) {
  // A six-armed star of bars.
  for (int i = 0; i < 3; ++i) {
    // Saving and restoring the painter keeps each turn independent and preserves the box scaling
    // set by render. The bars are centred on the origin, so turns of 0, 60 and 120 degrees are
    // enough for six arms.
    p.save();
    p.translate(50, 50);
    p.rotate(i * 60);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(-9, -42, 18, 84), 4, 4);
    fill(p, bar);
    p.restore();
  }
}

void questionMark(QPainter& p) {
  stroke(p, circle({50, 50}, 40), 6);
  fill(p, textPath(QStringLiteral("?"), 58, false, 50, 50, QFont::Bold));
}

// Draws with its own pens and brushes because stroke and fill paint in black. The order matters:
// the gradient disc would cover the rings, spokes and star if it came later. The gradient is given
// in box units and so scales with the picture.
void appLogo(QPainter& p) {
  QLinearGradient g(0, 0, 100, 100);
  g.setColorAt(0, QColor(0xFF5C5891));
  g.setColorAt(1, QColor(0xFF3A608F));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(QPointF(50, 50), 48, 48);
  QPen white(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap);
  p.setPen(white);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(50, 50), 36, 36);
  p.drawEllipse(QPointF(50, 50), 24, 24);
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6;
    p.drawLine(QPointF(50 + 24 * std::cos(a), 50 + 24 * std::sin(a)), QPointF(50 + 36 * std::cos(a), 50 + 36 * std::sin(a)));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFFFFDF6D));
  p.drawPath(star({50, 50}, 16, 5, 4));
}

// A plain, neutral sign-in mark: a rounded square with a letter, no vendor artwork.
Draw providerMark(const QString& letter) {
  // The letter is painted after the box and in white, straight on the painter, since fill would
  // turn it black.
  return [=](QPainter& p) {
    QPainterPath box;
    box.addRoundedRect(QRectF(8, 8, 84, 84), 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF5F6368));
    p.drawPath(box);
    p.setBrush(Qt::white);
    p.drawPath(textPath(letter, 56, false, 50, 50, QFont::Bold));
  };
}

void testPicture(QPainter& p) {
  // At its catalogue size of 16 px each tile is exactly 8 x 8 pixels, so the colour borders fall
  // on pixel edges and stay sharp.
  p.fillRect(QRectF(0, 0, 50, 50), QColor(0xFFF26363));
  p.fillRect(QRectF(50, 0, 50, 50), QColor(0xFF93CD99));
  p.fillRect(QRectF(0, 50, 50, 50), QColor(0xFF7D97ED));
  p.fillRect(QRectF(50, 50, 50, 50), QColor(0xFFFFDF6D));
}

// ---- catalogue -----------------------------------------------------------------------------------

QString chart(const QString& family, const QString& name) {
  // The name is used twice, as folder and as file stem: "planets" and "sun" give
  // "chart/planets/sun/sun". The variants of one symbol thus share a folder.
  return QStringLiteral("chart/%1/%2/%2").arg(family, name);
}

// Builds the list without drawing anything. Its order is also the order of the cells on the sheet.
std::vector<Symbol> catalogue() {
  std::vector<Symbol> s;
  // Leaves size at its default, which main does not read for chart symbols.
  auto add = [&](const QString& base, Draw d) { s.push_back({base, std::move(d), true}); };
  // Planets.
  add(chart("planets", "sun"), sun);
  add(chart("planets", "moon_waxing"), waxingMoon);
  add(chart("planets", "mercury"), glyph(U'\u263F'));
  add(chart("planets", "venus"), glyph(U'\u2640'));
  add(chart("planets", "mars"), glyph(U'\u2642'));
  add(chart("planets", "jupiter"), glyph(U'\u2643'));
  add(chart("planets", "saturn"), glyph(U'\u2644'));
  add(chart("planets", "uranus"), glyph(U'\u2645'));
  add(chart("planets", "uranus_2"), glyph(U'\u26E2'));
  add(chart("planets", "neptune"), glyph(U'\u2646'));
  add(chart("planets", "neptune_2"), neptune2);
  add(chart("planets", "pluto"), glyph(U'\u2647'));
  add(chart("planets", "pluto_2"), [](QPainter& p) { plutoOrbCrescentCross(p, false); });
  add(chart("planets", "pluto_3"), plutoBident);
  add(chart("planets", "pluto_4"), [](QPainter& p) { plutoOrbCrescentCross(p, true); });
  // Asteroids.
  add(chart("asteroids", "chiron"), glyph(U'\u26B7'));
  add(chart("asteroids", "ceres"), glyph(U'\u26B3'));
  add(chart("asteroids", "pallas"), glyph(U'\u26B4'));
  add(chart("asteroids", "juno"), glyph(U'\u26B5'));
  add(chart("asteroids", "vesta"), glyph(U'\u26B6'));
  add(chart("asteroids", "pholus"), pholus);
  // Sensitive points: Priapus, the lunar perigee, is Lilith's sign turned upside down.
  add(chart("sensitive_points", "north_node"), glyph(U'\u260A'));
  add(chart("sensitive_points", "south_node"), glyph(U'\u260B'));
  add(chart("sensitive_points", "lilith"), glyph(U'\u26B8'));
  add(chart("sensitive_points", "priapus"), glyph(U'\u26B8', true));
  // Axis points.
  add(chart("axis_points", "ac"), label(QStringLiteral("AC"), 50, 90));
  add(chart("axis_points", "mc"), label(QStringLiteral("MC"), 50, 90));
  add(chart("axis_points", "dc"), label(QStringLiteral("DC"), 50, 90));
  add(chart("axis_points", "ic"), label(QStringLiteral("IC"), 50, 90));
  // Signs.
  const char* signs[] = {"aries", "taurus", "gemini", "cancer", "leo", "virgo",
                         "libra", "scorpio", "sagittarius", "capricorn", "aquarius", "pisces"};
  // The code points are consecutive, so the names above must stay in this order: index 0 takes
  // 0x2648 and index 11 takes 0x2653.
  for (int i = 0; i < 12; ++i) add(chart("signs", QString::fromLatin1(signs[i])), glyph(char32_t(0x2648 + i)));
  // Houses: the house number.
  for (int n = 1; n <= 12; ++n) {
    // Two-digit numbers are narrowed to 85 percent so that 10 to 12 keep the height of the single
    // digits without growing as wide.
    add(chart("houses", QStringLiteral("house%1").arg(n)), label(QString::number(n), 60, n >= 10 ? 85 : 100));
  }
  // Aspects.
  add(chart("aspects", "conjunction"), glyph(U'\u260C'));
  add(chart("aspects", "opposition"), glyph(U'\u260D'));
  add(chart("aspects", "square"), squareAspect);
  add(chart("aspects", "trine"), trineAspect);
  add(chart("aspects", "sextile"), sextile);
  add(chart("aspects", "semi_sextile"), semiSextile);
  add(chart("aspects", "quincunx"), quincunx);
  add(chart("aspects", "semi_square"), semiSquare);
  add(chart("aspects", "sesqui_square"), sesquiSquare);
  add(chart("aspects", "quintile"), quintile);
  add(chart("aspects", "bi_quintile"), biQuintile);
  // Elements (the alchemical triangles), modalities, quadrants.
  add(chart("elements", "fire"), [](QPainter& p) { triangle(p, true, false); });
  add(chart("elements", "earth"), [](QPainter& p) { triangle(p, false, true); });
  add(chart("elements", "air"), [](QPainter& p) { triangle(p, true, true); });
  add(chart("elements", "water"), [](QPainter& p) { triangle(p, false, false); });
  add(chart("modalities", "cardinal"), cardinal);
  add(chart("modalities", "fixed"), fixedModality);
  add(chart("modalities", "mutable"), mutableModality);
  // n is captured by value because the drawing runs after the loop has ended.
  for (int n = 1; n <= 4; ++n) add(chart("quadrants", QStringLiteral("quadrant%1").arg(n)), [n](QPainter& p) { quadrant(p, n); });

  // Icons and marks (one picture each).
  auto one = [&](const QString& path, Draw d, int size) { s.push_back({path, std::move(d), false, size}); };
  one(QStringLiteral("icons/natal_chart/natal_chart_icon.png"), natalChartIcon, 96);
  one(QStringLiteral("icons/transits/transits_icon.png"), transitsIcon, 96);
  one(QStringLiteral("icons/orbs/orbs_icon.png"), orbsIcon, 96);
  one(QStringLiteral("icons/astro_clock/astro_clock_icon.png"), [](QPainter& p) { astroClock(p, 6); }, 96);
  // The larger picture gets a thinner pen in box units; at 256 px, 4.5 units are still about 11.5
  // px, against 5.8 px for the icon.
  one(QStringLiteral("icons/astro_clock/astro_clock_image.png"), [](QPainter& p) { astroClock(p, 4.5); }, 256);
  one(QStringLiteral("icons/horoscopes/horoscopes_icon.png"), horoscopesIcon, 96);
  one(QStringLiteral("icons/aspects/aspects_icon.png"), aspectsIcon, 96);
  one(QStringLiteral("general/question_mark.png"), questionMark, 128);
  one(QStringLiteral("authentication/google.png"), providerMark(QStringLiteral("G")), 128);
  one(QStringLiteral("authentication/apple.png"), providerMark(QStringLiteral("A")), 128);
  one(QStringLiteral("app/app_logo/app_logo.png"), appLogo, 512);
  one(QStringLiteral("test/test.png"), testPicture, 16);
  return s;
}

QImage render(const Draw& draw, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it must be cleared before anything is painted over it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // This scaling is what lets each drawing use box units: at 32 px one unit is 0.32 px. Shapes are
  // rasterised afresh for each size instead of being shrunk from a larger image.
  p.scale(size / 100.0, size / 100.0);
  draw(p);
  return image;
}

bool save(const QImage& image, const QString& file) {
  // Creates missing parent folders. Its result is not checked, since a folder that could not be
  // made shows up as a failed write just below.
  QDir().mkpath(QFileInfo(file).path());
  // Painting uses premultiplied alpha, while PNG stores colours unmultiplied, hence the
  // conversion. PNG is lossless, so the last argument affects compression and not the picture.
  if (!image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG", 9)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before fonts are loaded or text is drawn. It also takes Qt's own options out of
  // argc and argv, which is why the arguments are counted afterwards.
  QGuiApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: render_symbols <DejaVuSans.ttf> <assets dir> <sheet.png>\n");
    return 2;
  }
  // A negative id means the font could not be loaded. Stopping there matters, because Qt would
  // otherwise substitute another font without an error and the glyphs would change shape.
  const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
  if (id < 0) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  g_family = QFontDatabase::applicationFontFamilies(id).value(0);
  const QString assets = QString::fromLocal8Bit(argv[2]);
  const auto symbols = catalogue();

  // The review sheet: every chart symbol large, small and tinted, with its name.
  const int cols = 8, cell = 150;
  const int chartCount = int(std::count_if(symbols.begin(), symbols.end(), [](const Symbol& s) { return s.chart; }));
  // Rounds up so that a partly filled last row gets its space: 87 entries in 8 columns give (87 +
  // 7) / 8 = 11 rows. It counts all entries, as the other pictures get cells too.
  const int rows = (int(symbols.size()) + cols - 1) / cols;
  QImage sheet(cols * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter sp(&sheet);
  sp.setRenderHint(QPainter::Antialiasing);
  QFont labelFont(g_family);
  labelFont.setPixelSize(11);
  sp.setFont(labelFont);

  int index = 0;
  bool ok = true;
  for (const Symbol& symbol : symbols) {
    QImage big;
    if (symbol.chart) {
      big = render(symbol.draw, 128);
      // The &= operator still calls save after an earlier failure, so one run reports each file
      // that cannot be written and the exit code is 1 at the end.
      ok &= save(big, assets + QLatin1Char('/') + symbol.base + QStringLiteral("_image.png"));
      const QImage small = render(symbol.draw, 32);
      ok &= save(small, assets + QLatin1Char('/') + symbol.base + QStringLiteral("_icon.png"));
      ok &= save(render(symbol.draw, 256), assets + QLatin1Char('/') + symbol.base + QStringLiteral("_pic.png"));
      // Cells fill row by row: index 9 is column 1, row 1, with its corner at (150, 150).
      const QPoint at((index % cols) * cell, (index / cols) * cell);
      sp.drawImage(QRect(at.x() + 5, at.y() + 5, 96, 96), big);
      // Drawn at its real 32 px, then again below shrunk to 24 px, to show how the icon holds up
      // at small sizes.
      sp.drawImage(at + QPoint(110, 10), small);
      sp.drawImage(QRect(at.x() + 110, at.y() + 55, 24, 24), small);
    } else {
      big = render(symbol.draw, symbol.size);
      ok &= save(big, assets + QLatin1Char('/') + symbol.base);
      const QPoint at((index % cols) * cell, (index / cols) * cell);
      sp.drawImage(QRect(at.x() + 5, at.y() + 5, 96, 96), big);
    }
    const QPoint at((index % cols) * cell, (index / cols) * cell);
    sp.setPen(Qt::darkGray);
    sp.drawText(QRect(at.x(), at.y() + 110, cell, 30), Qt::AlignCenter, QFileInfo(symbol.base).fileName());
    ++index;
  }
  // Finishes painting on the sheet before it is converted and written.
  sp.end();
  const QString sheetFile = QString::fromLocal8Bit(argv[3]);
  ok &= save(sheet, sheetFile);
  std::printf("%d chart symbols, %d other pictures; sheet %s\n", chartCount, int(symbols.size()) - chartCount,
              qPrintable(sheetFile));
  return ok ? 0 : 1;
}
