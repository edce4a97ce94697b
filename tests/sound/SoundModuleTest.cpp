/*
 * Checks that the sound module is loaded only when a sound is first played, and that a module that
 * cannot be used makes every sound fail as a missing device does. The lazy wave and tone players
 * built over a SoundModule are checked through /proc/self/maps, which shows whether the module or
 * the sound libraries it brings have been mapped. Tests that load the working module do so in
 * death-test child processes, so the parent process keeps a map with none of them for the tests
 * that expect nothing loaded. Table rows set up folders with no module, a file that is no library,
 * or a refused build, and each row is checked for its error text, the bell fallback and an empty
 * map.
 */
#include "desktop/SoundModule.h"

#include "core/AppState.h"
#include "desktop/QtDesktopServices.h"
#include "gui/Program.h"
#include "gui/clock/ClockWindow.h"
#include "platform/ErrorHandler.h"
#include "platform/ProfileService.h"
#include "platform/SoundModuleInterface.h"
#include "support/Fakes.h"
#include "support/ScopedAlsaConfig.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// This test program links no sound library, so whatever of ALSA or libsndfile its maps show
// came with the sound module. Once loaded, those libraries stay for the rest of the process:
// only the child processes of the death tests below ever load the working module.

namespace platform {
namespace {

using test::ScopedAlsaConfig;

// The build gives the path of the working module; the tests pass its folder, not the file, to
// SoundModule.
const QString kSoundModule = QStringLiteral(QUELBIN_SOUND_MODULE_PATH);

// The files of the shared objects this process has mapped.
QStringList mappedFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    // An unreadable maps file gives one entry naming the problem, so a comparison with an empty
    // list fails instead of passing.
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read /proc/self/maps)")};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // A maps line ends with the path of the mapped file when it has one; anonymous and
        // bracketed regions hold no slash and are skipped.
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0)
            files << QString::fromLocal8Bit(line.mid(slash));
    }
    // A library maps several regions, one line each, so duplicates are dropped; a count of one
    // then means the file was mapped once.
    files.removeDuplicates();
    return files;
}

// The mapped files whose name holds any of `names`.
QStringList mappedOf(const QStringList& names) {
    QStringList found;
    for (const QString& file : mappedFiles()) {
        for (const QString& name : names) {
            // Matched as a substring of the file name only, so a name with a suffix after ".so"
            // still counts.
            if (QFileInfo(file).fileName().contains(name))
                found << file;
        }
    }
    return found;
}

// quelbin_sound.so also matches copies placed in temporary folders, so any such copy that gets
// mapped shows up here.
const QStringList kSoundLibraries{QStringLiteral("libasound.so"), QStringLiteral("libsndfile.so"),
                                  QStringLiteral("quelbin_sound.so")};

// A 16-bit mono WAV, written by hand: libsndfile is not linked here.
void writeWave(const QString& path, const std::vector<qint16>& samples, quint32 rate) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    // Two bytes per 16-bit sample: the six samples of the play test give 12 data bytes.
    const auto dataBytes = static_cast<quint32>(samples.size() * 2);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts what follows its own field: the 4-byte WAVE tag, the 24-byte fmt chunk
    // and the 8-byte data header make 36, plus the data. With 12 data bytes this is 48.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // fmt chunk: 16 bytes long, PCM, one channel, the rate, a byte rate of twice the rate,
    // two-byte frames and 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (qint16 sample : samples)
        out << sample;
}

QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The samples' bytes as held in memory, to compare with what the file device stored.
QByteArray bytesOf(const std::vector<qint16>& samples) {
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      static_cast<qsizetype>(samples.size() * sizeof(qint16)));
}

TEST(SoundModuleLoading, MakingThePlayersAndAskingThemWhatTheyHoldLoadsNothing) {
    // The module's own folder is searched, so only the lack of a play keeps the module from
    // loading.
    SoundModule module({QFileInfo(kSoundModule).absolutePath()});
    const auto wave = NewLazyWavePlayer(module);
    const auto tone = NewLazyTonePlayer(module);
    // A third lazy tone player, held by a desktop whose bell does nothing; building the desktop
    // must not load the module either.
    QtDesktopServices desktop(NewLazyTonePlayer(module), [] {});
    EXPECT_FALSE(wave->isOpen());
    EXPECT_EQ(wave->lastErrorText(), QString());
    // A close with nothing open is one more call that must not load the module.
    wave->close();
    EXPECT_EQ(module.errorText(), QString());
    // Checked in the parent, which never plays a sound, so the result does not depend on the order
    // the tests run in.
    EXPECT_EQ(mappedOf(kSoundLibraries), QStringList());
}

// Run in a child process of its own, which reports on stderr and exits 1 at the first fault.
void expectOrFail(bool holds, const QString& what) {
    if (holds)
        return;
    std::fprintf(stderr, "FAULT: %s\n", what.toLocal8Bit().constData());
    std::exit(1);
}

