/*
 * Checks that loading Italian translations changes the texts Qt itself supplies (message box
 * buttons, a line edit's context menu, the command-line parser's error) and that a folder without
 * the translation file changes nothing. Each helper builds a throwaway widget or parse on every
 * call, so it reads whatever translation is installed at that moment. The fixture's destructor
 * undoes any loading, so test order does not matter.
 */
#include "platform/QtTranslations.h"
#include "cli/CommandLine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Takes out again every translator a test put in, so that the tests after it see Qt's texts
// as they come.
class QtTranslations : public ::testing::Test {
protected:
    // Only translators parented to the application object are found; each is removed from the
    // application before it is deleted.
    ~QtTranslations() override {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

// Removing '&' drops the mnemonic marker, so a caption of "&Yes" compares as "Yes".
QString ButtonText(QMessageBox::StandardButton which) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quelbin"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return box.button(which)->text().remove(QLatin1Char('&'));
}

// The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr; section
// keeps only the part before a tab, dropping the shortcut text that follows it.
QStringList ContextMenuTexts() {
    QLineEdit field(QStringLiteral("testo"));
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    return texts;
}

QString MissingValueError() {
    return app::ParseCommandLine({QStringLiteral("quelbin"), QStringLiteral("--autostart")}).error;
}

TEST_F(QtTranslations, QtsOwnTextsSpeakItalianOnceLoaded) {
    // As Qt writes them without a translation.
    EXPECT_EQ(ButtonText(QMessageBox::Yes), "Yes");
    EXPECT_TRUE(ContextMenuTexts().contains("Paste"));

    // A failed load would make every later check about Italian texts meaningless, so it stops the
    // test here.
    ASSERT_TRUE(platform::ItalianQtTexts(*qApp));

    struct Case {
        QMessageBox::StandardButton button;
        const char* text;
    };
    for (const Case& c : {Case{QMessageBox::Yes, "Sì"}, Case{QMessageBox::No, "No"},
                          Case{QMessageBox::Cancel, "Annulla"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ButtonText(c.button), QString::fromUtf8(c.text));
    }
    const QStringList menu = ContextMenuTexts();
    for (const char* text : {"Annulla", "Taglia", "Copia", "Incolla", "Seleziona tutto"})
        EXPECT_TRUE(menu.contains(QString::fromUtf8(text)))
            << text << " in " << menu.join(", ").toStdString();
    const QString error = MissingValueError();
    // The English wording is gone, yet the option's name must still appear in the message.
    EXPECT_FALSE(error.contains("Missing")) << error.toStdString();
    EXPECT_TRUE(error.contains("--autostart")) << error.toStdString();
}

TEST_F(QtTranslations, WithoutTheTranslationFileQtsTextsStayAsTheyAre) {
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // Pointing the load at an empty folder must fail and leave no translator behind.
    EXPECT_FALSE(platform::ItalianQtTexts(*qApp, empty.path()));
    EXPECT_EQ(ButtonText(QMessageBox::Yes), "Yes");
    EXPECT_TRUE(qApp->findChildren<QTranslator*>().isEmpty());
}

} // namespace
