/*
 * Builds the question asked before horoscopes are deleted and turns the answer into a bool. ask
 * shows the dialog, whose constructor takes its title from titleFor and its text from textFor. The
 * dialog deletes nothing itself; the caller acts on the answer.
 */
#include "features/horoscopes/ui/list/delete_horoscopes.dialog.h"

#include "features/horoscopes/ui/horoscopes_view.strings.h"

// A name stands for one horoscope and counts as 1; without a name the count is 2, so the title is
// plural even when a single horoscope is selected. The form is picked in each language's text, so
// the result still carries all translations.
TTranslatable TDeleteHoroscopesDialog::titleFor(const std::optional<QString>& name) {
  const TTranslatable plural(THoroscopesViewStrings::delete_horoscope);
  const int count = name ? 1 : 2;
  TTranslatable::Translations texts;
  for (const auto& [language, text] : plural.translations()) texts.append({language, TTranslatable::plural(text, count)});
  return TTranslatable::dynamic(texts);
}

// deleteAll is tested first, so when a name is passed along with it the text still asks about all
// horoscopes.
TTranslatable TDeleteHoroscopesDialog::textFor(const std::optional<QString>& name, bool deleteAll) {
  if (deleteAll) return THoroscopesViewStrings::delete_all_horoscopes_confirmation;
  if (name) return TTranslatable(THoroscopesViewStrings::delete_horoscope_confirmation).applyArgs({{QStringLiteral("name"), *name}});
  return THoroscopesViewStrings::delete_selected_horoscopes_confirmation;
}

namespace {

// The question, with room for all its lines at the dialog's width.
QWidget* deleteHoroscopesQuestion(TTranslatable text) {
  QWidget* body = TDialog::bodyText(std::move(text));
  body->setMinimumHeight(body->heightForWidth(400));
  return body;
}

}  // namespace

TDeleteHoroscopesDialog::TDeleteHoroscopesDialog(std::optional<QString> name, bool deleteAll, QWidget* parent)
    : TDeleteCancelDialog(TDialog::titleText(titleFor(name)), deleteHoroscopesQuestion(textFor(name, deleteAll)),
                          [](TDialog* d) { TDialog::close(d, true); }, [](TDialog* d) { TDialog::close(d, false); }, parent) {}

// The arguments are captured by value, so the factory does not depend on when show calls it. An
// invalid QVariant converts to false, so closing without a result never counts as a yes.
QFuture<bool> TDeleteHoroscopesDialog::ask(QWidget* context, std::optional<QString> name, bool deleteAll) {
  return TDialog::show(context, [name, deleteAll] { return new TDeleteHoroscopesDialog(name, deleteAll); })
      .then([](const QVariant& answer) { return answer.toBool(); });
}
