// The sheet in which a coordinate is set in degrees, minutes and seconds with its hemisphere.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class TChoiceChip;
class TTextField;
class TText;

class TDmsInputBottomSheet : public QWidget {
  Q_OBJECT
 public:
  TDmsInputBottomSheet(std::optional<double> value, bool isLatitude, std::function<void(double)> onConfirm,
                       QWidget* parent = nullptr);

  // Checks the fields (each alone, then the whole coordinate); confirms at most once and closes.
  bool confirm();
  void cancel();

  bool isPositive() const { return m_positive; }
  TChoiceChip* firstChip() const { return m_first; }
  TChoiceChip* secondChip() const { return m_second; }
  TTextField* degreesField() const { return m_degrees; }
  TTextField* minutesField() const { return m_minutes; }
  TTextField* secondsField() const { return m_seconds; }
  QWidget* okButton() const { return m_ok; }

 private:
  void setPositive(bool positive);

  bool m_isLatitude;
  std::function<void(double)> m_onConfirm;
  bool m_positive = true;
  bool m_confirmed = false;
  TChoiceChip* m_first = nullptr;
  TChoiceChip* m_second = nullptr;
  TTextField* m_degrees = nullptr;
  TTextField* m_minutes = nullptr;
  TTextField* m_seconds = nullptr;
  QWidget* m_ok = nullptr;
};
