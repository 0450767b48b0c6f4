// The colour lists of the current theme: the menu, and one list each of the factors, signs, aspects, houses,
// fundamental types and the chart's lines and circles. They show the colours and open the picker; they follow
// the theme, so a picked colour shows on return.
#pragma once

#include <QWidget>

class HoroscopeThemeNotifier;
class TSettingsListTile;
class TSettingsListView;

enum class TColorList { menu, planets, signs, aspects, houses, fundamentalTypes, linesAndCircles };

class TColorsSettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit TColorsSettingsView(TColorList list = TColorList::menu, HoroscopeThemeNotifier* themes = nullptr,
                               QWidget* parent = nullptr);

  TColorList colorList() const { return m_kind; }
  TSettingsListView* list() const { return m_list; }
  // The row with that English title, or null.
  TSettingsListTile* row(const QString& englishTitle) const;

 private:
  void rebuild();

  TColorList m_kind;
  HoroscopeThemeNotifier& m_themes;
  TSettingsListView* m_list;
};

// The routed page of one list.
class TColorsSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TColorsSettingsPage(TColorList list = TColorList::menu, HoroscopeThemeNotifier* themes = nullptr,
                               QWidget* parent = nullptr);
  TColorsSettingsView* view() const { return m_view; }

 private:
  TColorsSettingsView* m_view;
};
