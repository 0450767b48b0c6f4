// The theme screens: the theme home (lists, modified marker, save/reset/delete, the create sheet), the colour
// lists and the colour picker, the graphics switches and the symbol variants. They work on the application's
// theme holder of a guest; every change must reach the working copy and the open chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.h"
#include "astro/settings/default_theme.h"
#include "core/utils/timer.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/ui/theme/color_picker.page.h"
#include "features/settings/ui/theme/colors_settings.page.h"
#include "features/settings/ui/theme/graphics_settings.page.h"
#include "features/settings/ui/theme/theme_actions.h"
#include "features/settings/ui/theme/theme_settings.page.h"
#include "settings_screens/settings_screens_fixture.h"
#include "uikit/widgets/choice_chip.widget.h"
#include "uikit/widgets/color_picker.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Adds to the base fixture records of what the screens send to the chart and to the colour picker,
// and short ways to the theme holder that the screens share with the tests.
class ThemeScreens : public SettingsScreens {
 protected:
  // The base constructor has already emptied the links, so the hooks set here stay in place. Both
  // capture this fixture, and the base destructor clears them.
  ThemeScreens() {
    TSettingsLinks& links = TSettingsLinks::instance();
    // Each theme is stored as a copy, so a test can read the last one or compare the count before
    // and after a step.
    links.applyChartTheme = [this](const THoroscopeTheme& theme) { m_charted << theme; };
    links.pushColorPicker = [this](const QString& name, const TColorPickerRequest& request) {
      m_pickerRequests << std::pair{name, request};
    };
  }
  // Every test starts on the loaded themes: a first load that ended after the test's own step would replace
  // what the step did.
  void SetUp() override { ASSERT_TRUE(waitUntil([] { return themes().state().isLoaded(); })); }

  // Returns the holder the screens work on, not one made for the test, so edits made through it
  // show up in an open view.
  static HoroscopeThemeNotifier& themes() { return readProvider(horoscopeThemeProvider); }
  // Asks the holder again on each call, so a wait condition that uses it sees the newest theme
  // instead of the one from when the wait began.
  static const THoroscopeTheme& current() { return themes().state().currentTheme; }

  // Makes a stored theme of the lightness with that name current; answers its id.
  QString storedTheme(const QString& name, bool light) {
    // createTheme() takes just a name, so the lightness comes from the theme that is current at
    // that moment: entry 0 of the list is the light built-in, entry 1 the dark one.
    updateHoroscopeTheme(themes(), light ? themes().state().themeList[0] : themes().state().themeList[1]);
    const qsizetype before = themes().state().themeList.size();
    await(themes().createTheme(name));
    // The list must have grown and the new theme must be current before the id is read, because
    // the id is taken from whatever theme is current. For a list of two, the wait ends at three
    // entries with the given name current.
    EXPECT_TRUE(waitUntil([&] { return themes().state().themeList.size() == before + 1 && current().name() == name; }));
    return current().collectionId();
  }

  // Gathers the English tile titles of the groups with that heading. Groups without a heading are
  // passed over before en() is called on it. A heading that is not there gives an empty list, so
  // contains() on the result is then false.
  static QStringList groupTitles(TSettingsListView* list, const QString& group) {
    QStringList out;
    for (TSettingsGroup* g : list->findChildren<TSettingsGroup*>()) {
      if (!g->titleText() || g->titleText()->translatable().en() != group) continue;
      for (TSettingsListTile* tile : g->findChildren<TSettingsListTile*>()) out << tile->titleText()->translatable().en();
    }
    return out;
  }

  // Opens the picker page for the request in the test window and returns its view. EXPECT_NE does
  // not stop the test, so the null case is handled again below, and callers have to check the
  // result before using it.
  TColorPickerView* picker(const TColorPickerRequest& request) {
    TColorPickerPage* page = TColorPickerPage::create(request);
    EXPECT_NE(page, nullptr);
    return page ? static_cast<TColorPickerPage*>(show(page))->view() : nullptr;
  }

