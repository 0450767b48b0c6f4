/*
 * Edits one announcement: settings, audience and content in fields, with a preview of the texts
 * and of the users reached. Values travel as a TAnnouncementForm: setForm writes one into the
 * widgets, form() reads it back, and its record() is what the audience query and save() use. The
 * constructor builds the widgets, arranges them, fills in defaults and, given an id, loads the
 * stored row over them. m_loaded and m_busy together decide whether saving is possible. arrange()
 * moves the same widgets between a narrow and a wide layout whenever the measured room calls for
 * it.
 */
#include "features/admin/ui/pages/remote_messages/remote_messages_upsert.page.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"
#include "core/utils/timer.h"
#include "features/admin/ui/pages/remote_messages/remote_message_preview.widget.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/admin/ui/widgets/date_time_field.widget.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

constexpr int kFormMaximumWidth = 1400;
constexpr int kFormPreferredHeight = 4000;  // more than any window: the frame's room decides
constexpr int kPreviewDelayMs = 500;
// The widths of the fields' and the previews' columns side by side.
constexpr int kFieldsShare = 3;
constexpr int kPreviewShare = 2;

// The box writes the choice into target by reference, so target must live as long as the box; the
// page passes its own members. The box starts on the first value and does not read target, which
// is why setForm sets both. The list must not be empty, as its first value also replaces an empty
// choice.
TDropdownButton* choiceBox(const QStringList& values, QString& target) {
  QList<TDropdownItem> items;
  for (const QString& value : values) items.append({value, adminText(value)});
  return new TDropdownButton({.items = items, .value = values.first(), .onChanged = [&target, fallback = values.first()](const QVariant& v) {
                                target = v.toString().isEmpty() ? fallback : v.toString();
                              },
                              .expanded = true});
}

QWidget* captioned(const QString& caption, QWidget* box) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new TText(adminText(caption), TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant()));
  column->addWidget(box);
  return holder;
}

// Side by side on wide layouts, one below the other on narrow ones (the form sets the direction).
QWidget* row(const QList<QWidget*>& children, QList<QBoxLayout*>& rows) {
  auto* holder = new QWidget;
  auto* line = new QBoxLayout(QBoxLayout::TopToBottom, holder);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  for (QWidget* child : children) line->addWidget(child, 1);
  // Remembered for later: arrange() turns the direction of these lines, and sideBySideWidth()
  // measures them.
  rows.append(line);
  return holder;
}

// The width of the widgets side by side.
int lineWidth(const QList<QWidget*>& widgets, int spacing) {
  // Two widgets of 100 and 150 with a spacing of 12 need 250 + 12 = 262. A hidden widget adds
  // neither width nor gap, and with none left the gap count stays at 0 instead of going to -1.
  int width = 0, shown = 0;
  for (const QWidget* widget : widgets) {
    // isHidden() asks whether the widget itself was hidden; isVisible() would also be false for
    // all of them before the window is shown.
    if (widget->isHidden()) continue;
    // A minimum width set by hand can exceed the one the widget works out for itself, so the
    // larger counts.
    width += qMax(widget->minimumSizeHint().width(), widget->minimumWidth());
    ++shown;
  }
  return width + spacing * qMax(0, shown - 1);
}

// The margins and frames around the widget inside `column`, left and right together.
int insetIn(const QWidget* widget, const QWidget* column) {
  // Climbs from the parent up to and including the column. A line placed directly in the settings
  // passes its holder with no margins, the settings with 20 + 20 and the list content with none,
  // which makes 40.
  int inset = 0;
  for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    if (up->layout()) inset += up->layout()->contentsMargins().left() + up->layout()->contentsMargins().right();
    if (const auto* frame = qobject_cast<const QFrame*>(up)) inset += 2 * frame->frameWidth();
    if (up == column) break;
  }
  return inset;
}

// The holder's children placed anew in a grid.
QGridLayout* freshGrid(QWidget* holder) {
  // Deleting a layout leaves its widgets alive as children of the holder, so the caller can add
  // the same ones to the new grid.
  delete holder->layout();
  auto* grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  return grid;
}

