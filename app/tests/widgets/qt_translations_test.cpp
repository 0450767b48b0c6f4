// Qt's own dialogs and menus speak the program's language: the file dialog that the export, the import and the
// report open, the standard buttons and the context menu of a text field, in German after a switch and in
// English again after the switch back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTranslator>

#include "core/locale/localization.h"
#include "support/test_support.h"
#include "uikit/widgets/file_dialogs.h"
#include "widgets_fixture.h"

namespace {

class QtTranslations : public ::testing::Test {
 protected:
  ~QtTranslations() override { TLocalization::setCurrent(m_before); }
  QLocale m_before = TLocalization::current();
};

// The first entry of a text field's context menu, without its shortcut.
QString qtTranslationsUndoEntry() {
  QLineEdit field;
  const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  return menu->actions().value(0) ? menu->actions().value(0)->text().section(u'\t', 0, 0) : QString();
}

TEST_F(QtTranslations, QtsOwnDialogsAndMenusSpeakTheChosenLanguage) {
  // Without Qt's catalogues the program keeps Qt's English; scripts/install-deps installs them.
  if (QTranslator probe; !probe.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    GTEST_SKIP() << "Qt's German catalogue is not installed (qt6-translations-l10n)";
  const auto window = makeWindow();
  const struct {
    QLocale locale;
    const char* undo;
    const char* cancel;
    const char* save;
    const char* fileName;
  } cases[] = {
      {QLocale(QLocale::German), "&Rückgängig", "Abbrechen", "S&peichern", "Datei&name:"},
      {QLocale(QLocale::English), "&Undo", "Cancel", "&Save", "File &name:"},
  };
  for (const auto& c : cases) {
    const std::string language = c.locale.name().toStdString();
    TLocalization::setCurrent(c.locale);
    EXPECT_EQ(qtTranslationsUndoEntry(), QString::fromUtf8(c.undo)) << language;
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << language;

    // The save dialog of the export and the report, as the program opens it.
    QFuture<std::optional<QString>> chosen =
        TFileDialogs::qtSaveFile(window.get(), QStringLiteral("Ada.aaf"), QStringLiteral("AAF files (*.aaf)"));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window->findChild<QFileDialog*>()) && dialog->isVisible(); },
                          "the save dialog"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QString::fromUtf8(c.save)) << language;
    EXPECT_EQ(dialog->labelText(QFileDialog::FileName), QString::fromUtf8(c.fileName)) << language;
    dialog->reject();
    EXPECT_EQ(await(chosen), std::nullopt) << language;
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<QFileDialog*>(); }, "the dialog gone"));
  }
}

}  // namespace