  // Themes sent to the open chart, the newest last. Check that it is not empty before calling
  // last().
  QList<THoroscopeTheme> m_charted;
  // Route name and request of each picker asked for, the newest last. The hook just records them,
  // so no picker page opens from a click on a row.
  QList<std::pair<QString, TColorPickerRequest>> m_pickerRequests;
};

// One view stays open while the current theme changes from a built-in to a stored one, so its rows
// have to follow the holder without the test building the view again.
TEST_F(ThemeScreens, AColourChangeMarksTheThemeModifiedAndSaveAndResetFollowTheKindOfTheme) {
  auto* view = static_cast<TThemeSettingsView*>(show(new TThemeSettingsView()));
  ASSERT_TRUE(current().isDefault());
  EXPECT_TRUE(groupTitles(view->list(), "Light Themes").contains(current().name()));
  EXPECT_FALSE(view->row("Save")->isEnabled());
  EXPECT_FALSE(view->row("Reset")->isEnabled());
  EXPECT_FALSE(view->row("Delete")->isEnabled());
  EXPECT_TRUE(view->row("Create")->isEnabled());

  // A built-in changed: only Reset.
  editHoroscopeTheme(themes(), [](THoroscopeTheme& t) { TSign::aries().setColor(t, Qt::cyan); });
  // Waits for the row itself and not just for the holder's state. The row may be absent and its
  // subtitle may be null while the view catches up, hence the checks before en(). The result is
  // not used: the assertions below tell which part is wrong.
  waitUntil([&] {
    TSettingsListTile* shown = view->row(current().name());
    return shown && shown->subtitleText() && shown->subtitleText()->translatable().en() == "Modified";
  }, "the modified theme's row");
  // The row is looked up again by name after the wait, so no tile pointer from before the change
  // is relied on.
  TSettingsListTile* tile = view->row(current().name());
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(tile->subtitleText(), nullptr);
  EXPECT_EQ(tile->subtitleText()->translatable().en(), "Modified");
  EXPECT_NE(tile->trailing(), nullptr) << "the current theme carries the check";
  EXPECT_TRUE(view->row("Reset")->isEnabled());
  EXPECT_FALSE(view->row("Save")->isEnabled());
  EXPECT_FALSE(view->row("Delete")->isEnabled());
  ASSERT_FALSE(m_charted.isEmpty());
  EXPECT_EQ(TSign::aries().getColor(m_charted.last()), QColor(Qt::cyan)) << "the open chart gets the change";

  view->row("Reset")->click();
  // Waits for both the holder and the button, since the view may follow the holder a moment later.
  waitUntil([&] { return !themes().state().isModified && !view->row("Reset")->isEnabled(); }, "the reset");
  EXPECT_FALSE(themes().state().isModified);
  EXPECT_NE(TSign::aries().getColor(current()), QColor(Qt::cyan));
  EXPECT_FALSE(view->row("Reset")->isEnabled());

  // A user theme changed: Save stores it.
  const QString id = storedTheme("Mine", true);
  ASSERT_TRUE(waitUntil([&] { return view->row("Mine") != nullptr; }, "the stored theme's row"));
  editHoroscopeTheme(themes(), [](THoroscopeTheme& t) { TAspect::instances().at(0)->setColor(t, Qt::red); });
  ASSERT_TRUE(waitUntil([&] { return view->row("Save")->isEnabled(); }, "Save enabled"));
  EXPECT_TRUE(view->row("Delete")->isEnabled());
  view->row("Save")->click();
  EXPECT_TRUE(waitUntil([&] { return !themes().state().isModified; }));
  // Looks the theme up by id in the list, because the colour of the working copy was red before
  // saving too and would prove nothing about the stored theme.
  for (const THoroscopeTheme& theme : themes().state().themeList) {
    if (theme.collectionId() != id) continue;
    EXPECT_EQ(TAspect::instances().at(0)->getColor(theme), QColor(Qt::red));
  }
}

