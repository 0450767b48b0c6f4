// A round button over the horoscope list for staff (while debug items are on): a sheet with the debug
// switches, a random horoscope and a test error.
#pragma once

#include <QPointer>
#include <QWidget>

class HoroscopeNotifier;
class AdminSettingsNotifier;

class THoroscopesAdminMenu : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = 24;

  // Without state holders the global ones are used.
  explicit THoroscopesAdminMenu(HoroscopeNotifier* horoscopes, QWidget* parent = nullptr);

  // Shown for admins and owners while debug items are enabled.
  void updateVisibility();
  void openSheet();

  QSize sizeHint() const override { return {56, 56}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<HoroscopeNotifier> m_horoscopes;
};

// One random natal horoscope of the user: random names, notes, moment, zone and (unless unknown) place.
class THoroscope;
THoroscope randomAdminHoroscope(const QString& userId);
