/*
 * Builds the filter forms from headings, dropdowns, rows of toggle chips and a button bar. The
 * forms keep no selection of their own: chips and dropdowns report a choice through the binding,
 * and a refresh then reads the bound state back into the controls. The base class records each
 * chip with its section and its test for being selected, so one loop can refresh them all. The two
 * forms differ in which rows they add and in what order, and both refresh when their state source
 * signals a change.
 */
#include "features/filters/ui/editor/filter_form.widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "core/locale/general.strings.h"
#include "core/utils/notifier.h"
#include "uikit/design/design_context.h"
#include "features/filters/ui/event_filters.strings.h"
#include "features/filters/ui/filter.strings.h"
#include "features/filters/ui/horoscope_filters.strings.h"
#include "features/filters/ui/list/filter_item.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/radio_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/widgets/wrap_layout.h"

namespace {

constexpr int kFilterChipHeight = 32;
constexpr int kFilterChipSymbol = 16;
const char32_t kFilterFormCloseIcon = 0xe5cd;   // close
const char32_t kFilterFormDeleteIcon = 0xe872;  // delete
const char32_t kFilterFormSaveIcon = 0xe161;    // save

// Keeps the catalogue's order and copies only pointers. Chips and bindings compare these
// addresses, so the lists must point at the catalogue objects themselves.
template <class T>
QList<const TObject*> filterFormObjects(const TObjectMap<T>& map) {
  QList<const TObject*> objects;
  for (const T* object : map) objects.append(object);
  return objects;
}

QWidget* filterFormHeading(TTranslatable text) {
  auto* heading = new TText(std::move(text), [](const TThemeData& t) { return t.textTheme.titleSmall.copyWith({}, {}, 600); },
                            TText::primary());
  heading->setWordWrap(true);
  return heading;
}

}  // namespace

namespace filter_form {

// Each inner list becomes a separate block of chips, so planets, asteroids, sensitive points and
// axis points start on a new line each.
QList<QList<const TObject*>> bodyRows() {
  return {filterFormObjects(TPlanet::instances()), filterFormObjects(TAsteroid::instances()),
          filterFormObjects(TSensitivePoint::instances()), filterFormObjects(TAxisPoint::instances())};
}

// Signs have to stay first, because the exact form takes only the first row for its sign chips.
QList<QList<const TObject*>> placeRows() {
  return {filterFormObjects(TSign::instances()), filterFormObjects(THouse::instances())};
}

// Movements have to stay first, because the exact form takes only the first row for its movement
// chips.
QList<QList<const TObject*>> stateRows() {
  return {filterFormObjects(TMovement::instances()), filterFormObjects(TDignity::instances())};
}

QList<QList<const TObject*>> aspectRows(bool withMinor) {
  QList<QList<const TObject*>> rows = {filterFormObjects(TMajorAspect::instances())};
  if (withMinor) rows.append(filterFormObjects(TMinorAspect::instances()));
  return rows;
}

// The planets with the north node added at the end. Exact event filters offer no asteroids or axis
// points.
QList<const TObject*> exactPlanets() {
  QList<const TObject*> planets = filterFormObjects(TPlanet::instances());
  planets.append(&TSensitivePoint::northNode());
  return planets;
}

}  // namespace filter_form

// ------------------------------------------------------------------------------------------------- TFilterChip

TFilterChip::TFilterChip(const TObject& object, bool asSymbol, std::function<void(bool)> onToggle, QWidget* parent)
    : TInteractiveButton(parent),
      m_object(object),
      m_symbol(asSymbol ? dynamic_cast<const TSymbolicObject*>(&object) : nullptr),
      m_onToggle(std::move(onToggle)) {
  // With a fixed policy the wrap layout gets chips of exactly the size hint.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // A click only reports the value the chip would change to, and m_selected stays as it is. The
  // look changes when the form calls setSelected from the bound state, so a choice the state does
  // not take never shows as selected.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_onToggle) m_onToggle(!m_selected);
  });
  // The font and the translated name determine the width of a text chip, so the layout has to be
  // told as well as the chip repainted.
  TWidgetTheme::watch(this, [this] {
    setFont(TWidgetTheme::font(TWidgetTheme::theme(this).textTheme.labelLarge));
    setToolTip(m_object.name().tr());
    setAccessibleName(m_object.name().tr());
    updateGeometry();
    update();
  });
}

