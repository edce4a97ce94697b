/*
 * Turns the program's argument list into a Command and runs it. The program's own checks go over
 * the raw words first, so every error reaches the user in Italian. Qt's parser then reads the same
 * words with every option declared, and CommandOf picks the single action from it. RunCommand
 * dispatches that action and returns an exit code. For the Start action it only prints that there
 * is nothing to do. HelpText puts Italian parser headings in force only while it builds the help.
 */
#include "cli/CommandLine.h"

#include "cli/EventCommands.h"
#include "core/CalendarService.h"
#include "core/KeptCalendar.h"
#include "core/Release.h"
#include "core/Upcoming.h"
#include "core/VCardImport.h"
#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/ProfileService.h"
#include "platform/QtTranslations.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <QHash>
#include <QTranslator>

#include <cstdio>
#include <utility>
#include <variant>

namespace app {

namespace {

// Shared by the checks (OptionRules) and by Qt's parser (DescribeOptions), so both read each
// option under the same spelling.
const QString HelpName = QStringLiteral("help");
const QString VersionName = QStringLiteral("version");
const QString AutostartName = QStringLiteral("autostart");
const QString CalendarName = QStringLiteral("calendar");
const QString PlatformName = QStringLiteral("platform");
const QString UpcomingName = QStringLiteral("upcoming");
const QString ExportIcsName = QStringLiteral("export-ics");
const QString ImportVCardName = QStringLiteral("import-vcard");
const QString ForceName = QStringLiteral("force");

// Options that QApplication takes from the command line itself; accepted here so that they
// keep working, and not shown in the help.
const char* const QtValueOptions[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
// Qt options that take no value, unlike those in QtValueOptions.
const char* const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb"};

// What the program's own checks know of an option, before Qt's parser sees the line: Qt's
// parser would answer in English and take any word after an option that wants a value.
struct OptionRule {
    QString name;
    bool takesValue = false;
    // A command: one at a time.
    bool command = false;
    // Ours, not Qt's: a value that looks like an option is refused.
    bool ours = false;
};

// The fields are name, takesValue, command, ours. "h" and "help" are not commands, so help may
// join any other option, while "v" and "version" count as commands. The list is rebuilt on every
// call.
QList<OptionRule> OptionRules() {
    QList<OptionRule> rules = {
        {QStringLiteral("h"), false, false, true}, {HelpName, false, false, true},
        {QStringLiteral("v"), false, true, true},  {VersionName, false, true, true},
        {AutostartName, true, true, true},         {CalendarName, true, true, true},
        {UpcomingName, false, true, true},         {ExportIcsName, true, true, true},
        {ImportVCardName, false, true, true},      {ForceName, false, false, true},
    };
    // Qt's options are neither commands nor ours, so any word after them, even one that starts
    // with "-", is taken as their value.
    for (const char* name : QtValueOptions)
        rules.append({QString::fromLatin1(name), true, false, false});
    for (const char* name : QtFlagOptions)
        rules.append({QString::fromLatin1(name), false, false, false});
    return rules;
}

// Exact, case-sensitive match, rebuilding the rules each time. "Help" is unknown.
std::optional<OptionRule> RuleOf(const QString& name) {
    for (const OptionRule& rule : OptionRules())
        if (rule.name == name)
            return rule;
    return std::nullopt;
}

// The help's headings, which Qt's parser asks its translator for.
class ItalianParserTexts final : public QTranslator {
public:
    // An empty string tells Qt there is no translation, so every other context or text stays as Qt
    // has it.
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        static const QHash<QByteArray, QString> texts = {
            {"Usage: %1", QStringLiteral("Uso: %1")},
            {"[options]", QStringLiteral("[opzioni]")},
            {"Options:", QStringLiteral("Opzioni:")},
            {"Arguments:", QStringLiteral("Argomenti:")},
        };
        return texts.value(QByteArray(sourceText));
    }
    bool isEmpty() const override { return false; }
};

// Puts the Italian headings in force while it lives.
class ItalianParserTextsInForce {
public:
    // Removal runs in the destructor body, while texts_ still exists. Members are destroyed only
    // after that body ends.
    ItalianParserTextsInForce() { QCoreApplication::installTranslator(&texts_); }
    ~ItalianParserTextsInForce() { QCoreApplication::removeTranslator(&texts_); }
    ItalianParserTextsInForce(const ItalianParserTextsInForce&) = delete;
    ItalianParserTextsInForce& operator=(const ItalianParserTextsInForce&) = delete;

private:
    ItalianParserTexts texts_;
};

QCommandLineOption Hidden(QCommandLineOption option) {
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// The parser with every option the program knows. Qt's options start with a single dash and
// are whole words, so single-dash words are read as long options.
void DescribeOptions(QCommandLineParser& parser) {
    // With this mode, "-platform xcb" reads as the option "platform" with a value, not as the
    // letters p, l, a... bundled together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Sveglia e promemoria di compleanni, onomastici e anniversari."));
    parser.addOption(QCommandLineOption({QStringLiteral("h"), HelpName},
                                        QStringLiteral("Mostra questo aiuto ed esce.")));
    parser.addOption(QCommandLineOption({QStringLiteral("v"), VersionName},
                                        QStringLiteral("Mostra la versione ed esce.")));
    parser.addOption(QCommandLineOption(
        AutostartName,
        QStringLiteral("Avvia Quelbin all'inizio di ogni sessione del desktop (on) "
                       "o non più (off)."),
        QStringLiteral("on|off")));
    parser.addOption(QCommandLineOption(
        CalendarName,
        QStringLiteral("Tiene il calendario Quelbin.ics aggiornato a ogni salvataggio degli "
                       "eventi e lo mostra nei programmi di calendario (on), o non più (off)."),
        QStringLiteral("on|off")));
    // Takes no value of its own. The days come as a positional word, which CommandOf and
    // UpcomingCommand check.
    parser.addOption(QCommandLineOption(
        UpcomingName,
        QStringLiteral("Elenca gli eventi dei prossimi GIORNI giorni (0-366; se omesso, quanti "
                       "ne avvisa il promemoria) ed esce.")));
    parser.addPositionalArgument(QStringLiteral("GIORNI"),
                                 QStringLiteral("Con --upcoming: quanti giorni avanti."),
                                 QStringLiteral("[GIORNI]"));
    parser.addOption(QCommandLineOption(
        ExportIcsName,
        QStringLiteral("Scrive tutti gli eventi in FILE come calendario iCalendar ed esce "
                       "(- per lo standard output)."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        ForceName, QStringLiteral("Con --export-ics: sostituisce anche un FILE che non è un "
                                  "calendario (mai i file di Quelbin).")));
    parser.addOption(QCommandLineOption(
        ImportVCardName,
        QStringLiteral("Aggiunge compleanni e anniversari dei contatti dei file vCard (.vcf) "
                       "al file eventi, con Quelbin chiuso.")));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Con --import-vcard: i file vCard da importare."),
                                 QStringLiteral("[FILE...]"));
    // Declared but hidden, so that parse() accepts Qt's own options without listing them in the
    // help.
    for (const char* name : QtValueOptions)
        parser.addOption(Hidden(
            QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"))));
    for (const char* name : QtFlagOptions)
        parser.addOption(Hidden(QCommandLineOption(QString::fromLatin1(name))));
}

// Only action and error are set; every other field keeps the default Command gives it.
Command Failure(QString error) {
    Command command;
    command.action = CommandAction::Error;
    command.error = std::move(error);
    return command;
}

Command ActionOnly(CommandAction action) {
    Command command;
    command.action = action;
    return command;
}

// The options of a command line as the checks read them.
struct OptionsGiven {
    // The commands in the order given, each as typed.
    QStringList commands;
    bool help = false;
    bool force = false;
    bool exportIcs = false;
};

// Picks a message that says what the option expects. Any other option that takes a value gets the
// generic wording.
QString MissingValue(const QString& option, const QString& name) {
    if (name == ExportIcsName)
        return QStringLiteral("%1 vuole il nome di un file (- per lo standard output)").arg(option);
    if (name == AutostartName || name == CalendarName)
        return QStringLiteral("%1 vuole un valore: on oppure off").arg(option);
    return QStringLiteral("%1 vuole un valore").arg(option);
}

// The checks of the options and their values, before Qt's parser; an error in one line, or
// the options found.
std::variant<QString, OptionsGiven> CheckOptions(const QStringList& arguments) {
    OptionsGiven given;
    // Index 0 is the program name and is skipped.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (argument == QLatin1String("--"))
            break; // the rest are file names
        // Plain words and the StandardOutputName word are positional, so they are left for Qt's
        // parser.
        if (!argument.startsWith(u'-') || argument == QLatin1String(StandardOutputName))
            continue;
        // Drops two leading dashes or one. "--calendar=on" gives body "calendar=on", name
        // "calendar" and option "--calendar". "-v" gives body "v" and option "-v".
        const QString body = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = body.indexOf(u'=');
        const QString name = equals < 0 ? body : body.left(equals);
        // The dashes as typed plus the name, so messages quote the option as the user wrote it,
        // without its value.
        const QString option = argument.left(argument.size() - body.size()) + name;
        const std::optional<OptionRule> rule = RuleOf(name);
        if (!rule)
            return QStringLiteral("opzione sconosciuta '%1' (vedi quelbin --help)").arg(option);
        if (!rule->takesValue && equals >= 0)
            return QStringLiteral("%1 non vuole un valore (vedi quelbin --help)").arg(option);
        // The value comes after "=" or is the next word. The next word is consumed through
        // ++index, so it is never checked as an option itself.
        if (rule->takesValue) {
            QString value;
            if (equals >= 0)
                value = body.mid(equals + 1);
            else if (index + 1 < arguments.size())
                value = arguments.at(++index);
            // "--calendar=" and a value option at the end of the line both end here.
            if (value.isEmpty())
                return MissingValue(option, name);
            // For "--export-ics --force", the value "--force" is refused. For Qt's "-style -x",
            // the "-x" passes.
            if (rule->ours && value.startsWith(u'-') && value != QLatin1String(StandardOutputName))
                return QStringLiteral("%1 vuole un valore, non l'opzione '%2' (per un file che "
                                      "inizia con - scrivi ./%2)")
                    .arg(option, value);
        }
        if (name == HelpName || name == QLatin1String("h"))
            given.help = true;
        if (name == ForceName)
            given.force = true;
        if (name == ExportIcsName)
            given.exportIcs = true;
        // Kept as typed for the combination message. "--version --version" records two commands
        // and is refused.
        if (rule->command)
            given.commands << option;
    }
    return given;
}

// The rules that hold once every option is known: one command, --force only with the export.
std::optional<QString> CheckCombination(const OptionsGiven& given) {
    // Only the first two commands are named, however many were given.
    if (given.commands.size() > 1)
        return QStringLiteral("un solo comando alla volta: %1 e %2 (vedi quelbin --help)")
            .arg(given.commands.at(0), given.commands.at(1));
    if (given.force && !given.exportIcs)
        return QStringLiteral("--force vale solo con --export-ics");
    return std::nullopt;
}

Command AutostartCommand(const QString& value) {
    if (value == QLatin1String("on"))
        return ActionOnly(CommandAction::AutostartOn);
    if (value == QLatin1String("off"))
        return ActionOnly(CommandAction::AutostartOff);
    return Failure(
        QStringLiteral("valore non valido per --autostart: '%1' (on oppure off)").arg(value));
}

Command CalendarCommand(const QString& value) {
    if (value == QLatin1String("on"))
        return ActionOnly(CommandAction::CalendarOn);
    if (value == QLatin1String("off"))
        return ActionOnly(CommandAction::CalendarOff);
    return Failure(
        QStringLiteral("valore non valido per --calendar: '%1' (on oppure off)").arg(value));
}

Command UpcomingCommand(const QStringList& positional) {
    // With no word, days stays as Command sets it.
    if (positional.isEmpty())
        return ActionOnly(CommandAction::Upcoming);
    bool number = false;
    // toUInt fails on "abc" and on "-1". A number above MaxUpcomingDays fails as well.
    const uint days = positional.constFirst().toUInt(&number);
    if (!number || days > MaxUpcomingDays)
        return Failure(
            QStringLiteral("numero di giorni non valido per --upcoming: '%1' (da 0 a %2)")
                .arg(positional.constFirst())
                .arg(MaxUpcomingDays));
    Command command = ActionOnly(CommandAction::Upcoming);
    command.days = days;
    return command;
}

Command ExportIcsCommand(const QString& file, bool force) {
    Command command = ActionOnly(CommandAction::ExportIcs);
    command.file = file;
    command.force = force;
    return command;
}

// The command of a line whose options passed the checks.
Command CommandOf(const QCommandLineParser& parser, const OptionsGiven& given) {
    // Qt's parser gathers the plain words, including the words after "--".
    const QStringList positional = parser.positionalArguments();
    // Takes every plain word as a file name, so import-vcard is checked before the count of
    // positional words.
    if (parser.isSet(ImportVCardName)) {
        if (positional.isEmpty())
            return Failure(QStringLiteral("--import-vcard vuole almeno un file vCard"));
        Command command = ActionOnly(CommandAction::ImportVCard);
        command.files = positional;
        return command;
    }
    // Otherwise only --upcoming takes a word after it: the number of days.
    const bool upcoming = parser.isSet(UpcomingName);
    // "--upcoming 7 8" has two words, more than the one allowed, so "8" is named. Without
    // --upcoming, any plain word fails. So does "--version extra".
    if (positional.size() > (upcoming ? 1 : 0))
        return Failure(QStringLiteral("argomento inatteso '%1' (vedi quelbin --help)")
                           .arg(positional.constLast()));
    // CheckCombination has allowed at most one command, so this order only maps that command to
    // its action.
    if (parser.isSet(VersionName))
        return ActionOnly(CommandAction::Version);
    if (parser.isSet(AutostartName))
        return AutostartCommand(parser.value(AutostartName));
    if (parser.isSet(CalendarName))
        return CalendarCommand(parser.value(CalendarName));
    if (upcoming)
        return UpcomingCommand(positional);
    if (parser.isSet(ExportIcsName))
        return ExportIcsCommand(parser.value(ExportIcsName), given.force);
    // No command given: the window starts. platformArgument records whether -platform was on the
    // line.
    Command start = ActionOnly(CommandAction::Start);
    start.platformArgument = parser.isSet(PlatformName);
    return start;
}

EventCommandPlace PlaceOfThisUser(const platform::SettingsFolder& settings) {
    // The current time is read once, when the place is made.
    return EventCommandPlace{settings, platform::SystemClock().now()};
}

int AutostartOn(const QString& entry, QTextStream& out) {
    // The entry starts the launcher found beside this executable's folder.
    platform::WriteAutostartEntry(entry,
                                  platform::LauncherBeside(QCoreApplication::applicationDirPath()));
    out << QStringLiteral("Avvio automatico attivato: %1").arg(entry) << '\n';
    return 0;
}

int AutostartOff(const QString& entry, QTextStream& out) {
    // An entry already absent is reported, but it still counts as success.
    if (platform::RemoveAutostartEntry(entry))
        out << QStringLiteral("Avvio automatico disattivato: rimosso %1").arg(entry) << '\n';
    else
        out << QStringLiteral("Avvio automatico già disattivato: %1 non c'è").arg(entry) << '\n';
    return 0;
}

} // namespace

Command ParseCommandLine(const QStringList& arguments) {
    // The program's own checks run first, so a wrong line gets an Italian message before Qt's
    // parser sees it.
    const std::variant<QString, OptionsGiven> checked = CheckOptions(arguments);
    if (const QString* error = std::get_if<QString>(&checked))
        return Failure(*error);
    const OptionsGiven& given = std::get<OptionsGiven>(checked);
    // Asking for help never changes anything, whatever else the line asks.
    if (given.help)
        return ActionOnly(CommandAction::Help);
    // Checked only after help, so "--help --force" still shows the help.
    if (const std::optional<QString> error = CheckCombination(given))
        return Failure(*error);
    // Declares every option, Qt's hidden ones included, so parse() accepts any line the checks let
    // through.
    QCommandLineParser parser;
    DescribeOptions(parser);
    // The checks above know every option; Qt's own (English) text is never shown.
    if (!parser.parse(arguments))
        return Failure(QStringLiteral("riga di comando non valida (vedi quelbin --help)"));
    // Qt's parser accepted the line, so the options come from it; force comes from the checks.
    return CommandOf(parser, given);
}

QString HelpText() {
    // Must stay alive while helpText() builds the headings. It is removed when the function
    // returns.
    const ItalianParserTextsInForce italian;
    QCommandLineParser parser;
    DescribeOptions(parser);
    return parser.helpText();
}

// Help, version and autostart return 0, an Error action returns 2, and Start falling through
// returns 2. The other actions return what their functions give. Only AutostartError is caught and
// turned into 1; any other exception goes on to the caller.
int RunCommand(const Command& command, const QString& autostartEntry, QTextStream& out,
               QTextStream& err) {
    try {
        switch (command.action) {
        case CommandAction::Help:
            out << HelpText();
            return 0;
        case CommandAction::Version:
            out << ProgramRelease << '\n';
            return 0;
        case CommandAction::AutostartOn:
            return AutostartOn(autostartEntry, out);
        case CommandAction::AutostartOff:
            return AutostartOff(autostartEntry, out);
        case CommandAction::CalendarOn: {
            // The braces keep each settings object inside its own case.
            const platform::XdgSettingsFolder settings;
            return TurnCalendarOn(PlaceOfThisUser(settings), KeptCalendar::OfThisUser(),
                                  CalendarService::OfThisUser(), out, err);
        }
        case CommandAction::CalendarOff:
            return TurnCalendarOff(KeptCalendar::OfThisUser(), CalendarService::OfThisUser(), out,
                                   err);
        case CommandAction::Upcoming: {
            const platform::XdgSettingsFolder settings;
            return ListUpcoming(PlaceOfThisUser(settings), command.days, out, err);
        }
        case CommandAction::ExportIcs: {
            const platform::XdgSettingsFolder settings;
            return ExportCalendar(PlaceOfThisUser(settings),
                                  ExportTarget{command.file, command.force}, out, err);
        }
        case CommandAction::ImportVCard:
            // The vCard import gets only the settings folder's path.
            return ImportVCardFiles(command.files, platform::XdgSettingsFolder().path(), out, err);
        case CommandAction::Error:
            err << "quelbin: " << command.error << '\n';
            return 2;
        // Start is not run here; it falls through to the message below and exit code 2.
        case CommandAction::Start:
            break;
        }
    } catch (const platform::AutostartError& error) {
        err << "quelbin: " << QString::fromStdString(error.what()) << '\n';
        return 1;
    }
    err << "quelbin: niente da fare sulla riga di comando\n";
    return 2;
}

int RunCommand(const Command& command, int& argc, char** argv) {
    // The core application exists only for this command, with Qt's own texts in Italian. argc is
    // passed by reference, as QCoreApplication takes it.
    QCoreApplication core(argc, argv);
    platform::ItalianQtTexts(core);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCommand(command, platform::AutostartEntryPath(), out, err);
}

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << QFile::decodeName(argv[index]);
    return arguments;
}

} // namespace app
