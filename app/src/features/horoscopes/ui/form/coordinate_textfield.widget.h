// The latitude and longitude fields of the horoscope form: read-only texts in degrees, minutes and seconds
// with the hemisphere letter; a tap on an enabled field opens the degrees, minutes and seconds sheet.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class TFormTextField;
class TTextController;
class TTextField;

class TCoordinateTextfield : public QWidget {
  Q_OBJECT
 public:
  TCoordinateTextfield(bool isLatitude, std::function<void(double)> onChanged, TTextController* controller,
                       bool enabled, QWidget* parent = nullptr);

  void setEnabledFlag(bool enabled);
  const std::optional<double>& shownValue() const { return m_value; }
  // The confirmed sheet's value: shown, written as decimal text into the controller, then reported.
  void confirm(double value);
  void showDmsInput();
  TTextField* field() const;

 private:
  void setShownValue(std::optional<double> value);
  void applyDisabled();

  bool m_isLatitude;
  std::function<void(double)> m_onChanged;
  QPointer<TTextController> m_controller;
  bool m_enabled;
  std::optional<double> m_value;
  TFormTextField* m_field = nullptr;
};

class TLatitudeTextfield : public TCoordinateTextfield {
  Q_OBJECT
 public:
  TLatitudeTextfield(std::function<void(double)> onChanged, TTextController* controller, bool enabled,
                     QWidget* parent = nullptr)
      : TCoordinateTextfield(true, std::move(onChanged), controller, enabled, parent) {}
};

class TLongitudeTextfield : public TCoordinateTextfield {
  Q_OBJECT
 public:
  TLongitudeTextfield(std::function<void(double)> onChanged, TTextController* controller, bool enabled,
                      QWidget* parent = nullptr)
      : TCoordinateTextfield(false, std::move(onChanged), controller, enabled, parent) {}
};
