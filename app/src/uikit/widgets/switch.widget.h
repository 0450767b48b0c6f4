// Switches. The painted switch control, and the components that decouple the visible flip from the report
// of the new value: TSwitch reports 200 ms after a flip, TSwitchBuilder hands its builder a toggle with a
// delayed or after-frame callback, TSwitchIconButton shows one of two icons and reports after the next frame.
// TFormSwitch is a switch row of a form.
#pragma once

#include "uikit/widgets/interactive_button.h"
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"

class QVariantAnimation;
class QVBoxLayout;
class TIconButton;
class TText;

// The Material switch: a track 52 × 32 with a thumb that grows when on.
class TSwitchControl : public TInteractiveButton {
  Q_OBJECT
 public:
  explicit TSwitchControl(bool value = false, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {52, 32}; }
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Sets the value without a click (no clicked signal).
  void setValue(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void checkStateSet() override;
  void nextCheckState() override;

 private:
  void animateTo(bool value);

  QVariantAnimation* m_animation;
  double m_position;  // 0 off … 1 on
};

class TSwitch : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kReportDelayMs = 200;

  TSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

  // A new value from the owner replaces the shown one (no report).
  void setValue(bool value);
  bool value() const { return *m_displayed; }
  TSwitchControl* control() const { return m_control; }

 private:
  TSwitchControl* m_control;
  std::shared_ptr<bool> m_displayed;
  std::function<void(bool)> m_onChanged;
};

class TSwitchBuilder : public QWidget {
  Q_OBJECT
 public:
  struct ToggleOptions {
    bool afterFrame = false;
    std::function<void()> callback;
    int delay = 200;  // milliseconds, when not after the frame
  };
  using Toggle = std::function<void(ToggleOptions)>;
  // Builds the content for the shown value; called again whenever the value changes.
  using Builder = std::function<QWidget*(QWidget* context, bool value, Toggle toggle)>;

  // Without allowOff a value that is on stays on when toggled (the callback still runs).
  TSwitchBuilder(bool initialValue, bool allowOff, Builder builder, QWidget* parent = nullptr);

  void setValue(bool value);
  bool value() const { return m_value; }
  void toggle(ToggleOptions options);
  QWidget* content() const { return m_content; }

 private:
  void rebuild();

  bool m_value;
  bool m_allowOff;
  Builder m_builder;
  QVBoxLayout* m_layout;
  QPointer<QWidget> m_content;
};

// A compact icon button that flips between an on icon and an off icon (drawn in the disabled colour);
// the new value is reported after the next frame.
class TSwitchIconButton : public QWidget {
  Q_OBJECT
 public:
  TSwitchIconButton(TIcon onIcon, TIcon offIcon, bool value, std::function<void(bool)> onChanged,
                    QWidget* parent = nullptr);

  void setValue(bool value);
  bool value() const { return m_value; }
  TIconButton* button() const { return m_button; }

 private:
  void apply();

  TIcon m_onIcon;
  TIcon m_offIcon;
  bool m_value;
  std::function<void(bool)> m_onChanged;
  TIconButton* m_button;
};

// A switch row: the leading icon, the title, the switch; a click anywhere on the row flips it.
class TFormSwitch : public QWidget {
  Q_OBJECT
 public:
  TFormSwitch(TTranslatable title, std::function<void(bool)> onChanged, bool value,
              std::optional<TIcon> leadingIcon = std::nullopt, QWidget* parent = nullptr);

  void setValue(bool value);
  bool value() const;
  TSwitchControl* control() const { return m_control; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TSwitchControl* m_control;
  std::function<void(bool)> m_onChanged;
};
