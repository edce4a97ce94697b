/*
 * Tests how ParseCommandLine turns argument lists into a Command's action, values, force flag and
 * error text, then what RunCommand returns and writes. Each parse test runs through a table of
 * rows and labels every row with SCOPED_TRACE, so a failure names the arguments it came from.
 * RunWith runs one command and captures its status and both output streams in an Outcome.
 * CommandRunTest gives every run an autostart entry path inside a temporary folder, so no run
 * touches the user's own autostart.
 */
#include "cli/CommandLine.h"

#include "platform/Autostart.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

using app::Command;
using app::CommandAction;
using app::ParseCommandLine;

// The process's arguments: the program's name, then the options.
QStringList Arguments(const QStringList& options) {
    // Options start at the second element, as in a real process's argument list.
    return QStringList{QStringLiteral("quelbin")} + options;
}

// Help wins over any other option, Qt's own options still give Start, and only the -platform forms
// set platformArgument.
TEST(CommandLineTest, EachCommandLineAsksForItsAction) {
    struct Row {
        QStringList options;
        CommandAction action;
        // False by default, so only the -platform rows need to say otherwise.
        bool platformArgument = false;
    };
    const Row rows[] = {
        {{}, CommandAction::Start},
        {{"--help"}, CommandAction::Help},
        {{"-h"}, CommandAction::Help},
        {{"--version"}, CommandAction::Version},
        {{"-v"}, CommandAction::Version},
        {{"--autostart", "on"}, CommandAction::AutostartOn},
        {{"--autostart=on"}, CommandAction::AutostartOn},
        {{"--autostart", "off"}, CommandAction::AutostartOff},
        {{"--calendar", "on"}, CommandAction::CalendarOn},
        {{"--calendar=off"}, CommandAction::CalendarOff},
        // Help first: asking for it never changes anything.
        {{"--autostart", "on", "--help"}, CommandAction::Help},
        {{"--version", "--autostart", "off", "-h"}, CommandAction::Help},
        // Qt's own options reach the application object.
        {{"-platform", "xcb"}, CommandAction::Start, true},
        {{"--platform=wayland"}, CommandAction::Start, true},
        {{"-style", "fusion"}, CommandAction::Start},
        {{"-session", "1234abcd"}, CommandAction::Start},
        {{"-reverse"}, CommandAction::Start},
        {{"--import-vcard", "contatti.vcf"}, CommandAction::ImportVCard},
        {{"contatti.vcf", "--import-vcard"}, CommandAction::ImportVCard},
    };
    for (const Row& row : rows) {
        const QStringList arguments = Arguments(row.options);
        // The joined arguments label any failure within this row.
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Command command = ParseCommandLine(arguments);
        // The parser's error text is printed on a mismatch, so a wrong action shows why.
        EXPECT_EQ(command.action, row.action) << command.error.toStdString();
        EXPECT_EQ(command.platformArgument, row.platformArgument);
        EXPECT_TRUE(command.error.isEmpty());
    }
}

// Days is empty when --upcoming has no number; 0 and 366 are accepted, and 367 appears in the
// error table. The number may come before the option. "-" and "./--upcoming" are taken as file
// names.
TEST(CommandLineTest, TheEventCommandsTakeTheirDaysAndFile) {
    struct Row {
        QStringList options;
        CommandAction action;
        std::optional<unsigned> days;
        QString file;
    };
    const Row rows[] = {
        {{"--upcoming"}, CommandAction::Upcoming, std::nullopt, {}},
        {{"--upcoming", "0"}, CommandAction::Upcoming, 0u, {}},
        {{"--upcoming", "30"}, CommandAction::Upcoming, 30u, {}},
        {{"30", "--upcoming"}, CommandAction::Upcoming, 30u, {}},
        {{"--upcoming", "366"}, CommandAction::Upcoming, 366u, {}},
        {{"--export-ics", "out.ics"}, CommandAction::ExportIcs, std::nullopt, "out.ics"},
        {{"--export-ics=/tmp/a b.ics"}, CommandAction::ExportIcs, std::nullopt, "/tmp/a b.ics"},
        {{"--upcoming", "--help"}, CommandAction::Help, std::nullopt, {}},
        {{"--export-ics", "-"}, CommandAction::ExportIcs, std::nullopt, "-"},
        {{"--export-ics=-"}, CommandAction::ExportIcs, std::nullopt, "-"},
        {{"--export-ics", "./--upcoming"}, CommandAction::ExportIcs, std::nullopt, "./--upcoming"},
    };
    for (const Row& row : rows) {
        const QStringList arguments = Arguments(row.options);
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Command command = ParseCommandLine(arguments);
        EXPECT_EQ(command.action, row.action) << command.error.toStdString();
        EXPECT_EQ(command.days, row.days);
        EXPECT_EQ(command.file, row.file);
        // No row here gives --force, so it must stay off.
        EXPECT_FALSE(command.force);
    }
}