void TFilterChip::setSelected(bool selected) {
  // A refresh calls this for every chip in the form, and leaving early keeps unchanged chips from
  // being repainted.
  if (m_selected == selected) return;
  m_selected = selected;
  update();
}

QSize TFilterChip::sizeHint() const {
  // A symbol chip is 16 + 2 * 12 = 40 pixels wide and 32 high, whatever the font.
  if (m_symbol) return {kFilterChipSymbol + 2 * 12, kFilterChipHeight};
  // The cast drops the fraction of the text width and the padding absorbs it: a text 50.7 wide
  // gives 50 + 32 = 82.
  return {int(QFontMetricsF(font()).horizontalAdvance(m_object.name().tr())) + 2 * 16, kFilterChipHeight};
}

void TFilterChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = TWidgetTheme::scheme(this);
  QPainterPath shape;
  // The half pixel inset puts the one pixel outline, which is centred on the path, fully inside
  // the widget. On a 40 by 32 chip the path runs from 0.5 to 39.5 and from 0.5 to 31.5.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QColor fg = m_selected ? s.onSecondaryContainer : s.onSurfaceVariant;
  if (m_selected) {
    p.fillPath(shape, s.secondaryContainer);
  } else {
    p.setPen(QPen(s.outline, 1));
    p.drawPath(shape);
  }
  // Drawn over the background but under the symbol or text, so hover and press effects do not tint
  // the content.
  TWidgetTheme::paintStateLayer(p, shape, fg, interaction());
  if (hasKeyboardFocus()) TWidgetTheme::paintFocusRing(p, shape, s.secondary);
  if (m_symbol) {
    // The pixmap is requested for the screen's pixel ratio and then drawn into a 16 by 16 logical
    // square, which keeps it sharp on dense displays. On a 40 by 32 chip that square starts at 12,
    // 8.
    const QPixmap symbol = TImage::symbolPixmap(*m_symbol, TImage::currentChartTheme(), kFilterChipSymbol, std::nullopt,
                                                devicePixelRatioF());
    p.drawPixmap(QRectF((width() - kFilterChipSymbol) / 2.0, (height() - kFilterChipSymbol) / 2.0, kFilterChipSymbol,
                        kFilterChipSymbol),
                 symbol, symbol.rect());
    return;
  }
  p.setPen(fg);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, m_object.name().tr());
}

// --------------------------------------------------------------------------------------------- TFilterFormBase

TFilterFormBase::TFilterFormBase(QWidget* parent) : QWidget(parent) {}

QList<TFilterChip*> TFilterFormBase::chips() const {
  QList<TFilterChip*> all;
  for (const Chip& chip : m_chips) all.append(chip.chip);
  return all;
}

// The section is needed as well as the object, because the same body can have a chip under both
// "what" and "to", or under both "planets1" and "planets2". Gives null when there is no match.
TFilterChip* TFilterFormBase::chip(const QString& section, const TObject& object) const {
  for (const Chip& chip : m_chips)
    if (chip.section == section && &chip.chip->object() == &object) return chip.chip;
  return nullptr;
}

// Section names without repeats, in the order in which the form added them. A section with several
// rows appears once.
QStringList TFilterFormBase::sections() const {
  QStringList names;
  for (const Chip& chip : m_chips)
    if (!names.contains(chip.section)) names.append(chip.section);
  return names;
}

// Finds a button by the object name set in addButtons. Gives null for "delete" on a form that adds
// a filter.
QWidget* TFilterFormBase::button(const QString& name) const {
  for (QWidget* button : m_buttons)
    if (button->objectName() == name) return button;
  return nullptr;
}

