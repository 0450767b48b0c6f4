// Orbs of every factor–aspect pair (natal and transit) with the rule that combines two factors' orbs, and the
// weights of every factor in sign and house.
#pragma once

#include <QWidget>

#include "features/settings/ui/configuration/configuration_screen.h"

class TAspect;
class TFactor;
class TObject;

class TOrbsSettingsView : public TConfigurationScreen {
  Q_OBJECT
 public:
  explicit TOrbsSettingsView(QWidget* parent = nullptr);

 protected:
  void build() override;
};

class TOrbsSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TOrbsSettingsPage(QWidget* parent = nullptr);
};

// Every pair the factor or aspect takes part in, with its natal and transit orb.
class TOrbsObjectSettingsView : public TConfigurationScreen {
  Q_OBJECT
 public:
  explicit TOrbsObjectSettingsView(const TObject& object, QWidget* parent = nullptr);

 protected:
  void build() override;

 private:
  const TObject& m_object;
};

// The route's page; the router shows the error page for an id that names no object.
class TOrbsObjectSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TOrbsObjectSettingsPage(const TObject& object, QWidget* parent = nullptr);
};

class TOrbCalculationBottomSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TOrbCalculationBottomSheet(QWidget* parent = nullptr);
  static void show(QWidget* context);

 private:
  void rebuild();
};

// Two sliders, natal and transit, for the orb of one pair.
class TOrbsSettingsBottomSheet : public QWidget {
  Q_OBJECT
 public:
  TOrbsSettingsBottomSheet(const TFactor& factor, const TAspect& aspect, QWidget* parent = nullptr);
  static void show(QWidget* context, const TFactor& factor, const TAspect& aspect);
};

class TWeightsSettingsView : public TConfigurationScreen {
  Q_OBJECT
 public:
  explicit TWeightsSettingsView(QWidget* parent = nullptr);

 protected:
  void build() override;
};

class TWeightsSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TWeightsSettingsPage(QWidget* parent = nullptr);
};

// Two sliders, house above sign, for the weights of one factor.
class TWeightsSettingsBottomSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TWeightsSettingsBottomSheet(const TFactor& factor, QWidget* parent = nullptr);
  static void show(QWidget* context, const TFactor& factor);
};
