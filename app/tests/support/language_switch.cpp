/*
 * Builds a screen, switches its language or colour mode, and lists where it differs from the same
 * screen built after the switch. Texts are gathered from the whole widget tree, colours from its
 * labels, and the look from a picture grabbed once it stops changing. Language and mode are
 * program-wide, so a check sets them before it makes a widget and sets the closing value only
 * after both widgets are gone. The functions answering a std::string run a check in both
 * directions and join the differences.
 */
#include "support/language_switch.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>
#include <memory>

#include "core/locale/localization.h"
#include "uikit/design/design.h"
#include "support/test_support.h"

namespace {

// Drops blank texts, so a widget without a tool tip or title adds no empty entry to the
// differences.
void languageSwitchAdd(QStringList& texts, const QString& text) {
  if (!text.trimmed().isEmpty()) texts << text;
}

// The casts are not exclusive: a widget adds one entry for each property it fills, so a button
// whose tool tip equals its caption counts twice.
QStringList languageSwitchTextsOf(const QWidget* widget) {
  QStringList texts;
  languageSwitchAdd(texts, widget->toolTip());
  languageSwitchAdd(texts, widget->accessibleName());
  if (widget->isWindow()) languageSwitchAdd(texts, widget->windowTitle());
  if (const auto* label = qobject_cast<const QLabel*>(widget)) languageSwitchAdd(texts, label->text());
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) languageSwitchAdd(texts, button->text());
  if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
    languageSwitchAdd(texts, field->text());
    languageSwitchAdd(texts, field->placeholderText());
  }
  if (const auto* area = qobject_cast<const QPlainTextEdit*>(widget)) {
    languageSwitchAdd(texts, area->toPlainText());
    languageSwitchAdd(texts, area->placeholderText());
  }
  if (const auto* area = qobject_cast<const QTextEdit*>(widget)) {
    languageSwitchAdd(texts, area->toPlainText());
    languageSwitchAdd(texts, area->placeholderText());
  }
  // Takes the items of the closed list too, so an entry left in the old language is found even
  // when it is not the current one.
  if (const auto* combo = qobject_cast<const QComboBox*>(widget))
    for (int i = 0; i < combo->count(); ++i) languageSwitchAdd(texts, combo->itemText(i));
  if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
    for (int i = 0; i < tabs->count(); ++i) languageSwitchAdd(texts, tabs->tabText(i));
  return texts;
}

QStringList languageSwitchShownAfterSettling(const TLanguageSwitchScreen& screen, QWidget* widget) {
  // `settle` is optional, and calling an empty std::function would throw.
  if (screen.settle) screen.settle(widget);
  drainEvents();
  return shownTexts(widget);
}

// The picture once drawing it no longer changes it: a word-wrapped label may take a second layout pass,
// which the first drawing asks for.
QImage languageSwitchSettledPicture(QWidget* widget) {
  QImage picture = widget->grab().toImage();
  // At most ten further grabs, so a widget that keeps animating cannot hang the test; its last
  // picture is then the answer.
  for (int round = 0; round < 10; ++round) {
    drainEvents();
    QImage again = widget->grab().toImage();
    if (again == picture) break;
    picture = std::move(again);
  }
  return picture;
}

// Each label's text with the colour it is drawn in, in the order of the widget tree.
QStringList themeSwitchTextColours(const QWidget* root) {
  QStringList colours;
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    // Visibility is judged relative to the root. An opaque black label "Save" gives "Save in
    // #ff000000".
    if (label->text().trimmed().isEmpty() || !label->isVisibleTo(root)) continue;
    colours << label->text() + QStringLiteral(" in ") + label->palette().color(label->foregroundRole()).name(QColor::HexArgb);
  }
  return colours;
}

// The size is set before showing, so both screens of a comparison are laid out alike and their
// pictures can match. The caller owns the widget.
std::unique_ptr<QWidget> languageSwitchMake(const TLanguageSwitchScreen& screen) {
  std::unique_ptr<QWidget> widget(screen.make());
  widget->resize(screen.size);
  widget->show();
  return widget;
}

}  // namespace

