/*
 * Shows a text field with a panel of place suggestions under it and joins both to a places
 * notifier. An edit goes to the notifier, whose changed signal comes back here, hands a picked
 * place to the form and refreshes the panel. Whether the panel shows follows from the search
 * option, the suggestions and m_showSuggestions, which typing, focus and Escape switch; applyState
 * alone puts that into effect. The list keys are caught by an event filter on the line edit, so
 * the focus can stay there.
 */
#include "features/google_places/ui/location_textfield.widget.h"

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "features/google_places/domain/google_places.notifier.h"
#include "features/google_places/ui/google_places.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_controller_binding.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/form/form_validators.h"
#include "uikit/form/text_controller.h"

namespace {
const char32_t kLocationPinIcon = 0xe0c8;  // location_on
}

// The parameter is moved from, so m_places must read m_options instead; that works because
// m_options is declared before m_places in the class.
TLocationTextfield::TLocationTextfield(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_places(&providedOr(m_options.places, googlePlacesProvider)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  m_field = new TFormTextField({.label = m_options.label,
                                .validator = [this](const QString& text) { return validate(text); },
                                .leadingIcon = TIcon::material(kLocationPinIcon),
                                .enabled = m_options.enabled},
                               this);
  column->addWidget(m_field);
  setFocusProxy(m_field);
  // Under the field, in the error colour: the search failed (no backend, no connection).
  m_note = new TText(TGooglePlacesStrings::place_search_unavailable, TText::role(&TTextTheme::bodySmall),
                     [](const TThemeData& theme) { return theme.colorScheme.error; }, this);
  m_note->setWordWrap(true);
  m_note->setContentsMargins(40, 0, 0, 0);
  m_note->hide();
  column->addWidget(m_note);
  if (m_options.controller) bindTextController(m_field->field(), m_options.controller);
  // Only the user's edits search; texts the form writes after a pick do not.
  connect(m_field->field()->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    // Typing after Escape opens the list again.
    if (m_field->field()->lineEdit()->hasFocus()) setShowSuggestions(true);
    if (m_options.automaticSearch) m_places->onChanged(text);
    // The form hears of an edit even while the search is off; the notifier does not.
    if (m_options.onChanged) m_options.onChanged(text);
  });

  m_panel = new QListWidget(this);
  m_panel->setFixedHeight(kPanelHeight);
  // The keys move a highlight through the rows while the focus stays in the field.
  m_panel->setSelectionMode(QAbstractItemView::SingleSelection);
  // Otherwise a click on the list would take the focus from the line edit and start the hide
  // timer.
  m_panel->setFocusPolicy(Qt::NoFocus);
  m_panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_panel->setWordWrap(true);
  // The row number serves as the index of the suggestion, since applyState fills the panel in the
  // notifier's order.
  connect(m_panel, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { m_places->onSelected(m_panel->row(item)); });
  column->addWidget(m_panel);
  // Comes after m_panel is created, because eventFilter asks isPanelVisible, which dereferences
  // it.
  m_field->field()->lineEdit()->installEventFilter(this);

  m_hide = new QTimer(this);
  m_hide->setSingleShot(true);
  m_hide->setInterval(kHideDelayMs);
  connect(m_hide, &QTimer::timeout, this, [this] { setShowSuggestions(false); });
  // Kept so that the destructor can cut the connection before the base class takes the widget
  // apart.
  m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // Qt passes null when no widget of the application has the focus; that counts as leaving the
    // field.
    const bool focused = now && (now == m_field->field()->lineEdit());
    // A focus change cancels a pending hide, so coming back within kHideDelayMs keeps the list
    // open.
    m_hide->stop();
    // The panel stays a moment after the focus leaves, so a click on a suggestion still reaches its row.
    if (focused) setShowSuggestions(true);
    else if (m_showSuggestions) m_hide->start();
  });

  connect(m_places, &TNotifierBase::changed, this, [this] {
    const TGooglePlacesState& places = m_places->state();
    // The dereference of details rests on isSelected().
    if (places.isSelected() && m_options.onPlace) m_options.onPlace(*places.details);
    // Only a search of this field's own typing can fail here: the notifier searches on edits alone.
    if (places.unavailable && m_options.automaticSearch) {
      setUnavailable(true);
      if (m_options.onSearchUnavailable) m_options.onSearchUnavailable();
    } else if (!places.unavailable && (places.isSelected() || !places.suggestions.isEmpty())) {
      // Only a pick or a list with entries withdraws the note; a state with neither leaves it
      // standing.
      setUnavailable(false);
    }
    applyState();
  });
  TWidgetTheme::watch(this, [this] {
    const TColorScheme& scheme = TWidgetTheme::scheme(this);
    // %2, the text colour, serves both the list and its selected row; hover and selection are
    // tints of 8% and 16% opacity.
    m_panel->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; }"
                                          "QListWidget::item { padding: 10px 12px; }"
                                          "QListWidget::item:hover { background: %4; }"
                                          "QListWidget::item:selected { background: %5; color: %2; }")
                               .arg(TWidgetTheme::css(scheme.surface), TWidgetTheme::css(scheme.onSurface),
                                    TWidgetTheme::css(QColor(0x9e, 0x9e, 0x9e)),
                                    TWidgetTheme::css(TWidgetTheme::withOpacity(scheme.onSurface, 0.08)),
                                    TWidgetTheme::css(TWidgetTheme::withOpacity(scheme.primary, 0.16))) +
                           TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(this)));
  });
  // A child that is not hidden explicitly would appear together with its parent. This first pass
  // hides the panel, as m_showSuggestions is still false, and fills it from the notifier's present
  // state.
  applyState();
}

