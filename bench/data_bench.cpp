// The data operations of quelbin at the sizes of a very large user: the event file's load and
// save, the reminder check and the sorting of the events list, and the Murphy pick. Each runs
// at two sizes, the one double the other, to show how the time grows. Every repetition is a
// sample of its own (a few iterations at most), so that their spread and their minimum say how
// far the machine's noise moved the times; bench/report.py judges on the minimum.

#include "core/AppState.h"
#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/MurphyFile.h"
#include "core/ReminderCheck.h"
#include "core/VCard.h"
#include "core/VCardImport.h"
#include "platform/ErrorHandler.h"
#include "platform/ProfileService.h"
#include "platform/RegionalSettings.h"
#include "support/EventLines.h"
#include "support/Fakes.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int EventsSmall = 50'000;
constexpr int EventsLarge = 100'000;
constexpr int MurphySmall = 500'000;
constexpr int MurphyLarge = 1'000'000;
constexpr int ContactsSmall = 10'000;
constexpr int ContactsLarge = 20'000;

const char* const Types[] = {"Compleanno", "Onomastico", "Anniversario", "Ricordarsi"};

// The state the program's windows share, with fake desktop and clock, and a data directory of
// its own, as the core tests build it.
class BenchState {
public:
    BenchState()
        : clock(QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20))), formats(regional),
          settingsFolder(settingsDir.path()), profile(settingsFolder), errors(desktop),
          appState(Services{desktop, clock, formats, wavePlayer, profile, errors, notifications}) {
        // The separators the main window sets as it is created, which the event lines use.
        platform::UseProgramSeparators(formats.current());
        state().inForce.DataDir = dataDir.path() + QLatin1Char('/');
        state().inForce.DaysBefore = 4;
    }

    AppState& state() { return appState; }
    EventList& events() { return appState.events.list(); }
    QString dataPath(const QString& name) const { return dataDir.filePath(name); }

    fakes::Desktop desktop;
    fakes::Clock clock;
    fakes::RegionalSettings regional;
    platform::Formats formats;
    fakes::WavePlayer wavePlayer;
    QTemporaryDir settingsDir;
    QTemporaryDir dataDir;
    fakes::SettingsFolder settingsFolder;
    platform::ProfileService profile;
    platform::ErrorHandler errors;
    fakes::Notifications notifications;
    AppState appState;
};

BenchState* Bench = nullptr;

// Event lines in random order with names of varied length, dates spread over the year (so
// that about one in seventy falls within a four-day lead) and the four types.
QStringList EventLines(int count) {
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> dayOfYear(0, 364);
    std::uniform_int_distribution<int> year(1940, 2025);
    std::uniform_int_distribution<int> nameLength(0, 14);
    QStringList lines;
    lines.reserve(count);
    const platform::FormatSettings& formats = Bench->state().services.formats.current();
    for (int i = 0; i < count; ++i) {
        const QDate date = QDate(year(random), 1, 1).addDays(dayOfYear(random));
        const QString name = QStringLiteral("Persona %1 ").arg(random() % 1'000'000) +
                             QString(nameLength(random), QLatin1Char('x'));
        lines << MakeEventLine(
            name,
            EventDateText(platform::EncodeDate(date.year(), date.month(), date.day()), formats),
            QLatin1String(Types[i % 4]));
    }
    return lines;
}

void FillEvents(int count) {
    EventList& events = Bench->events();
    events.setSorted(false);
    ReplaceLines(events, EventLines(count));
}

void CheckCount(benchmark::State& state, int expected) {
    if (Bench->events().count() != expected)
        state.SkipWithError("the events list does not hold the expected number of lines");
}