QStringList shownTexts(const QWidget* root) {
  QStringList texts = languageSwitchTextsOf(root);
  // findChildren searches all levels but leaves out the root, which is therefore read first;
  // hidden children count as well.
  for (const QWidget* child : root->findChildren<QWidget*>()) texts << languageSwitchTextsOf(child);
  texts.sort();
  return texts;
}

QStringList textsMissedBySwitch(const TLanguageSwitchScreen& screen, const QLocale& from, const QLocale& to) {
  TLocalization::setCurrent(from);
  std::unique_ptr<QWidget> switched = languageSwitchMake(screen);
  // Lets the content load in the old language first, so that the switch has to change texts
  // already in place.
  languageSwitchShownAfterSettling(screen, switched.get());
  TLocalization::setCurrent(to);
  const QStringList after = languageSwitchShownAfterSettling(screen, switched.get());
  const QImage afterPicture = screen.comparePictures ? languageSwitchSettledPicture(switched.get()) : QImage();
  switched.reset();
  std::unique_ptr<QWidget> fresh = languageSwitchMake(screen);
  const QStringList wanted = languageSwitchShownAfterSettling(screen, fresh.get());
  const QImage wantedPicture = screen.comparePictures ? languageSwitchSettledPicture(fresh.get()) : QImage();
  fresh.reset();
  TLocalization::setCurrent(from);

  QStringList missed;
  // Without comparePictures both images are null and compare equal.
  if (afterPicture != wantedPicture) missed << QStringLiteral("picture");
  // Each match uses up one entry, so repeated texts are counted: "Name", "Name" against "Name",
  // "Titel" gives "stale: Name" and "missing: Titel".
  QStringList rest = wanted;
  for (const QString& text : after) {
    if (!rest.removeOne(text)) missed << QStringLiteral("stale: ") + text;
  }
  for (const QString& text : rest) missed << QStringLiteral("missing: ") + text;
  return missed;
}

std::string textsMissedBySwitches(const TLanguageSwitchScreen& screen) {
  const QLocale english(QLocale::English), german(QLocale::German);
  QStringList missed;
  for (const QString& text : textsMissedBySwitch(screen, english, german)) missed << QStringLiteral("en→de ") + text;
  // This second call ends by setting its own `from`, so the language is German on return.
  for (const QString& text : textsMissedBySwitch(screen, german, english)) missed << QStringLiteral("de→en ") + text;
  return missed.join(u'\n').toStdString();
}

namespace {

QStringList looksMissedByThemeSwitch(const TLanguageSwitchScreen& screen, bool toDark) {
  // Starts in the opposite mode, so that the next call is a real change.
  design().setDarkMode(!toDark);
  std::unique_ptr<QWidget> switched = languageSwitchMake(screen);
  languageSwitchShownAfterSettling(screen, switched.get());
  design().setDarkMode(toDark);
  languageSwitchShownAfterSettling(screen, switched.get());
  const QStringList after = themeSwitchTextColours(switched.get());
  const QImage afterPicture = languageSwitchSettledPicture(switched.get());
  switched.reset();
  std::unique_ptr<QWidget> fresh = languageSwitchMake(screen);
  languageSwitchShownAfterSettling(screen, fresh.get());
  const QStringList wanted = themeSwitchTextColours(fresh.get());
  const QImage wantedPicture = languageSwitchSettledPicture(fresh.get());
  fresh.reset();
  // Light whichever direction was checked; the mode from before the call is not remembered.
  design().setDarkMode(false);

  QStringList missed;
  // Looks only for the text and colour pair anywhere in the new screen, without counting repeats;
  // a text only the new screen has can show up through the picture alone.
  for (const QString& text : after)
    if (!wanted.contains(text)) missed << QStringLiteral("stale colour: ") + text;
  if (afterPicture != wantedPicture) missed << QStringLiteral("picture");
  return missed;
}

}  // namespace

std::string looksMissedByThemeSwitches(const TLanguageSwitchScreen& screen) {
  QStringList missed;
  for (const QString& text : looksMissedByThemeSwitch(screen, true)) missed << QStringLiteral("light→dark ") + text;
  for (const QString& text : looksMissedByThemeSwitch(screen, false)) missed << QStringLiteral("dark→light ") + text;
  return missed.join(u'\n').toStdString();
}
