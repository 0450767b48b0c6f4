// The component gallery. Usage: meridova_gallery [--page NAME] [--theme light|dark] [--lang en|de]
// Pages: controls, fields, layout, navigation, states, refresh (light and dark side by side); dialog, confirm,
// announcement, sheet, datepicker, datepicker-error, messages, filedialog (over the window, in the chosen theme,
// the file dialog as the export and the report open it, in Qt's own texts of the language); fade
// (the live page switching to the other mode, held --at 0, 100 or 200 ms into its fade); and live (the
// default): the controls in the chosen theme with switches for dark mode and German.
#include <QApplication>
#include <QScreen>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/loading/loading.notifier.h"
#include "uikit/widgets/file_dialogs.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "core/providers/core_providers.h"
#include "uikit/uikit_providers.h"
#include "uikit/design/design.h"
#include "uikit/design/design_context.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/announcement.dialog.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/astro_date_picker.dialog.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "shell/ui/shell/chart_navigation_bar.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/choice_chip.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/gap.widget.h"
#include "uikit/widgets/gesture_detector.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/info.dialog.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "shell/ui/shell/main_navigation_bar.widget.h"
#include "uikit/widgets/message_snackbar.widget.h"
#include "uikit/widgets/message_toast.widget.h"
#include "features/horoscopes/ui/list/delete_inaccessible_data.dialog.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/radio_button.widget.h"
#include "uikit/widgets/refresh_indicator.widget.h"
#include "uikit/widgets/resizable_divider.widget.h"
#include "uikit/widgets/state_helpers.widget.h"
#include "uikit/widgets/submit_button.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/theme_transition.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/logger.h"
#include "core/utils/package_info.h"

namespace {

// Makes a text in both languages from UTF-8 literals. Without a German version the English one
// serves for both, so text("Koch") reads "Koch" in either language, while text("Orbs", "Orben")
// changes with it.
TTranslatable text(const char* en, const char* de = nullptr) {
  return TDynTranslatable::make({{QStringLiteral("en"), QString::fromUtf8(en)},
                                 {QStringLiteral("de"), QString::fromUtf8(de ? de : en)}});
}

// A pane pinned to one mode, painted in its scaffold colour.
class TPane : public QWidget {
 public:
  // The mode is stored as a property of this widget and not in the global design, which is how a
  // light and a dark pane can stand in the same window.
  explicit TPane(bool dark) {
    setProperty(TDesignContext::kThemeModeProperty, dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // paintEvent asks for the colour each time and keeps none, so a repaint is enough when the
    // theme changes.
    TWidgetTheme::watch(this, [this] { update(); });
  }

 protected:
  // Fills the whole pane first; the child widgets are painted on top of it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), TWidgetTheme::theme(this).scaffoldBackgroundColor);
  }
};

// A titled group of components.
QWidget* section(const char* title, QWidget* body) {
  // The box has no parent yet. It gets one when the caller puts it in a layout, and it owns the
  // title and the body from then on. The title is passed on without a German text, so section
  // headings read the same in both languages.
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(new TText(text(title), TText::role(&TTextTheme::titleMedium), TText::primary()));
  column->addWidget(body);
  return box;
}

// Lines widgets up from the left: each keeps its own width, is centred vertically, and the stretch
// at the end takes up the remaining space. Ownership of the widgets passes to the returned box.
QWidget* row(QList<QWidget*> widgets, int spacing = 12) {
  auto* box = new QWidget();
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* w : widgets) layout->addWidget(w, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  return box;
}

// Stacks widgets from top to bottom. Unlike row it adds no stretch, so a caller that wants the
// content held at the top has to add one. The box always carries a QVBoxLayout, which layoutPage
// relies on when it casts.
QWidget* column(QList<QWidget*> widgets, int spacing = 12) {
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* w : widgets) layout->addWidget(w);
  return box;
}

// ---------------------------------------------------------------------------------------------------- pages