TText* heading(const QString& text) { return new TText(adminText(text), TText::role(&TTextTheme::titleMedium)); }

// A framed box in one colour of the theme with its children in a column.
class TAnnouncementBox : public QFrame {
 public:
  // The style is tied to the object name, so that the border does not spread to the fields inside.
  // The children become owned by the box through its layout.
  TAnnouncementBox(const QColor& color, const QList<QWidget*>& children) {
    setObjectName(QStringLiteral("announcementBox"));
    setStyleSheet(QStringLiteral("#announcementBox { border: 1px solid %1; border-radius: 8px; }").arg(color.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    for (QWidget* child : children) column->addWidget(child);
  }
};

}  // namespace

// The audience repository is made from the backend of m_repository, so that member has to be
// initialised first. A new announcement counts as loaded at once; with an id, m_loaded stays false
// until the stored row has arrived.
TAdminRemoteMessageFormPage::TAdminRemoteMessageFormPage(std::optional<QString> id, std::shared_ptr<TRemoteMessagesAdminRepository> repository,
                                                         QWidget* parent)
    : QWidget(parent),
      m_id(std::move(id)),
      m_repository(repository ? std::move(repository)
                              : std::make_shared<TRemoteMessagesAdminRepository>(requireGlobalContainer().readShared(supabaseDataSourceProvider))),
      m_audience(std::make_shared<TAnnouncementAudienceRepository>(m_repository->backend())),
      m_loaded(!m_id) {
  const TAnnouncementForm fresh;
  m_level = fresh.level;
  m_presentation = fresh.presentation;
  m_logic = fresh.logic;

  auto* settings = new QWidget;
  auto* column = new QVBoxLayout(settings);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);
  column->addWidget(heading(QStringLiteral("Settings")));
  m_levelBox = choiceBox({QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("error")}, m_level);
  m_presentationBox = choiceBox({QStringLiteral("snackbar"), QStringLiteral("dialog"), QStringLiteral("banner")}, m_presentation);
  column->addWidget(row({captioned(QStringLiteral("Level"), m_levelBox), captioned(QStringLiteral("Presentation"), m_presentationBox),
                         addField(QStringLiteral("priority"), QStringLiteral("Priority"))}, m_rows));
  m_flags = new QWidget;
  // Each pair holds the address of a member pointer, through which the loop stores the new check
  // box. The boxes get m_flags as parent but no place in it yet; arrange() puts them into a grid.
  for (auto [box, label] : {std::pair{&m_active, "Active"}, std::pair{&m_blocking, "Blocking"},
                            std::pair{&m_repeat, "Repeat on startup"}, std::pair{&m_immediately, "Show immediately"}}) {
    *box = new QCheckBox(QString::fromLatin1(label), m_flags);
  }
  connect(m_blocking, &QCheckBox::toggled, this, [this] { updateWarning(); });
  column->addWidget(m_flags);
  const auto buildCheck = [](const QString& t) { return TAnnouncementChecks::buildNumber(t); };
  const auto linkCheck = [](const QString& t) { return TAnnouncementChecks::link(t); };
  // The two date fields are not entered in m_fields, so form() and setForm() treat them separately
  // from the keyed text fields.
  m_startAt = new TAdminDateTimeField(QStringLiteral("Start at (UTC ISO8601)"));
  m_endAt = new TAdminDateTimeField(QStringLiteral("End at (UTC ISO8601)"));
  column->addWidget(row({m_startAt, m_endAt}, m_rows));
  column->addWidget(row({addField(QStringLiteral("minAppVersion"), QStringLiteral("Min app version")),
                         addField(QStringLiteral("maxAppVersion"), QStringLiteral("Max app version"))}, m_rows));
  column->addWidget(row({addField(QStringLiteral("minBuild"), QStringLiteral("Min build"), buildCheck),
                         addField(QStringLiteral("maxBuild"), QStringLiteral("Max build"), buildCheck)}, m_rows));
  column->addWidget(addField(QStringLiteral("platforms"), QStringLiteral("Platforms (comma separated)")));
  column->addWidget(row({addField(QStringLiteral("dedupKey"), QStringLiteral("Dedup key")),
                         addField(QStringLiteral("revision"), QStringLiteral("Revision"))}, m_rows));