void TFilterFormBase::addInclude(QVBoxLayout* column, std::function<TFilterIncludeType()> value,
                                 std::function<void(TFilterIncludeType)> set) {
  // Kept so that refreshChips can read the choice again later.
  m_includeValue = value;
  // The group works with plain integers: 0 is read as include and any other value as exclude. This
  // relies on TFilterIncludeType::include having the value 0, since the radio buttons below carry
  // the enum values.
  m_include = new TRadioGroup(int(value().index()), [set](const QVariant& chosen) {
    set(chosen.toInt() == 0 ? TFilterIncludeType::include : TFilterIncludeType::exclude);
  });
  auto* row = new QHBoxLayout(m_include);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  row->addWidget(new TRadioButton(int(TFilterIncludeType::include), new TText(TFilterStrings::include)));
  row->addWidget(new TRadioButton(int(TFilterIncludeType::exclude), new TText(TFilterStrings::exclude)));
  row->addStretch(1);
  column->addWidget(m_include);
}

// Both functions of the binding must be set, as they are called without a test. Calling this
// repeatedly with the same section name adds to that section.
void TFilterFormBase::addChipRows(QVBoxLayout* column, const QString& section, const QList<QList<const TObject*>>& rows,
                                  bool asSymbols, TFilterChipBinding binding) {
  for (const QList<const TObject*>& objects : rows) {
    auto* row = new QWidget();
    auto* wrap = new TWrapLayout(8, 8, row);
    for (const TObject* object : objects) {
      // State objects are drawn as text even in a row that asks for symbols. The chip belongs to
      // the row widget, while m_chips only points to it.
      auto* chip = new TFilterChip(*object, asSymbols && !dynamic_cast<const TState*>(object),
                                   [toggle = binding.toggle, object](bool selected) { toggle(object, selected); }, row);
      chip->setSelected(binding.isSelected(object));
      wrap->addWidget(chip);
      // The test is stored with the chip, so a refresh does not need to know which binding the
      // chip came from.
      m_chips.append({section, chip, binding.isSelected});
    }
    column->addWidget(row);
  }
}

// The names given here are the keys that button() looks up, so renaming one breaks that lookup.
void TFilterFormBase::addButtons(QVBoxLayout* column, TFilterFormButtons buttons) {
  auto* bar = new QWidget();
  auto* wrap = new TWrapLayout(16, 16, bar);
  const auto add = [&](const char* name, QWidget* button) {
    button->setObjectName(QString::fromLatin1(name));
    wrap->addWidget(button);
    m_buttons.append(button);
  };
  add("cancel", new TDialogButton({.label = TGeneralStrings::cancel,
                                   .icon = TIcon::material(kFilterFormCloseIcon),
                                   .onPressed = buttons.onCancel,
                                   .outlined = true}));
  // A filter that is being added has nothing stored to delete, so the button is left out rather
  // than disabled.
  if (buttons.editing) {
    add("delete", new TDialogButton({.label = TGeneralStrings::delete_,
                                     .icon = TIcon::material(kFilterFormDeleteIcon),
                                     .onPressed = buttons.onDelete,
                                     .destructive = true}));
  }
  add("save", new TDialogButton(
                  {.label = TGeneralStrings::save, .icon = TIcon::material(kFilterFormSaveIcon), .onPressed = buttons.onSave}));
  auto* row = new QHBoxLayout();
  // The stretch in front pushes the button bar to the right edge.
  row->addStretch(1);
  row->addWidget(bar);
  column->addSpacing(8);
  column->addLayout(row);
}

QWidget* TFilterFormBase::divider() {
  auto* line = new QFrame();
  line->setFixedHeight(1);
  // The colour is set from the theme inside the watcher, so the line can follow a theme change.
  TWidgetTheme::watch(line, [line] {
    line->setStyleSheet(QStringLiteral("background: %1;").arg(TWidgetTheme::css(TDesignContext::colors(line).dividerColor)));
  });
  return line;
}

// Pulls everything from the bound state and pushes nothing into it. m_refreshExtra is set by the
// condition form for its dropdowns and stays empty in the exact form.
void TFilterFormBase::refreshChips() {
  for (const Chip& chip : m_chips) chip.chip->setSelected(chip.isSelected(&chip.chip->object()));
  if (m_include && m_includeValue) m_include->setValue(int(m_includeValue().index()));
  if (m_refreshExtra) m_refreshExtra();
}

// ---------------------------------------------------------------------------------------- TFilterConditionForm

