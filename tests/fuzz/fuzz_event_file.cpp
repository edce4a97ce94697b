// The event file "Quelbin.Ric" as the program reads it: any bytes in the data directory, then
// the check of its header, a load into the events list, a save and a second load.
//
// What each byte means comes from the file's layout (EventLayouts.h): the header is the first
// 52-byte record, and every further record's date is a little-endian double at its start.

#include "FuzzSupport.h"

#include "core/AppState.h"
#include "core/EventFile.h"
#include "core/EventList.h"
#include "platform/ErrorHandler.h"
#include "platform/Errors.h"
#include "support/EventLines.h"
#include "support/Fakes.h"

#include <QCoreApplication>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr qsizetype RecordSize = 52;
// Days from 30 December 1899 to 1 January of the year 1 and to 31 December 9999.
constexpr double FirstDay = -693593;
constexpr double LastDay = 2958465;
// 17 May 1999, the stamp of every header.
constexpr double HeaderStamp = 36297;
const QStringList UntouchedList = {QStringLiteral("a list no file has loaded")};

// The state the program's windows share, with fake services, made once for the run.
class ProgramUnderTest {
public:
    ProgramUnderTest()
        : clock_(QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20))), formats_(regional_),
          folder_(fuzz::WorkFolder().path()), profile_(folder_), errors_(desktop_),
          state_(Services{desktop_, clock_, formats_, wavePlayer_, profile_, errors_,
                          notifications_}) {
        state_.inForce.DataDir = fuzz::WorkFolder().path() + u'/';
    }

    AppState& state() { return state_; }
    EventList& events() { return state_.events.list(); }
    QString eventFile() { return EventFilePath(state_.inForce.DataDir); }

private:
    fakes::Desktop desktop_;
    fakes::Clock clock_;
    fakes::RegionalSettings regional_;
    platform::Formats formats_;
    fakes::WavePlayer wavePlayer_;
    fakes::SettingsFolder folder_;
    platform::ProfileService profile_;
    platform::ErrorHandler errors_;
    fakes::Notifications notifications_;
    AppState state_;
};

ProgramUnderTest* program = nullptr;

double DateAt(const QByteArray& bytes, qsizetype offset) {
    std::uint64_t bits = 0;
    for (qsizetype i = 0; i < 8; ++i)
        bits |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
    return std::bit_cast<double>(bits);
}

// The header test written out from the layout: length byte 12 and "Quelbin Team", a
// version of at least 10 characters starting "Quelbin 2.", and the stamp.
bool IsOurHeader(const QByteArray& bytes) {
    if (bytes.size() < RecordSize)
        return false;
    const auto lengthAt = [&](qsizetype offset) {
        return static_cast<unsigned char>(bytes[offset]);
    };
    return lengthAt(0) == 12 && bytes.mid(1, 12) == "Quelbin Team" && lengthAt(21) >= 10 &&
           bytes.mid(22, 10) == "Quelbin 2." && DateAt(bytes, 44) == HeaderStamp;
}

enum class Outcome { Loaded, BadDate, EndsInsideRecord };

struct ExpectedLoad {
    Outcome outcome = Outcome::Loaded;
    qsizetype lines = 0; // lines in the list afterwards
};

// A record loads when its day lies in the years 1 to 9999; the first that does not stops
// the load, as does a file that ends inside a record.
ExpectedLoad ExpectedLoadOf(const QByteArray& bytes) {
    if (bytes.size() < RecordSize)
        return {Outcome::EndsInsideRecord, 0};
    const qsizetype records = bytes.size() / RecordSize - 1;
    for (qsizetype i = 0; i < records; ++i) {
        const double day = std::trunc(DateAt(bytes, (i + 1) * RecordSize));
        if (!(day >= FirstDay && day <= LastDay))
            return {Outcome::BadDate, i};
    }
    if (bytes.size() % RecordSize != 0)
        return {Outcome::EndsInsideRecord, records};
    return {Outcome::Loaded, records};
}

Outcome Load(AppState& state) {
    try {
        state.events.load(EventFilePath(state.inForce.DataDir));
        return Outcome::Loaded;
    } catch (const platform::ConvertError&) {
        return Outcome::BadDate;
    } catch (const platform::InOutError& error) {
        fuzz::Require(error.kind() == platform::InOutError::Kind::ReadBeyondEnd,
                      "loading a readable file fails only at its end", error.message());
        return Outcome::EndsInsideRecord;
    }
}

QString Describe(const QStringList& lines) {
    QStringList shown;
    for (const QString& line : lines)
        shown << fuzz::Shown(line);
    return shown.join(QStringLiteral(", "));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Both live to the end of the process and are taken down in order when libFuzzer leaves
    // through exit(), before the leak check runs.
    static QCoreApplication application(*argc, *argv);
    static ProgramUnderTest underTest;
    program = &underTest;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::BytesOf(data, size);
    const QString path = program->eventFile();
    fuzz::Require(fuzz::WriteFile(path, bytes), "the test file can be written");

    fuzz::Require(ValidateEventFile(path) == IsOurHeader(bytes),
                  "a file validates exactly when its header is ours", fuzz::Shown(bytes.left(52)));

    EventList& events = program->events();
    ReplaceLines(events, UntouchedList);
    const ExpectedLoad expected = ExpectedLoadOf(bytes);
    const Outcome outcome = Load(program->state());
    fuzz::Require(outcome == expected.outcome, "a load fails at the first bad record or the end",
                  QStringLiteral("outcome %1, expected %2")
                      .arg(static_cast<int>(outcome))
                      .arg(static_cast<int>(expected.outcome)));
    const QStringList loaded = LinesOf(events);
    fuzz::Require(loaded.size() == expected.lines,
                  "the list holds the records read before any failure",
                  QStringLiteral("%1 lines, expected %2").arg(loaded.size()).arg(expected.lines));
    for (const QString& line : loaded)
        fuzz::Require(line.size() == 52, "every loaded line is 52 characters", fuzz::Shown(line));

    // What was loaded, also after a failure, is saved whole and loads again the same.
    try {
        program->state().events.save(EventFilePath(program->state().inForce.DataDir));
    } catch (const platform::Error& error) {
        fuzz::PropertyFailed("loaded lines can be saved",
                             error.message() + u' ' + Describe(loaded));
    }
    const QByteArray saved = fuzz::ReadFile(path);
    fuzz::Require(saved.size() == RecordSize * (loaded.size() + 1),
                  "the saved file is a header and one record per line");
    fuzz::Require(ValidateEventFile(path), "a saved file validates");
    ReplaceLines(events, UntouchedList);
    fuzz::Require(Load(program->state()) == Outcome::Loaded, "a saved file loads");
    fuzz::Require(
        LinesOf(events) == loaded, "a saved file loads the same lines",
        QStringLiteral("before: %1; after: %2").arg(Describe(loaded), Describe(LinesOf(events))));
    fuzz::Require(fuzz::ReadFile(path) == saved, "loading leaves the file as it was");
    return 0;
}
