#include "features/admin/ui/pages/remote_messages/remote_messages_upsert.page.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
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

QWidget* row(const QList<QWidget*>& children) {
  auto* holder = new QWidget;
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  for (QWidget* child : children) line->addWidget(child, 1, Qt::AlignTop);
  return holder;
}

TText* heading(const QString& text) { return new TText(adminText(text), TText::role(&TTextTheme::titleMedium)); }

// A framed box in one colour of the theme with its children in a column.
class TAnnouncementBox : public QFrame {
 public:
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

TAdminRemoteMessageFormPage::TAdminRemoteMessageFormPage(std::optional<QString> id, std::shared_ptr<TRemoteMessagesAdminRepository> repository,
                                                         QWidget* parent)
    : QWidget(parent),
      m_id(std::move(id)),
      m_repository(repository ? std::move(repository)
                              : std::make_shared<TRemoteMessagesAdminRepository>(requireGlobalContainer().readShared(supabaseDataSourceProvider))),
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
                         addField(QStringLiteral("priority"), QStringLiteral("Priority"))}));
  auto* flags = new QWidget;
  auto* flagRow = new QHBoxLayout(flags);
  flagRow->setContentsMargins(0, 0, 0, 0);
  for (auto [box, label] : {std::pair{&m_active, "Active"}, std::pair{&m_blocking, "Blocking"},
                            std::pair{&m_repeat, "Repeat on startup"}, std::pair{&m_immediately, "Show immediately"}}) {
    *box = new QCheckBox(QString::fromLatin1(label));
    flagRow->addWidget(*box);
  }
  flagRow->addStretch();
  connect(m_blocking, &QCheckBox::toggled, this, [this] { updateWarning(); });
  column->addWidget(flags);
  const auto momentCheck = [](const QString& t) { return TAnnouncementChecks::moment(t); };
  const auto buildCheck = [](const QString& t) { return TAnnouncementChecks::buildNumber(t); };
  const auto linkCheck = [](const QString& t) { return TAnnouncementChecks::link(t); };
  column->addWidget(row({addField(QStringLiteral("startAt"), QStringLiteral("Start at (UTC ISO8601)"), momentCheck),
                         addField(QStringLiteral("endAt"), QStringLiteral("End at (UTC ISO8601)"), momentCheck)}));
  column->addWidget(row({addField(QStringLiteral("minAppVersion"), QStringLiteral("Min app version")),
                         addField(QStringLiteral("maxAppVersion"), QStringLiteral("Max app version"))}));
  column->addWidget(row({addField(QStringLiteral("minBuild"), QStringLiteral("Min build"), buildCheck),
                         addField(QStringLiteral("maxBuild"), QStringLiteral("Max build"), buildCheck)}));
  column->addWidget(addField(QStringLiteral("platforms"), QStringLiteral("Platforms (comma separated)")));
  column->addWidget(row({addField(QStringLiteral("dedupKey"), QStringLiteral("Dedup key")),
                         addField(QStringLiteral("revision"), QStringLiteral("Revision"))}));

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
  column->addWidget(new TAnnouncementBox(
      QColor(0x15, 0x65, 0xc0),
      {captioned(QStringLiteral("Matching Logic"), m_logicBox),
       new TText(adminText(QStringLiteral("• \"any\": User must match at least one include condition\n"
                                          "• \"all\": User must match all include conditions")),
                 TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant())}));

  column->addWidget(heading(QStringLiteral("Content")));
  for (const auto& [prefix, title] : {std::pair{"en", "🇺🇸 English"}, std::pair{"de", "🇩🇪 German"}}) {
    const QString p = QString::fromLatin1(prefix);
    column->addWidget(new TAnnouncementBox(
        QColor(0x75, 0x75, 0x75),
        {new TText(adminText(QString::fromUtf8(title)), TText::role(&TTextTheme::titleSmall)),
         addField(p + QStringLiteral("Title"), QStringLiteral("Title")),
         addField(p + QStringLiteral("Body"), QStringLiteral("Body (Markdown)"), {}, 6),
         row({addField(p + QStringLiteral("CtaLabel"), QStringLiteral("CTA Label")),
              addField(p + QStringLiteral("CtaUrl"), QStringLiteral("CTA URL"), linkCheck)})}));
    connect(m_fields.value(p + QStringLiteral("CtaUrl")), &TTextField::textChanged, this, [this] { updateWarning(); });
  }

  m_warning = new TText(adminText(QStringLiteral("A blocking announcement without a link cannot be closed by its users.")),
                        TText::role(&TTextTheme::bodyMedium), [](const TThemeData& t) { return t.colorScheme.error; });
  m_warning->setObjectName(QStringLiteral("blockingWarning"));
  column->addWidget(m_warning);
  auto* cancel = new TDialogButton({.label = TTranslatable(TGeneralStrings::cancel), .onPressed = [this] { TDialog::close(this); }, .outlined = true});
  m_saveButton = new TDialogButton({.plainLabel = QStringLiteral("Save"), .onPressed = [this] { save(); }});
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(m_saveButton);
  column->addLayout(buttons);
  column->addStretch();

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(settings);
  auto* loading = new QWidget;
  (new QVBoxLayout(loading))->addWidget(new TLoadingIndicator, 0, Qt::AlignCenter);
  auto* body = new QWidget;
  m_stack = new QStackedLayout(body);
  m_stack->addWidget(scroll);
  m_stack->addWidget(loading);
  m_scaffold = new TAppScaffold({.primary = false, .title = adminText(titleText()), .body = body, .onBack = [this] { TDialog::close(this); }});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scaffold);

  setForm(fresh);
  if (m_id) loadExisting();
  setBusy(m_busy);
}