QWidget* controls() {
  auto* counter = new TText(text("Step: 0", "Schritt: 0"), TText::role(&TTextTheme::bodyMedium));
  // The count is shared because bump is copied, once into the connection and once into the gesture
  // detector, and both copies outlive this function. With a plain local each copy would count on
  // its own.
  auto steps = std::make_shared<int>(0);
  auto bump = [counter, steps] {
    ++*steps;
    counter->setTranslatable(asTranslatable(QStringLiteral("Step: %1").arg(*steps)));
  };
  auto* plus = new TIconButton(TIcon::material(0xe145), text("Next step", "Nächster Schritt"));
  // With plus as the context object the connection ends together with the button.
  QObject::connect(plus, &QAbstractButton::clicked, plus, bump);
  // Starts with value 1, so "Natal chart" is the chosen entry. The two buttons become children of
  // the group through its layout, while the button with value 3 further down is placed next to the
  // group to show one that belongs to none.
  auto* radios = new TRadioGroup(QVariant(1), {});
  auto* radioColumn = new QVBoxLayout(radios);
  radioColumn->setContentsMargins(0, 0, 0, 0);
  radioColumn->setSpacing(0);
  radioColumn->addWidget(new TRadioButton(1, new TText(text("Natal chart", "Radix"))));
  radioColumn->addWidget(new TRadioButton(2, new TText(text("Transit chart", "Transit"))));
  auto* chips = row({new TChoiceChip(TGeneralStrings::bce, true), new TChoiceChip(TGeneralStrings::ce, false)}, 8);

  // The handlers are empty because the gallery has nothing to carry out. "Save" is given no
  // onPressed at all, and "Retry" an extra false, so that these variants can be compared with the
  // ordinary buttons. The last dropdown has a single entry for the same reason.
  return column({
      section("Buttons", column({row({new TDialogButton({.label = TGeneralStrings::ok, .onPressed = [] {}}),
                                      new TDialogButton({.label = TGeneralStrings::cancel, .onPressed = [] {}, .outlined = true}),
                                      new TDialogButton({.label = TGeneralStrings::delete_, .onPressed = [] {}, .destructive = true}),
                                      new TDialogButton({.label = TGeneralStrings::delete_, .onPressed = [] {}, .destructive = true,
                                                         .outlined = true})}),
                                 row({new TDialogButton({.label = TGeneralStrings::share, .icon = TIcon::material(0xe80d),
                                                         .onPressed = [] {}}),
                                      new TDialogButton({.label = TGeneralStrings::save}),
                                      new TSubmitButton(TGeneralStrings::create, [] {}),
                                      new TSubmitButton(TGeneralStrings::retry, [] {}, false)}),
                                 row({new THyperLink(text("Forgot password?", "Passwort vergessen?"), [] {}),
                                      new TIconButton(TIcon::close, TGeneralStrings::close),
                                      new TGestureDetector(plus, bump), counter})})),
      section("Switches and choices",
              column({row({new TSwitch(true, {}), new TSwitch(false, {}),
                           new TSwitchIconButton(TIcon::material(0xe8f4), TIcon::material(0xe8f5), true, {}),
                           new TSwitchIconButton(TIcon::material(0xe8f4), TIcon::material(0xe8f5), false, {}), chips,
                           new TLoadingIndicator(32)}),
                      new TFormSwitch(text("Show aspects", "Aspekte anzeigen"), {}, true, TIcon::material(0xe8f4)),
                      new TFormSwitch(text("Time unknown", "Zeit unbekannt"), {}, false, TIcon::material(0xe192)),
                      row({radios, new TRadioButton(3, new TText(text("Outside a group", "Außerhalb einer Gruppe")))}),
                      row({new TDropdownButton({.items = {{1, text("Placidus")}, {2, text("Koch")}, {3, text("Whole Sign", "Ganze Zeichen")}},
                                                .value = 1}),
                           new TDropdownButton({.items = {{1, text("Only choice", "Einzige Wahl")}}, .value = 1})})})),
  }, 28);
}