void playTheFirstSoundThroughTheModuleIn(const QStringList& folders) {
    // A sound library mapped before the first play would make the later check that the play loaded
    // it prove nothing.
    expectOrFail(mappedOf(kSoundLibraries).isEmpty(),
                 QStringLiteral("loaded before any sound: ") + mappedOf(kSoundLibraries).join(' '));
    QTemporaryDir dir;
    SoundModule module(folders);
    const auto wave = NewLazyWavePlayer(module);
    const auto tone = NewLazyTonePlayer(module);
    // Both 16-bit extremes are included, so clipping or a sign error on the way to the device
    // changes the bytes.
    const std::vector<qint16> samples{0, 1000, -1000, 32767, -32768, 7};
    const QString chime = dir.filePath(QStringLiteral("chime.wav"));
    writeWave(chime, samples, 8000);
    {
        const QString raw = dir.filePath(QStringLiteral("wave.raw"));
        // Scoped, so this device definition ends before the tone gets a file of its own.
        ScopedAlsaConfig config(dir.path(), ScopedAlsaConfig::fileDevice(raw));
        wave->open(chime);
        expectOrFail(wave->play(), QStringLiteral("play: ") + wave->lastErrorText());
        wave->close();
        expectOrFail(fileContents(raw) == bytesOf(samples),
                     QStringLiteral("the device did not get the chime's samples"));
    }
    // Taken once, for the messages below; each library is then looked for on its own.
    const QStringList loaded = mappedOf(kSoundLibraries);
    for (const QString& library : kSoundLibraries) {
        expectOrFail(!mappedOf({library}).isEmpty(),
                     library + QStringLiteral(" not loaded at the first play: ") +
                         loaded.join(' '));
    }
    {
        const QString raw = dir.filePath(QStringLiteral("tone.raw"));
        ScopedAlsaConfig config(dir.path(), ScopedAlsaConfig::fileDevice(raw));
        expectOrFail(tone->playTone(), QStringLiteral("the tone found no device"));
        // More than 1000 bytes rules out a device that was opened but got nothing written to it.
        expectOrFail(fileContents(raw).size() > 1000, QStringLiteral("no tone reached the device"));
    }
    // One mapped file with the module's name means the tone player used the module already loaded.
    // In the stale row, a refused copy still mapped would make the count two.
    expectOrFail(mappedOf({QStringLiteral("quelbin_sound.so")}).size() == 1,
                 QStringLiteral("the module was loaded more than once: ") + loaded.join(' '));
    // Exit code 0 is the only success the parent's EXPECT_EXIT accepts.
    std::exit(0);
}

struct LoadingRow {
    const char* name;
    // Builds the folder list from a temporary directory owned by the loop, so whatever a row
    // copies there is removed once its child has run.
    std::function<QStringList(const QTemporaryDir&)> folders;
};

// A refused module ahead of the working one (a stale build beside the program, say) does not
// keep the working one from loading.
TEST(SoundModuleLoading, TheFirstPlayLoadsTheModuleWithTheSoundLibrariesAndPlaysThrough) {
    // In the threadsafe style the child re-runs the test binary instead of forking this process,
    // so it starts with nothing mapped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString moduleFolder = QFileInfo(kSoundModule).absolutePath();
    const std::vector<LoadingRow> rows{
        {"the module alone", [&](const QTemporaryDir&) { return QStringList{moduleFolder}; }},
        {"after a folder without one",
         [&](const QTemporaryDir& empty) {
             return QStringList{empty.path(), moduleFolder};
         }},
        {"after a module of another version",
         [&](const QTemporaryDir& stale) {
             // Copied under the module's file name into the folder searched first, so the loader
             // meets this build first, must refuse it and go on to the working one.
             QFile::copy(QStringLiteral(QUELBIN_OTHER_VERSION_MODULE_PATH),
                         QDir(stale.path()).filePath(QStringLiteral("quelbin_sound.so")));
             return QStringList{stale.path(), moduleFolder};
         }},
    };
    for (const LoadingRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new directory for each row; rows that need no extra folder ignore it.
        QTemporaryDir other;
        const QStringList folders = row.folders(other);
        // The empty pattern leaves only the exit code to check; a child's fault shows on stderr.
        EXPECT_EXIT(playTheFirstSoundThroughTheModuleIn(folders), ::testing::ExitedWithCode(0), "");
    }
}

struct BrokenModuleRow {
    const char* name;
    // Puts what there is into the folder.
    std::function<void(const QString& folder)> arrange;
    // A fragment that the thrown text must contain for this row.
    QString why;
};

void copyModule(const char* from, const QString& folder) {
    QFile::copy(QString::fromUtf8(from), QDir(folder).filePath(QStringLiteral("quelbin_sound.so")));
}

// The version row expects the other build to report kSoundModuleVersion + 1 and this program to
// name its own version.
std::vector<BrokenModuleRow> brokenModules() {
    return {
        {"no module", [](const QString&) {}, QStringLiteral("was not found in")},
        {"not a shared library",
         [](const QString& folder) {
             QFile file(QDir(folder).filePath(QStringLiteral("quelbin_sound.so")));
             if (file.open(QIODevice::WriteOnly))
                 file.write("not a library\n");
         },
         QStringLiteral("cannot be loaded")},
        {"another version",
         [](const QString& folder) { copyModule(QUELBIN_OTHER_VERSION_MODULE_PATH, folder); },
         QStringLiteral("is version %1; this program needs version %2")
             .arg(kSoundModuleVersion + 1)
             .arg(kSoundModuleVersion)},
        {"no version",
         [](const QString& folder) { copyModule(QUELBIN_WITHOUT_VERSION_MODULE_PATH, folder); },
         QStringLiteral("is not a sound module of this program")},
        {"no players",
         [](const QString& folder) { copyModule(QUELBIN_WITHOUT_PLAYERS_MODULE_PATH, folder); },
         QStringLiteral("lacks its players")},
    };
}