  column->addWidget(heading(QStringLiteral("Audience")));
  column->addWidget(new TAnnouncementBox(QColor(0x2e, 0x7d, 0x32),
                                         {new TText(adminText(QStringLiteral("⊕ Include Users")), TText::role(&TTextTheme::titleSmall)),
                                          addField(QStringLiteral("includeRoles"), QStringLiteral("Roles (comma separated)")),
                                          addField(QStringLiteral("includeUserIds"), QStringLiteral("User IDs (comma separated)"))}));
  column->addWidget(new TAnnouncementBox(QColor(0xc6, 0x28, 0x28),
                                         {new TText(adminText(QStringLiteral("⊖ Exclude Users")), TText::role(&TTextTheme::titleSmall)),
                                          addField(QStringLiteral("excludeRoles"), QStringLiteral("Roles (comma separated)")),
                                          addField(QStringLiteral("excludeUserIds"), QStringLiteral("User IDs (comma separated)"))}));
  m_logicBox = choiceBox({QStringLiteral("any"), QStringLiteral("all")}, m_logic);
  // Wrapped: unwrapped, its long lines would make the whole form wider than a phone.
  auto* logicHelp = new TText(adminText(QStringLiteral("• \"any\": User must match at least one include condition\n"
                                                       "• \"all\": User must match all include conditions")),
                              TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant());
  // Its lines would otherwise count in full towards the minimum width of the settings column.
  logicHelp->setWordWrap(true);
  column->addWidget(new TAnnouncementBox(QColor(0x15, 0x65, 0xc0), {captioned(QStringLiteral("Matching Logic"), m_logicBox), logicHelp}));

  column->addWidget(heading(QStringLiteral("Content")));
  // The prefix and the suffix make the key: "en" and "CtaUrl" become "enCtaUrl". form() and
  // setForm() look the fields up under the same keys, so a changed suffix has to be changed there
  // too.
  for (const auto& [prefix, title] : {std::pair{"en", "🇺🇸 English"}, std::pair{"de", "🇩🇪 German"}}) {
    const QString p = QString::fromLatin1(prefix);
    column->addWidget(new TAnnouncementBox(
        QColor(0x75, 0x75, 0x75),
        {new TText(adminText(QString::fromUtf8(title)), TText::role(&TTextTheme::titleSmall)),
         addField(p + QStringLiteral("Title"), QStringLiteral("Title")),
         addField(p + QStringLiteral("Body"), QStringLiteral("Body (Markdown)"), {}, 6),
         row({addField(p + QStringLiteral("CtaLabel"), QStringLiteral("CTA Label")),
              addField(p + QStringLiteral("CtaUrl"), QStringLiteral("CTA URL"), linkCheck)}, m_rows)}));
    // The warning depends on the links as well as on the blocking box, so an edit of either link
    // checks it again.
    connect(m_fields.value(p + QStringLiteral("CtaUrl")), &TTextField::textChanged, this, [this] { updateWarning(); });
  }

  m_warning = new TText(adminText(QStringLiteral("A blocking announcement without a link cannot be closed by its users.")),
                        TText::role(&TTextTheme::bodyMedium), [](const TThemeData& t) { return t.colorScheme.error; });
  m_warning->setObjectName(QStringLiteral("blockingWarning"));
  m_warning->setWordWrap(true);
  column->addWidget(m_warning);
  m_buttons = new QWidget;
  m_refreshButton = new TDialogButton(
      {.plainLabel = QStringLiteral("Refresh Users"), .onPressed = [this] { loadTargetUsers(); }, .outlined = true}, m_buttons);
  m_cancelButton = new TDialogButton(
      {.label = TTranslatable(TGeneralStrings::cancel), .onPressed = [this] { TDialog::close(this); }, .outlined = true}, m_buttons);
  m_saveButton = new TDialogButton({.plainLabel = QStringLiteral("Save"), .onPressed = [this] { save(); }}, m_buttons);

