// The filter editors' forms. One condition form serves the horoscope filter and the computed event filter (the
// same controls, bound to either form state); the exact event form has its own sections. Every chip and dropdown
// calls the form state holder; the form follows its state.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"
#include "features/filters/domain/filter_types.enum.h"
#include "uikit/widgets/interactive_button.h"

class TDropdownButton;
class TFactor;
class TObject;
class TRadioGroup;
class TSymbolicObject;
class QVBoxLayout;
class TNotifierBase;

// A chip without a check mark: an object's symbol, or a state's name.
class TFilterChip : public TInteractiveButton {
  Q_OBJECT
 public:
  TFilterChip(const TObject& object, bool asSymbol, std::function<void(bool selected)> onToggle, QWidget* parent = nullptr);

  const TObject& object() const { return m_object; }
  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const TObject& m_object;
  const TSymbolicObject* m_symbol;
  bool m_selected = false;
  std::function<void(bool)> m_onToggle;
};

// A heading or dropdown above wrapping rows of chips, bound to one value list.
struct TFilterChipBinding {
  std::function<bool(const TObject*)> isSelected;
  std::function<void(const TObject*, bool)> toggle;
};

// Cancel, Delete (only when editing) and Save, at the right.
struct TFilterFormButtons {
  bool editing = false;
  std::function<void()> onCancel;
  std::function<void()> onDelete;
  std::function<void()> onSave;
};

// The base of the forms: the include choice, the chip rows and the buttons, and a refresh from the state.
class TFilterFormBase : public QWidget {
  Q_OBJECT
 public:
  explicit TFilterFormBase(QWidget* parent = nullptr);

  QList<TFilterChip*> chips() const;
  // The chip of that object in the section with that name ("what", "where", "to", "planets1", ...).
  TFilterChip* chip(const QString& section, const TObject& object) const;
  QStringList sections() const;
  QWidget* button(const QString& name) const;  // "cancel", "delete", "save"
  TRadioGroup* includeGroup() const { return m_include; }

 protected:
  void addInclude(QVBoxLayout* column, std::function<TFilterIncludeType()> value,
                  std::function<void(TFilterIncludeType)> set);
  // One wrapping row of chips per list.
  void addChipRows(QVBoxLayout* column, const QString& section, const QList<QList<const TObject*>>& rows,
                   bool asSymbols, TFilterChipBinding binding);
  void addButtons(QVBoxLayout* column, TFilterFormButtons buttons);
  static QWidget* divider();
  void refreshChips();

  std::function<void()> m_refreshExtra;

 private:
  struct Chip {
    QString section;
    TFilterChip* chip;
    std::function<bool(const TObject*)> isSelected;
  };
  QList<Chip> m_chips;
  TRadioGroup* m_include = nullptr;
  std::function<TFilterIncludeType()> m_includeValue;
  QList<QWidget*> m_buttons;
};

// The registry's groups offered by the editors, in registration order.
namespace filter_form {
QList<QList<const TObject*>> bodyRows();   // planets, asteroids, sensitive points, axis points
QList<QList<const TObject*>> placeRows();  // signs, houses
QList<QList<const TObject*>> stateRows();  // movements, dignities
QList<QList<const TObject*>> aspectRows(bool withMinor);
QList<const TObject*> exactPlanets();      // the ten planets and the north node
}  // namespace filter_form

// The condition form of a horoscope filter and of a computed event filter.
class TFilterConditionForm : public TFilterFormBase {
  Q_OBJECT
 public:
  enum class Section { places, states, aspects, none };

  struct Binding {
    std::function<TFilterIncludeType()> includeType;
    std::function<void(TFilterIncludeType)> setIncludeType;
    std::function<THoroscopeFilterWhatType()> whatType;
    std::function<void(THoroscopeFilterWhatType)> setWhatType;
    std::function<std::optional<THoroscopeFilterWhereType>()> whereType;
    std::function<void(THoroscopeFilterWhereType)> setWhereType;
    TFilterChipBinding what;
    TFilterChipBinding where;
    TFilterChipBinding to;
    // The computed event form sizes its dropdowns to their labels.
    bool compactDropdowns = false;
  };

  TFilterConditionForm(Section section, Binding binding, TFilterFormButtons buttons, TNotifierBase* stateSource,
                       QWidget* parent = nullptr);

  Section section() const { return m_section; }
  TDropdownButton* whatDropdown() const { return m_what; }
  TDropdownButton* whereDropdown() const { return m_where; }
  TDropdownButton* toDropdown() const { return m_to; }

 private:
  void refresh();

  Section m_section;
  Binding m_binding;
  TDropdownButton* m_what = nullptr;
  TDropdownButton* m_where = nullptr;
  TDropdownButton* m_to = nullptr;
};

// The exact event form: include choice, then the sections of its kind (all five for a filter of no kind).
class TExactEventFilterForm : public TFilterFormBase {
  Q_OBJECT
 public:
  enum class Kind { aspect, ingress, movement, none };
  struct Binding {
    std::function<TFilterIncludeType()> includeType;
    std::function<void(TFilterIncludeType)> setIncludeType;
    TFilterChipBinding planets1;
    TFilterChipBinding planets2;
    TFilterChipBinding values;
  };

  TExactEventFilterForm(Kind kind, Binding binding, TFilterFormButtons buttons, TNotifierBase* stateSource,
                        QWidget* parent = nullptr);
};
