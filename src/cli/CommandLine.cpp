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

#include <cstdio>
#include <utility>

namespace app {

namespace {

const QString HelpName = QStringLiteral("help");
const QString VersionName = QStringLiteral("version");
const QString AutostartName = QStringLiteral("autostart");
const QString CalendarName = QStringLiteral("calendar");
const QString PlatformName = QStringLiteral("platform");
const QString UpcomingName = QStringLiteral("upcoming");
const QString ExportIcsName = QStringLiteral("export-ics");
const QString ImportVCardName = QStringLiteral("import-vcard");

// Options that QApplication takes from the command line itself; accepted here so that they
// keep working, and not shown in the help.
const char* const QtValueOptions[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
const char* const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb"};

QCommandLineOption Hidden(QCommandLineOption option) {
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// The parser with every option the program knows. Qt's options start with a single dash and
// are whole words, so single-dash words are read as long options.
void DescribeOptions(QCommandLineParser& parser) {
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
    parser.addOption(QCommandLineOption(
        UpcomingName,
        QStringLiteral("Elenca gli eventi dei prossimi GIORNI giorni (0-366; se omesso, quanti "
                       "ne avvisa il promemoria) ed esce.")));
    parser.addPositionalArgument(QStringLiteral("GIORNI"),
                                 QStringLiteral("Con --upcoming: quanti giorni avanti."),
                                 QStringLiteral("[GIORNI]"));
    parser.addOption(QCommandLineOption(
        ExportIcsName,
        QStringLiteral("Scrive tutti gli eventi in FILE come calendario iCalendar ed esce."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        ImportVCardName,
        QStringLiteral("Aggiunge compleanni e anniversari dei contatti dei file vCard (.vcf) "
                       "al file eventi, con Quelbin chiuso.")));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Con --import-vcard: i file vCard da importare."),
                                 QStringLiteral("[FILE...]"));
    for (const char* name : QtValueOptions)
        parser.addOption(Hidden(
            QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"))));
    for (const char* name : QtFlagOptions)
        parser.addOption(Hidden(QCommandLineOption(QString::fromLatin1(name))));
}

Command Failure(QString error) {
    return Command{CommandAction::Error, std::move(error), false, {}, {}};
}

QString ParseError(const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("opzione sconosciuta '%1' (vedi quelbin --help)")
            .arg(unknown.constFirst());
    return parser.errorText();
}

Command AutostartCommand(const QString& value) {
    if (value == QLatin1String("on"))
        return Command{CommandAction::AutostartOn, {}, false, {}, {}};
    if (value == QLatin1String("off"))
        return Command{CommandAction::AutostartOff, {}, false, {}, {}};
    return Failure(
        QStringLiteral("valore non valido per --autostart: '%1' (on oppure off)").arg(value));
}

Command CalendarCommand(const QString& value) {
    if (value == QLatin1String("on"))
        return Command{CommandAction::CalendarOn, {}, false, {}, {}};
    if (value == QLatin1String("off"))
        return Command{CommandAction::CalendarOff, {}, false, {}, {}};
    return Failure(
        QStringLiteral("valore non valido per --calendar: '%1' (on oppure off)").arg(value));
}

Command UpcomingCommand(const QStringList& positional) {
    if (positional.isEmpty())
        return Command{CommandAction::Upcoming, {}, false, std::nullopt, {}};
    bool number = false;
    const uint days = positional.constFirst().toUInt(&number);
    if (!number || days > MaxUpcomingDays)
        return Failure(
            QStringLiteral("numero di giorni non valido per --upcoming: '%1' (da 0 a %2)")
                .arg(positional.constFirst())
                .arg(MaxUpcomingDays));
    return Command{CommandAction::Upcoming, {}, false, days, {}};
}

Command ExportIcsCommand(const QString& file) {
    if (file.isEmpty())
        return Failure(QStringLiteral("--export-ics vuole il nome di un file"));
    return Command{CommandAction::ExportIcs, {}, false, std::nullopt, file};
}

EventCommandPlace PlaceOfThisUser(const platform::SettingsFolder& settings) {
    return EventCommandPlace{settings, platform::SystemClock().now()};
}

int AutostartOn(const QString& entry, QTextStream& out) {
    platform::WriteAutostartEntry(entry,
                                  platform::LauncherBeside(QCoreApplication::applicationDirPath()));
    out << QStringLiteral("Avvio automatico attivato: %1").arg(entry) << '\n';
    return 0;
}

int AutostartOff(const QString& entry, QTextStream& out) {
    if (platform::RemoveAutostartEntry(entry))
        out << QStringLiteral("Avvio automatico disattivato: rimosso %1").arg(entry) << '\n';
    else
        out << QStringLiteral("Avvio automatico già disattivato: %1 non c'è").arg(entry) << '\n';
    return 0;
}

} // namespace

Command ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    DescribeOptions(parser);
    if (!parser.parse(arguments))
        return Failure(ParseError(parser));
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(ImportVCardName)) {
        if (positional.isEmpty())
            return Failure(QStringLiteral("--import-vcard vuole almeno un file vCard"));
        Command command{CommandAction::ImportVCard, {}, false, {}, {}};
        command.files = positional;
        return command;
    }
    // Otherwise only --upcoming takes a word after it: the number of days.
    const bool upcoming = parser.isSet(UpcomingName);
    if (positional.size() > (upcoming ? 1 : 0))
        return Failure(QStringLiteral("argomento inatteso '%1' (vedi quelbin --help)")
                           .arg(positional.constLast()));
    if (parser.isSet(HelpName))
        return Command{CommandAction::Help, {}, false, {}, {}};
    if (parser.isSet(VersionName))
        return Command{CommandAction::Version, {}, false, {}, {}};
    if (parser.isSet(AutostartName))
        return AutostartCommand(parser.value(AutostartName));
    if (parser.isSet(CalendarName))
        return CalendarCommand(parser.value(CalendarName));
    if (upcoming)
        return UpcomingCommand(positional);
    if (parser.isSet(ExportIcsName))
        return ExportIcsCommand(parser.value(ExportIcsName));
    return Command{CommandAction::Start, {}, parser.isSet(PlatformName), {}, {}};
}

QString HelpText() {
    QCommandLineParser parser;
    DescribeOptions(parser);
    return parser.helpText();
}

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
            return ExportCalendar(PlaceOfThisUser(settings), command.file, out, err);
        }
        case CommandAction::ImportVCard:
            return ImportVCardFiles(command.files, platform::XdgSettingsFolder().path(), out, err);
        case CommandAction::Error:
            err << "quelbin: " << command.error << '\n';
            return 2;
        case CommandAction::Start:
            break;
        }
    } catch (const platform::AutostartError& error) {
        err << "quelbin: " << QString::fromStdString(error.what()) << '\n';
        return 1;
    }
    err << "quelbin: nothing to do on the command line\n";
    return 2;
}

int RunCommand(const Command& command, int& argc, char** argv) {
    const QStringList arguments = ArgumentsOf(argc, argv);
    QCoreApplication core(argc, argv);
    platform::ItalianQtTexts(core);
    // The parser's own messages are translated only once an application holds the
    // translator, which the first reading of the command line, made before any, had not.
    const Command inItalian =
        command.action == CommandAction::Error ? ParseCommandLine(arguments) : command;
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCommand(inItalian, platform::AutostartEntryPath(), out, err);
}

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << QFile::decodeName(argv[index]);
    return arguments;
}

} // namespace app