  m_preview = new TRemoteMessagePreview;
  m_previewColumn = new QWidget;
  auto* previewLayout = new QVBoxLayout(m_previewColumn);
  previewLayout->setContentsMargins(20, 16, 20, 16);
  previewLayout->setSpacing(12);
  previewLayout->addWidget(m_preview);
  previewLayout->addWidget(m_buttons);
  previewLayout->addStretch();

  // The fields scroll in the first column; the previews follow them there or scroll in a column of their own.
  m_listContent = new QWidget;
  m_list = new QVBoxLayout(m_listContent);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->addWidget(settings);
  m_list->addStretch();
  m_listScroll = adminScrollArea(m_listContent);
  m_previewScroll = adminScrollArea(m_previewColumn);
  m_columns = new QWidget;
  auto* sideBySide = new QHBoxLayout(m_columns);
  sideBySide->setContentsMargins(0, 0, 0, 0);
  sideBySide->setSpacing(0);
  sideBySide->addWidget(m_listScroll, kFieldsShare);
  sideBySide->addWidget(m_previewScroll, kPreviewShare);
  auto* loading = new QWidget;
  (new QVBoxLayout(loading))->addWidget(new TLoadingIndicator, 0, Qt::AlignCenter);
  auto* body = new QWidget;
  m_stack = new QStackedLayout(body);
  // The order matters: setBusy() picks the columns as index 0 and the loading view as index 1.
  m_stack->addWidget(m_columns);
  m_stack->addWidget(loading);
  m_scaffold = new TAppScaffold({.primary = false, .title = adminText(titleText()), .body = body, .onBack = [this] { TDialog::close(this); }});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scaffold);
  // The layout follows the room the form has at any time, not only when it opened.
  arrange(false);
  // Installed after the first arrange(), because the filter measures the flag and button grids,
  // which that call creates.
  m_columns->installEventFilter(this);
  m_listContent->installEventFilter(this);
  m_previewColumn->installEventFilter(this);

  // Fills in the defaults before the preview timer is connected below, so this does not start it.
  // The user query that follows reads the audience from these fields.
  setForm(fresh);
  loadTargetUsers();
  // The content preview follows the four previewed fields at most once per half second of typing.
  m_previewTimer = new TTimer(this);
  m_previewTimer->setSingleShot(true);
  m_previewTimer->setInterval(kPreviewDelayMs);
  connect(m_previewTimer, &TTimer::timeout, this, [this] { m_preview->showContent(form()); });
  for (const char* key : {"enTitle", "enBody", "deTitle", "deBody"}) {
    connect(m_fields.value(QLatin1String(key)), &TTextField::textChanged, m_previewTimer, [this] { m_previewTimer->start(); });
  }
  // Comes after the defaults, which the stored row is then laid over.
  if (m_id) loadExisting();
  // Applies the state as it stands: after loadExisting() has begun, the loading view stays up; for
  // a new announcement this brings up the fields and enables Save.
  setBusy(m_busy);
}

// Asks for as much as the form can use; showRemoteMessageForm limits the width to the same
// maximum.
QSize TAdminRemoteMessageFormPage::sizeHint() const { return {kFormMaximumWidth, kFormPreferredHeight}; }

