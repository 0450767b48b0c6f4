/*
 * Computes window rectangles and converts program arguments to UTF-8, with no state kept between
 * calls. Arguments take one of two paths: UTF-16 text is converted by utf16ToUtf8, while text that
 * is already UTF-8 is only checked by checkedUtf8. On both, invalid text becomes an empty string
 * instead of an error. placeMainWindow first picks a screen, by overlap and then by distance, and
 * only then shrinks and moves the window to fit it.
 */
#include "core/host/window_geometry.h"

#include <QStringConverter>
#include <cmath>
#include <limits>

namespace {

// Truncates toward zero: 10 at 120 dpi is 12.5 and gives 12, and -10 gives -12.
int scaled(int value, int dpi) { return static_cast<int>(std::trunc(value * (dpi / 96.0))); }

// Squared distance from a point to a rectangle (0 inside it).
qint64 distanceSquared(const QRect& area, QPoint point) {
  // QRect::right() and bottom() name the last pixel inside, so a point one pixel past the edge has
  // distance 1, not 0.
  const qint64 dx = point.x() < area.left() ? area.left() - point.x()
                    : point.x() > area.right() ? point.x() - area.right()
                                               : 0;
  const qint64 dy = point.y() < area.top() ? area.top() - point.y()
                    : point.y() > area.bottom() ? point.y() - area.bottom()
                                                : 0;
  return dx * dx + dy * dy;
}

}  // namespace

QRect scaledForDpi(QPoint origin, QSize size, int dpi) {
  return {scaled(origin.x(), dpi), scaled(origin.y(), dpi), scaled(size.width(), dpi), scaled(size.height(), dpi)};
}

std::string utf16ToUtf8(const char16_t* text) {
  if (!text) return {};
  // The view takes its length from the terminating zero, so this overload needs terminated text.
  return utf16ToUtf8(std::u16string_view(text));
}

// Reads one code point per round, joining surrogate pairs, and writes it as one to four bytes. One
// bad unit discards the whole text, not just that character.
std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF) {
      // The length test comes first so that a high surrogate at the very end is rejected without
      // reading past the text.
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
      // Ten bits come from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i
      // consumes the low half, which would otherwise be met as a lone surrogate in the next round.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return {};
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      // Two bytes: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      // Three bytes: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // Four bytes: U+1F600 becomes F0 9F 98 80.
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string checkedUtf8(std::string_view text) {
  // Stateless makes a sequence cut off at the end count as an error; a decoder with state would
  // hold it back and wait for more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  // decode() does its work only when its result is turned into a QString, so this variable is
  // needed before hasError() can be asked.
  const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
  if (decoder.hasError()) return {};
  return std::string(text);
}

std::vector<std::string> entryArgumentsUtf8(const std::vector<std::u16string>& arguments) {
  std::vector<std::string> out;
  // Starts at 1 to skip the program name. An invalid argument still adds an empty entry, so the
  // later ones keep their positions.
  for (size_t i = 1; i < arguments.size(); ++i) out.push_back(utf16ToUtf8(arguments[i]));
  return out;
}

std::vector<std::string> entryArgumentsUtf8(int argc, const char* const* argv) {
  std::vector<std::string> out;
  // A null entry is caught here because a string_view must not be built from a null pointer.
  for (int i = 1; i < argc; ++i) out.push_back(argv[i] ? checkedUtf8(argv[i]) : std::string());
  return out;
}

QRect placeMainWindow(const std::optional<QRect>& lastRun, const QRect& firstStart, const QList<QRect>& screens) {
  // A saved rectangle without a positive width and height is ignored in favour of firstStart.
  QRect window = lastRun && lastRun->isValid() ? *lastRun : firstStart;
  if (screens.isEmpty()) return window;
  const QRect* screen = nullptr;
  qint64 bestOverlap = 0;
  for (const QRect& candidate : screens) {
    const QRect overlap = candidate.intersected(window);
    const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
    // Strictly greater means the earlier screen wins a tie, and a screen without overlap is never
    // chosen here.
    if (area > bestOverlap) bestOverlap = area, screen = &candidate;
  }
  if (!screen) {
    // Only reached when the window touches no screen. The distance is measured from the window's
    // top left corner, and the first of equally near screens is kept.
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const QRect& candidate : screens)
      if (const qint64 distance = distanceSquared(candidate, window.topLeft()); distance < nearest)
        nearest = distance, screen = &candidate;
  }
  // Shrinking must come before moving: it keeps the upper bounds below from falling under the
  // lower ones, as qBound requires.
  window.setSize(window.size().boundedTo(screen->size()));
  // On a screen from 0 with width 1920, a window 1280 wide at left 1800 moves to 1920 - 1280 =
  // 640.
  window.moveLeft(qBound(screen->left(), window.left(), screen->left() + screen->width() - window.width()));
  window.moveTop(qBound(screen->top(), window.top(), screen->top() + screen->height() - window.height()));
  return window;
}
