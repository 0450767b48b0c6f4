// The house system of the current configuration, and how the Moon nodes and Lilith are calculated.
#pragma once

#include <QList>
#include <QWidget>

#include "features/settings/ui/configuration/configuration_screen.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/navigatable_page.widget.h"

class TSensitivePoint;

class THouseSystemSettingsView : public TConfigurationScreen {
  Q_OBJECT
 public:
  explicit THouseSystemSettingsView(std::function<void()> onBack = {}, QWidget* parent = nullptr);

 protected:
  void build() override;
};

// On the side-panel stack when given its navigator; back then pops the navigator.
class THouseSystemSettingsPage : public TNavigatablePage {
  Q_OBJECT
 public:
  explicit THouseSystemSettingsPage(NavigatorNotifier* navigator = nullptr, QWidget* parent = nullptr);
};

class TPositionCalculationSettingsView : public TConfigurationScreen {
  Q_OBJECT
 public:
  explicit TPositionCalculationSettingsView(QWidget* parent = nullptr);

 protected:
  void build() override;
};

class TPositionCalculationSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TPositionCalculationSettingsPage(QWidget* parent = nullptr);
};

// The calculation types for the points, which it sets together.
class TPositionCalculationBottomSheet : public QWidget {
  Q_OBJECT
 public:
  TPositionCalculationBottomSheet(QList<const TSensitivePoint*> points, QWidget* parent = nullptr);
  static void show(QWidget* context, const TTranslatable& title, QList<const TSensitivePoint*> points);

 private:
  void rebuild();
  QList<const TSensitivePoint*> m_points;
};
