// The time bar of the chart screen: the moment and place the chart shows with edit, reset and save, and the
// step controls (count, unit, back, forward; holding a step button repeats it). Every control acts on the
// stepper the bar was given and hands its moment to the chart state holder.
#pragma once

#include <QPointer>
#include <QWidget>

class ChartNotifier;
class HoroscopeNotifier;
class THoroscope;
class NavigatorNotifier;
class TErrorService;
class TTimerNotifier;
class TText;
class TIconButton;
class QLineEdit;
class QVariantAnimation;
class TDropdownButton;
struct TTimerState;

struct TTimerBarDependencies {
  ChartNotifier* chart = nullptr;
  HoroscopeNotifier* horoscopes = nullptr;
  NavigatorNotifier* navigator = nullptr;
  TErrorService* errors = nullptr;
};

// Steps the stepper and hands its moment to the chart: the transit time while a transit chart is shown,
// else the horoscope's time.
void applyTimerMoment(TTimerNotifier& stepper, ChartNotifier& chart);

// The time-edit mode of the edit page: the edited horoscope moves the chart (only the transit chart for a
// transit horoscope) and then the stepper to its date, time, place and zone; nothing is stored.
void applyTimerEdit(ChartNotifier& chart, TTimerNotifier* stepper, const THoroscope& edited);
// The time bar's edit button: opens the edit page in its time-edit mode for the chart's timer horoscope
// (an event under its full name); does nothing while the chart has none.
void openTimerEditPage(ChartNotifier& chart, TTimerNotifier& stepper, NavigatorNotifier& navigator,
                       HoroscopeNotifier* horoscopes);

class THoroscopeInfoBar : public QWidget {
  Q_OBJECT
 public:
  THoroscopeInfoBar(TTimerNotifier& stepper, std::function<void()> onClose, TTimerBarDependencies dependencies,
                    QWidget* parent = nullptr);

  TIconButton* resetButton() const { return m_reset; }
  TIconButton* saveButton() const { return m_save; }
  TText* momentText() const { return m_moment; }
  TText* placeText() const { return m_place; }
  bool isResetEnabled() const { return m_resetEnabled; }
  bool isSaveEnabled() const { return m_saveEnabled; }
  void save();
  // The width that shows the moment and the place each on one line.
  int oneLineWidth() const;
  // The stepper's moment with the offset its chart is cast with: "3/15/44 BCE 1:13 PM  LMT +00:50:03".
  static QString momentLine(const TTimerState& state);

 private:
  void refresh();

  QPointer<TTimerNotifier> m_stepper;
  TTimerBarDependencies m_dependencies;
  TIconButton* m_reset;
  TIconButton* m_save;
  TText* m_moment;
  TText* m_place;
  bool m_resetEnabled = false;
  bool m_saveEnabled = false;
  int m_besideTexts = 0;  // the buttons and the gap beside the texts
};

class TTimeControl : public QWidget {
  Q_OBJECT
 public:
  TTimeControl(TTimerNotifier& stepper, ChartNotifier& chart, QWidget* parent = nullptr);

  QLineEdit* numberField() const { return m_number; }
  TDropdownButton* unitDropdown() const { return m_unit; }
  TIconButton* backButton() const { return m_back; }
  TIconButton* forwardButton() const { return m_forward; }
  void stepForward();
  void stepBack();

 private:
  void refreshUnits();

  QPointer<TTimerNotifier> m_stepper;
  QPointer<ChartNotifier> m_chart;
  QLineEdit* m_number;
  TDropdownButton* m_unit = nullptr;
  TIconButton* m_back;
  TIconButton* m_forward;
  int m_unitsShownFor = -1;
};

class TTransitTimerBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 200;

  explicit TTransitTimerBar(TTimerNotifier& stepper, TTimerBarDependencies dependencies = {}, bool isDesktop = true,
                            QWidget* parent = nullptr);

  THoroscopeInfoBar* infoBar() const { return m_infoBar; }
  TTimeControl* timeControl() const { return m_timeControl; }
  // Slides out, then closes the panel through the chart state holder.
  void close();
  // 0 in place, 1 one bar height below it.
  double offset() const { return m_offset; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Asks the parent for another size where the card's needs changed, and places the card.
  void fit();
  void place();
  // The card's width in a bar of that width, and the height of its body at a card width.
  int cardWidth(int available) const;
  int bodyHeight(int cardWidth) const;

  TTimerBarDependencies m_dependencies;
  bool m_isDesktop;
  QWidget* m_frame;
  THoroscopeInfoBar* m_infoBar;
  TTimeControl* m_timeControl;
  QVariantAnimation* m_controller;
  double m_offset = 1;
  QSize m_fittedHint;  // the size last asked of the layout
};