TEST_F(ThemeScreens, ThemeNamesAreCheckedBeforeATheme) {
  QList<THoroscopeTheme> list = themes().state().themeList;
  // The list is a copy, so the added entry does not reach the holder. " new theme " clashes with
  // it, which shows that outer spaces and letter case do not make a name different.
  list << defaultHoroscopeThemeLight().copyWith(QStringLiteral("t-x"), QStringLiteral("New Theme"));
  const struct {
    QString name;
    const char* error;
  } cases[] = {{"", "Field is required"},
               {QString(51, u'x'), "Field must be at most 50 characters long"},
               {QString(50, u'x'), nullptr},
               {" new theme ", "A theme with this name already exists."},
               {"Another", nullptr}};
  // The lengths 50 and 51 stand on both sides of the limit: 50 characters pass, 51 are refused.
  for (const auto& c : cases) {
    const std::optional<TTranslatable> error = TCreateThemeBottomSheet::validateName(c.name, list);
    // An accepted name has nullptr as its expected error. QString::fromUtf8(nullptr) gives a null
    // string, which equals the empty QString used when validateName() returns nothing.
    EXPECT_EQ(error ? error->en() : QString(), QString::fromUtf8(c.error)) << c.name.toStdString();
  }
}

TEST_F(ThemeScreens, TheCreateSheetMakesAThemeWithTheChangesOrHandsTheNameToItsOwnAction) {
  updateHoroscopeTheme(themes(), themes().state().themeList[1]);  // the dark built-in
  // This change stays unsaved, so the green found later in the new theme must have come from the
  // working copy.
  editHoroscopeTheme(themes(), [](THoroscopeTheme& t) { TSign::leo().setColor(t, Qt::green); });
  auto* view = static_cast<TThemeSettingsView*>(show(new TThemeSettingsView()));
  view->row("Create")->click();
  auto* sheet = waitForOverlay<TCreateThemeBottomSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->nameField()->text(), "New Theme");
  // The name of a listed theme in capitals must be refused as well. The sheet stays open after
  // that, so the same sheet takes the next name.
  sheet->nameField()->setText(current().name().toUpper());
  sheet->submit();
  EXPECT_TRUE(sheet->nameField()->hasError()) << "a listed name is refused";
  sheet->nameField()->setText("Green night");
  // The sheet may be deleted once it has done its work. The QPointer turns null in that case, so
  // the last wait can accept a deleted sheet as well as a hidden one.
  QPointer<TCreateThemeBottomSheet> guard(sheet);
  sheet->submit();
  EXPECT_TRUE(waitUntil([&] { return current().name() == "Green night"; }));
  // The sheet was given a name and nothing else, so dark and green both come from the theme that
  // was current when it was submitted.
  EXPECT_FALSE(current().isLight());
  EXPECT_EQ(TSign::leo().getColor(current()), QColor(Qt::green));
  EXPECT_TRUE(waitUntil([&] { return groupTitles(view->list(), "Dark Themes").contains("Green night"); }, "the new theme listed"));
  EXPECT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));

  // The import's sheet: its own texts and action.
  QString handed;
  // Counted after "Green night" was added, so the comparison at the end covers just the import
  // sheet.
  const qsizetype themeCount = themes().state().themeList.size();
  // With onSubmit set, submit() hands over the name and creates no theme. The sheet lives on the
  // stack and is used without being shown.
  TCreateThemeBottomSheet import({.customTitle = asTranslatable("Import Theme"),
                                  .submitText = asTranslatable("Import"),
                                  .initialName = QStringLiteral("Shared"),
                                  .onSubmit = [&handed](const QString& name) { handed = name; }});
  EXPECT_EQ(import.nameField()->text(), "Shared");
  import.submit();
  EXPECT_EQ(handed, "Shared");
  // Pending events get to run before the count, so that a theme created with a delay would be
  // noticed.
  drainEvents();
  EXPECT_EQ(themes().state().themeList.size(), themeCount);
}

