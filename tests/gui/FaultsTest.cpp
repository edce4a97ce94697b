// The user's operations when the disk fails under them: a full disk, a read-only folder, an
// event file that goes away while it is read, a data folder removed while the program runs.
// In every case the program says what went wrong, keeps what was stored byte for byte, stays
// usable, and stores everything once the fault is gone.

#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/MurphyFile.h"
#include "desktop/SoundModule.h"
#include "gui/clock/ClockWindow.h"
#include "gui/clock/SecondTimer.h"
#include "gui/events/EventsWindow.h"
#include "gui/murphy/MurphyWindow.h"
#include "gui/settings/DirectoryLists.h"
#include "gui/settings/SetupDialog.h"
#include "platform/ErrorHandler.h"
#include "platform/ProfileService.h"
#include "platform/RegionalSettings.h"
#include "platform/WavePlayer.h"
#include "support/DiskFaults.h"
#include "support/EventLines.h"
#include "support/FileBytes.h"
#include "support/ProgramFixture.h"
#include "support/ScopedAlsaConfig.h"
#include "support/WaveTestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using faults::Tell;

const QString SettingsFileName = QStringLiteral("Quelbin.Ini");

// The fixture's today is 16 December 2026: Anna's birthday is two days ahead, within the lead.
QStringList EventsKeptForYears() {
    QStringList lines = {MakeEventLine("Anna", "18/12/26", "Compleanno")};
    // Enough further events that their file is larger than a kilobyte.
    for (int day = 1; day <= 24; ++day)
        lines << MakeEventLine(QStringLiteral("Evento %1").arg(day, 2, 10, QLatin1Char('0')),
                               QStringLiteral("%1/06/26").arg(day, 2, 10, QLatin1Char('0')),
                               QStringLiteral("Ricordarsi"));
    return lines;
}

const QStringList Before = EventsKeptForYears();
const QStringList Added = {MakeEventLine("Bruno", "02/03/27", "Onomastico"),
                           MakeEventLine("Carla", "24/12/26", "Anniversario")};

// What the program keeps on disk: both files byte for byte, and the names in both folders,
// where a temporary file left behind would show.
struct OnDisk {
    QByteArray eventFile;
    QByteArray settingsFile;
    QStringList dataNames;
    QStringList settingsNames;
    bool operator==(const OnDisk&) const = default;
};

void PrintTo(const OnDisk& disk, std::ostream* out) {
    *out << "event file of " << disk.eventFile.size() << " bytes, settings file of "
         << disk.settingsFile.size() << " bytes, data folder {"
         << disk.dataNames.join(", ").toStdString() << "}, settings folder {"
         << disk.settingsNames.join(", ").toStdString() << "}";
}

QByteArray ContentOf(const QString& path) {
    return ReadBytes(path).value_or(QByteArray());
}

QStringList NamesIn(const QString& folder) {
    QStringList names = EntriesOf(folder);
    names.removeAll(faults::Tmpfs::ballastName());
    return names;
}

// The settings file without the line of one key, to compare what else it holds.
QByteArray WithoutKey(const QByteArray& settings, const QByteArray& key) {
    QList<QByteArray> lines = settings.split('\n');
    lines.removeIf([&](const QByteArray& line) { return line.startsWith(key + '='); });
    return lines.join('\n');
}

template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
    return tested.param.label;
}

class Faults : public ProgramFixture {
protected:
    QString dataFolder() const { return QDir(dataDir.path()).absolutePath(); }
    QString settingsFolderPath() const { return QDir(settingsDir.path()).absolutePath(); }
    QString eventFilePath() const { return dataFolder() + "/" + EventFileName; }

    TEventi& eventi() { return *program.Eventi(); }
    TSetup& setup() { return *program.Setup(); }
    TQelTimer& main() { return *program.QelTimer(); }
    EventList& events() { return eventi().events(); }
    bool clockRuns() { return program.QelTimer()->Timer1->isEnabled(); }

    QString stored(const QString& key) const {
        return profile.readString(SettingsFileName, "setup", key, "<absent>", 1023);
    }

