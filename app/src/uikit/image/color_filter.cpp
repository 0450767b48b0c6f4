/*
 * Tints a copy of an image pixel by pixel, leaving the source as it was. The blend works on
 * channels in 0 … 1, where setLum shifts a colour to the wanted luminosity and clipColor brings it
 * back into range. The matrix works directly on 0 … 255, and to255 rounds and clamps the computed
 * channels.
 */
#include "uikit/image/color_filter.h"

#include <algorithm>
#include <cmath>

namespace {
struct Rgb {
  double r, g, b;
};

// The weights add up to 1, so adding the same amount to all three channels changes the luminosity
// by just that amount.
double lum(const Rgb& c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

Rgb clipColor(Rgb c) {
  const double l = lum(c);
  const double n = std::min({c.r, c.g, c.b});
  const double x = std::max({c.r, c.g, c.b});
  // Channels are pulled towards l, which keeps the luminosity. setLum shifts a colour whose
  // channels span at most 1, so only one of the two branches can act.
  if (n < 0) c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
  if (x > 1) c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
  return c;
}

// Red (1, 0, 0) has luminosity 0.3; for a target of 0.5 it becomes (1.2, 0.2, 0.2), which
// clipColor turns into about (1, 0.29, 0.29).
Rgb setLum(const Rgb& c, double l) {
  const double d = l - lum(c);
  return clipColor({c.r + d, c.g + d, c.b + d});
}

int to255(double v) { return std::clamp(int(std::lround(v)), 0, 255); }
}  // namespace

QImage TColorFilter::apply(const QImage& source) const {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  if (kind == Kind::none) return image;
  const Rgb colour{color.redF(), color.greenF(), color.blueF()};
  const double colourAlpha = color.alphaF();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      const int a = qAlpha(p);
      // A matrix can make a transparent pixel visible through its alpha row, so only the other
      // kinds skip it.
      if (a == 0 && kind != Kind::matrix) continue;
      switch (kind) {
        case Kind::matrix: {
          const double in[4] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p)), double(a)};
          int out[4];
          for (int row = 0; row < 4; ++row) {
            const auto& m = matrix[row];
            // A factor of 0.5 with an offset of 127.5 turns 100 into 177.5, stored as 178.
            out[row] = to255(m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3] + m[4]);
          }
          line[x] = qRgba(out[0], out[1], out[2], out[3]);
          break;
        }
        case Kind::blendColor: {
          const Rgb backdrop{qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
          const Rgb blended = setLum(colour, lum(backdrop));
          // With b 0.2, s 0.6 and a colour alpha of 0.5 the mix is 0.4, stored as 102.
          auto mix = [&](double b, double s) { return to255((b + (s - b) * colourAlpha) * 255); };
          line[x] = qRgba(mix(backdrop.r, blended.r), mix(backdrop.g, blended.g), mix(backdrop.b, blended.b), a);
          break;
        }
        case Kind::maskColor:
          line[x] = qRgba(color.red(), color.green(), color.blue(), to255(a * colourAlpha));
          break;
        case Kind::none:
          break;
      }
    }
  }
  return image;
}
