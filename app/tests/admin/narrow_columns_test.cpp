// The staff screens in a narrow column, as in the left panel beside the chart's panels at 1280x720: what does
// not fit beside each other goes below, and ids and links wrap where they must, so that they can be read whole.
#include "admin/admin_fixture.h"
#include "design/design_fixture.h"
#include "features/admin/data/chart_shares/chart_shares_admin.repository.h"
#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"
#include "features/admin/data/user_roles/user_roles_admin.repository.h"
#include "features/admin/domain/bloc/user_roles_admin.notifier.h"
#include "features/admin/ui/pages/chart_shares/chart_shares_list.page.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_list.page.h"
#include "features/admin/ui/pages/user_roles/user_roles.page.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

// The left panel's content at 1280x720 beside a chart: 425 less its rail.
constexpr int kPanelWidth = 348;

class AdminNarrowColumns : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    testDesign();
    signIn("staff@example.com");
  }
  // The page in a window of its own of the given width.
  template <typename Page>
  Page* show(Page* page, int width) {
    window = std::make_unique<QWidget>();
    window->resize(width, 700);
    page->setParent(window.get());
    page->resize(width, 700);
    window->show();
    return page;
  }
  std::unique_ptr<QWidget> window;
};

// The height the text needs at the label's width with its lines broken anywhere they must.
int heightToShowWhole(const TText* label) {
  return TWidgetTheme::lineCount(label->text(), label->font(), label->contentsRect().width()) * label->fontMetrics().height();
}

// The label that shows a text containing `part`, once one does.
TText* labelWith(QWidget& page, const QString& part) {
  TText* found = nullptr;
  waitUntil([&] {
    for (TText* text : page.findChildren<TText*>())
      if (text->isVisible() && text->text().contains(part)) found = text;
    return found != nullptr;
  }, "the label");
  return found;
}

// The label lies inside the page and is high enough for all of its text.
void expectReadable(QWidget& page, TText* label) {
  ASSERT_NE(label, nullptr);
  drainEvents();
  const QRect shown(label->mapTo(&page, QPoint(0, 0)), label->size());
  EXPECT_TRUE(page.rect().contains(shown)) << "the label runs past the page";
  EXPECT_GE(label->height(), heightToShowWhole(label)) << label->text().toStdString();
}

TEST_F(AdminNarrowColumns, TheRoleGrantRowStacksWhenNarrowAndStaysOneRowWhenWide) {
  UserRolesAdminNotifier notifier(std::make_shared<TUserRolesAdminRepository>(supabase));
  for (const int width : {kPanelWidth, 900}) {
    SCOPED_TRACE(width);
    TAdminUserRolesPage* page = show(new TAdminUserRolesPage(&notifier), width);
    ASSERT_TRUE(waitUntil([&] { return notifier.state().kind == TUserRolesAdminState::Kind::loaded; }));
    TTextField* id = page->userIdField();
    TDropdownButton* role = page->roleChoice();
    TButton* add = nullptr;
    for (TButton* button : page->findChildren<TButton*>())
      if (button->labelText() == "Add role") add = button;
    ASSERT_NE(add, nullptr);
    for (const int choice : {int(TUserRoleType::admin), int(TUserRoleType::tester), int(TUserRoleType::owner)}) {
      role->setValue(choice);
      drainEvents();
      EXPECT_GE(role->width(), role->sizeHint().width()) << "the choice is cut: " << role->currentText().toStdString();
    }
    EXPECT_GE(id->width(), id->sizeHint().width());
    EXPECT_GE(add->width(), add->sizeHint().width());
    for (QWidget* control : {static_cast<QWidget*>(id), static_cast<QWidget*>(role), static_cast<QWidget*>(add)}) {
      const QRect shown(control->mapTo(page, QPoint(0, 0)), control->size());
      EXPECT_TRUE(page->rect().contains(shown)) << control->metaObject()->className();
    }
    // Wide, the field and the selector stand side by side.
    const int idTop = id->mapTo(page, QPoint(0, 0)).y(), roleTop = role->mapTo(page, QPoint(0, 0)).y();
    EXPECT_EQ(roleTop < idTop + id->height() && idTop < roleTop + role->height(), width == 900);
  }
}

TEST_F(AdminNarrowColumns, AShareLinkAndAnAnnouncementsIdCanBeReadWhole) {
  const QString shareId = "00000000-0000-4000-8000-00000000b001";
  waitFor(supabase->createRow("chart_shares", {{"id", shareId}, {"user_id", plainId}, {"status", "ready"},
                                               {"created_at", "2025-02-01T10:00:00.000Z"}}));
  auto* shares = show(new TAdminChartSharesListPage(std::make_shared<TChartSharesAdminRepository>(supabase)), kPanelWidth);
  expectReadable(*shares, labelWith(*shares, shareId));

  auto announcements = std::make_shared<TRemoteMessagesAdminRepository>(supabase);
  // An id whose every hyphen comes before a digit, where a line may not break.
  const QString id = waitFor(announcements->create({{"id", "00000000-0000-4000-8000-00000000c001"}, {"is_active", true}}))
                         .result()
                         .value("id")
                         .toString();
  ASSERT_EQ(id, "00000000-0000-4000-8000-00000000c001");
  auto* list = show(new TAdminRemoteMessagesListPage(announcements), kPanelWidth);
  expectReadable(*list, labelWith(*list, "id: " + id));
  waitFor(announcements->remove(id));
}

}  // namespace