TEST_F(ThemeScreens, DeletingAsksFirstAndLeavesTheLightBuiltInCurrent) {
  const QString id = storedTheme("Night", false);
  auto* view = static_cast<TThemeSettingsView*>(show(new TThemeSettingsView()));
  // Cancel comes first and confirm second on the same view. The second round needs the theme to
  // have survived the first.
  for (const bool confirm : {false, true}) {
    view->row("Delete")->click();
    auto* dialog = waitForOverlay<TDeleteThemeDialog>();
    ASSERT_NE(dialog, nullptr);
    QPointer<TDeleteThemeDialog> guard(dialog);
    static_cast<QAbstractButton*>(confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
    if (!confirm) {
      // The cancelled dialog must be gone before the next round, or waitForOverlay() could return
      // it in place of the new one.
      ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }, "the dialog gone"));
      drainEvents();
      EXPECT_EQ(current().collectionId(), id) << "Cancel changes nothing";
    }
  }
  // Entry 0 is the light built-in. It becomes current although the deleted theme was dark, so the
  // lightness of a deleted theme does not decide what follows it.
  EXPECT_TRUE(waitUntil([&] { return current().collectionId() == themes().state().themeList[0].collectionId(); }));
  EXPECT_TRUE(current().isDefault() && current().isLight());
  EXPECT_TRUE(waitUntil([&] { return !groupTitles(view->list(), "Dark Themes").contains("Night"); }, "the theme unlisted"));
  ASSERT_FALSE(m_charted.isEmpty());
  EXPECT_EQ(m_charted.last().collectionId(), current().collectionId()) << "the open chart gets the light theme";
}

TEST_F(ThemeScreens, TheListsOpenThePickerWithWhatItEdits) {
  // Rows without a propertyId edit an object that bears the row's title, such as the sign Aries.
  // Rows with one edit a single property of the chart's view options.
  const struct {
    TColorList list;
    QString row;
    QString route;
    std::optional<QString> propertyId;
  } cases[] = {{TColorList::planets, "Sun", "planet_color_picker", std::nullopt},
               {TColorList::signs, "Aries", "sign_color_picker", std::nullopt},
               {TColorList::houses, "1st house", "house_color_picker", std::nullopt},
               {TColorList::fundamentalTypes, "Fire", "fundamental_color_picker", std::nullopt},
               {TColorList::linesAndCircles, "Line Color", "line_color_picker", "line_color"},
               {TColorList::linesAndCircles, "Inner Circle Background", "inner_circle_color_picker", "inner_circle_color"}};
  for (const auto& c : cases) {
    // Each round shows a new view, and show() deletes the one before, so the row has to be fetched
    // again from the new view.
    auto* view = static_cast<TColorsSettingsView*>(show(new TColorsSettingsView(c.list)));
    TSettingsListTile* row = view->row(c.row);
    ASSERT_NE(row, nullptr) << c.row.toStdString();
    row->click();
    ASSERT_FALSE(m_pickerRequests.isEmpty());
    // Taking the request out leaves the list empty for the next case. A row whose click records
    // nothing then fails the check above instead of passing on an older request.
    const auto [route, request] = m_pickerRequests.takeLast();
    EXPECT_EQ(route, c.route);
    EXPECT_EQ(request.propertyId, c.propertyId);
    ASSERT_NE(request.object, nullptr);
    // For a property row both sides become the empty string, because the object is then the view
    // options and its name is not the row's title. The next check covers which object it is.
    EXPECT_EQ(c.propertyId ? QString() : request.object->name().en(), c.propertyId ? QString() : c.row);
    EXPECT_EQ(c.propertyId.has_value(), request.object == &chartViewOptions());
  }
  auto* menu = static_cast<TColorsSettingsView*>(show(new TColorsSettingsView(TColorList::menu)));
  menu->row("Lines and Circles")->click();
  // The menu row leads to another list and not to a picker, so it arrives through the pushNamed
  // hook of the base fixture.
  EXPECT_EQ(m_pushed.last(), "lines_and_circles_colors");
}