QWidget* fields() {
  // The validator returns the same error for whatever is typed, so this field cannot leave its
  // error state by a correct address.
  auto* withError = new TTextField({.label = TGeneralStrings::email,
                                    .border = TInputDecorator::Border::outlined,
                                    .validator = [](const QString&) { return std::optional<TTranslatable>(TValidatorStrings::email_invalid); },
                                    .prefixIcon = TIcon::materialOutlined(0xe0be),
                                    .initialValue = QStringLiteral("someone@")});
  // Runs the validator at once; the error is then there from the start, without any typing.
  withError->validate();
  // Handed to the password field as its suffix button. No click handler is attached here.
  auto* eye = new TIconButton(TIcon::materialOutlined(0xe8f4), text("Show password", "Passwort anzeigen"), 22, 8);
  return column({
      section("Form fields", column({new TFormTextField({.label = TGeneralStrings::name, .leadingIcon = TIcon::materialOutlined(0xe7fd),
                                                         .initialValue = QStringLiteral("Ada Lovelace")}),
                                     new TFormTextField({.label = text("Location", "Ort"), .leadingIcon = TIcon::materialOutlined(0xe0c8)}),
                                     new TFormTextField({.label = text("Notes", "Notizen"), .leadingIcon = TIcon::materialOutlined(0xe873),
                                                         .maxLines = 3, .initialValue = QStringLiteral("Born at dawn.")})}, 8)),
      section("Sign-in fields",
              column({new TAuthFormTextField({.label = TGeneralStrings::email, .prefixIcon = TIcon::materialOutlined(0xe0be),
                                              .initialValue = QStringLiteral("ada@example.org")}),
                      new TAuthFormTextField({.label = text("Password", "Passwort"), .obscure = true, .suffixButton = eye,
                                              .prefixIcon = TIcon::materialOutlined(0xe897)}),
                      withError}, 8)),
  }, 28);
}

// Builds a settings page with cards, a divider and a side panel. It serves twice: in both panes of
// the layout page, and on its own as the backdrop for the pages that open something over the
// window.
QWidget* layoutPage(bool desktop) {
  auto* actions = new TIconButton(TIcon::materialOutlined(0xe3c9), TGeneralStrings::edit);
  auto* card1 = new TPageCard({.title = text("Chart configuration", "Horoskop-Konfiguration"),
                               .content = new TFormSwitch(text("Show aspects", "Aspekte anzeigen"), {}, true),
                               .headerActions = {actions}});
  auto* card2 = new TPageCard({.title = text("Orbs", "Orben"),
                               .content = new TText(text("Orbs set how far from exact an aspect still counts.",
                                                         "Orben legen fest, wie weit ein Aspekt vom exakten Winkel abweichen darf."))});
  auto* card3 = new TPageCard({.content = new TText(text("A card without a header.", "Eine Karte ohne Kopf."))});
  auto* page = new TPageLayout({.title = text("Settings", "Einstellungen"),
                                .column = new TPageCardColumn({card1, card2, card3})});
  auto* panelText = new TText(text("An elevated card that fills its column.", "Eine erhöhte Karte, die ihre Spalte füllt."));
  // The panel has a fixed width, so the long sentence has to wrap to fit into it.
  panelText->setWordWrap(true);
  auto* panelBody = column({new TText(text("Side panel", "Seitenleiste"), TText::role(&TTextTheme::titleMedium)), panelText}, 8);
  // column() sets its margins to zero; the panel text needs some distance from the edge of the
  // card.
  panelBody->layout()->setContentsMargins(16, 16, 16, 16);
  // The cast holds because column() installs a QVBoxLayout. Should column() ever change its layout
  // type, this line has to change with it. The stretch keeps title and text at the top of the tall
  // card.
  static_cast<QVBoxLayout*>(panelBody->layout())->addStretch(1);
  auto* panel = new TPanelCard(panelBody);
  panel->setFixedWidth(240);
  // Shared by the two callbacks of the divider: one reports the current width, the other stores
  // the new one. It has to start at the same 240 as the panel, or the first drag would begin from
  // a wrong width.
  auto width = std::make_shared<double>(240);
  // The stored width keeps its fraction while the panel gets whole pixels: a drag to 300.7 stores
  // 300.7 and sets the panel to 300. Small movements therefore do not add up rounding losses.
  auto* divider = new TResizableDivider({.maximumWidth = 420, .width = [width] { return *width; },
                                         .onChanged = [panel, width](double w) { *width = w; panel->setFixedWidth(int(w)); }});
  auto* body = new QWidget();
  auto* bodyRow = new QHBoxLayout(body);
  bodyRow->setContentsMargins(0, 0, 8, 8);
  bodyRow->setSpacing(0);
  // The page has the only stretch factor, so it gives or takes the space when the panel changes
  // its width.
  bodyRow->addWidget(page, 1);
  bodyRow->addWidget(divider);
  bodyRow->addWidget(panel);
  (void)desktop;
  return new TAppScaffold({.primary = false, .title = text("Settings", "Einstellungen"),
                           .subtitle = text("Configuration", "Konfiguration"),
                           .actions = {new TIconButton(TIcon::materialOutlined(0xe88e), text("Info"))}, .body = body});
}

