/*
 * Assembles the question and its two buttons from the base dialog's parts; it only answers, and
 * THoroscopeList::deleteInaccessibleData runs the deletion after a yes.
 */
#include "features/horoscopes/ui/list/delete_inaccessible_data.dialog.h"

#include "features/horoscopes/ui/horoscopes_view.strings.h"

TDeleteInaccessibleDataDialog::TDeleteInaccessibleDataDialog(QWidget* parent)
    : TDeleteCancelDialog(
          TDialog::titleText(THoroscopesViewStrings::delete_inaccessible_data),
          TDialog::bodyText(THoroscopesViewStrings::delete_inaccessible_data_confirmation),
          [](TDialog* dialog) { TDialog::close(dialog, true); }, [](TDialog* dialog) { TDialog::close(dialog, false); },
          parent) {}
