// The horoscope screens on their own, for review. Usage:
//   meridova_horoscope_screens [--theme light|dark] [--lang en|de] [--walk OUT_DIR] [--seed] [--many N] [--select]
//                              [--import FILE]
// Starts the backend stand-in (place lookup) and the application's services in a temporary data folder,
// then shows the horoscope list; the add and edit pages open over it. --seed stores a few horoscopes first,
// --many N stores N invented ones; --select then selects two rows and moves the keyboard focus to a third;
// --walk goes through adding (the date's and the notes' pickers opened from the keyboard), searching, sorting,
// editing and deleting as a user would and saves a picture of every step into OUT_DIR, then quits. --import shows
// the import page with the AAF file over the list.
#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "data/supabase/supabase.data_source.h"
#include "features/google_places/data/places.repository.h"
#include "features/google_places/ui/location_textfield.widget.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"
#include "features/horoscopes/ui/form/coordinate_textfield.widget.h"
#include "features/horoscopes/ui/form/dms_input.bottom_sheet.h"
#include "features/horoscopes/ui/form/horoscope_form.widget.h"
#include "features/horoscopes/ui/form/timezone_selection.bottom_sheet.h"
#include "features/horoscopes/ui/horoscope_form.page.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/list/delete_horoscopes.dialog.h"
#include "features/horoscopes/ui/list/horoscope_list.widget.h"
#include "features/horoscopes/ui/list/horoscope_list_view.widget.h"
#include "features/horoscopes/ui/list/horoscopes.page.h"
#include "features/horoscopes/ui/list/horoscopes_app_bar.widget.h"
#include "features/import_export/import_export_pages.h"
#include "uikit/screen/screen.notifier.h"
#include "shell/main.h"
#include "shell/ui/app_routes.h"
#include "core/providers/core_providers.h"
#include "uikit/design/design.h"
#include "core/locale/localization.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "data/connection/connection.h"

namespace {

// Shows the horoscope pages in one window on a simple stack and can play a scripted tour over
// them. main starts the backend process, reads its address and key from its output, and hands over
// to the continuation of initialize(), which wires navigation to the stack, fills in sample data
// and schedules the optional steps. One TScreens value, local to main, is shared by reference
// among the navigation callbacks and timers, so it has to outlive the event loop. The list page
// goes onto the stack first and stays at the bottom, with the add, edit and import pages above it.
// In the tour, timers run one step after another, alternating user actions with pictures.
struct TScreens {
  QMainWindow* window = nullptr;
  QStackedWidget* stack = nullptr;
  HoroscopeNotifier* horoscopes = nullptr;
  QString out;
  int step = 0;