    QStringList shown(const QString& what) const { return desktop.textsOf(what); }
    QStringList errorBoxes() const { return shown("error"); }

    OnDisk onDisk() const {
        return {ContentOf(eventFilePath()),
                ContentOf(QDir(settingsFolderPath()).filePath(SettingsFileName)),
                NamesIn(dataFolder()), NamesIn(settingsFolderPath())};
    }

    // What a user who has worked with the program leaves on disk, written by the program
    // itself: the setup confirmed on the data folder, then the events window closed with the
    // events in its list.
    void storeAsBefore() {
        program.QelTimer()->Setup1->trigger();
        ASSERT_TRUE(setup().DirectoryListBox1->setDirectory(dataFolder()));
        setup().OkButton->click();
        ASSERT_FALSE(setup().isVisible());
        ReplaceLines(events(), Before);
        program.QelTimer()->Eventi1->trigger();
        eventi().Esci->click();
        ASSERT_FALSE(eventi().isVisible());
        ASSERT_EQ(errorBoxes(), QStringList());
        desktop.calls.clear();
        before = onDisk();
        ASSERT_EQ(before.dataNames, QStringList{EventFileName});
        ASSERT_EQ(before.settingsNames, QStringList{SettingsFileName});
    }

    // The lines of the event file, read through the events list, which is left as it was.
    QStringList eventFileLines() {
        EXPECT_TRUE(ValidateEventFile(eventFilePath()));
        const QStringList kept = LinesOf(events());
        state().events.load(EventFilePath(state().inForce.DataDir));
        const QStringList read = LinesOf(events());
        ReplaceLines(events(), kept);
        return read;
    }

    // The state of a program just started: nothing read yet, the clock not yet running.
    void startAfresh() {
        state().events.reset();
        state().inForce.DataDir.clear();
        state().inForce.ShowMessages = false;
        state().inForce.DaysBefore = 0;
        program.QelTimer()->Timer1->setEnabled(false);
    }

    // Runs the start-up routine as the program does, its errors going to the error box. A
    // setup dialog that it shows is confirmed as it stands, as the user would.
    void runStartup() {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [this] {
            if (QApplication::activeModalWidget() == &setup())
                setup().OkButton->click();
        });
        answer.start(10);
        errors.run([this] { program.QelTimer()->FormShow(); });
    }

    // Removes the event file at the moment the program empties its list to read the file
    // into it: after the file passed validation, before it is opened.
    void removeEventFileWhenTheListIsEmptied() {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            QObject::connect(eventi().ListaBoxNomi->model(),
                             &QAbstractItemModel::modelAboutToBeReset, [this, connection] {
                                 QObject::disconnect(*connection);
                                 ASSERT_TRUE(QFile::remove(eventFilePath()));
                             });
    }

    QTemporaryDir dataDir;
    OnDisk before;
};

// ---- A full disk and a read-only folder -----------------------------------------------------

enum class FaultKind { FileSizeLimit, FullTmpfs, ReadOnly };
enum Place { DataFolder = 1, SettingsFolder = 2 };

struct DiskFaultCase {
    const char* label;
    FaultKind kind;
    int places;       // the folders the fault hits
    rlim_t sizeLimit; // for FileSizeLimit: the largest file the disk still takes
    QString error;    // the box after a failed OK in setup
    // The boxes after a close of the events window, and whether it wrote the events: a refused
    // settings file is reported, yet keeps them from the disk no longer.
    QStringList closeErrors;
    bool closeWritesEvents;
    QStringList startErrors;
    bool startAsksForFolder;
    bool startWritesLastDay;
};

void PrintTo(const DiskFaultCase& c, std::ostream* out) {
    *out << c.label;
}

