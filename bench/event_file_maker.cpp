// Writes an event file that quelbin accepts at start-up, holding COUNT events none of which
// falls due within the next weeks, so that the program starts straight into its clock without
// a reminder box.
//
//   quelbin_event_file_maker PATH COUNT

#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "platform/DateValue.h"

#include <QDate>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

// Days after today where the events lie: beyond any reminder lead (9 days at most).
constexpr int FirstDayAhead = 30;
constexpr int DaysSpread = 300;

const char* const Types[] = {"Compleanno", "Onomastico", "Anniversario", "Ricordarsi"};

QByteArray Bytes(const RecordBytes& record) {
    return QByteArray(record.data(), static_cast<qsizetype>(record.size()));
}

QByteArray EventFileBytes(int count) {
    const EventFileHeader header{MakerText().left(20), QLatin1String(EventFileVersion), Stamp};
    QByteArray content = Bytes(SerializeEventFileHeader(header));
    const QDate today = QDate::currentDate();
    for (int i = 0; i < count; ++i) {
        const QDate day = today.addDays(FirstDayAhead + i % DaysSpread).addYears(-20 - i % 50);
        const EventRecord record{platform::EncodeDate(day.year(), day.month(), day.day()),
                                 QStringLiteral("Persona %1").arg(i + 1),
                                 QLatin1String(Types[i % 4])};
        content += Bytes(SerializeEventRecord(record));
    }
    return content;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: quelbin_event_file_maker PATH COUNT\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(EventFileBytes(std::atoi(argv[2]))) < 0) {
        std::fprintf(stderr, "quelbin_event_file_maker: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