// An owner: every destination shows.
class TGalleryOwner : public TNotifier<TAuthenticationState> {
 public:
  // Starts out signed in, with the user id and the role entry using the same "owner" string. No
  // sign-in has to run before the navigation bars can ask for the user's role.
  TGalleryOwner()
      : TNotifier(TAuthenticationState::fromUser({QStringLiteral("owner"), {}, {}}, {{QStringLiteral("owner"), TUserRoleType::owner}})) {}
};

QWidget* navigationPage() {
  // Each pane has a navigator of its own: the main panel expanded, the chart panel collapsed.
  auto* owner = new TGalleryOwner();
  // sideBySide calls this function once for each pane, so a selection in the light pane leaves the
  // dark one alone.
  auto* navigator = new NavigatorNotifier();
  // Ties the lifetime of the owner to the navigator, as the bars below are given both.
  owner->setParent(navigator);
  // Set before the bars are built, so they find the first destination already selected.
  navigator->setLeftPanelSelectedIndex(0);
  auto* rail = new TMainNavigationBar({.rail = true, .navigator = navigator, .authentication = owner});
  auto* content = new TPageLayout({.title = TTranslatable(TGeneralStrings::app_name),
                                   .column = new TPageCardColumn({new TPageCard({.title = text("Horoscopes", "Horoskope"),
                                                                                 .content = new TText(text("Ada Lovelace\nAlbert Einstein"))})})});
  auto* panel = new TNavigationRailPanel(rail, true, content, 380);
  // Takes the same navigator and authentication as the main rail, so both rails work on one state.
  auto* chartRail = new TChartNavigationBar({.rail = true, .navigator = navigator, .authentication = owner});
  auto* chartPanel = new TNavigationRailPanel(chartRail, false, new QWidget(), 380, true);
  auto* top = new QWidget();
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(6, 6, 6, 6);
  topRow->setSpacing(6);
  topRow->addWidget(panel);
  // Pushes the two panels apart, the main one to the left edge and the chart one to the right.
  topRow->addStretch(1);
  topRow->addWidget(chartPanel);
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The rails get all the spare height; the two bottom bars below keep their own.
  layout->addWidget(top, 1);
  // The same bar classes as above, but without the rail flag, so that both forms can be seen at
  // once. Sharing the navigator lets rail and bottom bar act on the same selection.
  layout->addWidget(new TChartNavigationBar({.navigator = navigator, .authentication = owner}));
  layout->addWidget(new TMainNavigationBar({.navigator = navigator, .authentication = owner}));
  return box;
}

// Adds a way to put an error straight into the loading state, so that the error view can be shown
// without an operation that really fails.
class TErrorLoading : public LoadingNotifier {
 public:
  void fail(const QString& key, const QString& error) {
    // Works on a copy of the error map and adds one key, which keeps errors stored under other
    // keys. Repeating a key replaces its text.
    auto errors = state().errors;
    errors.insert(key, error);
    // std::nullopt passes no new value for the first field; only the errors are handed over.
    setState(state().copyWith(std::nullopt, errors));
  }
};