// Makes one fault on the folders it hits, and takes it away again. Mounts are made when the
// object is built, before anything is written into the folders.
class InjectedFault {
public:
    InjectedFault(const DiskFaultCase& c, const QStringList& folders)
        : kind_(c.kind), sizeLimit_(c.sizeLimit), folders_(folders) {
        const QString where = folders.join(" and ");
        switch (kind_) {
        case FaultKind::FileSizeLimit:
            how_ = QStringLiteral("seam: RLIMIT_FSIZE of %1 bytes for every file").arg(sizeLimit_);
            return;
        case FaultKind::FullTmpfs:
            if (!faults::CanMount()) {
                unavailable_ = QStringLiteral("no real full disk, %1; the RLIMIT_FSIZE rows "
                                              "stand in for it")
                                   .arg(faults::WhyMountingIsUnavailable());
                return;
            }
            mount();
            how_ = QStringLiteral("mount: a filled tmpfs on %1").arg(where);
            return;
        case FaultKind::ReadOnly:
            if (faults::CanMount()) {
                mount();
                how_ = QStringLiteral("mount: a tmpfs remounted read-only on %1").arg(where);
            } else {
                how_ =
                    QStringLiteral("chmod: no write permission on %1%2 (%3)")
                        .arg(where, ::geteuid() == 0 ? ", root's permission overrides dropped" : "",
                             faults::WhyMountingIsUnavailable());
            }
            return;
        }
    }

    // A test that stops half-way leaves no fault behind for the clean-up of its folders.
    ~InjectedFault() { remove(); }
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;

    const QString& unavailable() const { return unavailable_; }
    const QString& how() const { return how_; }

    void inject() {
        switch (kind_) {
        case FaultKind::FileSizeLimit:
            limit_.emplace(sizeLimit_);
            break;
        case FaultKind::FullTmpfs:
            for (const auto& mount : mounts_)
                mount->fill();
            break;
        case FaultKind::ReadOnly:
            for (const auto& mount : mounts_)
                mount->setReadOnly(true);
            if (mounts_.empty()) {
                for (const QString& folder : folders_)
                    faults::SetWritable(folder, false);
                permissions_.emplace();
            }
            break;
        }
    }

    void remove() {
        limit_.reset();
        permissions_.reset();
        for (const auto& mount : mounts_) {
            mount->freeSpace();
            mount->setReadOnly(false);
        }
        if (kind_ == FaultKind::ReadOnly && mounts_.empty()) {
            for (const QString& folder : folders_)
                faults::SetWritable(folder, true);
        }
    }

private:
    void mount() {
        for (const QString& folder : folders_)
            mounts_.push_back(std::make_unique<faults::Tmpfs>(folder));
    }

    FaultKind kind_;
    rlim_t sizeLimit_;
    QStringList folders_;
    QString how_;
    QString unavailable_;
    std::vector<std::unique_ptr<faults::Tmpfs>> mounts_;
    std::optional<faults::FileSizeLimit> limit_;
    std::optional<faults::RootObeysPermissionBits> permissions_;
};

class DiskFaults : public Faults, public ::testing::WithParamInterface<DiskFaultCase> {
protected:
    // Mounts what the case needs, then stores the earlier state into the folders. Gives
    // nullptr, with the reason printed, when this machine cannot make the fault.
    std::unique_ptr<InjectedFault> prepare() {
        const DiskFaultCase& c = GetParam();
        QStringList folders;
        if (c.places & DataFolder)
            folders << dataFolder();
        if (c.places & SettingsFolder)
            folders << settingsFolderPath();
        auto fault = std::make_unique<InjectedFault>(c, folders);
        if (!fault->unavailable().isEmpty()) {
            notMadeHere = fault->unavailable();
            Tell(QStringLiteral("%1: not made here: %2").arg(c.label, notMadeHere));
            return nullptr;
        }
        Tell(QStringLiteral("%1: %2").arg(c.label, fault->how()));
        storeAsBefore();
        return fault;
    }

    QString notMadeHere;
};