TEST_F(ThemeScreens, ThePickerShowsTabsForPlacesAndAPreviewButtonExceptForFundamentalTypes) {
  EXPECT_EQ(TColorPickerPage::create({}), nullptr) << "no object";
  EXPECT_EQ(TColorPickerPage::create({.object = &chartViewOptions()}), nullptr) << "no symbols and no property";
  // A sign has two panes and a tab for each. With a single pane there are no tabs at all, so the
  // expected tab count is 2 or 0 and not 1. The element is the one case without a preview button.
  const struct {
    TColorPickerRequest request;
    int panes;
    bool previewButton;
  } cases[] = {{{.object = &TSign::aries()}, 2, true},
               {{.object = &TPlanet::sun()}, 1, true},
               {{.object = TAspect::instances().at(0)}, 1, true},
               {{.object = TElement::instances().at(0)}, 1, false},
               {{.object = &chartViewOptions(), .propertyId = QStringLiteral("sign_circle_color")}, 1, true}};
  for (const auto& c : cases) {
    TColorPickerView* view = picker(c.request);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pickers().size(), c.panes) << c.request.object->id().toStdString();
    EXPECT_EQ(view->tabs().size(), c.panes == 2 ? 2 : 0);
    EXPECT_EQ(view->previewButton() != nullptr, c.previewButton) << c.request.object->id().toStdString();
  }
}

TEST_F(ThemeScreens, UndoWritesBothColoursOfAHouseAsTheyWereAtOpening) {
  const THouse& house = *THouse::instances().at(3);
  // Copies taken before the picker opens. They are what a single click on undo must bring back for
  // both panes.
  const QColor colour = house.getColor(current()), background = house.getBackgroundColor(current());
  TColorPickerView* view = picker({.object = &house});
  ASSERT_EQ(view->pickers().size(), 2);
  // The last argument true makes the pick reach the theme at once, so the checks below need no
  // wait. Pane 0 writes the house's colour and pane 1 its background.
  view->pickers()[0]->pick(QColor(10, 20, 30), true);
  view->pickers()[1]->pick(QColor(200, 100, 50, 128), true);
  EXPECT_EQ(house.getColor(current()), QColor(10, 20, 30));
  // rgba() compares the eight-bit channels with the alpha, here 128, and leaves aside how the
  // QColor stores them.
  EXPECT_EQ(house.getBackgroundColor(current()).rgba(), QColor(200, 100, 50, 128).rgba());
  EXPECT_TRUE(themes().state().isModified);
  view->undoButton()->click();
  EXPECT_EQ(house.getColor(current()), colour);
  EXPECT_EQ(house.getBackgroundColor(current()).rgba(), background.rgba());
  // The pane has to show the restored colour too, not just the theme.
  EXPECT_EQ(view->pickers()[0]->color(), colour);
}

TEST_F(ThemeScreens, ADragWritesOncePerFrameAndTheOpacityAndHexReachTheTheme) {
  // Time moves here through advance(), so the ten picks below fall into one frame however fast the
  // machine is.
  TManualClock clock;
  const TPlanet& mars = TPlanet::mars();
  TColorPickerView* view = picker({.object = &mars});
  TColorPicker* p = view->pickers().first();
  int writes = 0;
  QObject::connect(&themes(), &TNotifierBase::changed, view, [&writes] { ++writes; });
  // False as the last argument marks a pick in the middle of a drag: it waits for the frame
  // instead of writing. The hues run from 0 to 270 in steps of 30.
  for (int i = 0; i < 10; ++i) p->pick(i * 30.0, 0.8, 0.9, 1.0, false);
  EXPECT_EQ(writes, 0) << "nothing before the frame";
  clock.advance(TColorPicker::kFrameMs);
  EXPECT_EQ(writes, 1);
  // pick() takes the hue in degrees, fromHsvF() as a fraction: the last pick has 9 * 30 = 270, and
  // 270 / 360 is 0.75.
  EXPECT_EQ(mars.getColor(current()).rgba(), QColor::fromHsvF(270 / 360.0, 0.8, 0.9).rgba()) << "the last position wins";
  // More time without a new pick must not write the same colour again.
  clock.advance(100);
  EXPECT_EQ(writes, 1);

  // Opacity to zero keeps the colour with alpha 0.
  p->pick(p->hue(), p->saturation(), p->value(), 0.0, true);
  EXPECT_EQ(qAlpha(mars.getColor(current()).rgba()), 0);

  // A typed code is taken exactly; a code on its way is not.
  p->hexField()->setText("#12AB");
  // Four digits are not a whole code, so the alpha of 0 from the step before is still there.
  EXPECT_EQ(qAlpha(mars.getColor(current()).rgba()), 0);
  // Six digits carry no alpha and are read as opaque: "#12AB34" becomes 0xFF12AB34, which also
  // ends the transparency set above.
  p->hexField()->setText("#12AB34");
  EXPECT_EQ(mars.getColor(current()).rgba(), 0xFF12AB34u);
}