// --force is accepted before or after the export, but on its own it is an error that names
// --export-ics.
TEST(CommandLineTest, ForceGoesWithTheExportOnly) {
    for (const QStringList& options : {QStringList{"--export-ics", "a.ics", "--force"},
                                       QStringList{"--force", "--export-ics=a.ics"}}) {
        const Command command = ParseCommandLine(Arguments(options));
        ASSERT_EQ(command.action, CommandAction::ExportIcs) << command.error.toStdString();
        EXPECT_TRUE(command.force);
        EXPECT_EQ(command.file, QStringLiteral("a.ics"));
    }
    // Alone, it is refused rather than ignored.
    const Command alone = ParseCommandLine(Arguments({"--force"}));
    EXPECT_EQ(alone.action, CommandAction::Error);
    EXPECT_TRUE(alone.error.contains(QStringLiteral("--export-ics"))) << alone.error.toStdString();
}

// Each row's text only has to appear in the error, so a row may give a fragment, such as the
// offending word or the two clashing options in the order given. The two rows for a bare
// --autostart must both match.
TEST(CommandLineTest, AWrongCommandLineIsAnErrorThatNamesWhatIsWrong) {
    struct Row {
        QStringList options;
        const char* named;
    };
    const Row rows[] = {
        {{"--frobnicate"}, "frobnicate"},
        {{"-x"}, "x"},
        {{"--autostart", "maybe"}, "maybe"},
        {{"--autostart", "ON"}, "ON"},
        {{"--autostart="}, "--autostart"},
        {{"--autostart"}, "autostart"},
        {{"alarm.wav"}, "alarm.wav"},
        {{"--version", "--frobnicate"}, "frobnicate"},
        {{"--upcoming", "367"}, "367"},
        {{"--upcoming", "-1"}, "'-1'"},
        {{"--upcoming", "dieci"}, "dieci"},
        {{"--upcoming", "7x"}, "7x"},
        {{"--upcoming", "1", "2"}, "'2'"},
        {{"--export-ics"}, "export-ics"},
        {{"--export-ics="}, "export-ics"},
        {{"--import-vcard"}, "import-vcard"},
        {{"--calendar", "si"}, "si"},
        {{"--calendar"}, "--calendar vuole un valore: on oppure off"},
        {{"--calendar", "on", "--upcoming"}, "un solo comando alla volta: --calendar e --upcoming"},
        // Two commands, or one twice: only one at a time, the two named.
        {{"--export-ics", "x.ics", "--upcoming", "7"},
         "un solo comando alla volta: --export-ics e --upcoming"},
        {{"--version", "--autostart", "off"},
         "un solo comando alla volta: --version e --autostart"},
        {{"--upcoming", "--upcoming"}, "un solo comando alla volta: --upcoming e --upcoming"},
        {{"-v", "--import-vcard", "a.vcf"}, "un solo comando alla volta: -v e --import-vcard"},
        {{"--export-ics", "a.ics", "--export-ics", "b.ics"}, "un solo comando alla volta"},
        // A value that looks like an option is taken for a forgotten value.
        {{"--export-ics", "--upcoming"}, "./--upcoming"},
        {{"--export-ics=-x.ics"}, "./-x.ics"},
        {{"--autostart", "--version"}, "--version"},
        // Flags take no value.
        {{"--version=2"}, "--version non vuole un valore"},
        {{"--upcoming=3"}, "--upcoming non vuole un valore"},
        {{"--force"}, "--force vale solo con --export-ics"},
        {{"--autostart"}, "--autostart vuole un valore"},
        {{"--export-ics"}, "--export-ics vuole il nome di un file"},
    };
    for (const Row& row : rows) {
        const QStringList arguments = Arguments(row.options);
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Command command = ParseCommandLine(arguments);
        // Every row must come out as Error, whatever else it asks for.
        EXPECT_EQ(command.action, CommandAction::Error);
        EXPECT_TRUE(command.error.contains(QString::fromUtf8(row.named)))
            << command.error.toStdString();
        // Errors stay on one line, since RunCommand prints them as a single line on standard
        // error.
        EXPECT_FALSE(command.error.contains(u'\n')) << command.error.toStdString();
        // Qt's parser answers in English; its texts never reach the user.
        for (const char* english : {"Unknown option", "Missing value", "Unexpected value"})
            EXPECT_FALSE(command.error.contains(QString::fromLatin1(english)))
                << command.error.toStdString();
    }
}

// Every file after --import-vcard is kept, in order, including names with spaces and absolute
// paths.
TEST(CommandLineTest, ImportVCardTakesEveryFileInTheOrderGiven) {
    const Command command = ParseCommandLine(
        Arguments({"--import-vcard", "telefono.vcf", "rubrica web.vcf", "/tmp/altro.vcf"}));
    ASSERT_EQ(command.action, CommandAction::ImportVCard) << command.error.toStdString();
    EXPECT_EQ(command.files, QStringList({"telefono.vcf", "rubrica web.vcf", "/tmp/altro.vcf"}));
}