TEST_P(DiskFaults, ClosingTheEventsWindowKeepsFilesAndWindowUntilTheEventsAreWritten) {
    const DiskFaultCase& c = GetParam();
    std::unique_ptr<InjectedFault> fault = prepare();
    if (!fault)
        GTEST_SKIP() << notMadeHere.toStdString();
    ASSERT_FALSE(HasFatalFailure());
    program.QelTimer()->Eventi1->trigger();
    for (const QString& line : Added)
        events().add(EventFromLine(line));

    fault->inject();
    eventi().Esci->click();
    const QStringList boxes = errorBoxes();
    const OnDisk during = onDisk();
    const bool stillOpen = eventi().isVisible();
    fault->remove();

    EXPECT_EQ(boxes, c.closeErrors);
    EXPECT_EQ(during.settingsFile, before.settingsFile);
    EXPECT_EQ(during.dataNames, before.dataNames);
    EXPECT_EQ(during.settingsNames, before.settingsNames);
    EXPECT_EQ(LinesOf(events()), Before + Added);
    if (c.closeWritesEvents) {
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(eventFileLines(), Before + Added);
        return;
    }
    EXPECT_EQ(during.eventFile, before.eventFile);
    EXPECT_TRUE(stillOpen);

    eventi().Esci->click();
    EXPECT_EQ(errorBoxes(), boxes);
    EXPECT_FALSE(eventi().isVisible());
    EXPECT_EQ(eventFileLines(), Before + Added);
    EXPECT_EQ(onDisk().settingsFile, before.settingsFile);
    EXPECT_EQ(onDisk().dataNames, before.dataNames);
}

TEST_P(DiskFaults, OkInSetupKeepsFilesAndDialogUntilEverythingIsWritten) {
    const DiskFaultCase& c = GetParam();
    std::unique_ptr<InjectedFault> fault = prepare();
    if (!fault)
        GTEST_SKIP() << notMadeHere.toStdString();
    ASSERT_FALSE(HasFatalFailure());
    program.QelTimer()->Setup1->trigger();

    fault->inject();
    setup().OkButton->click();
    const QStringList boxes = errorBoxes();
    const OnDisk during = onDisk();
    const bool stillOpen = setup().isVisible();
    fault->remove();

    EXPECT_EQ(boxes, QStringList{c.error});
    EXPECT_EQ(during, before);
    EXPECT_TRUE(stillOpen);

    // The same choices confirmed again store the same bytes: the event file is read and
    // written back whole.
    setup().OkButton->click();
    EXPECT_EQ(errorBoxes(), boxes);
    EXPECT_FALSE(setup().isVisible());
    EXPECT_EQ(onDisk(), before);
    EXPECT_EQ(LinesOf(events()), Before);
}

TEST_P(DiskFaults, StartUpKeepsTheFilesStartsTheClockAndTheNextStartLoadsEverything) {
    const DiskFaultCase& c = GetParam();
    std::unique_ptr<InjectedFault> fault = prepare();
    if (!fault)
        GTEST_SKIP() << notMadeHere.toStdString();
    ASSERT_FALSE(HasFatalFailure());
    // A day later, so that start-up checks the events and stores the day of the check.
    clock.current = clock.current.addDays(1);
    const QString today = QStringLiteral("17/12/2026");
    ASSERT_EQ(stored("lastDay"), "16/12/2026");
    startAfresh();

    fault->inject();
    runStartup();
    const QStringList boxes = errorBoxes();
    const QStringList messages = shown("message");
    const OnDisk during = onDisk();
    const QString lastDay = stored("lastDay");
    fault->remove();

    EXPECT_EQ(boxes, c.startErrors);
    EXPECT_EQ(messages,
              c.startAsksForFolder ? QStringList{"File eventi mancante o errato."} : QStringList());
    EXPECT_TRUE(clockRuns());
    EXPECT_EQ(during.eventFile, before.eventFile);
    EXPECT_EQ(during.dataNames, before.dataNames);
    EXPECT_EQ(during.settingsNames, before.settingsNames);
    EXPECT_EQ(WithoutKey(during.settingsFile, "lastDay"),
              WithoutKey(before.settingsFile, "lastDay"));
    EXPECT_EQ(lastDay, c.startWritesLastDay ? today : QStringLiteral("16/12/2026"));

    desktop.calls.clear();
    startAfresh();
    runStartup();
    EXPECT_EQ(errorBoxes(), QStringList());
    EXPECT_EQ(shown("message"), QStringList());
    EXPECT_EQ(LinesOf(events()), Before);
    EXPECT_EQ(stored("lastDay"), today);
    EXPECT_EQ(onDisk().eventFile, before.eventFile);
}