// The wave player fails as on a machine without a sound device, saying why; the tone is not
// played and the desktop's bell rings instead; nothing of the refused module stays loaded.
TEST(SoundModuleLoading, AModuleThatCannotBeUsedFailsEachSoundAsAMissingDeviceDoes) {
    for (const BrokenModuleRow& row : brokenModules()) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        row.arrange(folder.path());
        // Only the broken folder is searched, so the working module can never be found here.
        SoundModule module({folder.path()});
        const auto wave = NewLazyWavePlayer(module);
        int bells = 0;
        QtDesktopServices desktop(NewLazyTonePlayer(module), [&bells] { ++bells; });

        QString thrown;
        try {
            // The open is the first call that needs the module, and the load failure comes out of
            // it as a MediaError.
            wave->open(folder.filePath(QStringLiteral("Quelbin.wav")));
        } catch (const MediaError& error) {
            thrown = error.text();
        }
        // The text begins as a missing device's text does, then names the module, the reason for
        // this row and the folder searched.
        EXPECT_TRUE(thrown.startsWith(QStringLiteral("No sound device available: the sound "
                                                     "module ")))
            << thrown.toStdString();
        EXPECT_TRUE(thrown.contains(row.why)) << thrown.toStdString();
        EXPECT_TRUE(thrown.contains(folder.path())) << thrown.toStdString();
        EXPECT_EQ(wave->lastErrorText(), thrown);
        EXPECT_FALSE(wave->isOpen());
        // After the failed open, play gives false and lastErrorText still holds the open's text.
        EXPECT_FALSE(wave->play());
        EXPECT_EQ(wave->lastErrorText(), thrown);

        // Each beep asks the tone player, which has no module and so falls back to the bell; two
        // calls must ring it twice.
        desktop.beep();
        desktop.beep();
        EXPECT_EQ(bells, 2);
        // Checked for every row, so a refused module that stays mapped is caught in the row that
        // loaded it.
        EXPECT_EQ(mappedOf(kSoundLibraries), QStringList());
    }
}

// The whole program at the alarm, with its module missing: the alarm goes on with the reason
// and the five beeps, as when no sound device can be opened.
TEST(SoundModuleLoading, AnAlarmWithoutTheModuleSaysWhyAndBeeps) {
    QTemporaryDir missingFolder;
    // The module is looked for only in an empty folder, where it is not found.
    SoundModule module({missingFolder.path()});
    const auto wavePlayer = NewLazyWavePlayer(module);
    fakes::Desktop desktop;
    fakes::Clock clock(QDateTime(QDate(2026, 12, 16), QTime(7, 29, 59)));
    fakes::RegionalSettings regional;
    Formats formats(regional);
    QTemporaryDir settingsDir;
    fakes::SettingsFolder settingsFolder(settingsDir.path());
    ProfileService profile(settingsFolder);
    ErrorHandler errors(desktop);
    fakes::Notifications notifications;
    // The program gets the lazy wave player as its sound, so the module error reaches it through
    // the alarm's media path.
    Program program(Services{desktop, clock, formats, *wavePlayer, profile, errors, notifications});
    program.create();

    QTemporaryDir dataDir;
    writeWave(dataDir.filePath(QStringLiteral("Quelbin.wav")), std::vector<qint16>(800, 1000),
              8000);
    AppState& state = program.state();
    state.inForce.DataDir = dataDir.path() + QLatin1Char('/');
    state.inForce.ShowMessages = true;
    // The clock starts one second before this alarm time; adding one second makes the next tick
    // reach it.
    program.QelTimer()->TimeField->setText(QStringLiteral("07.30"));
    clock.current = clock.current.addSecs(1);
    // One timer tick runs the whole alarm, and the fake desktop records each call in order.
    program.QelTimer()->Timer1Timer();

    // With ShowMessages set, the media error is shown before the five beeps, and the alarm dialog
    // comes last.
    QStringList expected{"restore", "message"};
    for (int beep = 0; beep < 5; ++beep)
        expected << "beep"
                 << "pause";
    expected << "dialog";
    EXPECT_EQ(desktop.whats(), expected);
    // The program puts its media-error label before the module's text, which names the folder that
    // was searched.
    EXPECT_EQ(desktop.textsOf("message"),
              QStringList{QStringLiteral("Media error : No sound device available: the sound "
                                         "module quelbin_sound.so was not found in ") +
                          missingFolder.path()});
    EXPECT_EQ(desktop.textsOf("dialog"), QStringList{"E' Ora !!!"});
}

} // namespace
} // namespace platform
