/*
 * Lets staff grant roles to accounts and lists the accounts with their roles, each of which can be
 * withdrawn. The controls don't change the list themselves: they call addRole(), loadRoles() or
 * removeRole() on the notifier, and its changed signal leads to rebuild(). That method reads the
 * notifier's state, sets the filter selector to match and replaces the content of m_list. The role
 * to grant is kept on the page in m_grantRole, while the filter belongs to the notifier's state.
 */
#include "features/admin/ui/pages/user_roles/user_roles.page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/locale/general.strings.h"
#include "features/admin/domain/bloc/user_roles_admin.notifier.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/admin/ui/widgets/admin_table.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/scroll_views.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

constexpr char32_t kRolesAddIcon = 0xe145;     // add
constexpr char32_t kRolesRemoveIcon = 0xe15d;  // remove_circle_outline
// Shares the selector's int values with the roles, so it must differ from the number of every
// TUserRoleType.
constexpr int kRolesAllFilter = -1;

QList<TDropdownItem> roleItems(bool withAll) {
  QList<TDropdownItem> items;
  if (withAll) items.append({kRolesAllFilter, adminText(QStringLiteral("All"))});
  for (TUserRoleType role : {TUserRoleType::admin, TUserRoleType::tester, TUserRoleType::owner}) {
    // The item's value is the enum's number, which the onChanged handlers cast back to
    // TUserRoleType.
    items.append({int(role), adminText(TAdminUserRolesPage::labelForRole(userRoleTypeName(role)))});
  }
  return items;
}

// A control under its small label.
QWidget* labelled(const QString& label, QWidget* control) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(new TText(adminText(label), TText::role(&TTextTheme::labelSmall), TText::onSurfaceVariant()));
  column->addWidget(control);
  return box;
}

// The grant row: the id field, the role selector and the button side by side where they fit; in a narrow
// column the field takes the whole line and the selector and the button go below it.
class TGrantRow : public QWidget {
 public:
  TGrantRow(QWidget* field, QWidget* role, QWidget* button) : m_field(field) {
    m_box = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(12);
    // The stretch of 1 gives the field the spare width while the row is horizontal.
    m_box->addWidget(field, 1, Qt::AlignBottom);
    m_rest = new QHBoxLayout;
    m_rest->setSpacing(12);
    m_rest->addWidget(role);
    m_rest->addWidget(button, 0, Qt::AlignBottom);
    m_rest->addStretch();
    m_box->addLayout(m_rest);
  }
  // Reports the wider of the two parts, not their sum. With minimum widths of 100 and 220 the row
  // asks for 220; a side-by-side minimum of 332, spacing included, would keep the row from ever
  // getting narrow enough to stack.
  QSize minimumSizeHint() const override {
    return {qMax(m_field->minimumSizeHint().width(), m_rest->minimumSize().width()), QWidget::minimumSizeHint().height()};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Compares with the preferred widths: a field of 200, the spacing of 12 and a rest of 300 need
    // 512, so at 511 the rest moves below the field. The preferred widths don't depend on the
    // current direction, so the choice doesn't flip back and forth.
    const bool fits = width() >= m_field->sizeHint().width() + m_box->spacing() + m_rest->sizeHint().width();
    const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_box->direction() != direction) m_box->setDirection(direction);
  }

 private:
  QWidget* m_field;
  QBoxLayout* m_box;
  QHBoxLayout* m_rest;
};

}  // namespace

QString TAdminUserRolesPage::userRoleTitle(const QString& displayName, const QString& email, const QString& userId) {
  if (!displayName.isEmpty()) return displayName;
  if (!email.isEmpty()) return email;
  return userId;
}

// Changes the first letter alone and leaves the rest as it is: "tester" becomes "Tester".
QString TAdminUserRolesPage::labelForRole(const QString& role) {
  if (role.isEmpty()) return QStringLiteral("Unknown");
  return role.left(1).toUpper() + role.mid(1);
}