const QString SettingsRefused = QStringLiteral("Unable to write to Quelbin.Ini.");

INSTANTIATE_TEST_SUITE_P(
    FullOrReadOnly, DiskFaults,
    ::testing::Values(
        // Nothing more fits on the one disk of settings and data: the settings, written
        // first, fail first.
        DiskFaultCase{"full_disk_by_file_size_limit",
                      FaultKind::FileSizeLimit,
                      DataFolder | SettingsFolder,
                      0,
                      SettingsRefused,
                      {SettingsRefused, "Disk full."},
                      false,
                      {SettingsRefused},
                      false,
                      false},
        // The settings still fit, the kilobyte and more of events does not.
        DiskFaultCase{"events_too_large_by_file_size_limit",
                      FaultKind::FileSizeLimit,
                      DataFolder | SettingsFolder,
                      1024,
                      "Disk full.",
                      {"Disk full."},
                      false,
                      {},
                      false,
                      true},
        DiskFaultCase{"full_data_disk",
                      FaultKind::FullTmpfs,
                      DataFolder,
                      0,
                      "Disk full.",
                      {"Disk full."},
                      false,
                      {},
                      false,
                      true},
        DiskFaultCase{"full_disk_for_settings_and_data",
                      FaultKind::FullTmpfs,
                      DataFolder | SettingsFolder,
                      0,
                      SettingsRefused,
                      {SettingsRefused, "Disk full."},
                      false,
                      {SettingsRefused},
                      false,
                      false},
        // Start-up takes a file it cannot write for a missing one, asks for the folder and
        // cannot load it either; OK in the dialog then stores the day.
        DiskFaultCase{"read_only_data_folder",
                      FaultKind::ReadOnly,
                      DataFolder,
                      0,
                      "File access denied.",
                      {"File access denied."},
                      false,
                      {"File access denied.", "File access denied."},
                      true,
                      true},
        DiskFaultCase{"read_only_settings_folder",
                      FaultKind::ReadOnly,
                      SettingsFolder,
                      0,
                      SettingsRefused,
                      {SettingsRefused},
                      true,
                      {SettingsRefused},
                      false,
                      false}),
    CaseName<DiskFaultCase>);

TEST_F(Faults, TheFileSizeLimitRowsSeparateTheSettingsFromTheEvents) {
    // What makes the two seam rows mean what they say: the settings file fits below the
    // kilobyte, the events do not.
    storeAsBefore();
    EXPECT_LT(before.settingsFile.size(), 1024);
    EXPECT_GT(before.eventFile.size(), 1024);
}

// ---- An event file that goes away between its validation and its loading --------------------

class VanishingEventFile;

struct VanishCase {
    const char* label;
    std::function<void(VanishingEventFile&)> act;
    std::function<bool(VanishingEventFile&)> goesOn; // the program is still usable afterwards
};

void PrintTo(const VanishCase& c, std::ostream* out) {
    *out << c.label;
}

class VanishingEventFile : public Faults, public ::testing::WithParamInterface<VanishCase> {
public:
    using Faults::clockRuns;
    using Faults::main;
    using Faults::removeEventFileWhenTheListIsEmptied;
    using Faults::runStartup;
    using Faults::setup;
    using Faults::startAfresh;
    using Faults::state;
};

TEST_P(VanishingEventFile, IsReportedNothingIsWrittenInItsPlaceAndItLoadsOnceBack) {
    const VanishCase& c = GetParam();
    storeAsBefore();
    ASSERT_FALSE(HasFatalFailure());

    c.act(*this);

    EXPECT_EQ(errorBoxes(), QStringList{"File not found."});
    EXPECT_TRUE(c.goesOn(*this));
    const OnDisk during = onDisk();
    EXPECT_EQ(during.dataNames, QStringList());
    EXPECT_EQ(during.settingsFile, before.settingsFile);

    // The file is put back; OK in the setup dialog reads it and stores it unchanged.
    QFile back(eventFilePath());
    ASSERT_TRUE(back.open(QIODevice::WriteOnly));
    back.write(before.eventFile);
    back.close();
    program.QelTimer()->Setup1->trigger();
    setup().OkButton->click();
    EXPECT_EQ(errorBoxes().size(), 1);
    EXPECT_FALSE(setup().isVisible());
    EXPECT_EQ(LinesOf(events()), Before);
    EXPECT_EQ(onDisk(), before);
}