// Watches the columns and the contents of both scroll areas. A resize of the columns or a layout
// request from any of the three checks the layout again, while a resize of a content widget only
// keeps the focus in view. arrange() returns at once when the mode stays the same, so the layout
// requests its own moves cause do not move the widgets again.
bool TAdminRemoteMessageFormPage::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Resize && type != QEvent::LayoutRequest) return QWidget::eventFilter(watched, event);
  // A new width, or new widths of what the columns hold (another language or theme).
  if (watched == m_columns || type == QEvent::LayoutRequest) arrange(m_columns->width() >= sideBySideWidth());
  // A column laid out anew keeps the field being typed in in view.
  QWidget* focused = QApplication::focusWidget();
  // Applies only when the focus lies inside the column that changed, so that a change in one
  // column does not scroll the other. The cast holds because the filter is installed on widgets
  // alone.
  if (watched != m_columns && focused && static_cast<QWidget*>(watched)->isAncestorOf(focused)) {
    // Every scroll area between the field and the page is asked in turn. The climb ends at the
    // page, so the watched column must be inside it.
    for (QWidget* up = focused->parentWidget(); up != this; up = up->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(focused);
  }
  return QWidget::eventFilter(watched, event);
}

// The widths of both columns' widest lines when side by side, each with a scroll bar, in their shares.
int TAdminRemoteMessageFormPage::sideBySideWidth() const {
  // Finds the widest line of fields. The same widgets are measured whichever layout is active, as
  // if they stood side by side, so that the narrow form can tell when it may become wide.
  int fields = 0;
  for (QBoxLayout* line : m_rows) {
    QList<QWidget*> widgets;
    for (int i = 0; i < line->count(); ++i) widgets << line->itemAt(i)->widget();
    fields = qMax(fields, lineWidth(widgets, line->spacing()) + insetIn(widgets.first(), m_listContent));
  }
  // arrange() must have run before, since it gives m_flags and m_buttons the grids assumed here.
  const auto* flagGrid = static_cast<QGridLayout*>(m_flags->layout());
  fields = qMax(fields, lineWidth({m_active, m_blocking, m_repeat, m_immediately}, flagGrid->horizontalSpacing()) +
                            insetIn(m_active, m_listContent));
  const auto* buttonGrid = static_cast<QGridLayout*>(m_buttons->layout());
  const int preview = lineWidth({m_refreshButton, m_cancelButton, m_saveButton}, buttonGrid->horizontalSpacing()) +
                      insetIn(m_saveButton, m_previewColumn);
  const int bar = m_listScroll->verticalScrollBar()->sizeHint().width();
  constexpr int kShares = kFieldsShare + kPreviewShare;
  // Each column gets only its share of the total, so its need is scaled up: 620 for the fields
  // takes 620 * 5 / 3 = 1033, and 380 for the preview takes 380 * 5 / 2 = 950. The larger counts,
  // and the added 5 makes up for the rounding: 3/5 of 1033 is just under 620, 3/5 of 1038 is above
  // it.
  return qMax((fields + bar) * kShares / kFieldsShare, (preview + bar) * kShares / kPreviewShare) + kShares;
}