TTextField* TAdminRemoteMessageFormPage::addField(const QString& key, const QString& label,
                                                  std::function<std::optional<QString>(const QString&)> check, int lines) {
  TTextField::Validator validator;
  if (check) {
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

TAnnouncementForm TAdminRemoteMessageFormPage::form() const {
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
  f.startAt = text("startAt");
  f.endAt = text("endAt");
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
  m_level = level;
  m_presentation = presentation;
  m_logic = logic;
  m_active->setChecked(f.active);
  m_blocking->setChecked(f.blocking);
  m_repeat->setChecked(f.repeatOnStartup);
  m_immediately->setChecked(f.showImmediately);
  set("priority", f.priority);
  set("startAt", f.startAt);
  set("endAt", f.endAt);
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
  updateWarning();
}

bool TAdminRemoteMessageFormPage::canSave() const { return m_loaded && !m_busy; }

QString TAdminRemoteMessageFormPage::titleText() const {
  return m_id ? QStringLiteral("Edit Announcement") : QStringLiteral("Create Announcement");
}

bool TAdminRemoteMessageFormPage::blockingWarningShown() const { return !m_warning->isHidden(); }

void TAdminRemoteMessageFormPage::updateWarning() { m_warning->setVisible(form().blocksWithoutLink()); }

void TAdminRemoteMessageFormPage::updateTitle() {
  if (auto* title = qobject_cast<TText*>(m_scaffold->appBar()->title())) title->setTranslatable(adminText(titleText()));
}

void TAdminRemoteMessageFormPage::setBusy(bool busy) {
  m_busy = busy;
  m_stack->setCurrentIndex(busy ? 1 : 0);
  m_saveButton->setEnabled(canSave());
}

void TAdminRemoteMessageFormPage::loadExisting() {
  setBusy(true);
  auto row = msgService().tryCallAsync([repository = m_repository, id = *m_id] { return repository->getById(id); });
  continueWhileAlive(row, this, [this](const std::optional<QVariantMap>& stored) {
    if (stored) {
      TAnnouncementForm f = form();
      f.load(*stored);
      setForm(f);
      m_loaded = true;
    }
    setBusy(false);
  });
}

void TAdminRemoteMessageFormPage::save() {
  if (!canSave()) return;
  bool valid = true;
  for (TTextField* checked : m_checkedFields) valid = checked->validate() && valid;
  if (!valid) return;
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
        if (!id.isEmpty()) m_id = id;
        updateTitle();
      }
      msgService().sendInfo(adminText(QStringLiteral("Remote message saved successfully")), TMessageType::toast);
    }
    setBusy(false);
  });
}

QFuture<QVariant> showRemoteMessageForm(QWidget* context, std::optional<QString> id) {
  return TDialog::show(context, [id] { return new TAdminRemoteMessageFormPage(id); }, QSize(kFormMaximumWidth, QWIDGETSIZE_MAX));
}