INSTANTIATE_TEST_SUITE_P(
    WhileRead, VanishingEventFile,
    ::testing::Values(VanishCase{"start_up",
                                 [](VanishingEventFile& program) {
                                     program.startAfresh();
                                     program.removeEventFileWhenTheListIsEmptied();
                                     program.runStartup();
                                 },
                                 [](VanishingEventFile& program) { return program.clockRuns(); }},
                      VanishCase{
                          "ok_in_setup",
                          [](VanishingEventFile& program) {
                              program.main().Setup1->trigger();
                              program.removeEventFileWhenTheListIsEmptied();
                              program.setup().OkButton->click();
                          },
                          [](VanishingEventFile& program) { return program.setup().isVisible(); }}),
    CaseName<VanishCase>);

// A load that fails leaves the list empty, or holding the events before a damaged record, and
// the next close of the events window writes that list: the file as it was, with the events
// that were never read, must stay beside it. Here the data folder is read-only at start-up.
TEST_F(Faults, AFailedStartUpLoadKeepsTheStoredEventsBesideTheNextSave) {
    const DiskFaultCase readOnly{"read_only_data_folder",
                                 FaultKind::ReadOnly,
                                 DataFolder,
                                 0,
                                 {},
                                 {},
                                 false,
                                 {},
                                 false,
                                 false};
    InjectedFault fault(readOnly, {dataFolder()});
    Tell(fault.how());
    storeAsBefore();
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray stored = onDisk().eventFile;
    startAfresh();
    fault.inject();
    runStartup();
    fault.remove();
    ASSERT_EQ(errorBoxes(), QStringList({"File access denied.", "File access denied."}));

    program.QelTimer()->Eventi1->trigger();
    eventi().Esci->click();
    EXPECT_FALSE(eventi().isVisible());
    EXPECT_EQ(ContentOf(eventFilePath() + ".bak"), stored);
    EXPECT_EQ(eventFileLines(), QStringList());

    // Once the list has been saved whole, later saves leave the backup alone.
    ReplaceLines(events(), Before);
    QFile::remove(eventFilePath() + ".bak");
    program.QelTimer()->Eventi1->trigger();
    eventi().Esci->click();
    EXPECT_FALSE(QFile::exists(eventFilePath() + ".bak"));
    EXPECT_EQ(eventFileLines(), Before);
}

