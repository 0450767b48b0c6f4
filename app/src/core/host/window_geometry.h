// The host program's plain arithmetic: DPI scaling, argument conversion and where the main window opens. The
// host compiles this file itself (it links only Qt), and the Windows start code uses the same functions.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The main window's first-start place and size, in logical (96 DPI) pixels.
inline constexpr QPoint kMainWindowOrigin{10, 10};
inline constexpr QSize kMainWindowSize{1280, 720};

// A place and size in logical (96 DPI) pixels on a monitor of `dpi`: each value times dpi / 96, truncated
// toward zero.
QRect scaledForDpi(QPoint origin, QSize size, int dpi);

// UTF-16 text as UTF-8; null text and text that is not valid UTF-16 (a lone surrogate) give "".
std::string utf16ToUtf8(const char16_t* text);
std::string utf16ToUtf8(std::u16string_view text);
// Local (UTF-8) text checked: text that is not valid UTF-8 gives "".
std::string checkedUtf8(std::string_view text);

// The program's arguments after the program name, each converted; an invalid one becomes "".
std::vector<std::string> entryArgumentsUtf8(const std::vector<std::u16string>& arguments);
std::vector<std::string> entryArgumentsUtf8(int argc, const char* const* argv);

// Where the main window opens: the place and size of the last run when there is one, else the first-start
// rectangle; moved (and if need be shrunk) into the screen it overlaps most, or the one nearest to it when it
// is on none. `screens` are the screens' available areas; with none the rectangle stays as it is.
QRect placeMainWindow(const std::optional<QRect>& lastRun, const QRect& firstStart, const QList<QRect>& screens);