// Typing a code passes through codes nobody means ("FF00A0" on the way to "FF00A000"): each is shown and
// reported, but only the code the field is left with joins the used colours, first.
TEST_F(ThemeScreens, OnlyColoursTheUserAppliesJoinTheUsedColours) {
  const TPlanet& mars = TPlanet::mars();
  TColorPickerView* view = picker({.object = &mars});
  TColorPicker* p = view->pickers().first();
  const QList<QColor> before = p->recentColors();
  QLineEdit* hex = p->hexField()->lineEdit();
  // A widget gets the keyboard focus only in an active window, so the window is activated first
  // and the focus is then waited for.
  QApplication::setActiveWindow(hex->window());
  hex->setFocus();
  ASSERT_TRUE(waitUntil([&] { return hex->hasFocus(); }, "the hex field's focus"));
  // With the old text selected, the first key replaces it and the field ends up with just the
  // eight typed characters.
  hex->selectAll();
  // Keys are sent one by one so that the field passes through its intermediate texts. After six
  // keys it holds "FF00A0", a whole code for 0xFFFF00A0; after eight the first two digits are the
  // alpha, giving 0xFF00A000.
  for (const QChar c : QStringLiteral("FF00A000")) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(hex, &press);
  }
  EXPECT_EQ(hex->text(), "FF00A000");
  EXPECT_EQ(mars.getColor(current()).rgba(), 0xFF00A000u) << "every whole code is reported at once";
  EXPECT_EQ(p->recentColors(), before) << "nothing joins the row while the code is typed";

  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(hex, &enter);
  ASSERT_FALSE(p->recentColors().isEmpty());
  EXPECT_EQ(p->recentColors().first().rgba(), 0xFF00A000u) << "the applied code goes first in the row";
  EXPECT_FALSE(p->recentColors().contains(QColor::fromRgba(0xFFFF00A0u))) << "the half-typed code is not kept";
  // The row grows by one entry until it reaches its limit, then keeps that length. One more than
  // that would mean that a half-typed code had been added too.
  EXPECT_EQ(p->recentColors().size(), std::min<qsizetype>(before.size() + 1, TColorPicker::kRecentLimit));

  // Done with the field again, unchanged: nothing more joins.
  const QList<QColor> applied = p->recentColors();
  QApplication::sendEvent(hex, &enter);
  EXPECT_EQ(p->recentColors(), applied);
}

TEST_F(ThemeScreens, TheUsedColoursStartTheRowEachOnce) {
  // Read before the picker opens, so it is the list the picker should start from.
  const QList<QColor> used = themes().state().getUsedColors();
  TColorPickerView* view = picker({.object = &TSign::aries()});
  const QList<QColor>& row = view->pickers().first()->recentColors();
  // The order must match as well as the content, and whatever goes beyond the limit is cut from
  // the end.
  EXPECT_EQ(row, used.mid(0, TColorPicker::kRecentLimit));
  // A set drops repeated values, so equal sizes mean that no colour occurs twice. The alpha is
  // part of the value: one colour at two opacities counts as two.
  EXPECT_EQ(QSet<QRgb>([&] {
              QSet<QRgb> s;
              for (const QColor& c : row) s << c.rgba();
              return s;
            }()).size(),
            row.size());
}

