// Where planets and aspects are shown: the list screens of factors and of aspects (simple: one switch per
// object; advanced: one toggle per place), the screen of one object with its aspect pairs, and the sheet of
// one pair for both chart types.
#pragma once

#include <QWidget>

#include "features/settings/ui/configuration/configuration_screen.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/navigatable_page.widget.h"

class TAspect;
class TFactor;
class TObject;

// The places an object can be shown in; factors also have the position list.
enum class TVisibilityPlace { chart, positionList, aspectList, aspectGrid };

class TVisibilitySettingsView : public TConfigurationScreen {
  Q_OBJECT
 public:
  enum class Kind { planets, aspects };
  TVisibilitySettingsView(Kind kind, std::function<void()> onBack = {}, QWidget* parent = nullptr);

  bool isTransits() const { return m_isTransits; }
  bool isAdvanced() const { return m_isAdvanced; }

 protected:
  void build() override;

 private:
  Kind m_kind;
  bool m_isTransits;
  bool m_isAdvanced;
};

// On the side-panel stack when given its navigator; back then pops the navigator.
class TPlanetVisibilitySettingsPage : public TNavigatablePage {
  Q_OBJECT
 public:
  explicit TPlanetVisibilitySettingsPage(NavigatorNotifier* navigator = nullptr, QWidget* parent = nullptr);
  TVisibilitySettingsView* view() const { return m_view; }

 private:
  TVisibilitySettingsView* m_view;
};

// On the side-panel stack when given its navigator; back then pops the navigator.
class TAspectVisibilitySettingsPage : public TNavigatablePage {
  Q_OBJECT
 public:
  explicit TAspectVisibilitySettingsPage(NavigatorNotifier* navigator = nullptr, QWidget* parent = nullptr);
  TVisibilitySettingsView* view() const { return m_view; }

 private:
  TVisibilitySettingsView* m_view;
};

class TObjectVisibilitySettingsView : public TConfigurationScreen {
  Q_OBJECT
 public:
  TObjectVisibilitySettingsView(const TObject& object, QWidget* parent = nullptr);

 protected:
  void build() override;

 private:
  const TObject& m_object;
  const TAspect* m_aspect;
  const TFactor* m_factor;
  bool m_isTransits;
  bool m_isAdvanced;
};

// The pair of one factor and one aspect, natal and transit.
class TObjectVisibilitySettingsBottomSheet : public QWidget {
  Q_OBJECT
 public:
  TObjectVisibilitySettingsBottomSheet(const TFactor& factor, const TAspect& aspect, QWidget* parent = nullptr);
  static void show(QWidget* context, const TFactor& factor, const TAspect& aspect);

 private:
  void rebuild();
  const TFactor& m_factor;
  const TAspect& m_aspect;
};

// The route's page; the router shows the error page for an id that names no object.
class TObjectVisibilitySettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TObjectVisibilitySettingsPage(const TObject& object, QWidget* parent = nullptr);
};

// The aspect with that id, else the factor with it, else null.
const TObject* resolveConfigurationObject(const QString& objectId);