QWidget* statesPage() {
  // Static, so the light and the dark pane share one notifier. The second call of this function
  // repeats the same keys: the error under "failed" is overwritten with the same text and not
  // doubled.
  static auto* loading = new TErrorLoading();
  // Nothing on this page ends this operation, which keeps the "Loading" card in its loading state
  // while it is looked at.
  loading->startLoading(QStringLiteral("list"), 3600000);
  loading->fail(QStringLiteral("failed"), QStringLiteral("The list could not be loaded."));
  auto card = [](const char* title, QWidget* body) {
    // Two of the cards wrap an empty widget that asks for no height; without a minimum there would
    // be hardly any room for the indicator or the error text.
    body->setMinimumHeight(110);
    return new TPageCard({.title = text(title), .content = body});
  };
  // Each TLoadable is tied to its state by its key: "list" was started above and "failed" was
  // given an error.
  return new TPageCardColumn({
      card("Loading", new TLoadable(QStringLiteral("list"), new QWidget(), loading)),
      card("Error", new TLoadable(QStringLiteral("failed"), new QWidget(), loading)),
      card("Timeout builder", new TTimeoutBuilder(new TText(text("Shown after 30 s")), nullptr)),
  });
}

// Two lists under pull-to-refresh: one pulled past the trigger distance, one refreshing (for good).
QWidget* refreshPage() {
  // Builds one card and takes the state to show as a function, which is applied to the indicator a
  // little later.
  const auto list = [](const char* title, const std::function<void(TRefreshIndicator*)>& state) {
    auto* body = new QWidget();
    body->setMinimumHeight(260);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const char* name : {"Full Moon in Leo", "Mars enters Aries", "Venus trine Jupiter", "Mercury stations retrograde"})
      rows->addWidget(new TText(text(name), TText::role(&TTextTheme::bodyLarge)));
    rows->addStretch(1);
    // A promise that is started but not finished, so its future stays pending and the refresh goes
    // on. It is held by a shared pointer because QPromise cannot be copied, while the lambda
    // around it may have to be. The lambda also keeps it alive: a destroyed promise would cancel
    // and finish its future.
    auto never = std::make_shared<QPromise<void>>();
    never->start();
    auto* indicator = new TRefreshIndicator(body, [never] { return never->future(); });
    // The timer can fire only once the event loop runs, by which time main has shown the window
    // and the list has its size. The indicator is the context object, so the call is dropped if it
    // is deleted first.
    QTimer::singleShot(100, indicator, [indicator, state] { state(indicator); });
    // The card takes the body itself. The indicator got the body in its constructor and is not put
    // in a layout here.
    return new TPageCard({.title = text(title), .content = body});
  };
  return new TPageCardColumn({
      list("Pulled", [](TRefreshIndicator* i) { i->pullBy(TRefreshIndicator::kTriggerDistance + 20); }),
      list("Refreshing", [](TRefreshIndicator* i) { i->refresh(); }),
  });
}

// The components in the application's own mode, with switches that change mode and language while they show.
QWidget* livePage() {
  auto* pane = new QWidget();
  // Unlike TPane this pane carries no mode property, so it follows the mode of the application.
  // The colour goes into the palette here and is set again on a theme change.
  TWidgetTheme::watch(pane, [pane] {
    QPalette p = pane->palette();
    p.setColor(QPalette::Window, TWidgetTheme::theme(pane).scaffoldBackgroundColor);
    pane->setPalette(p);
  });
  // Without this a child widget does not paint the Window colour of its palette, and the colour
  // set above would not show.
  pane->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(28, 16, 28, 24);
  // Takes its starting position from the current design, so it agrees with --theme. The global
  // design has to be set before this page is built.
  auto* dark = new TFormSwitch(TGeneralStrings::dark_mode, [](bool on) { design().setDarkMode(on); }, design().isDarkMode());
  // Switches the language of the whole application: on is German, off is English. The starting
  // position comes from the current language and so agrees with --lang.
  auto* german = new TFormSwitch(text("Deutsch"), [](bool on) {
    TLocalization::setCurrent(on ? QLocale(QLocale::German) : QLocale(QLocale::English));
  }, TLocalization::currentLanguageCode() == QLatin1String("de"));
  layout->addWidget(row({dark, german}, 32));
  auto* columns = new QHBoxLayout();
  columns->setSpacing(48);
  columns->addWidget(controls(), 1);
  columns->addWidget(fields(), 1);
  layout->addLayout(columns);
  layout->addStretch(1);
  return pane;
}