TFilterConditionForm::TFilterConditionForm(Section section, Binding binding, TFilterFormButtons buttons,
                                           TNotifierBase* stateSource, QWidget* parent)
    : TFilterFormBase(parent), m_section(section), m_binding(std::move(binding)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  addInclude(column, m_binding.includeType, m_binding.setIncludeType);
  column->addWidget(divider());

  QList<TDropdownItem> whatItems;
  // The item value is the enum's own number, which lets index() pick the entry and lets the cast
  // in onChanged turn it back. The enum values therefore have to run from 0 to count - 1 without
  // gaps.
  for (int i = 0; i < THoroscopeFilterWhatType::count; ++i) {
    const THoroscopeFilterWhatType type(static_cast<THoroscopeFilterWhatType::Value>(i));
    whatItems.append({i, horoscopeFilterWhatLabel(type)});
  }
  m_what = new TDropdownButton({.items = whatItems,
                                .value = int(m_binding.whatType().index()),
                                .onChanged =
                                    [set = m_binding.setWhatType](const QVariant& v) {
                                      // An invalid variant would convert to 0 and silently choose
                                      // the first type.
                                      if (v.isValid()) set(static_cast<THoroscopeFilterWhatType::Value>(v.toInt()));
                                    },
                                .expanded = !m_binding.compactDropdowns});
  column->addWidget(m_what, 0, m_binding.compactDropdowns ? Qt::AlignLeft : Qt::Alignment());
  addChipRows(column, QStringLiteral("what"), filter_form::bodyRows(), true, m_binding.what);

  // Without a section the form ends after the what chips, so no divider is needed.
  if (m_section != Section::none) column->addWidget(divider());
  // Adds the where dropdown and returns the function that works out its current entry. The
  // function is used once for the starting value and again on every refresh.
  const auto whereDropdown = [&](QList<TDropdownItem> items, THoroscopeFilterWhereType fallback, bool settable) {
    // Captures by value, because it lives on in m_refreshExtra after this constructor's locals are
    // gone.
    const auto shown = [get = m_binding.whereType, items, fallback] {
      // The state may hold no where type, or one from another section, for instance when a shared
      // state still has an earlier page's values. If it holds all_of_x_states while the form shows
      // places, no item matches and the fallback any_of_x_places is shown. The state itself is not
      // changed.
      const std::optional<THoroscopeFilterWhereType> current = get();
      if (current)
        for (const TDropdownItem& item : items)
          if (item.value.toInt() == current->index()) return int(current->index());
      return int(fallback.index());
    };
    m_where = new TDropdownButton(
        {.items = items,
         .value = shown(),
         .onChanged =
             [set = m_binding.setWhereType, settable](const QVariant& v) {
               // The aspects section has a single entry, so its dropdown serves as a label and
               // never writes to the state.
               if (settable && v.isValid()) set(static_cast<THoroscopeFilterWhereType::Value>(v.toInt()));
             },
         .expanded = !m_binding.compactDropdowns && settable});
    column->addWidget(m_where, 0, m_binding.compactDropdowns || !settable ? Qt::AlignLeft : Qt::Alignment());
    return shown;
  };
  // Stays empty when there is no section, and the refresh tests for that.
  std::function<int()> whereShown;
  switch (m_section) {
    case Section::places:
      whereShown = whereDropdown({{int(THoroscopeFilterWhereType::any_of_x_places), THoroscopeFiltersStrings::any_of_x_places},
                                  {int(THoroscopeFilterWhereType::all_of_x_places), THoroscopeFiltersStrings::all_of_x_places}},
                                 THoroscopeFilterWhereType::any_of_x_places, true);
      addChipRows(column, QStringLiteral("where"), filter_form::placeRows(), true, m_binding.where);
      break;
    case Section::states:
      whereShown = whereDropdown({{int(THoroscopeFilterWhereType::any_of_x_states), THoroscopeFiltersStrings::any_of_x_states},
                                  {int(THoroscopeFilterWhereType::all_of_x_states), THoroscopeFiltersStrings::all_of_x_states}},
                                 THoroscopeFilterWhereType::any_of_x_states, true);
      // States are shown by name, not by symbol.
      addChipRows(column, QStringLiteral("where"), filter_form::stateRows(), false, m_binding.where);
      break;
    case Section::aspects:
      whereShown = whereDropdown({{int(THoroscopeFilterWhereType::any_of_x_aspects), THoroscopeFiltersStrings::any_of_x_aspects}},
                                 THoroscopeFilterWhereType::any_of_x_aspects, false);
      // Minor aspects are offered here, while the exact form leaves them out.
      addChipRows(column, QStringLiteral("where"), filter_form::aspectRows(true), true, m_binding.where);
      column->addWidget(divider());
      // Has one fixed entry and no handler, so a refresh has no reason to touch it.
      m_to = new TDropdownButton({.items = {{0, THoroscopeFiltersStrings::to_any_of_x}}, .value = 0});
      column->addWidget(m_to, 0, Qt::AlignLeft);
      addChipRows(column, QStringLiteral("to"), filter_form::bodyRows(), true, m_binding.to);
      break;
    case Section::none:
      break;
  }
  addButtons(column, std::move(buttons));
  column->addStretch(1);

  // The dropdowns are not in the chip list, so they are brought up to date here.
  m_refreshExtra = [this, whereShown] {
    m_what->setValue(int(m_binding.whatType().index()));
    if (m_where && whereShown) m_where->setValue(whereShown());
  };
  // With the form as the receiver, the connection ends when the form is destroyed. Without a
  // source the form changes only when refresh() is called.
  if (stateSource) connect(stateSource, &TNotifierBase::changed, this, [this] { refresh(); });
}