// Moves the same widgets into the other layout, so that what was typed, the focus and the previews stay.
void TAdminRemoteMessageFormPage::arrange(bool wide) {
  // The constructor's first call with false must get past this line, since it creates the grids
  // and moves the preview; m_wide must therefore not start out equal to false.
  if (m_wide == wide) return;
  m_wide = wide;
  // Moving a widget to another parent takes its focus away, so it is noted here and given back at
  // the end. Focus outside this page is left alone.
  QPointer<QWidget> focused = QApplication::focusWidget();
  if (!isAncestorOf(focused)) focused = nullptr;
  for (QBoxLayout* line : std::as_const(m_rows)) {
    line->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, fields of different heights line up at their top edges; stacked, the default
    // alignment returns.
    for (int i = 0; i < line->count(); ++i) line->setAlignment(line->itemAt(i)->widget(), wide ? Qt::AlignTop : Qt::Alignment());
  }
  // Check boxes: one line when wide, two by two when narrow.
  QGridLayout* flags = freshGrid(m_flags);
  // The fourth box has index 3: wide, it goes to row 0 and column 3; narrow, to row 3 / 2 = 1 and
  // column 3 % 2 = 1.
  int index = 0;
  for (QCheckBox* box : {m_active, m_blocking, m_repeat, m_immediately}) {
    flags->addWidget(box, wide ? 0 : index / 2, wide ? index : index % 2);
    ++index;
  }
  // The first column after the boxes takes the spare width, which keeps the boxes together on the
  // left.
  flags->setColumnStretch(wide ? 4 : 2, 1);
  // Buttons right-aligned; "Refresh Users" goes on a line of its own when narrow.
  QGridLayout* buttons = freshGrid(m_buttons);
  buttons->setSpacing(12);  // the preview column's
  // Column 0 stays empty and stretches, pushing the buttons to the right.
  buttons->setColumnStretch(0, 1);
  // Wide, the buttons take columns 1, 2 and 3 of one row. Narrow, this one spans columns 1 and 2,
  // above Cancel and Save in the second row.
  buttons->addWidget(m_refreshButton, 0, 1, 1, wide ? 1 : 2, Qt::AlignRight);
  buttons->addWidget(m_cancelButton, wide ? 0 : 1, wide ? 2 : 1);
  buttons->addWidget(m_saveButton, wide ? 0 : 1, wide ? 3 : 2);
  // The previews beside the fields, each column scrolling on its own; or below them in one scrolling list.
  if (wide && m_previewScroll->widget() != m_previewColumn) {
    // Taken out of the list first; setWidget() then makes the scroll area the new owner of the
    // column.
    m_list->removeWidget(m_previewColumn);
    m_previewScroll->setWidget(m_previewColumn);
  } else if (!wide && m_previewScroll->widget() == m_previewColumn) {
    // takeWidget() hands the column back without deleting it. In the list it goes to index 1,
    // after the settings and before the stretch that fills the rest.
    m_previewScroll->takeWidget();
    m_list->insertWidget(1, m_previewColumn);
  }
  // Hidden, the scroll area takes no part in the row, and the list gets the full width.
  m_previewScroll->setVisible(wide);
  // A widget that changes its parent is hidden by Qt and has to be shown again.
  m_previewColumn->show();
  // A widget of the moved preview column loses the focus on the way.
  if (focused) focused->setFocus(Qt::OtherFocusReason);
}

void TAdminRemoteMessageFormPage::loadTargetUsers() {
  // Numbers this query. When "Refresh Users" is pressed during run 1, the counter becomes 2, and
  // the answer of run 1 no longer matches and is dropped, leaving the indicator up until run 2
  // answers.
  const int run = ++m_targetRun;
  m_loadingTargetUsers = true;
  m_preview->showTargetUsers(true, m_targetUsers);
  // Taken from the same record that save() stores, so the users shown follow the audience as it
  // would be written, including edits not yet saved.
  const QVariantMap audience = form().record().value(QStringLiteral("audience")).toMap();
  // Runs may finish in any order: only the newest one's answer is for the audience in the fields.
  continueWhileAlive(m_audience->targetUsers(audience), this, [this, run](const QList<TTargetUser>& users) {
    if (run != m_targetRun) return;
    m_targetUsers = users;
    m_loadingTargetUsers = false;
    m_preview->showTargetUsers(false, m_targetUsers);
  });
}

// The key serves as the object name for finding the widget and as the entry in m_fields for
// reading and writing it, so it must be unique. A field given a check also joins m_checkedFields,
// the list that save() goes through; without one its validator stays empty.
TTextField* TAdminRemoteMessageFormPage::addField(const QString& key, const QString& label,
                                                  std::function<std::optional<QString>(const QString&)> check, int lines) {
  TTextField::Validator validator;
  if (check) {
    // The check returns a message for a bad text and nothing for a good one; the validator only
    // wraps that message for the field.
    validator = [check](const QString& text) -> std::optional<TTranslatable> {
      if (auto message = check(text)) return adminText(*message);
      return std::nullopt;
    };
  }
  auto* field = new TTextField({.label = adminText(label), .border = TTextField::Border::outlined, .validator = validator, .maxLines = lines});
  field->setObjectName(key);
  m_fields.insert(key, field);
  if (check) m_checkedFields.append(field);
  return field;
}

TTextField* TAdminRemoteMessageFormPage::field(const QString& key) const { return m_fields.value(key); }