void BM_LoadEventList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FillEvents(count);
    Bench->state().events.save(EventFilePath(Bench->state().inForce.DataDir));
    // Into an empty list, as at start-up.
    for (auto _ : state) {
        state.PauseTiming();
        Bench->events().clear();
        state.ResumeTiming();
        Bench->state().events.load(EventFilePath(Bench->state().inForce.DataDir));
    }
    CheckCount(state, count);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_SaveEventList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FillEvents(count);
    for (auto _ : state)
        Bench->state().events.save(EventFilePath(Bench->state().inForce.DataDir));
    const qint64 expectedSize = static_cast<qint64>(count + 1) * EventRecordSize;
    if (QFile(Bench->dataPath(QLatin1String(EventFileName))).size() != expectedSize)
        state.SkipWithError("the event file has not the expected size");
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CheckEvents(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FillEvents(count);
    std::size_t reminders = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Bench->desktop.calls.clear();
        state.ResumeTiming();
        CheckEvents(Bench->state());
        reminders = static_cast<std::size_t>(std::count_if(
            Bench->desktop.calls.begin(), Bench->desktop.calls.end(),
            [](const fakes::DesktopCall& call) { return call.what == QLatin1String("dialog"); }));
    }
    if (reminders == 0)
        state.SkipWithError("the check showed no reminder");
    state.counters["reminders"] = static_cast<double>(reminders);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_SortEventList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QStringList lines = EventLines(count);
    EventList& events = Bench->events();
    for (auto _ : state) {
        state.PauseTiming();
        events.setSorted(false);
        ReplaceLines(events, lines);
        state.ResumeTiming();
        events.setSorted(true);
    }
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QStringList sorted = LinesOf(events);
    const bool inOrder = std::is_sorted(
        sorted.begin(), sorted.end(),
        [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    if (sorted.size() != count || !inOrder)
        state.SkipWithError("the sorted list is not the lines in order");
    state.SetItemsProcessed(state.iterations() * count);
}

// Pairs of a title line and a saying, as in the program's sample file.
void WriteMurphyFile(const QString& path, int lineCount) {
    QByteArray content;
    content.reserve(static_cast<qsizetype>(lineCount) * 48);
    for (int i = 0; i < lineCount; ++i) {
        if (i % 2 == 0)
            content += "Legge di Murphy numero " + QByteArray::number(i / 2 + 1) + "\r\n";
        else
            content += "Se qualcosa pu\xc3\xb2 andar male, lo far\xc3\xa0 (" +
                       QByteArray::number(i) + ").\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0)
        qFatal("cannot write the Murphy file");
}

void BM_MurphyPick(benchmark::State& state) {
    const int lineCount = static_cast<int>(state.range(0));
    const QString path = Bench->dataPath(QLatin1String(MurphyFileName));
    WriteMurphyFile(path, lineCount);
    std::uint32_t seed = 1;
    for (auto _ : state) {
        const QStringList lines = ReadMurphyFile(path);
        const qsizetype pick = DrawMurphyPick(MurphyPairCount(lines), seed++);
        MurphyMessage message = MurphyMessageForPick(lines, pick);
        benchmark::DoNotOptimize(message);
        if (lines.size() != lineCount)
            state.SkipWithError("the Murphy file did not read whole");
    }
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// An address book of dated contacts as phones and web address books export it: vCard 3.0 with
// a birthday each, every third with an anniversary, a tenth of the names Cyrillic (which go
// through the transliterator) and no two alike.
QByteArray AddressBook(int contacts) {
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> dayOfYear(0, 364);
    std::uniform_int_distribution<int> year(1940, 2010);
    QByteArray book;
    for (int i = 0; i < contacts; ++i) {
        const QDate birthday = QDate(year(random), 1, 1).addDays(dayOfYear(random));
        const QString name = i % 10 == 0 ? QStringLiteral("Анна Петрова %1").arg(i)
                                         : QStringLiteral("Persona Numero %1").arg(i);
        book += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() +
                "\r\nTEL;TYPE=CELL:+39 333 000 0000\r\nBDAY:" +
                birthday.toString(Qt::ISODate).toLatin1() + "\r\n";
        if (i % 3 == 0)
            book +=
                "ANNIVERSARY:" + birthday.addYears(25).toString(Qt::ISODate).toLatin1() + "\r\n";
        book += "END:VCARD\r\n";
    }
    return book;
}

// The import of the terminal without its files: the cards read, the names made fit and the
// rows added to an empty, unsorted list (a sorted one would search each row's place).
void BM_ImportVCard(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QByteArray book = AddressBook(count);
    const int expectedRows = count + (count + 2) / 3;
    EventList& events = Bench->events();
    const platform::FormatSettings& formats = Bench->state().services.formats.current();
    for (auto _ : state) {
        state.PauseTiming();
        events.setSorted(false);
        events.replaceAll({});
        state.ResumeTiming();
        const std::vector<vcard::Contact> contacts = vcard::ReadVCards(book, 2026);
        const VCardImportCount imported = AddContacts(events, contacts, formats);
        benchmark::DoNotOptimize(imported);
        if (imported.added != expectedRows)
            state.SkipWithError("the import did not add every contact's days");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Short repetitions: many samples of one or two iterations each say more about the spread
// than a few long averages.
constexpr double SecondsPerRepetition = 0.1;

double Smallest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double Largest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

void Sampled(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->MinTime(SecondsPerRepetition)
        ->ComputeStatistics("min", Smallest)
        ->ComputeStatistics("max", Largest);
}

void EventSizes(benchmark::internal::Benchmark* benchmark) {
    Sampled(benchmark->Arg(EventsSmall)->Arg(EventsLarge));
}

void MurphySizes(benchmark::internal::Benchmark* benchmark) {
    Sampled(benchmark->Arg(MurphySmall)->Arg(MurphyLarge));
}

void ContactSizes(benchmark::internal::Benchmark* benchmark) {
    Sampled(benchmark->Arg(ContactsSmall)->Arg(ContactsLarge));
}

BENCHMARK(BM_LoadEventList)->Apply(EventSizes);
BENCHMARK(BM_SaveEventList)->Apply(EventSizes);
BENCHMARK(BM_CheckEvents)->Apply(EventSizes);
BENCHMARK(BM_SortEventList)->Apply(EventSizes);
BENCHMARK(BM_MurphyPick)->Apply(MurphySizes);
BENCHMARK(BM_ImportVCard)->Apply(ContactSizes);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchState bench;
    Bench = &bench;
    // Where the saved event file lives decides what its sync costs: nothing on tmpfs.
    const QString dataFolder = bench.dataDir.path();
    benchmark::AddCustomContext("data_folder", dataFolder.toStdString());
    benchmark::AddCustomContext("data_folder_file_system",
                                QStorageInfo(dataFolder).fileSystemType().toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Bench = nullptr;
    return 0;
}