// With the Murphy window set to open at start and its sayings unreadable, start-up stops
// before it loads the events. The events window then shows an empty list, and closing it must
// not write that list over the stored events without keeping them.
TEST_F(Faults, AStartThatStopsBeforeTheLoadKeepsTheStoredEventsBesideTheNextSave) {
    storeAsBefore();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(profile.writeString(SettingsFileName, "setup", "startMurphy", "True"));
    const QString sayings = dataFolder() + "/" + MurphyFileName;
    WriteBytes(sayings, "Legge di Murphy\r\nSe qualcosa puo' andar male, lo fara'.\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(sayings).constData(), 0), 0);
    startAfresh();
    {
        const faults::RootObeysPermissionBits asAnyUser;
        runStartup();
    }
    ASSERT_EQ(errorBoxes(), QStringList{"File access denied."});
    EXPECT_EQ(LinesOf(events()), QStringList());

    program.QelTimer()->Eventi1->trigger();
    eventi().Esci->click();
    EXPECT_FALSE(eventi().isVisible());
    EXPECT_EQ(ContentOf(eventFilePath() + ".bak"), before.eventFile);
    EXPECT_EQ(eventFileLines(), QStringList());
}

// ---- The data folder removed while the program runs -----------------------------------------

class RemovedDataFolder;

struct RemovedFolderCase {
    const char* label;
    // Opens the window, with changes of the user's not yet stored.
    std::function<void(RemovedDataFolder&)> open;
    std::function<void(RemovedDataFolder&)> confirm;
    std::function<QWidget*(RemovedDataFolder&)> window;
    QStringList storedOnceBack; // the events in the file after the folder is back
};

void PrintTo(const RemovedFolderCase& c, std::ostream* out) {
    *out << c.label;
}

class RemovedDataFolder : public Faults, public ::testing::WithParamInterface<RemovedFolderCase> {
public:
    using Faults::eventi;
    using Faults::events;
    using Faults::main;
    using Faults::setup;
    using Faults::state;
};

TEST_P(RemovedDataFolder, IsReportedAndOnceTheFolderIsBackEverythingIsStored) {
    const RemovedFolderCase& c = GetParam();
    storeAsBefore();
    ASSERT_FALSE(HasFatalFailure());
    c.open(*this);
    const QStringList inTheList = LinesOf(events());

    ASSERT_TRUE(QDir(dataFolder()).removeRecursively());
    c.confirm(*this);

    EXPECT_EQ(errorBoxes(), QStringList{"File not found."});
    EXPECT_TRUE(c.window(*this)->isVisible());
    EXPECT_EQ(LinesOf(events()), inTheList);
    EXPECT_FALSE(QFileInfo::exists(dataFolder())) << "nothing made the folder again";
    EXPECT_EQ(onDisk().settingsFile, before.settingsFile);

    // The user makes the folder again, empty, and confirms once more.
    ASSERT_TRUE(QDir().mkdir(dataFolder()));
    c.confirm(*this);
    EXPECT_EQ(errorBoxes().size(), 1);
    EXPECT_FALSE(c.window(*this)->isVisible());
    EXPECT_EQ(eventFileLines(), c.storedOnceBack);
    EXPECT_EQ(onDisk().settingsFile, before.settingsFile);
}

INSTANTIATE_TEST_SUITE_P(
    WhileRunning, RemovedDataFolder,
    ::testing::Values(
        RemovedFolderCase{"events_window_closed",
                          [](RemovedDataFolder& program) {
                              program.main().Eventi1->trigger();
                              for (const QString& line : Added)
                                  program.events().add(EventFromLine(line));
                          },
                          [](RemovedDataFolder& program) { program.eventi().Esci->click(); },
                          [](RemovedDataFolder& program) -> QWidget* { return &program.eventi(); },
                          Before + Added},
        // The folder list still names the folder that is gone; the events in the list are
        // the ones stored into it once it is back.
        RemovedFolderCase{
            "ok_in_setup", [](RemovedDataFolder& program) { program.main().Setup1->trigger(); },
            [](RemovedDataFolder& program) { program.setup().OkButton->click(); },
            [](RemovedDataFolder& program) -> QWidget* { return &program.setup(); }, Before}),
    CaseName<RemovedFolderCase>);

TEST_F(Faults, TheMurphyWindowOfARemovedFolderShowsTheDateAloneAndTheSayingOnceBack) {
    storeAsBefore();
    ASSERT_FALSE(HasFatalFailure());
    TMurphyForm& murphy = *program.MurphyForm();
    // Opens the window from the menu and gives what it showed; a click on the date closes it.
    auto openAndRead = [&] {
        QStringList seen;
        QTimer::singleShot(0, &murphy, [&] {
            seen = {murphy.MemoDate->toPlainText(), murphy.Memo1->toPlainText(),
                    murphy.Memo2->toPlainText()};
            murphy.MemoDateClick();
        });
        QTimer::singleShot(5000, &murphy, [&] { murphy.reject(); });
        program.QelTimer()->MurphyMenu->trigger();
        EXPECT_FALSE(murphy.isVisible());
        return seen;
    };

    ASSERT_TRUE(QDir(dataFolder()).removeRecursively());
    EXPECT_EQ(openAndRead(), QStringList({"16  dic  2026", "", ""}));
    EXPECT_EQ(errorBoxes(), QStringList());

    ASSERT_TRUE(QDir().mkdir(dataFolder()));
    QFile sayings(dataFolder() + "/" + MurphyFileName);
    ASSERT_TRUE(sayings.open(QIODevice::WriteOnly));
    sayings.write("Legge di Murphy\r\nSe qualcosa puo' andar male, lo fara'.\r\n");
    sayings.close();
    EXPECT_EQ(openAndRead(), QStringList({"16  dic  2026", "Legge di Murphy",
                                          "Se qualcosa puo' andar male, lo fara'."}));
    EXPECT_EQ(errorBoxes(), QStringList());
}

// The whole program with the real sound player, sending what it plays into a file.
class AlarmWithRealSound : public ::testing::Test {
protected:
    AlarmWithRealSound()
        : clock(QDateTime(QDate(2026, 12, 16), QTime(7, 29, 59))), formats(regional),
          settingsFolder(settingsDir.path()), profile(settingsFolder), errors(desktop),
          player(platform::CreateAlsaWavePlayer()),
          alsa(soundDir.path(), platform::test::ScopedAlsaConfig::fileDevice(playedPath())),
          program(Services{desktop, clock, formats, *player, profile, errors, notifications}) {
        program.create();
        state().inForce.DataDir = dataFolder() + "/";
        state().inForce.ShowMessages = true;
        window().TimeField->setText("07.30");
    }

    AppState& state() { return program.state(); }
    TQelTimer& window() { return *program.QelTimer(); }
    QString dataFolder() const { return QDir(dataDir.path()).absolutePath(); }
    QString wavePath() const { return dataFolder() + "/Quelbin.wav"; }
    QString playedPath() const { return QDir(soundDir.path()).filePath("played.raw"); }

    void writeWave() {
        std::vector<short> samples(800);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<short>((i % 40) * 800 - 16000);
        platform::test::writeWave(wavePath(), SF_FORMAT_PCM_16, 1, 8000, samples);
    }

    void tickAt(const QDateTime& moment) {
        clock.current = moment;
        window().Timer1Timer();
    }

    fakes::Desktop desktop;
    fakes::Clock clock;
    fakes::RegionalSettings regional;
    platform::Formats formats;
    QTemporaryDir settingsDir;
    fakes::SettingsFolder settingsFolder;
    platform::ProfileService profile;
    platform::ErrorHandler errors;
    fakes::Notifications notifications;
    QTemporaryDir dataDir;
    QTemporaryDir soundDir;
    std::unique_ptr<platform::WavePlayer> player;
    platform::test::ScopedAlsaConfig alsa;
    Program program;
};

TEST_F(AlarmWithRealSound, ARemovedDataFolderRingsWithBeepsAndTheClockGoesOnToTheNextDaysSound) {
    writeWave();
    ASSERT_TRUE(QDir(dataFolder()).removeRecursively());
    const QDateTime alarm(QDate(2026, 12, 16), QTime(7, 30, 0));

    tickAt(alarm);
    tickAt(alarm.addSecs(1));

    QStringList expected = {"restore", "message"};
    for (int i = 0; i < 5; ++i)
        expected << "beep"
                 << "pause";
    expected << "dialog";
    EXPECT_EQ(desktop.whats(), expected);
    EXPECT_EQ(desktop.calls[1].text, "Media error : The file was not found: " + wavePath());
    EXPECT_EQ(desktop.calls.back().text, "E' Ora !!!");
    EXPECT_EQ(desktop.title, "Ora 07.30.01 Qb 07.30");
    EXPECT_FALSE(player->isOpen());
    EXPECT_FALSE(QFileInfo::exists(playedPath()));

    // The folder is back with its sound: the next day's alarm plays it, with no message.
    ASSERT_TRUE(QDir().mkdir(dataFolder()));
    writeWave();
    desktop.calls.clear();
    tickAt(alarm.addDays(1));
    EXPECT_EQ(desktop.whats(), QStringList({"restore", "dialog"}));
    EXPECT_EQ(platform::test::fileContents(playedPath()),
              platform::test::decodedBytes<short>(wavePath()));
}

} // namespace
