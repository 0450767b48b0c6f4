/*
 * Drives the input widgets with simulated presses, clicks and keys, then checks what they show and
 * what they hand to their callbacks. The callbacks write into locals captured by reference, so
 * those locals are declared before the widgets and outlive them. Tests that depend on delays
 * create a TManualClock before the widget under test and step it to one millisecond before the
 * deadline and then onto it. Where a result arrives through the event loop instead, waitUntil or
 * waitFor runs the loop until it is there.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "support/test_support.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/gesture_detector.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/radio_button.widget.h"
#include "uikit/widgets/submit_button.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/package_info.h"
#include "core/utils/timer.h"
#include "widgets_fixture.h"

namespace {

// The hold is timed from the press: nothing at 399 ms, the first repeat at 400 ms, which is the
// 300 ms wait plus one 100 ms interval. Clicks and repeats are counted apart, so a held button's
// own click on release cannot pass for a repeat.
TEST(GestureDetector, HoldingRepeatsAfter300MsThenEvery100Ms) {
  widgetsDesign();
  TManualClock clock;
  int steps = 0, repeats = 0;
  auto* button = new TButton(asTranslatable("+"), {});
  QObject::connect(button, &QAbstractButton::clicked, [&] { ++steps; });
  TGestureDetector detector(button, [&] { ++repeats; });
  detector.show();
  press(button);
  clock.advance(399);
  EXPECT_EQ(repeats, 0);
  clock.advance(1);  // the first repeat 400 ms after the press
  EXPECT_EQ(repeats, 1);
  // Repeats at 500, 600 and 700 ms after the press bring the count from 1 to 4.
  clock.advance(300);
  EXPECT_EQ(repeats, 4);
  release(button);
  EXPECT_EQ(steps, 1);  // the release is the button's own single step
  clock.advance(1000);
  EXPECT_EQ(repeats, 4);
  EXPECT_FALSE(detector.isRepeating());

  // A short tap repeats nothing; holding Space repeats like the mouse.
  press(button);
  // 250 ms is shorter than the initial wait, so the release has to cancel it; otherwise the
  // following second would add repeats.
  clock.advance(250);
  release(button);
  clock.advance(1000);
  EXPECT_EQ(repeats, 4);
  button->setFocus();
  key(button, Qt::Key_Space);
  // Held for 500 ms, Space repeats at 400 and 500 ms, which takes the count from 4 to 6.
  clock.advance(500);
  key(button, Qt::Key_Space, QEvent::KeyRelease);
  EXPECT_EQ(repeats, 6);
}

// The detector is deleted at 450 ms, in the middle of a hold, with the next repeat due at 500 ms.
// The callback captures a local by reference, so no timer may outlive the detector and still call
// it.
TEST(GestureDetector, RemovalStopsTheTimers) {
  widgetsDesign();
  TManualClock clock;
  int repeats = 0;
  auto* detector = new TGestureDetector(new TButton(asTranslatable("-"), {}), [&] { ++repeats; });
  press(detector->child());
  clock.advance(450);
  EXPECT_EQ(repeats, 1);
  delete detector;
  clock.advance(1000);
  EXPECT_EQ(repeats, 1);
}

// Each flip starts its own 200 ms wait, and the value is read when the wait ends, not when the
// flip happens. Flips at 0 and 100 ms therefore report at 200 and 300 ms, and both reports carry
// the final false.
TEST(Switch, ReportsTheShownValue200MsAfterAFlip) {
  widgetsDesign();
  TManualClock clock;
  QList<bool> reports;
  TSwitch toggle(false, [&](bool v) { reports << v; });
  click(toggle.control());
  EXPECT_TRUE(toggle.value());  // flips at once
  clock.advance(100);
  click(toggle.control());
  EXPECT_FALSE(toggle.value());
  clock.advance(99);
  EXPECT_TRUE(reports.isEmpty());
  // Reaches 200 ms, when the first flip's report is due; the next step reaches 300 ms for the
  // second.
  clock.advance(1);
  clock.advance(100);
  EXPECT_EQ(reports, (QList<bool>{false, false}));  // a quick double flip reports the final value twice
  toggle.setValue(true);  // from the owner: shown, not reported
  clock.advance(1000);
  EXPECT_EQ(reports.size(), 2);
  EXPECT_TRUE(toggle.control()->isChecked());
}

// The builder function runs during construction, which is how the test obtains the toggle before
// calling it. With the value already on and switching off not allowed, a toggle leaves the value
// alone and builds nothing, yet its callback still runs after the default 200 ms.
TEST(SwitchBuilder, OnStaysOnWithoutAllowOffAndStillCallsBack) {
  widgetsDesign();
  TManualClock clock;
  int callbacks = 0;
  QList<bool> built;
  TSwitchBuilder::Toggle toggle;
  TSwitchBuilder builder(true, false, [&](QWidget*, bool value, TSwitchBuilder::Toggle t) {
    built << value;
    toggle = t;
    return new QWidget();
  });
  toggle({.callback = [&] { ++callbacks; }});
  EXPECT_TRUE(builder.value());
  EXPECT_EQ(built, QList<bool>{true});  // nothing changed, nothing rebuilt
  clock.advance(199);
  EXPECT_EQ(callbacks, 0);
  clock.advance(1);
  EXPECT_EQ(callbacks, 1);

  // Constructing this builder overwrites the captured toggle, so the call below acts on this one
  // and no longer on the first. Starting from off, the toggle does change the value, so the widget
  // is rebuilt with true, and the given delay of 50 ms replaces the default.
  TSwitchBuilder flipping(false, false, [&](QWidget*, bool value, TSwitchBuilder::Toggle t) {
    built << value;
    toggle = t;
    return new QWidget();
  });
  toggle({.callback = [&] { ++callbacks; }, .delay = 50});
  EXPECT_TRUE(flipping.value());
  EXPECT_EQ(built.last(), true);
  clock.advance(50);
  EXPECT_EQ(callbacks, 2);
}

// The value, the icon and its colour change within the click, while the report is awaited through
// the event loop. Off shows the second icon in the disabled colour.
TEST(SwitchIconButton, FlipsAndReportsAfterTheNextFrame) {
  auto window = makeWindow(QSize(200, 100));
  QList<bool> reports;
  auto* button = new TSwitchIconButton(TIcon::close, TIcon::arrow_back, true, [&](bool v) { reports << v; }, window.get());
  button->show();
  click(button->button());
  EXPECT_FALSE(button->value());
  EXPECT_EQ(button->button()->tIcon(), TIcon::arrow_back);
  EXPECT_EQ(button->button()->iconColor(), TWidgetTheme::disabledColor(button));
  EXPECT_TRUE(waitUntil([&] { return !reports.isEmpty(); }));
  EXPECT_EQ(reports, QList<bool>{false});
}

// With one entry there is nothing to choose, so the dropdown takes no focus and showPopup() opens
// no list. With two entries, Up moves from the second to the first without opening the list, and
// the choice is reported through onChanged.
TEST(Dropdown, SingleItemIsFixedText) {
  widgetsDesign();
  QVariant chosen;
  TDropdownButton single({.items = {{1, asTranslatable("Placidus")}}, .value = 1, .onChanged = [&](const QVariant& v) { chosen = v; }});
  TDropdownButton many({.items = {{1, asTranslatable("Placidus")}, {2, asTranslatable("Koch")}}, .value = 2,
                        .onChanged = [&](const QVariant& v) { chosen = v; }});
  EXPECT_TRUE(single.isFixed());
  EXPECT_EQ(single.focusPolicy(), Qt::NoFocus);
  single.showPopup();
  EXPECT_FALSE(single.view()->isVisible());
  EXPECT_LT(single.sizeHint().width(), many.sizeHint().width() + 10);  // no arrow
  EXPECT_EQ(many.value(), 2);
  many.setFocus();
  tapKey(&many, Qt::Key_Up);
  EXPECT_EQ(chosen, QVariant(1));
}

// A button joins a group only when it sits inside one whose value has the same type as its own.
// The group holds an int here, so the button with a string value stays out although it is in the
// same layout, just like the one with no group around it.
TEST(RadioButton, WorksOnlyInsideAGroupOfItsType) {
  widgetsDesign();
  QVariant chosen;
  TRadioGroup group(QVariant(1), [&](const QVariant& v) { chosen = v; });
  auto* column = new QVBoxLayout(&group);
  auto* one = new TRadioButton(1, new TText(asTranslatable("One")));
  auto* two = new TRadioButton(2, new TText(asTranslatable("Two")));
  auto* wrongType = new TRadioButton(QStringLiteral("two"), new TText(asTranslatable("Text value")));
  column->addWidget(one);
  column->addWidget(two);
  column->addWidget(wrongType);
  group.show();
  EXPECT_TRUE(one->isSelected());
  click(two);
  EXPECT_EQ(chosen, QVariant(2));
  EXPECT_TRUE(two->isSelected());
  EXPECT_FALSE(one->isSelected());
  two->setFocus();
  one->setFocus();
  tapKey(one, Qt::Key_Return);
  // The choice made by key is awaited; chosen still holds 2 from the click until it arrives.
  EXPECT_TRUE(waitUntil([&] { return chosen == QVariant(1); }));

  TRadioButton orphan(3, new TText(asTranslatable("Orphan")));
  // Both kinds of outsider look the same: disabled, without a group, and with the label in the
  // disabled colour.
  for (TRadioButton* outside : {wrongType, &orphan}) {
    EXPECT_FALSE(outside->isEnabled());
    EXPECT_EQ(outside->group(), nullptr);
    auto* label = qobject_cast<TText*>(outside->label());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), TWidgetTheme::disabledColor(outside));
  }
  // An invalid QVariant marks that nothing was reported, so a report of whatever value would make
  // the check fail.
  chosen = QVariant();
  click(wrongType);
  EXPECT_FALSE(chosen.isValid());
}

// An empty required field shows no error until the form is validated. The validator returns the
// message for a bad value and nullopt for a good one.
TEST(TextField, ValidatesOnlyWhenAsked) {
  widgetsDesign();
  auto required = [](const QString& t) -> std::optional<TTranslatable> {
    if (t.isEmpty()) return TTranslatable(TValidatorStrings::field_required);
    return std::nullopt;
  };
  TTextField name({.label = TGeneralStrings::name, .validator = required});
  TTextField email({.label = TGeneralStrings::email, .border = TInputDecorator::Border::outlined, .validator = required,
                    .initialValue = QStringLiteral("a@b.cd")});
  EXPECT_FALSE(name.hasError());
  // The label rests in the empty field and floats above the one that starts with text.
  EXPECT_FALSE(name.isLabelFloating());
  EXPECT_TRUE(email.isLabelFloating());
  TForm form{&name, &email};
  // One failing field fails the whole form, but only that field gets an error.
  EXPECT_FALSE(form.validate());
  EXPECT_EQ(name.errorText(), "Field is required");
  EXPECT_FALSE(email.hasError());
  // Measured at the same width before and after the correction, so the difference in height is the
  // room the error text takes.
  const int withError = name.heightForWidth(300);
  name.setText(QStringLiteral("Ada"));
  EXPECT_TRUE(form.validate());
  EXPECT_LT(name.heightForWidth(300), withError);
}

// Neither field is told about the other; Return in the first has to find the second by itself.
TEST(FormTextField, EnterMovesToTheNextField) {
  auto window = makeWindow(QSize(400, 300));
  auto* column = new QVBoxLayout(window.get());
  auto* first = new TFormTextField({.label = TGeneralStrings::name});
  auto* second = new TFormTextField({.label = TGeneralStrings::email});
  column->addWidget(first);
  column->addWidget(second);
  QApplication::processEvents();  // children added to a shown window show on the next turn
  // hasFocus() is true only in the active window, so the window is activated before focus is set.
  QApplication::setActiveWindow(window.get());
  first->field()->lineEdit()->setFocus();
  tapKey(first->field()->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(second->field()->lineEdit()->hasFocus());
}

// A submit button without an action is disabled. The counter is shared: the button's click makes
// it 1, then the link's click and its Return key make it 3.
TEST(SubmitAndLink, ActionsAndLooks) {
  widgetsDesign();
  int pressed = 0;
  TSubmitButton disabled(TGeneralStrings::save, {});
  EXPECT_FALSE(disabled.isEnabled());
  TSubmitButton elevated(TGeneralStrings::save, [&] { ++pressed; }, false);
  EXPECT_EQ(elevated.options().variant, TButton::Variant::elevated);
  EXPECT_EQ(elevated.options().padding, QMarginsF(20, 20, 20, 20));
  click(&elevated);
  EXPECT_EQ(pressed, 1);
  THyperLink link(TGeneralStrings::more, [&] { ++pressed; });
  EXPECT_EQ(link.palette().color(QPalette::WindowText), design().lightTheme().colors().hyperlinkColor);
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  click(&link);
  tapKey(&link, Qt::Key_Return);
  EXPECT_EQ(pressed, 3);
}

// One item governs several descriptions: if even one of them is hidden, it offers to show them,
// and triggering it brings all back. The change reaches the settings 300 ms after the trigger, and
// the label follows the settings.
TEST(PopupMenu, DescriptionToggleNamesItsActionAndTogglesLater) {
  widgetsDesign();
  TTempDataDir dir;
  auto prefs = std::make_shared<TSharedPrefsDataSource>(dir.path() + QStringLiteral("/prefs.json"));
  waitFor(prefs->initialize());
  auto repository = std::make_shared<TAppSettingsRepository>(prefs);
  // Stored before the notifier is created, so the settings start with this description already
  // hidden.
  waitFor(repository->dismissDescription(QStringLiteral("orbs")));
  TPackageInfo info;
  AppSettingsNotifier settings(repository, info);
  TManualClock clock;

  TPopupMenuToggleDescriptionItem item({QStringLiteral("orbs"), QStringLiteral("aspects")}, &settings);
  EXPECT_TRUE(item.label().is(TGeneralStrings::show_info));  // one of the two is hidden
  item.trigger();
  clock.advance(299);
  EXPECT_TRUE(settings.state().dismissedDescriptions.contains(QStringLiteral("orbs")));
  clock.advance(1);
  EXPECT_TRUE(settings.state().dismissedDescriptions.isEmpty());  // both shown again
  EXPECT_TRUE(item.label().is(TGeneralStrings::hide_info));
  EXPECT_EQ(TPopupMenuToggleDescriptionItem::labelFor({}, {}), TTranslatable(TGeneralStrings::hide_info));
}

}  // namespace

// Height is compared at 150 and 600 pixels: only a read-only text too long for the narrow width
// may grow.
TEST(TextField, AReadOnlyValueTooLongForOneLineTakesASecondAndShowsItsBeginning) {
  widgetsDesign();
  auto window = makeWindow(QSize(400, 300));
  const auto field = [&](const QString& text, bool readOnly) {
    auto* f = new TTextField({.label = TGeneralStrings::ok, .readOnly = readOnly, .initialValue = text}, window.get());
    f->show();
    return f;
  };
  const QString zone = QStringLiteral("Europe/Rome (LMT +00:50:03)");
  TTextField* shown = field(zone, true);
  EXPECT_GT(shown->heightForWidth(150), shown->heightForWidth(600)) << "a second line where one is too short";
  // Typed text scrolls in its one line; a short value keeps one line.
  TTextField* typed = field(zone, false);
  EXPECT_EQ(typed->heightForWidth(150), typed->heightForWidth(600));
  TTextField* shortZone = field(QStringLiteral("UTC"), true);
  EXPECT_EQ(shortZone->heightForWidth(150), shortZone->heightForWidth(600));

  // Laid out narrow, both lines carry text.
  shown->setGeometry(0, 0, 150, shown->heightForWidth(150));
  // Lets pending layout and resize events run before the field is drawn into an image.
  QApplication::processEvents();
  const QImage lines = shown->lineEdit()->grab().toImage();
  // Counts the pixels that differ from the top left one, which is taken as the background.
  // Checking each half separately shows that the text really continues on the second line, not
  // just that the field grew taller.
  const auto inked = [&lines](int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < lines.width(); ++x) count += lines.pixel(x, y) != lines.pixel(0, 0);
    return count;
  };
  EXPECT_GT(inked(0, lines.height() / 2), 0);
  EXPECT_GT(inked(lines.height() / 2, lines.height()), 0);
}