// Calls build twice, first for light and then for dark, because a widget can have one parent only
// and each pane needs a tree of its own. No scroll area is made: scroll = true gives the pane
// margins and holds the content at the top, false lets a full page fill the pane edge to edge.
QWidget* sideBySide(const std::function<QWidget*(bool dark)>& build, bool scroll = true) {
  auto* box = new QWidget();
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (bool dark : {false, true}) {
    auto* pane = new TPane(dark);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(scroll ? 28 : 0, scroll ? 24 : 0, scroll ? 28 : 0, scroll ? 24 : 0);
    paneLayout->addWidget(build(dark));
    if (scroll) paneLayout->addStretch(1);
    layout->addWidget(pane, 1);
  }
  return box;
}

}  // namespace

int main(int argc, char** argv) {
  // Declared first and therefore destroyed last, after the window and the application, so the
  // folder stays in place while they still exist.
  QTemporaryDir data;
  // Has to be set before the services below are created, so that whatever reads the variable finds
  // the temporary folder.
  qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaGallery"));
  QCommandLineParser parser;
  // "page" has no default, and its empty value leads to the live page further down. The other
  // three fall back to light, en and 0.
  parser.addOptions({{QStringLiteral("page"), QStringLiteral("Page to show"), QStringLiteral("name")},
                     {QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                     {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                     {QStringLiteral("at"), QStringLiteral("fade page: milliseconds into the fade"), QStringLiteral("ms"), QStringLiteral("0")}});
  // Ends the program with a message if the command line holds an unknown option.
  parser.process(app);

  setGlobalLogger(std::make_shared<TLogger>());
  // Inside main this name hides the design() function, so the code here goes through the pointer.
  // The pages use design() and need the global one set by the next line.
  auto design = std::make_shared<TDesign>();
  setGlobalDesign(design);
  design->initialize();
  // Only the exact word "dark" gives the dark mode; anything else is light. The language works the
  // same way, with "de" for German and English for the rest.
  design->setDarkMode(parser.value(QStringLiteral("theme")) == QLatin1String("dark"));
  TLocalization::setCurrent(parser.value(QStringLiteral("lang")) == QLatin1String("de") ? QLocale(QLocale::German)
                                                                                         : QLocale(QLocale::English));

  auto prefs = std::make_shared<TSharedPrefsDataSource>(data.path() + QStringLiteral("/prefs.json"));
  // Waits for the preferences to finish loading before the settings repository is built on them.
  prefs->initialize().waitForFinished();
  auto packageInfo = std::make_shared<TPackageInfo>();
  auto screen = std::make_shared<ScreenNotifier>();
  screen->setConstraints(QSize(1400, 900));
  // The container has to stand before the first page is built, since widgets may ask for its
  // providers. The overrides hand out the very objects made above, so a provider and the global
  // design refer to the same TDesign.
  setGlobalContainer(std::make_unique<TServiceContainer>(std::initializer_list<TProviderOverride>{
      designProvider.overrideWith(design), packageInfoProvider.overrideWith(packageInfo),
      appSettingsRepositoryProvider.overrideWith(std::make_shared<TAppSettingsRepository>(prefs)),
      screenProvider.overrideWith(screen)}));

  QWidget window;
  window.setWindowTitle(QStringLiteral("Meridova gallery"));
  // At most 1400 by 900, and less on a small screen: an available area of 1280 by 800 gives 1280
  // by 800, one of 2560 by 1400 gives 1400 by 900.
  window.resize(QGuiApplication::primaryScreen()->availableSize().boundedTo(QSize(1400, 900)));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  const QString page = parser.value(QStringLiteral("page"));

  // The names compared here choose the content. Every other name, a mistyped one included, ends at
  // the layout page; the timer below then opens something over it if it knows the name.
  QWidget* content = nullptr;
  if (page == QLatin1String("fields")) content = sideBySide([](bool) { return fields(); });
  else if (page == QLatin1String("layout")) content = sideBySide([](bool d) { return layoutPage(d); }, false);
  else if (page == QLatin1String("navigation")) content = sideBySide([](bool) { return navigationPage(); }, false);
  else if (page == QLatin1String("states")) content = sideBySide([](bool) { return statesPage(); });
  else if (page == QLatin1String("controls")) content = sideBySide([](bool) { return controls(); });
  else if (page == QLatin1String("refresh")) content = sideBySide([](bool) { return refreshPage(); });
  else if (page.isEmpty() || page == QLatin1String("live") || page == QLatin1String("fade")) content = livePage();
  else content = layoutPage(true);  // the backdrop of the modal pages
  layout->addWidget(content);
  window.show();

  // Text that is not a number becomes 0, which holds the fade at its start.
  const int at = parser.value(QStringLiteral("at")).toInt();
  // Runs once the window is up, so that dialogs, sheets and messages have a visible parent. For
  // pages that are complete by themselves, such as "fields", no branch matches and nothing more
  // happens.
  QTimer::singleShot(300, &window, [&window, page, at, design] {
    if (page == QLatin1String("dialog")) {
      // The dialog is passed as a function that builds it, and TDialog::show decides when to call
      // it.
      TDialog::show(&window, [] {
        return new TInfoDialog(text("Chart saved", "Horoskop gespeichert"),
                               text("The horoscope was added to your list. You can open it from the horoscope list at any time.",
                                    "Das Horoskop wurde deiner Liste hinzugefügt. Du kannst es jederzeit aus der Horoskopliste öffnen."));
      });
    } else if (page == QLatin1String("confirm")) {
      TDialog::show(&window, [] { return new TDeleteInaccessibleDataDialog(); });
    } else if (page == QLatin1String("announcement")) {
      TDialog::show(&window, [] {
        return new TAnnouncementDialog(
            {.title = text("What's new", "Neuigkeiten"),
             .markdown = QStringLiteral("## Version 2.4\n\nThis update brings **transit charts** on the desktop and a "
                                        "faster chart wheel.\n\n- Aspects panel with *sorting*\n- German translation "
                                        "improvements\n- [Release notes](https://meridova.app)\n"),
             .callToActionLabel = text("Update now", "Jetzt aktualisieren"),
             .onCallToAction = [](QWidget*) {}});
      });
    } else if (page == QLatin1String("sheet")) {
      TBottomSheet::show(&window, [] {
        auto* list = new QWidget();
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(24, 8, 24, 8);
        for (const char* zone : {"Europe/Berlin", "Europe/London", "America/New_York", "Asia/Tokyo", "Australia/Sydney"}) {
          auto* entry = new TRadioButton(QString::fromLatin1(zone), new TText(text(zone)));
          column->addWidget(entry);
        }
        // The initial value equals the text of the first entry, so Berlin is selected when the
        // sheet opens. The values are compared as strings, not by position in the list.
        auto* group = new TRadioGroup(QStringLiteral("Europe/Berlin"), {});
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        // Makes the entries descendants of the group, one level further down than in controls(),
        // where they sit directly in its layout.
        groupLayout->addWidget(list);
        return new TBottomSheet(text("Timezone", "Zeitzone"), group, new TIconButton(TIcon::close, TGeneralStrings::close),
                                new TImage(QStringLiteral("assets/app/app_logo/app_logo.png"), TSymbolSourceType::asset, 28, 28));
      });
    } else if (page == QLatin1String("datepicker") || page == QLatin1String("datepicker-error")) {
      const bool error = page == QLatin1String("datepicker-error");
      // The plain page opens on 29 February of year 0, a leap year in the astronomical count,
      // which has a year 0. The error page asks for 30 February of the year -43, a day that no
      // year has.
      showAstroDatePicker(&window, TAstroDateTime(TAstroDateTime::minYear, 1, 1), TAstroDateTime(error ? -43 : 0, 2, error ? 30 : 29),
                          TAstroDateTime(TAstroDateTime::maxYear, 12, 31));
      if (error) {
        // Day 31 in April of a year outside the range: both fields show their errors.
        QTimer::singleShot(200, &window, [&window] {
          // Looks for the dialog among the children of the window. If it is no longer there, the
          // pointer is null and the step is skipped.
          if (auto* picker = window.findChild<TAstroDatePickerDialog*>()) {
            picker->yearField()->setText(QStringLiteral("3500"));
            picker->setMonth(4);
            picker->dayField()->setText(QStringLiteral("31"));
            // Comes last, so that the year, month and day entered above are judged together.
            picker->confirm();
          }
        });
      }
    } else if (page == QLatin1String("datepicker-month")) {
      // The month list open on the last month, as the events' end date opens it.
      showAstroDatePicker(&window, TAstroDateTime(1900, 1, 1), TAstroDateTime(2026, 12, 15), TAstroDateTime(2100, 12, 31));
      // The list can only drop down from a dialog that is already on the screen, hence a second
      // timer after the one that opened it.
      QTimer::singleShot(300, &window, [&window] {
        if (auto* picker = window.findChild<TAstroDatePickerDialog*>()) picker->monthDropdown()->showPopup();
      });
    } else if (page == QLatin1String("messages")) {
      // A long text on purpose of the layout: it shows how the bar copes with several sentences.
      TMessageSnackbar::show(&window, TMessageLevel::warning,
                             QStringLiteral("The chart could not be synchronised because the connection to the server "
                                            "was interrupted. Your changes are kept on this device and will be sent as "
                                            "soon as the connection is back. Nothing was lost."));
      // Toasts close after 3 s: shown a little later, so that a picture taken a few seconds in still has them.
      QTimer::singleShot(2000, &window, [&window] {
        // Adds up to about 2300 ms after the event loop starts, 300 for the outer timer and 2000
        // for this one. One toast of each level follows directly on the other, so the three can be
        // compared.
        auto& toasts = readProvider(messageToastProvider);
        toasts.show(&window, QStringLiteral("Horoscope saved"), TMessageLevel::info);
        toasts.show(&window, QStringLiteral("Filter could not be applied"), TMessageLevel::warning);
        toasts.show(&window, QStringLiteral("An error occurred."), TMessageLevel::error);
      });
    } else if (page == QLatin1String("filedialog")) {
      // Opens the dialog with a suggested name and a file type. The result is not used and nothing
      // is saved.
      TFileDialogs::qtSaveFile(&window, QStringLiteral("Ada Lovelace.aaf"), QStringLiteral("AAF files (*.aaf)"));
    } else if (page == QLatin1String("fade")) {
      // The other mode fades in; the fade is held where --at says (the end removes it).
      const bool dark = !design->isDarkMode();
      // The change of mode is handed over as a function, so the transition can run it at the right
      // moment between the old look and the new.
      TThemeTransition* fade = TThemeTransition::run(&window, [design, dark] { design->setDarkMode(dark); });
      // Holds the fade only if there is one and --at lies before its end. From kDurationMs upwards
      // it simply runs through, which shows the finished new mode.
      if (fade && at < TThemeTransition::kDurationMs) {
        // Paused before the time is set; a running animation would move on from that point and the
        // picture would depend on when it was taken.
        fade->animation()->pause();
        fade->animation()->setCurrentTime(at);
      }
    } else if (page == QLatin1String("global")) {
      // (for manual checks) the blocking layer of a global operation
    }
  });
  return app.exec();
}
