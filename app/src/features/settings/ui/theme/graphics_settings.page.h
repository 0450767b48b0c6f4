// The graphics switches of the chart wheel and the symbol variants of Uranus, Neptune and Pluto in the
// current theme. Every change goes into the working copy and reaches the open chart at once.
#pragma once

#include <QWidget>

#include "uikit/widgets/interactive_button.h"

class HoroscopeThemeNotifier;
class TSettingsListView;
class TSymbolicObject;

class TGraphicsSettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit TGraphicsSettingsView(HoroscopeThemeNotifier* themes = nullptr, QWidget* parent = nullptr);
  TSettingsListView* list() const { return m_list; }

 private:
  HoroscopeThemeNotifier& m_themes;
  TSettingsListView* m_list;
};

class TGraphicsSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TGraphicsSettingsPage(HoroscopeThemeNotifier* themes = nullptr, QWidget* parent = nullptr);
};

// A chip with one symbol variant of a planet.
class TSymbolChip : public TInteractiveButton {
  Q_OBJECT
 public:
  TSymbolChip(const TSymbolicObject& object, int symbolNr, bool selected, QWidget* parent = nullptr);
  int symbolNr() const { return m_symbolNr; }
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override { return {56, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_symbolNr;
  bool m_selected;
};

class TSymbolsSettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit TSymbolsSettingsView(HoroscopeThemeNotifier* themes = nullptr, QWidget* parent = nullptr);
  TSettingsListView* list() const { return m_list; }
  // The chips of a planet, by variant number.
  QList<TSymbolChip*> chips(const TSymbolicObject& planet) const;

 private:
  void rebuild();

  HoroscopeThemeNotifier& m_themes;
  TSettingsListView* m_list;
};

class TSymbolsSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TSymbolsSettingsPage(HoroscopeThemeNotifier* themes = nullptr, QWidget* parent = nullptr);
};