TEST_F(ThemeScreens, ColourCodesAndNames) {
  // QColor takes the alpha last, the code puts it first: 12, 34, 56 with alpha 78 becomes
  // "78123456".
  EXPECT_EQ(TColorPicker::hexCode(QColor(0x12, 0x34, 0x56, 0x78)), "78123456");
  EXPECT_EQ(TColorPicker::parseHexCode("#123456")->rgba(), 0xFF123456u);
  // The "#" may be left out and small letters are accepted. An alpha of 00 is kept and not raised
  // to opaque.
  EXPECT_EQ(TColorPicker::parseHexCode("00ff0000")->rgba(), 0x00FF0000u);
  // Refused are the empty text, lengths of five, seven and nine digits, and letters outside A to
  // F.
  for (const char* bad : {"", "#12345", "#1234567", "#GG0000", "#123456789"})
    EXPECT_FALSE(TColorPicker::parseHexCode(QString::fromLatin1(bad))) << bad;
  const QLocale german(QLocale::German);
  // 250, 5, 5 is not pure red, so the name does not need an exact match.
  EXPECT_EQ(TColorPicker::colorName(QColor(250, 5, 5)).en(), "Red");
  EXPECT_EQ(TColorPicker::colorName(QColor(250, 5, 5)).trLocale(german), "Rot");
  EXPECT_EQ(TColorPicker::colorName(QColor(250, 250, 250)).trLocale(german), QString::fromUtf8("Weiß"));
  // With alpha 0 the name is "Transparent", although the other channels are those of black.
  EXPECT_EQ(TColorPicker::colorName(QColor(0, 0, 0, 0)).en(), "Transparent");
}

TEST_F(ThemeScreens, TheGraphicsSwitchesWriteTheChartOptions) {
  auto* view = static_cast<TGraphicsSettingsView*>(show(new TGraphicsSettingsView()));
  const QList<TSwitchControl*> switches = view->list()->findChildren<TSwitchControl*>();
  ASSERT_EQ(switches.size(), 5);
  // All five start switched on, so the click below turns the first one off.
  for (TSwitchControl* control : switches) EXPECT_TRUE(control->isChecked());
  switches.first()->click();
  EXPECT_TRUE(waitUntil([] { return !chartViewOptions().getAxesVisible(current()); }));
  // The option is stored in the theme's data as the text "false" under a key made of the option
  // and "chart".
  EXPECT_EQ(current().data().value(QStringLiteral("axes_visible|chart")).toString(), "false");
  EXPECT_TRUE(themes().state().isModified);
  ASSERT_FALSE(m_charted.isEmpty());
  EXPECT_FALSE(chartViewOptions().getAxesVisible(m_charted.last()));
}

TEST_F(ThemeScreens, TheSymbolChipsChooseTheVariantOfUranusNeptuneAndPluto) {
  auto* view = static_cast<TSymbolsSettingsView*>(show(new TSymbolsSettingsView()));
  EXPECT_EQ(view->chips(TPlanet::uranus()).size(), 2);
  EXPECT_EQ(view->chips(TPlanet::neptune()).size(), 2);
  // Pluto has four variants, and the first is the one selected at the start.
  QList<TSymbolChip*> pluto = view->chips(TPlanet::pluto());
  ASSERT_EQ(pluto.size(), 4);
  EXPECT_TRUE(pluto[0]->isSelected());
  pluto[2]->click();
  // The chips are fetched again on each try, as the view may replace them after a choice. The size
  // is tested before index 2 is used.
  ASSERT_TRUE(waitUntil([&] { return TPlanet::pluto().getSymbolNr(current()) == 2 && view->chips(TPlanet::pluto()).size() == 4 &&
                                     view->chips(TPlanet::pluto())[2]->isSelected(); }, "the third symbol chosen"));
  // Symbol numbers count from 0 but the file names from 1, so number 2 belongs to "pluto_3".
  EXPECT_TRUE(TPlanet::pluto().getSymbolPath(current()).endsWith("pluto_3/pluto_3_image.png"));
  EXPECT_TRUE(themes().state().isModified);
  pluto = view->chips(TPlanet::pluto());
  ASSERT_EQ(pluto.size(), 4);
  EXPECT_TRUE(pluto[2]->isSelected());
  // The first choice may have reached the chart already, so the count is taken here and must stay
  // the same after a click on the selected chip.
  const qsizetype charted = m_charted.size();
  pluto[2]->click();
  drainEvents();
  EXPECT_EQ(m_charted.size(), charted) << "the selected chip does nothing";
}

}  // namespace