// The counterpart of setForm(): a value added to one needs its line in the other, or it is lost
// between loading and saving.
TAnnouncementForm TAdminRemoteMessageFormPage::form() const {
  // An unknown key would give a null field, which is used here without a test, so the names must
  // match those passed to addField.
  const auto text = [this](const char* key) { return m_fields.value(QLatin1String(key))->text(); };
  TAnnouncementForm f;
  f.level = m_level;
  f.presentation = m_presentation;
  f.logic = m_logic;
  f.active = m_active->isChecked();
  f.blocking = m_blocking->isChecked();
  f.repeatOnStartup = m_repeat->isChecked();
  f.showImmediately = m_immediately->isChecked();
  f.priority = text("priority");
  f.startAt = m_startAt->text();
  f.endAt = m_endAt->text();
  f.minAppVersion = text("minAppVersion");
  f.maxAppVersion = text("maxAppVersion");
  f.minBuild = text("minBuild");
  f.maxBuild = text("maxBuild");
  f.platforms = text("platforms");
  f.dedupKey = text("dedupKey");
  f.revision = text("revision");
  f.includeRoles = text("includeRoles");
  f.includeUserIds = text("includeUserIds");
  f.excludeRoles = text("excludeRoles");
  f.excludeUserIds = text("excludeUserIds");
  f.enTitle = text("enTitle");
  f.enBody = text("enBody");
  f.enCtaLabel = text("enCtaLabel");
  f.enCtaUrl = text("enCtaUrl");
  f.deTitle = text("deTitle");
  f.deBody = text("deBody");
  f.deCtaLabel = text("deCtaLabel");
  f.deCtaUrl = text("deCtaUrl");
  return f;
}

void TAdminRemoteMessageFormPage::setForm(const TAnnouncementForm& f) {
  const auto set = [this](const char* key, const QString& value) { m_fields.value(QLatin1String(key))->setText(value); };
  // A stored choice outside the offered items is kept as it is and written back unchanged.
  const QString level = f.level, presentation = f.presentation, logic = f.logic;
  m_levelBox->setValue(level);
  m_presentationBox->setValue(presentation);
  m_logicBox->setValue(logic);
  // Set after the boxes, so that the form's values stand whatever the boxes' onChanged may have
  // written into these members meanwhile.
  m_level = level;
  m_presentation = presentation;
  m_logic = logic;
  m_active->setChecked(f.active);
  m_blocking->setChecked(f.blocking);
  m_repeat->setChecked(f.repeatOnStartup);
  m_immediately->setChecked(f.showImmediately);
  set("priority", f.priority);
  m_startAt->setText(f.startAt);
  m_endAt->setText(f.endAt);
  set("minAppVersion", f.minAppVersion);
  set("maxAppVersion", f.maxAppVersion);
  set("minBuild", f.minBuild);
  set("maxBuild", f.maxBuild);
  set("platforms", f.platforms);
  set("dedupKey", f.dedupKey);
  set("revision", f.revision);
  set("includeRoles", f.includeRoles);
  set("includeUserIds", f.includeUserIds);
  set("excludeRoles", f.excludeRoles);
  set("excludeUserIds", f.excludeUserIds);
  set("enTitle", f.enTitle);
  set("enBody", f.enBody);
  set("enCtaLabel", f.enCtaLabel);
  set("enCtaUrl", f.enCtaUrl);
  set("deTitle", f.deTitle);
  set("deBody", f.deBody);
  set("deCtaLabel", f.deCtaLabel);
  set("deCtaUrl", f.deCtaUrl);
  // The signals that update the warning depend on something changing; this call settles it even
  // when the new values equal the old ones.
  updateWarning();
}

// After a failed load m_loaded stays false, which keeps the defaults in the fields from being
// written over the stored row.
bool TAdminRemoteMessageFormPage::canSave() const { return m_loaded && !m_busy; }

QString TAdminRemoteMessageFormPage::titleText() const {
  return m_id ? QStringLiteral("Edit Announcement") : QStringLiteral("Create Announcement");
}