void TFilterConditionForm::refresh() { refreshChips(); }

// --------------------------------------------------------------------------------------- TExactEventFilterForm

TExactEventFilterForm::TExactEventFilterForm(Kind kind, Binding binding, TFilterFormButtons buttons,
                                             TNotifierBase* stateSource, QWidget* parent)
    : TFilterFormBase(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  addInclude(column, binding.includeType, binding.setIncludeType);
  // These helpers capture by reference, which is fine because they run only inside this
  // constructor.
  const auto planets1 = [&] {
    column->addWidget(filterFormHeading(TEventFiltersStrings::any_of_x));
    addChipRows(column, QStringLiteral("planets1"), {filter_form::exactPlanets()}, true, binding.planets1);
  };
  const auto planets2 = [&] {
    column->addWidget(filterFormHeading(TEventFiltersStrings::to_any_of_x));
    addChipRows(column, QStringLiteral("planets2"), {filter_form::exactPlanets()}, true, binding.planets2);
  };
  const auto aspects = [&] {
    column->addWidget(filterFormHeading(TEventFiltersStrings::any_of_x_exact_aspects));
    // Aspects, signs and movements all write to the one values list. The section names keep their
    // chips apart, and each chip finds its own object in the list by address.
    addChipRows(column, QStringLiteral("aspects"), filter_form::aspectRows(false), true, binding.values);
  };
  const auto signs = [&] {
    column->addWidget(filterFormHeading(TEventFiltersStrings::any_of_x_signs));
    // Takes the signs alone and leaves out the houses.
    addChipRows(column, QStringLiteral("signs"), {filter_form::placeRows().first()}, true, binding.values);
  };
  const auto movements = [&] {
    column->addWidget(filterFormHeading(TEventFiltersStrings::to_any_of_x_movements));
    // Takes the movements alone and leaves out the dignities.
    addChipRows(column, QStringLiteral("movements"), {filter_form::stateRows().first()}, false, binding.values);
  };
  // The order of the calls is the order on screen, and for an aspect it reads as a sentence: any
  // of these bodies, in any of these aspects, to any of those bodies. Without a kind all rows are
  // shown.
  switch (kind) {
    case Kind::aspect: planets1(); aspects(); planets2(); break;
    case Kind::ingress: planets1(); signs(); break;
    case Kind::movement: planets1(); movements(); break;
    case Kind::none: planets1(); planets2(); aspects(); signs(); movements(); break;
  }
  addButtons(column, std::move(buttons));
  column->addStretch(1);
  // Here the signal is the only trigger for a refresh, so without a source the chips keep the look
  // they were built with.
  if (stateSource) connect(stateSource, &TNotifierBase::changed, this, [this] { refreshChips(); });
}