TAdminUserRolesPage::TAdminUserRolesPage(UserRolesAdminNotifier* notifier, QWidget* parent)
    : QWidget(parent), m_notifier(providedOr(notifier, userRolesAdminProvider)) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);

  m_userId = new TTextField({.label = adminText(QStringLiteral("User ID")), .border = TInputDecorator::Border::outlined});
  connect(m_userId, &TTextField::submitted, this, [this] { addRole(); });
  m_role = new TDropdownButton({.items = roleItems(false), .value = int(m_grantRole), .onChanged = [this](const QVariant& v) {
                                  // An invalid value leaves the last chosen role in force.
                                  if (v.isValid()) m_grantRole = TUserRoleType(v.toInt());
                                }});
  auto* add = new TButton(adminText(QStringLiteral("Add role")), {.icon = TIcon::material(kRolesAddIcon)});
  connect(add, &QAbstractButton::clicked, this, [this] { addRole(); });
  column->addWidget(new TGrantRow(m_userId, labelled(QStringLiteral("Role"), m_role), add));

  // The notifier may already hold a filter when the page opens, so the selector starts from the
  // state and not from "All".
  const auto filter = m_notifier.state().filter;
  m_filter = new TDropdownButton({.items = roleItems(true), .value = filter ? int(*filter) : kRolesAllFilter,
                                  .onChanged = [this](const QVariant& v) {
                                    if (!v.isValid()) return;
                                    if (v.toInt() == kRolesAllFilter) {
                                      // Called without a role, this asks for the accounts of all
                                      // roles; rebuild() shows the missing filter as "All" again.
                                      m_notifier.loadRoles();
                                    } else {
                                      m_notifier.loadRoles(TUserRoleType(v.toInt()));
                                    }
                                  }});
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(labelled(QStringLiteral("Filter by role"), m_filter));
  filterRow->addStretch();
  column->addLayout(filterRow);

  m_list = new QWidget;
  (new QVBoxLayout(m_list))->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_list, 1);

  auto* scaffold = new TAppScaffold({.primary = false, .title = adminText(QStringLiteral("User Roles")), .body = body});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  connect(&m_notifier, &TNotifierBase::changed, this, [this] { rebuild(); });
  // rebuild() uses m_filter and m_list, so this first call has to follow their creation. It shows
  // the state the notifier already has, without waiting for a change.
  rebuild();
}

void TAdminUserRolesPage::addRole() {
  const QString id = m_userId->text().trimmed();
  if (id.isEmpty()) return;
  m_notifier.addRole(m_grantRole, id);
  // Only the id is cleared; the role choice stays, so the same role can be granted to several
  // accounts in a row.
  m_userId->setText({});
}

void TAdminUserRolesPage::confirmRemove(const QString& role, const QString& userId, const QString& title) {
  // The dialog's callbacks may run after the notifier is gone, so they hold a guarded pointer that
  // turns null, and copies of the texts instead of references into the list.
  QPointer<UserRolesAdminNotifier> notifier(&m_notifier);
  TDialog::show(this, [role, userId, title, notifier] {
    return new TOkCancelDialog(
        TDialog::titleText(adminText(QStringLiteral("Withdraw Role"))),
        TDialog::bodyText(adminText(QStringLiteral("Withdraw the role \"%1\" from \"%2\"?").arg(labelForRole(role), title))),
        adminText(QStringLiteral("Withdraw")), TTranslatable(TGeneralStrings::cancel),
        [role, userId, notifier](TDialog* dialog) {
          TDialog::close(dialog);
          if (notifier) notifier->removeRole(role, userId);
        },
        {}, true);
  });
}