// Asks for the warning's own hidden flag, so the answer is right even while the page itself is not
// on screen.
bool TAdminRemoteMessageFormPage::blockingWarningShown() const { return !m_warning->isHidden(); }

// Reads the whole form and therefore needs all fields to exist, though only a few of them matter
// here.
void TAdminRemoteMessageFormPage::updateWarning() { m_warning->setVisible(form().blocksWithoutLink()); }

// The text follows m_id, so this is called after a first save has set it. A title widget of
// another type is left unchanged.
void TAdminRemoteMessageFormPage::updateTitle() {
  if (auto* title = qobject_cast<TText*>(m_scaffold->appBar()->title())) title->setTranslatable(adminText(titleText()));
}

void TAdminRemoteMessageFormPage::setBusy(bool busy) {
  m_busy = busy;
  m_stack->setCurrentIndex(busy ? 1 : 0);
  // Worked out from m_busy and m_loaded, so both must have their new values before this runs;
  // loadExisting() sets m_loaded first for that reason.
  m_saveButton->setEnabled(canSave());
}

void TAdminRemoteMessageFormPage::loadExisting() {
  setBusy(true);
  // The repository and the id are copied into the call, so that it does not depend on the page
  // while it runs.
  auto row = msgService().tryCallAsync([repository = m_repository, id = *m_id] { return repository->getById(id); });
  continueWhileAlive(row, this, [this](const std::optional<QVariantMap>& stored) {
    // Without a row the fields come back with the defaults, but m_loaded stays false and Save
    // stays disabled.
    if (stored) {
      // Starts from the present form, so anything that load() does not set keeps its value.
      TAnnouncementForm f = form();
      f.load(*stored);
      setForm(f);
      // Shows the stored content at once instead of waiting for the typing delay.
      m_preview->showContent(form());
      m_loaded = true;
      // The audience has just changed; this run also outdates the one the constructor started with
      // the defaults.
      loadTargetUsers();
    }
    setBusy(false);
  });
}

void TAdminRemoteMessageFormPage::save() {
  if (!canSave()) return;
  bool valid = true;
  // validate() stands first so that it runs for every checked field and each can show its message;
  // with valid first, the checks would stop after the first bad field.
  for (TTextField* checked : m_checkedFields) valid = checked->validate() && valid;
  if (!valid) return;
  // Read before the call starts, so the record holds what was just checked.
  const QVariantMap record = form().record();
  setBusy(true);
  auto stored = msgService().tryCallAsync(
      [repository = m_repository, id = m_id, record] { return id ? repository->update(*id, record) : repository->create(record); },
      {.reportToSentry = true});
  continueWhileAlive(stored, this, [this](const std::optional<QVariantMap>& row) {
    if (row) {
      // Further saves edit the row just inserted instead of adding another.
      if (!m_id) {
        const QString id = row->value(QStringLiteral("id")).toString();
        // An empty id is not taken over, as m_id with any value means "edit this row".
        if (!id.isEmpty()) m_id = id;
        updateTitle();
      }
      msgService().sendInfo(adminText(QStringLiteral("Remote message saved successfully")), TMessageType::toast);
      // Brings the fields back before closing, for the case that the page is not shown as a dialog
      // and stays open.
      setBusy(false);
      // Shown as a dialog, the form is done: it closes and the list behind loads the saved row.
      TDialog::close(this, m_id ? QVariant(*m_id) : QVariant());
      return;
    }
    // After a failure the fields return with everything that was typed, and Save can be pressed
    // again.
    setBusy(false);
  });
}

// Completes with the row's id after a save. The width is capped while the height is left open, so
// the form can use all the height the window offers.
QFuture<QVariant> showRemoteMessageForm(QWidget* context, std::optional<QString> id) {
  return TDialog::show(context, [id] { return new TAdminRemoteMessageFormPage(id); }, QSize(kFormMaximumWidth, QWIDGETSIZE_MAX));
}
