// The app bar of the horoscope list, in three forms that follow the list state: the normal bar (title,
// search, the "More" menu with sort, import, export of all and delete-all), the search bar (back, search field, clear) and the
// selection bar (deselect, count, delete, edit, and the "More" menu with share and export).
#pragma once

#include <QPointer>
#include <QWidget>

class HoroscopeNotifier;
class QLineEdit;
class QStackedLayout;
class TAppBar;
class TIconButton;
class TPopupMenu;
class TText;

class THoroscopesAppBar : public QWidget {
  Q_OBJECT
 public:
  enum class Form { normal, search, selection };

  explicit THoroscopesAppBar(HoroscopeNotifier* horoscopes, QWidget* parent = nullptr);

  Form form() const { return m_form; }
  QLineEdit* searchField() const { return m_search; }
  TIconButton* editButton() const { return m_edit; }
  QString selectionCountText() const;

  // The actions, as the buttons run them.
  void onSearchPressed();
  void onSearchBackPressed();
  void onSearchClearPressed();
  // Builds the sort menu (shown over the bar when `show`).
  TPopupMenu* onSortPressed(bool show = true);
  void onImportPressed();
  QFuture<void> onExportAllHoroscopesPressed();
  QFuture<void> onDeleteAllHoroscopesPressed();
  void onSelectionClearPressed();
  QFuture<void> onDeletePressed();
  void onEditPressed();
  void onShareExportSelectedPressed();
  // Builds the "More" menu of the normal bar or of the selection bar (shown under its button when `show`).
  TPopupMenu* buildMoreMenu(QWidget* button, bool selection, bool show = true);

 private:
  void apply();
  TAppBar* buildHoroscopesAppBar();
  TAppBar* buildSearchAppBar();
  TAppBar* buildSelectedHoroscopesAppBar();
  QWidget* buildMorePopupMenuButton(bool selection);

  QPointer<HoroscopeNotifier> m_horoscopes;
  QStackedLayout* m_stack;
  TAppBar* m_normal = nullptr;
  TAppBar* m_searchBar = nullptr;
  TAppBar* m_selectionBar = nullptr;
  QLineEdit* m_search = nullptr;
  TText* m_count = nullptr;
  TIconButton* m_edit = nullptr;
  Form m_form = Form::normal;
};
