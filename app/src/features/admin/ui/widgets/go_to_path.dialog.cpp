/*
 * Asks for a path in a single field; the dialog's button and the field's submitted signal both end
 * in submit(). That hands the text to the function held by TAdminNavigation and closes the dialog
 * only when it reports success.
 */
#include "features/admin/ui/widgets/go_to_path.dialog.h"

#include "core/locale/general.strings.h"
#include "core/utils/logger.h"
#include "features/admin/admin.routes.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

TTextField* goToPathField() {
  return new TTextField({.label = adminText(QStringLiteral("Enter the path to go to")), .autofocus = true});
}

}  // namespace

TGoToPathDialog::TGoToPathDialog(QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(adminText(QStringLiteral("Go to path"))), goToPathField(),
                      adminText(QStringLiteral("Go")), TTranslatable(TGeneralStrings::cancel),
                      [](TDialog* dialog) { static_cast<TGoToPathDialog*>(dialog)->submit(static_cast<TGoToPathDialog*>(dialog)->field()->text()); },
                      {}, false, parent) {
  // The field is created among the base constructor's arguments, so it is fetched back as the
  // content; the cast relies on that.
  m_field = static_cast<TTextField*>(content());
  connect(m_field, &TTextField::submitted, this, [this](const QString& text) { submit(text); });
}

void TGoToPathDialog::submit(const QString& path) {
  logger().ui().d(QStringLiteral("Going to path: ") + path);
  const auto& go = TAdminNavigation::goToPath();
  // Without a navigation function the path counts as not found.
  if (go && go(path)) {
    TDialog::close(this);
  } else {
    m_field->setErrorText(adminText(QStringLiteral("No page has this path")));
  }
}