void TAdminUserRolesPage::rebuild() {
  const TUserRolesAdminState& state = m_notifier.state();
  // The selector is being matched to the state here, not operated by the user. Blocking its
  // signals keeps this update from being announced as a new choice.
  m_filter->blockSignals(true);
  m_filter->setValue(state.filter ? int(*state.filter) : kRolesAllFilter);
  m_filter->blockSignals(false);

  using Kind = TUserRolesAdminState::Kind;
  QWidget* next = nullptr;
  // The spinner is for an empty list. During a reload with accounts already present, the last
  // branch keeps them on screen, whatever the kind.
  if (state.users.isEmpty() && (state.kind == Kind::loading || state.kind == Kind::initial)) {
    next = new QWidget;
    (new QVBoxLayout(next))->addWidget(new TLoadingIndicator, 0, Qt::AlignCenter);
  } else if (state.users.isEmpty() && state.kind == Kind::error) {
    next = adminCenteredMessage(QStringLiteral("Error: ") + state.error);
  } else if (state.users.isEmpty()) {
    next = adminCenteredMessage(QStringLiteral("No user roles found"));
  } else {
    auto* entries = new QWidget;
    auto* list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const QVariantMap& user : state.users) {
      const QString userId = user.value(QStringLiteral("user_id")).toString();
      const QString name = user.value(QStringLiteral("display_name")).toString().trimmed();
      const QString email = user.value(QStringLiteral("email")).toString().trimmed();
      // Name and e-mail were trimmed above, so a name made of blanks falls through to the e-mail,
      // and then to the id.
      const QString title = userRoleTitle(name, email, userId);
      auto* entry = new QWidget;
      entry->setObjectName(QStringLiteral("roleAccount"));
      auto* column = new QVBoxLayout(entry);
      column->setContentsMargins(0, 12, 0, 12);
      column->setSpacing(4);
      column->addWidget(new TText(adminText(title), TText::role(&TTextTheme::titleMedium)));
      // Without a name the e-mail is already the title, so it gets its own line only when both are
      // present.
      if (!name.isEmpty() && !email.isEmpty()) column->addWidget(new TText(adminText(email), TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant()));
      if (!userId.isEmpty()) {
        auto* id = new TText(adminText(QStringLiteral("Id: ") + userId), TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant());
        // Makes the id selectable with the mouse, so it can be copied, for example into the grant
        // field above.
        id->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(id);
      }
      column->addSpacing(4);
      // An account may hold several roles; each entry gets its own line and its own button, so a
      // withdrawal concerns one role.
      for (const QVariant& e : user.value(QStringLiteral("role_entries")).toList()) {
        const QVariantMap roleEntry = e.toMap();
        const QString role = roleEntry.value(QStringLiteral("role")).toString();
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(new TText(adminText(QStringLiteral("Role: ") + labelForRole(role)), TText::role(&TTextTheme::bodyLarge)));
        const QString added = roleEntry.value(QStringLiteral("created_at")).toString();
        if (!added.isEmpty()) {
          // The raw time is captured and formatted inside the lambda, so the date can follow a
          // change of language.
          texts->addWidget(new TText(localizedText([added](const QLocale& locale) {
                                       return QStringLiteral("Added: ") + adminFormatDateTime(added, {}, locale);
                                     }),
                                     TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant()));
        }
        row->addLayout(texts, 1);
        auto* remove = new TIconButton(TIcon::materialOutlined(kRolesRemoveIcon), adminText(QStringLiteral("Withdraw")));
        remove->setObjectName(QStringLiteral("withdraw"));
        // Captures by value, because the loop's variables are gone by the time the button is
        // clicked.
        connect(remove, &QAbstractButton::clicked, this, [this, role, userId, title] { confirmRemove(role, userId, title); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
        column->addLayout(row);
      }
      // The line goes before each entry but the first: three accounts give three entries and two
      // lines, none at either end.
      if (list->count() > 0) {
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        TWidgetTheme::watch(divider, [divider] {
          divider->setStyleSheet(QStringLiteral("background: %1;").arg(TWidgetTheme::css(TWidgetTheme::scheme(divider).outlineVariant)));
        });
        list->addWidget(divider);
      }
      list->addWidget(entry);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out. It has
    // to follow the loop, as it also counts as an item of the layout.
    list->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(entries);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches background filling on for its widget, so this must come
    // after it to let the page's background show through.
    entries->setAutoFillBackground(false);
    TWidgetTheme::styleScrollBars(scroll);
    next = scroll;
  }
  adminReplaceContent(m_list, next, QStringLiteral("rolesBody"));
}