  // The stack takes ownership of the page, and the new page goes to the last index, which is where
  // pop() looks for the top one.
  void push(QWidget* page) {
    stack->addWidget(page);
    stack->setCurrentWidget(page);
  }
  void pop() {
    // The bottom page stays, so the stack never becomes empty and widget(0) remains the list.
    if (stack->count() <= 1) return;
    QWidget* top = stack->widget(stack->count() - 1);
    // removeWidget() only takes the page out of the stack and does not delete it; the page below
    // becomes current. Deletion waits for the event loop because pop() can be called from a button
    // or callback of that same page, whose code is still running.
    stack->removeWidget(top);
    top->deleteLater();
  }
  void shot(const QString& name) {
    // Without an output folder this does nothing and the counter stays put. Otherwise the number
    // is raised before use and padded to two digits, so the first picture of the tour is
    // 01-list.png and the files sort in the order they were taken.
    if (out.isEmpty()) return;
    // The whole screen, so that menus (windows of their own) show too.
    window->screen()->grabWindow(0).copy(window->frameGeometry()).save(QDir(out).filePath(QStringLiteral("%1-%2.png").arg(++step, 2, 10, QLatin1Char('0')).arg(name)));
  }
};

// Runs the steps one after the other, each after the given pause.
void walk(QList<QPair<int, std::function<void()>>> steps) {
  if (steps.isEmpty()) return;
  // Takes the first step off this call's own copy of the list; what is left travels by value
  // inside the timer's closure, so nothing outside has to keep the list alive.
  auto [pause, step] = steps.takeFirst();
  // The next timer is started only after step() has returned, so pauses add up and steps never
  // overlap: with pauses of 1500 and 100 the second step runs about 1.6 seconds after the start. A
  // step that blocks in an event loop of its own would hold up all that follow.
  QTimer::singleShot(pause, [step, steps] {
    step();
    walk(steps);
  });
}

// Looks only inside the page on top of the stack. The result is null when that page holds no form,
// as on the list, so steps that dereference it must run while the add or edit page is open.
THoroscopeForm* currentForm(TScreens& s) { return s.stack->currentWidget()->findChild<THoroscopeForm*>(); }

void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  // Selecting first makes the insertion replace what is there. The later edit step depends on
  // this: "Grace" becomes "Grace Brewster" instead of having the new text added to it.
  edit->selectAll();
  edit->insert(text);  // as typing does: textEdited fires
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaHoroscopeScreens"));
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                     {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                     {QStringLiteral("walk"), QStringLiteral("walk through and save pictures"), QStringLiteral("dir")},
                     {QStringLiteral("seed"), QStringLiteral("store a few horoscopes first")},
                     {QStringLiteral("many"), QStringLiteral("store this many invented horoscopes first"), QStringLiteral("count")},
                     {QStringLiteral("select"), QStringLiteral("select two rows, keyboard focus on a third")},
                     {QStringLiteral("end"), QStringLiteral("go to the end of the list with the End key")},
                     {QStringLiteral("import"), QStringLiteral("show the import page with this AAF file"), QStringLiteral("file")}});
  parser.process(application);

  QTemporaryDir data;
  // A folder already given in the environment wins over the temporary one. The variable has to be
  // set before initialize() starts the services.
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", (data.path() + QStringLiteral("/data")).toUtf8());

  // The backend stand-in answers the place lookup from its gazetteer.
  QProcess backend;
  backend.setProgram(QStringLiteral(MERIDOVA_BINARY_DIR "/backend/meridova-backend"));
  backend.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), data.path() + QStringLiteral("/backend")});
  backend.start();
  QString backendUrl, anonKey;
  // Each pass waits up to five seconds for more output. The loop ends when both values are known,
  // or when a wait fails because of a timeout or because the process did not start or has ended;
  // the program then goes on with whatever was read.
  while (backend.waitForReadyRead(5000)) {
    // Only whole lines are taken, so an address or key that arrives in two chunks is not cut
    // short.
    while (backend.canReadLine()) {
      const QString line = QString::fromUtf8(backend.readLine()).trimmed();
      // 13 is the length of "listening on " with its trailing space, and 9 below is that of "anon
      // key "; a changed prefix needs its number changed too.
      if (line.startsWith(QLatin1String("listening on "))) backendUrl = line.mid(13);
      if (line.startsWith(QLatin1String("anon key "))) anonKey = line.mid(9);
    }
    if (!backendUrl.isEmpty() && !anonKey.isEmpty()) break;
  }

  TScreens s;
  // An option that was not given yields an empty string, which serves as the off switch for both
  // the pictures and the tour.
  s.out = parser.value(QStringLiteral("walk"));
  if (!s.out.isEmpty()) QDir().mkpath(s.out);
  const bool dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
  const bool german = parser.value(QStringLiteral("lang")) == QLatin1String("de");
  const bool seed = parser.isSet(QStringLiteral("seed"));
  // A missing or non-numeric count becomes 0, which skips the bulk filling below.
  const int many = parser.value(QStringLiteral("many")).toInt();
  const bool select = parser.isSet(QStringLiteral("select"));
  const bool toEnd = parser.isSet(QStringLiteral("end"));

  // Runs in the application's thread once start-up has finished. The reference captures are main's
  // locals, which stay alive until exec() has returned.
  initialize().then(qApp, [&] {
    design().setDarkMode(dark);
    TLocalization::setCurrent(german ? QLocale(QLocale::German) : QLocale(QLocale::English));
    auto places = std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>());
    places->initialize(QUrl(backendUrl), anonKey);
    // Puts a places repository bound to the backend's address and key in place of the registered
    // one, before the first page is built.
    requireGlobalContainer().add(placesRepositoryProvider.overrideWith(std::make_shared<TPlacesRepository>(places)));

    s.window = new QMainWindow();
    s.window->setGeometry(s.window->screen()->availableGeometry());
    s.stack = new QStackedWidget(s.window);
    s.window->setCentralWidget(s.stack);
    s.horoscopes = &readProvider(horoscopeProvider);
    // The first function tells an app bar whether there is a page to go back to, with the same
    // condition that guards pop(); the second goes back.
    TAppBar::setNavigation({[&s](const QWidget*) { return s.stack->count() > 1; }, [&s](QWidget*) { s.pop(); }});
    // The navigation hooks are assignable functions. Setting them here makes the list's add and
    // edit actions land on this stack, without the application's router.
    THoroscopeNavigation::pushAddHoroscope() = [&s](QWidget*, HoroscopeNotifier* horoscopes) { s.push(new TAddHoroscopePage(horoscopes)); };
    THoroscopeNavigation::pushEditHoroscope() = [&s](QWidget*, HoroscopeNotifier* horoscopes, const THoroscope& h) {
      s.push(new TEditHoroscopePage(horoscopes, h));
    };
    installHoroscopeListPieces();
    // The first page pushed, hence index 0: the tour fetches the list from there, and pop() never
    // removes it.
    s.push(new THoroscopesPage(s.horoscopes));
    THoroscopeNavigation::pushImportHoroscopes() = [&s] { s.push(new TImportHoroscopesPage(std::nullopt, std::nullopt, [&s] { s.pop(); })); };
    if (parser.isSet(QStringLiteral("import")))
      s.push(new TImportHoroscopesPage(parser.value(QStringLiteral("import")), std::nullopt, [&s] { s.pop(); }));
    s.window->show();
    // No application root reports the window size here: the screen class comes from the window.
    readProvider(screenProvider).setConstraints(s.window->size());
    s.window->activateWindow();
    s.window->raise();

    if (seed) {
      // Stores one horoscope through the notifier. The texts are read as UTF-8, which the accented
      // place name below needs, and an empty last name is stored as no last name at all.
      const auto add = [&](const char* name, const char* last, TAstroDateTime at, const char* zone, const char* place, double lat, double lng,
                           bool timeUnknown = false) {
        s.horoscopes->addHoroscope(THoroscope(THoroscopeInit{.name = QString::fromUtf8(name), .timeStamp = at,
                                                              .timezone = QString::fromUtf8(zone), .location = QString::fromUtf8(place),
                                                              .latitude = lat, .longitude = lng, .timeUnknown = timeUnknown,
                                                              .lastName = *last ? std::optional<QString>(QString::fromUtf8(last)) : std::nullopt}));
      };
      add("Ada", "Lovelace", TAstroDateTime(1815, 12, 10, 13, 0), "Europe/London", "London", 51.5074, -0.1278);
      add("Albert", "Einstein", TAstroDateTime(1879, 3, 14, 11, 30), "Europe/Berlin", "Ulm", 48.4011, 9.9876);
      // The trailing true marks the birth time as unknown; the noon in the timestamp is still
      // stored with it.
      add("Marie", "Curie", TAstroDateTime(1867, 11, 7, 12, 0), "Europe/Warsaw", "Warsaw", 52.2297, 21.0122, true);
      add("Frida", "Kahlo", TAstroDateTime(1907, 7, 6, 8, 30), "America/Mexico_City", "Coyoacán", 19.35, -99.1617);
      add("Nikola", "Tesla", TAstroDateTime(1856, 7, 10, 0, 0), "Europe/Belgrade", "Smiljan", 44.5667, 15.3167);
    }
    if (many > 0) {
      // Written straight to the store, all at once; the list follows the store.
      THoroscopeRepository& repository = readProvider(horoscopeRepositoryProvider);
      const char* const syllables[] = {"an", "be", "ca", "do", "el", "fi", "ga", "ho", "is", "ju", "ka", "lo", "ma", "ne", "ol", "ri", "sa", "ta"};
      for (int i = 0; i < many; ++i) {
        // Builds a name of two or three syllables from a number, so the same count gives the same
        // names on each run. The syllable count is fixed before the number is stepped on, and the
        // unsigned arithmetic wraps without harm. The shift by 8 skips the low bits, which vary
        // least in such a generator, and 18 must match the length of the table. For i = 0 the
        // first name starts from 3: three syllables at indexes 0, 1 and 1 give "Anbebe". The
        // parameter hides the outer flag of the same name.
        const auto word = [&](unsigned seed) {
          QString text;
          for (int k = 0, n = 2 + seed % 2; k < n; ++k, seed = seed * 1103515245 + 12345) text += QLatin1String(syllables[(seed >> 8) % 18]);
          text[0] = text[0].toUpper();
          return text;
        };
        // The remainders keep each date valid: days stop at 28, so they fit February too, and
        // years run from 1900 to 2019. For i = 22 this gives 23 November 1922, 22:46, and since 22
        // % 17 is 5 the time counts as unknown, as it does for one entry in 17.
        repository.createHoroscope(THoroscope(THoroscopeInit{
            .name = word(i * 7 + 3), .timeStamp = TAstroDateTime(1900 + i % 120, 1 + i % 12, 1 + i % 28, i % 24, (i * 13) % 60),
            .timezone = QStringLiteral("Europe/Vienna"), .location = QStringLiteral("Vienna"), .latitude = 48.21, .longitude = 16.37,
            .timeUnknown = i % 17 == 5, .lastName = word(i * 11 + 5)}));
      }
    }
    if (toEnd) {
      // The delay gives the window and the list time to appear and fill before the key arrives.
      QTimer::singleShot(2500, [&s] {
        if (THoroscopeListView* view = s.window->findChild<THoroscopeListView*>()) {
          view->setFocus(Qt::TabFocusReason);
          QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
          // sendEvent() delivers at once and does not take ownership, so the event may live on the
          // stack; postEvent() would need one on the heap.
          QApplication::sendEvent(view, &end);
        }
      });
    }
    if (select) {
      QTimer::singleShot(2500, [&s] {
        // A copy, so the entries stay valid while the selection below changes the notifier's
        // state.
        const QList<THoroscope> shown = s.horoscopes->state().horoscopes;
        // Index 3 is used below, so fewer than four horoscopes leave the list as it is. The five
        // from --seed are enough.
        if (shown.size() < 4) return;
        s.horoscopes->selectHoroscope(shown[1]);
        s.horoscopes->selectHoroscope(shown[3]);
        if (THoroscopeListView* view = s.window->findChild<THoroscopeListView*>()) {
          view->setFocus(Qt::TabFocusReason);
          // Row index 2 lies between the two selected entries, at 1 and 3, so focus and selection
          // can be told apart.
          view->setCurrentIndex(view->model()->index(2, 0));
        }
      });
    }
    // Without a tour the window simply stays open for use by hand.
    if (s.out.isEmpty()) return;

    THoroscopesView* list = s.stack->widget(0)->findChild<THoroscopesView*>();
    // Each entry is a pause in milliseconds and the step that follows it. The pauses before
    // pictures are longer, to let pages, sheets and lookups settle. The steps run after this
    // continuation has returned, so they capture the local list pointer by value; only s, which
    // lives in main, is captured by reference.
    walk({
        {1500, [&] { s.shot(QStringLiteral("list")); }},
        {100, [list] { list->addButton()->press(); }},
        {800, [&] { s.shot(QStringLiteral("form-new")); }},
        // The date's picker from the keyboard: Space on the focused field, then Escape.
        {100, [&] {
           QWidget* date = currentForm(s)->dateField()->editor();
           date->setFocus(Qt::TabFocusReason);
           QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
           // The key goes to whichever widget really received the focus, since the editor may pass
           // it on; the editor itself is the fallback when nothing has focus.
           QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : date, &space);
         }},
        {900, [&] { s.shot(QStringLiteral("date-picker-by-keyboard")); }},
        {100, [] {
           QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
           // By now the focus may be inside the opened picker, so Escape is sent to the focused
           // widget and not to the field that opened it.
           if (QWidget* focused = QApplication::focusWidget()) QApplication::sendEvent(focused, &escape);
         }},
        {700, [&] { s.shot(QStringLiteral("form-after-picker")); }},
        // The notes' sheet from the keyboard: Space on the focused field opens it with the notes as they are.
        {100, [&] {
           QWidget* notes = currentForm(s)->notesField()->field()->editor();
           notes->setFocus(Qt::TabFocusReason);
           QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
           QApplication::sendEvent(notes, &space);
         }},
        {900, [&] { s.shot(QStringLiteral("notes-sheet-by-keyboard")); }},
        {100, [] {
           QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
           if (QWidget* focused = QApplication::focusWidget()) QApplication::sendEvent(focused, &escape);
         }},
        {100, [&] {
           // Nothing has been typed yet, so confirming here brings up the form's messages about
           // missing input for the next picture.
           THoroscopeForm* form = currentForm(s);
           form->confirmButton()->setFocus();
           static_cast<QAbstractButton*>(form->confirmButton())->click();
         }},
        {500, [&] { s.shot(QStringLiteral("form-errors")); }},
        {100, [&] {
           THoroscopeForm* form = currentForm(s);
           typeInto(form->nameField()->lineEdit(), QStringLiteral("Grace"));
           typeInto(form->lastNameField()->lineEdit(), QStringLiteral("Hopper"));
           // An unfinished place name, so that the lookup has something to suggest; the longer
           // pause after this step leaves time for the answer.
           typeInto(form->locationField()->field()->lineEdit(), QStringLiteral("Berl"));
         }},
        {1200, [&] { s.shot(QStringLiteral("form-suggestions")); }},
        {100, [&] {
           QListWidget* panel = currentForm(s)->locationField()->panel();
           // Emitting the list's signal runs its click handlers without a mouse event. With no
           // suggestions the step does nothing and the tour goes on without a picked place.
           if (panel->count() > 0) emit panel->itemClicked(panel->item(0));
         }},
        {1200, [&] { s.shot(QStringLiteral("form-place-picked")); }},
        {100, [&] {
           QScrollBar* bar = currentForm(s)->scrollArea()->verticalScrollBar();
           bar->setValue(bar->maximum());
         }},
        {500, [&] { s.shot(QStringLiteral("form-bottom")); }},
        {100, [&] {
           // The automatic search is switched off while zone and coordinates are handled by hand,
           // and on again before the form is confirmed.
           readProvider(horoscopeFormProvider).automaticLocationSearchChanged(false);
           currentForm(s)->showTimezoneSelection();
         }},
        {1200, [&] { s.shot(QStringLiteral("timezone-sheet")); }},
        {100, [&] {
           // findChildren() returns a list of its own, so closing sheets does not disturb the
           // loop.
           for (auto* sheet : s.window->findChildren<TTimezoneSelectionContent*>()) TBottomSheet::close(sheet);
           // Sets the zone through the form's notifier instead of picking a row; the long name
           // shows how the field copes with it. A later step sets Europe/Berlin before the form is
           // saved.
           readProvider(horoscopeFormProvider).timezoneChanged(QStringLiteral("America/Argentina/Buenos_Aires"));
         }},
        {600, [&] { s.shot(QStringLiteral("form-long-zone")); }},
        {100, [&] { readProvider(horoscopeFormProvider).timezoneChanged(QStringLiteral("Europe/Berlin")); }},
        {600, [&] { currentForm(s)->latitudeField()->showDmsInput(); }},
        {900, [&] { s.shot(QStringLiteral("coordinate-sheet")); }},
        {100, [&] {
           for (auto* sheet : s.window->findChildren<TDmsInputBottomSheet*>()) sheet->cancel();
           readProvider(horoscopeFormProvider).automaticLocationSearchChanged(true);
         }},
        {100, [&] { static_cast<QAbstractButton*>(currentForm(s)->confirmButton())->click(); }},
        {1500, [&] { s.shot(QStringLiteral("list-after-add")); }},
        {100, [list] { list->appBar()->onSearchPressed(); }},
        {300, [list] { typeInto(list->appBar()->searchField(), QStringLiteral("gr")); }},
        {600, [&] { s.shot(QStringLiteral("search")); }},
        {100, [list] { list->appBar()->onSearchBackPressed(); }},
        {300, [list] { list->appBar()->onSortPressed(); }},
        {600, [&] { s.shot(QStringLiteral("sort-menu")); }},
        {100, [&] {
           // The sort menu is a popup window of its own and must be gone before the next picture.
           // The order is then set directly on the notifier, not through a menu entry.
           if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
           s.horoscopes->updateSortCriteria(THoroscopeSortCriteria::timestamp);
         }},
        {600, [&] { s.shot(QStringLiteral("sorted-by-date")); }},
        {100, [&] {
           for (const THoroscope& h : s.horoscopes->state().horoscopes) {
             // An exact match is enough here because the entry still has the name typed into the
             // add form.
             if (h.name() == QLatin1String("Grace")) s.horoscopes->selectHoroscope(h);
           }
         }},
        {600, [&] { s.shot(QStringLiteral("selected")); }},
        {100, [list] { list->appBar()->onEditPressed(); }},
        {900, [&] { s.shot(QStringLiteral("edit")); }},
        {100, [&] {
           THoroscopeForm* form = currentForm(s);
           typeInto(form->nameField()->lineEdit(), QStringLiteral("Grace Brewster"));
           static_cast<QAbstractButton*>(form->confirmButton())->click();
         }},
        {1500, [&] { s.shot(QStringLiteral("list-after-edit")); }},
        {100, [&] {
           for (const THoroscope& h : s.horoscopes->state().horoscopes) {
             // The edit has changed the name to "Grace Brewster", so an exact comparison with
             // "Grace" would no longer find it.
             if (h.name().startsWith(QLatin1String("Grace"))) s.horoscopes->selectHoroscope(h);
           }
         }},
        {300, [list] { list->appBar()->onDeletePressed(); }},
        {800, [&] { s.shot(QStringLiteral("delete-dialog")); }},
        {100, [&] {
           // Delete, as the dialog's red button does.
           for (auto* dialog : s.window->findChildren<TDeleteHoroscopesDialog*>()) TDialog::close(dialog, true);
         }},
        {1200, [&] { s.shot(QStringLiteral("list-after-delete")); }},
        {100, [] { QApplication::quit(); }},
    });
  });
  const int code = application.exec();
  // The backend keeps its files in the temporary folder, so it is stopped and given up to two
  // seconds to end before main returns and the folder is removed.
  backend.kill();
  backend.waitForFinished(2000);
  return code;
}