// ~QWidget clears the focus, and the application reports that change while this object is no longer itself.
TLocationTextfield::~TLocationTextfield() { disconnect(m_focusWatch); }

TTextField* TLocationTextfield::field() const { return m_field->field(); }

std::optional<TTranslatable> TLocationTextfield::validate(const QString& text) const {
  // Without an isRequired callback the field is required exactly while it is enabled.
  const bool required = m_options.isRequired ? m_options.isRequired() : m_options.enabled;
  if (required && text.isEmpty()) return TTranslatable(TValidatorStrings::field_required);
  // An optional field left empty passes here, before the length and place rules could object.
  if (text.isEmpty()) return std::nullopt;
  if (auto tooLong = TFormValidators::validateNumberOfCharacters(text, 1, m_options.maxLength)) return tooLong;
  return m_options.placeError ? m_options.placeError() : std::nullopt;
}

// Asks isHidden() rather than isVisible(), so the answer does not depend on whether the
// surrounding form is on screen.
QString TLocationTextfield::unavailableNote() const { return m_note->isHidden() ? QString() : m_note->text(); }

void TLocationTextfield::setUnavailable(bool unavailable) {
  m_note->setVisible(unavailable);
}

void TLocationTextfield::setEnabledFlag(bool enabled) {
  // Stored as well as applied, because validate falls back on this flag.
  m_options.enabled = enabled;
  m_field->field()->setEnabled(enabled);
}

void TLocationTextfield::setAutomaticSearch(bool on) {
  if (m_options.automaticSearch == on) return;
  m_options.automaticSearch = on;
  // Turned on again: the next search tells anew.
  if (on) setUnavailable(false);
  // Switching off hides the panel but keeps m_showSuggestions and the note as they are.
  applyState();
}

bool TLocationTextfield::eventFilter(QObject* watched, QEvent* event) {
  // While the panel is hidden, Escape, Enter and the arrows keep their usual effect.
  if (watched != m_field->field()->lineEdit() || !isPanelVisible()) return QWidget::eventFilter(watched, event);
  const bool press = event->type() == QEvent::KeyPress;
  // Escape closes the list, not the page or dialog around the field.
  if (event->type() == QEvent::ShortcutOverride || press) {
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyEvent->key();
    // The keypad flag is ignored, so Enter on the number block counts; with Shift, Ctrl or Alt the
    // key goes its normal way.
    const bool plain = (keyEvent->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) == Qt::NoModifier;
    const bool handled = key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Escape ||
                         ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_panel->currentRow() >= 0);
    if (!plain || !handled) return QWidget::eventFilter(watched, event);
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead of
    // triggering a shortcut. The action itself waits for that press, so it runs once.
    event->accept();
    if (press) handleListKey(key);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Moves without wrapping round: with three rows, Down leads from no row (-1) to 0, 1 and 2 and
// then stays at 2, while Up from -1 or 0 gives 0. eventFilter calls this only while the panel
// shows.
void TLocationTextfield::handleListKey(int key) {
  const int rows = m_panel->count();
  const int row = m_panel->currentRow();
  switch (key) {
    case Qt::Key_Down: m_panel->setCurrentRow(row < 0 ? 0 : std::min(row + 1, rows - 1)); break;
    case Qt::Key_Up: m_panel->setCurrentRow(row <= 0 ? 0 : row - 1); break;
    case Qt::Key_Escape: setShowSuggestions(false); break;
    default: m_places->onSelected(row); break;  // Enter on the highlighted row
  }
}

bool TLocationTextfield::isPanelVisible() const { return !m_panel->isHidden(); }

void TLocationTextfield::setShowSuggestions(bool show) {
  // Typing asks for the list at every edit; without this return each one would run applyState
  // again.
  if (m_showSuggestions == show) return;
  m_showSuggestions = show;
  applyState();
}

void TLocationTextfield::applyState() {
  const QList<TPlaceSuggestion>& suggestions = m_places->state().suggestions;
  const bool visible = m_options.automaticSearch && !suggestions.isEmpty() && m_showSuggestions;
  QStringList texts;
  for (const auto& s : suggestions) texts << s.text;
  QStringList shown;
  for (int i = 0; i < m_panel->count(); ++i) shown << m_panel->item(i)->text();
  // An unchanged list is left alone, since clear() would lose the highlighted row.
  if (shown != texts) {
    m_panel->clear();
    m_panel->addItems(texts);
  }
  m_panel->setVisible(visible);
  if (visible && !m_scrollPending) {
    m_scrollPending = true;
    QPointer<TLocationTextfield> self(this);
    // The delay lets the layout take in the panel before positions are measured. m_scrollPending
    // folds the calls made meanwhile into one scroll.
    QTimer::singleShot(50, this, [self] {
      if (!self) return;
      self->scrollIntoView();
      self->m_scrollPending = false;
    });
  }
}

void TLocationTextfield::scrollIntoView() {
  QScrollArea* area = m_options.scrollArea;
  if (!area || !area->widget() || !isVisible()) return;
  // The field's top at a tenth of the visible height.
  const int top = mapTo(area->widget(), QPoint(0, 0)).y();
  // With a viewport 500 high, a field at 600 scrolls to 550; one at 30 would give -20 and is held
  // at 0. The bar's maximum is the upper bound.
  const int target = std::clamp(top - area->viewport()->height() / 10, 0, area->verticalScrollBar()->maximum());
  // No start value is set, so the movement begins where the bar stands. The scroll area owns the
  // animation and takes it along if it is destroyed first.
  auto* animation = new QPropertyAnimation(area->verticalScrollBar(), "value", area);
  animation->setDuration(300);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  animation->setEndValue(target);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}