// One run of a command: its exit status and what it wrote.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Parses and runs in one step, as the program does.
Outcome RunWith(const QStringList& arguments, const QString& autostartEntry) {
    Outcome outcome;
    QTextStream out(&outcome.out);
    QTextStream err(&outcome.err);
    outcome.status = app::RunCommand(ParseCommandLine(arguments), autostartEntry, out, err);
    // QTextStream buffers its writes, so the strings are complete only after a flush; the streams'
    // flush on destruction could come after the Outcome has been moved out.
    out.flush();
    err.flush();
    return outcome;
}

// True only when the text has exactly one newline, at its end: "a\n" passes, but "a\nb\n" and ""
// do not.
bool IsOneLine(const QString& text) {
    return text.endsWith(u'\n') && text.count(u'\n') == 1;
}

class CommandRunTest : public ::testing::Test {
protected:
    // The autostart folder is not created beforehand, so a successful on must create it itself.
    QString entry() const { return folder.path() + QStringLiteral("/autostart/quelbin.desktop"); }
    QTemporaryDir folder;
};

// --version prints the exact version line. --help lists the options under Italian headings, not
// English ones, and leaves Qt's options out. Neither writes anything to standard error.
TEST_F(CommandRunTest, VersionAndHelpAnswerOnStandardOutput) {
    const Outcome version = RunWith(Arguments({"--version"}), entry());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("Quelbin 2.37.0\n"));
    EXPECT_EQ(version.err, QString());

    const Outcome help = RunWith(Arguments({"--help"}), entry());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, QString());
    for (const char* option : {"--help", "--version", "--autostart <on|off>"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(option))) << option;
    // The parser's headings in Italian.
    for (const char* heading : {"Uso: ", "[opzioni]", "Opzioni:", "Argomenti:"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(heading))) << heading;
    for (const char* heading : {"Usage:", "Options:", "Arguments:", "[options]"})
        EXPECT_FALSE(help.out.contains(QString::fromUtf8(heading))) << heading;
    // Qt's own options work, but they are Qt's to explain.
    EXPECT_FALSE(help.out.contains(QStringLiteral("platform"))) << help.out.toStdString();
    // Answering never changes anything: no entry is written.
    EXPECT_FALSE(QFileInfo::exists(entry()));
}

// Wrong command lines exit with status 2, print nothing on standard output and print one line on
// standard error, prefixed with the program's name.
TEST_F(CommandRunTest, AWrongCommandLineEndsWithStatusTwoAndOneLineOnStandardError) {
    for (const QStringList& arguments :
         {Arguments({"--frobnicate"}), Arguments({"--autostart", "maybe"})}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome outcome = RunWith(arguments, entry());
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, QString());
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("quelbin: ")))
            << outcome.err.toStdString();
        EXPECT_TRUE(IsOneLine(outcome.err)) << outcome.err.toStdString();
    }
    // No entry is written on either error.
    EXPECT_FALSE(QFileInfo::exists(entry()));
}

// The steps run in order on one folder: on twice (the repeat is not an error), then off, which
// removes the entry, then off again, which says it is absent. Each step reports in one line that
// names the entry.
TEST_F(CommandRunTest, AutostartOnWritesTheEntryAndOffRemovesItEachSayingSoInOneLine) {
    struct Step {
        const char* value;
        bool entryAfter;
        const char* said;
    };
    const Step steps[] = {
        {"on", true, "attivato"},
        {"on", true, "attivato"},
        {"off", false, "rimosso"},
        {"off", false, "non c'è"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        const Outcome outcome = RunWith(Arguments({"--autostart", step.value}), entry());
        EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
        EXPECT_EQ(outcome.err, QString());
        EXPECT_TRUE(IsOneLine(outcome.out)) << outcome.out.toStdString();
        EXPECT_TRUE(outcome.out.contains(entry())) << outcome.out.toStdString();
        EXPECT_TRUE(outcome.out.contains(QString::fromUtf8(step.said)))
            << outcome.out.toStdString();
        EXPECT_EQ(QFileInfo::exists(entry()), step.entryAfter);
        if (step.entryAfter) {
            // The entry must be exactly the text built for the launcher next to the running test
            // binary.
            EXPECT_EQ(ReadBytes(entry()), platform::AutostartEntryText(platform::LauncherBeside(
                                              QCoreApplication::applicationDirPath())));
        }
    }
}

TEST_F(CommandRunTest, AnEntryThatCannotBeWrittenEndsWithStatusOneAndOneLineOnStandardError) {
    // A plain file where the autostart folder belongs stops the folder from being made, so writing
    // the entry fails with status 1.
    WriteBytes(folder.path() + QStringLiteral("/autostart"), "a file, not a folder");
    const Outcome outcome = RunWith(Arguments({"--autostart", "on"}), entry());
    EXPECT_EQ(outcome.status, 1);
    // Nothing is written to standard output when the write fails.
    EXPECT_EQ(outcome.out, QString());
    EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("quelbin: "))) << outcome.err.toStdString();
    EXPECT_TRUE(IsOneLine(outcome.err)) << outcome.err.toStdString();
}

} // namespace
