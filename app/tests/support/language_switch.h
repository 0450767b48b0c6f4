// Whether a screen follows a switch of language, or of light and dark, at once: what it shows after the switch
// is compared with what the same screen shows when it is made in that language or mode.
#pragma once

#include <QLocale>
#include <QSize>
#include <QStringList>
#include <functional>
#include <string>

class QWidget;

// Every text a widget tree shows, sorted: labels, buttons, text fields (text and placeholder), combo boxes' items,
// tab titles, window titles, tool tips and accessible names.
QStringList shownTexts(const QWidget* root);

// A screen to check: `make` builds it (without a parent), `settle` waits until what it loads is there.
struct TLanguageSwitchScreen {
  std::function<QWidget*()> make;
  std::function<void(QWidget*)> settle = {};
  QSize size{900, 1400};
  // Also compares the pictures: for widgets that paint their texts themselves.
  bool comparePictures = false;
};

// The screen is made in `from`, the language switches to `to`, and its texts are compared with those of the
// screen made anew in `to`. Answers the differences ("stale: …" for a text only the switched screen shows,
// "missing: …" for one only the new screen shows, "picture" when the pictures differ); empty when the screen
// followed. The language is `from` again
// afterwards.
QStringList textsMissedBySwitch(const TLanguageSwitchScreen& screen, const QLocale& from, const QLocale& to);

// Both directions, English to German and back: the differences, each prefixed by its direction, one a line;
// empty when the screen followed both switches.
std::string textsMissedBySwitches(const TLanguageSwitchScreen& screen);

// The same for a switch of light and dark, both ways: the colour of each text ("stale colour: …" naming the
// text) and the picture ("picture") are compared with the screen made in the new mode; empty when the screen
// followed both switches. The mode is light again afterwards.
std::string looksMissedByThemeSwitches(const TLanguageSwitchScreen& screen);
