#include "instance/SingleInstance.h"
#include "platform/ProgramLock.h"
#include "support/FileBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::SingleInstance;
using Claim = SingleInstance::Claim;
using namespace std::chrono_literals;

namespace platform {
// Failure messages name the claim instead of showing its bytes.
void PrintTo(SingleInstance::Claim claim, std::ostream* out) {
    switch (claim) {
    case SingleInstance::Claim::Taken:
        *out << "Taken";
        return;
    case SingleInstance::Claim::HandedOver:
        *out << "HandedOver";
        return;
    case SingleInstance::Claim::NoAnswer:
        *out << "NoAnswer";
        return;
    case SingleInstance::Claim::Unguarded:
        *out << "Unguarded";
        return;
    }
}
} // namespace platform

namespace {

// Sets an environment variable for the lifetime of the object, or unsets it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QString>& value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// The id of a process that has ended and been reaped, as a crashed copy leaves it.
qint64 DeadProcessId() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A lock file as a copy that has since died left it: written by QLockFile, with the pid of a
// process that no longer runs.
void LeaveLockOfDeadCopy(const QString& lockPath, const QString& scratchFolder) {
    QByteArray content;
    {
        QLockFile scratch(scratchFolder + QStringLiteral("/scratch.lock"));
        ASSERT_TRUE(scratch.tryLock(0));
        content = ReadBytes(scratch.fileName()).value_or(QByteArray());
    }
    const qsizetype endOfPid = content.indexOf('\n');
    ASSERT_GT(endOfPid, 0);
    content.replace(0, endOfPid, QByteArray::number(DeadProcessId()));
    WriteBytes(lockPath, content);
}

// A socket file with nobody listening, as a copy killed while listening leaves it.
void LeaveSocketFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(fd);
    ASSERT_EQ(bound, 0) << std::strerror(errno);
    ASSERT_TRUE(QFileInfo::exists(path));
}

bool SomeoneListensOn(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(1000);
}

struct LaterStart {
    Claim claim;
    QString report;
};

// A later start, on a thread of its own as if in its own process, while this thread's event
// loop lets the running copy answer.
LaterStart StartAgain(const QString& folder, std::chrono::milliseconds timeout = 5s) {
    auto later = std::async(std::launch::async, [folder, timeout] {
        SingleInstance instance(folder);
        const Claim claim = instance.claim(timeout);
        return LaterStart{claim, instance.report()};
    });
    while (later.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return later.get();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(runtime.isValid());
    }

    QString folderNamed(const QString& name) const {
        return temp.path() + QStringLiteral("/config/") + name;
    }

    QTemporaryDir temp;
    QTemporaryDir runtime;
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.path()};
    const QString folder = folderNamed(QStringLiteral("quelbin"));
};

TEST_F(SingleInstanceTest, TheFirstStartMakesTheFolderTakesTheLockAndListens) {
    QString lockPath;
    QString serverPath;
    {
        SingleInstance first(folder);
        ASSERT_EQ(first.claim(), Claim::Taken);
        EXPECT_EQ(first.report(), QString());
        lockPath = first.lockFilePath();
        serverPath = first.serverPath();
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(QFileInfo(lockPath).path(), folder);
        EXPECT_TRUE(QFileInfo::exists(lockPath));
        EXPECT_TRUE(serverPath.startsWith(runtime.path() + u'/')) << serverPath.toStdString();
        EXPECT_TRUE(SomeoneListensOn(serverPath));
    }
    // A normal end leaves neither file behind.
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    EXPECT_FALSE(QFileInfo::exists(serverPath));
}

// The temporary folder, where the socket goes without a runtime folder, is shared by every
// user: another user must not be able to reach the copy, not even while it starts listening.
TEST_F(SingleInstanceTest, TheSocketIsForThisUserAloneAndLeavesNothingBesideIt) {
    for (const bool withRuntimeFolder : {true, false}) {
        SCOPED_TRACE(withRuntimeFolder ? "runtime folder" : "temporary folder");
        ScopedEnv noRuntime{"XDG_RUNTIME_DIR", withRuntimeFolder
                                                   ? std::optional<QString>(runtime.path())
                                                   : std::nullopt};
        SingleInstance first(folder);
        ASSERT_EQ(first.claim(), Claim::Taken);
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(first.serverPath()).constData(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600U);
        const QString beside = QFileInfo(first.serverPath()).path();
        EXPECT_EQ(QDir(beside).entryList({".quelbin-*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
        EXPECT_TRUE(SomeoneListensOn(first.serverPath()));
    }
}

TEST_F(SingleInstanceTest, ALaterStartReachesTheRunningCopyAndTouchesNothing) {
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), Claim::Taken);
    QSignalSpy requested(&first, &SingleInstance::activationRequested);
    const QStringList entries = EntriesOf(folder);
    const std::optional<QByteArray> lock = ReadBytes(first.lockFilePath());
    const QDateTime lockModified = QFileInfo(first.lockFilePath()).lastModified();

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const LaterStart later = StartAgain(folder);
        EXPECT_EQ(later.claim, Claim::HandedOver);
        EXPECT_EQ(later.report, QString());
        EXPECT_EQ(requested.count(), start);
    }
    EXPECT_EQ(EntriesOf(folder), entries);
    EXPECT_EQ(ReadBytes(first.lockFilePath()), lock);
    EXPECT_EQ(QFileInfo(first.lockFilePath()).lastModified(), lockModified);
}

TEST_F(SingleInstanceTest, ACallerThatSaysNothingDoesNotKeepOthersWaiting) {
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), Claim::Taken);
    QSignalSpy requested(&first, &SingleInstance::activationRequested);
    QLocalSocket silent;
    silent.connectToServer(first.serverPath());
    ASSERT_TRUE(silent.waitForConnected(1000));

    EXPECT_EQ(StartAgain(folder).claim, Claim::HandedOver);
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(SingleInstanceTest, TheLockOfACopyThatDiedIsTakenOver) {
    struct Case {
        const char* what;
        bool socketFileLeft;
    };
    const Case cases[] = {{"the lock file only", false}, {"the lock and the socket file", true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString serverPath =
            platform::SingleInstanceServerPath(QFileInfo(folder).canonicalFilePath());
        {
            SingleInstance probe(folder);
            LeaveLockOfDeadCopy(probe.lockFilePath(), temp.path());
        }
        if (row.socketFileLeft)
            LeaveSocketFile(serverPath);

        SingleInstance next(folder);
        QElapsedTimer took;
        took.start();
        ASSERT_EQ(next.claim(2s), Claim::Taken) << next.report().toStdString();
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_EQ(next.serverPath(), serverPath);
        EXPECT_TRUE(SomeoneListensOn(serverPath));
        qint64 holder = 0;
        ASSERT_TRUE(QLockFile(next.lockFilePath()).getLockInfo(&holder, nullptr, nullptr));
        EXPECT_EQ(holder, QCoreApplication::applicationPid());

        QSignalSpy requested(&next, &SingleInstance::activationRequested);
        EXPECT_EQ(StartAgain(folder).claim, Claim::HandedOver);
        EXPECT_EQ(requested.count(), 1);
    }
}

TEST_F(SingleInstanceTest, CopiesWithOtherSettingsFoldersAreSeparatePrograms) {
    const QString otherFolder = folderNamed(QStringLiteral("other/quelbin"));
    SingleInstance one(folder);
    SingleInstance other(otherFolder);
    ASSERT_EQ(one.claim(), Claim::Taken);
    ASSERT_EQ(other.claim(), Claim::Taken);
    EXPECT_NE(one.serverPath(), other.serverPath());
    QSignalSpy oneRequested(&one, &SingleInstance::activationRequested);
    QSignalSpy otherRequested(&other, &SingleInstance::activationRequested);

    EXPECT_EQ(StartAgain(otherFolder).claim, Claim::HandedOver);
    EXPECT_EQ(oneRequested.count(), 0);
    EXPECT_EQ(otherRequested.count(), 1);
}

TEST_F(SingleInstanceTest, TwoSpellingsOfOneFolderMeetOnOneCopy) {
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), Claim::Taken);
    QSignalSpy requested(&first, &SingleInstance::activationRequested);
    const QString link = temp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(folder, link));
    for (const QString& spelling : {folder + u'/', link}) {
        SCOPED_TRACE(spelling.toStdString());
        EXPECT_EQ(StartAgain(spelling).claim, Claim::HandedOver);
    }
    EXPECT_EQ(requested.count(), 2);
}

TEST_F(SingleInstanceTest, ARunningCopyThatDoesNotAnswerEndsTheLaterStartWithAReport) {
    struct Case {
        const char* what;
        bool listens;
        bool lockAnHourOld;
        // No file lock on the lock file, as on a network home without flock: only the
        // process it names tells that the copy runs.
        bool fileLockHeld;
    };
    const Case cases[] = {
        {"holds the lock, does not listen", false, false, true},
        {"listens, never answers", true, false, true},
        {"has held the lock for an hour", true, true, true},
        {"an hour-old lock of a running process, no file lock", false, true, false}};
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString serverPath =
        platform::SingleInstanceServerPath(QFileInfo(folder).canonicalFilePath());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        SingleInstance later(folder);
        QLockFile held(later.lockFilePath());
        if (row.fileLockHeld) {
            ASSERT_TRUE(held.tryLock(0));
        } else {
            // The lock file as this running process writes it, with no descriptor kept open.
            QLockFile scratch(temp.path() + QStringLiteral("/scratch.lock"));
            ASSERT_TRUE(scratch.tryLock(0));
            WriteBytes(later.lockFilePath(), ReadBytes(scratch.fileName()).value_or(""));
        }
        if (row.lockAnHourOld) {
            QFile lockFile(later.lockFilePath());
            ASSERT_TRUE(lockFile.open(QIODevice::ReadWrite));
            ASSERT_TRUE(lockFile.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                             QFileDevice::FileModificationTime));
        }
        const std::optional<QByteArray> lockBytes = ReadBytes(later.lockFilePath());
        // Its connections are never taken, as in a program whose event loop hangs: this
        // thread is busy in the claim.
        QLocalServer hung;
        if (row.listens) {
            ASSERT_TRUE(hung.listen(serverPath));
        }

        QElapsedTimer took;
        took.start();
        EXPECT_EQ(later.claim(400ms), Claim::NoAnswer);
        EXPECT_GE(took.elapsed(), 300);
        EXPECT_LT(took.elapsed(), 3000);
        const QString pid = QString::number(QCoreApplication::applicationPid());
        EXPECT_TRUE(later.report().contains(QStringLiteral("already running (process ") + pid))
            << later.report().toStdString();
        EXPECT_TRUE(later.report().contains(QStringLiteral("does not answer")));
        EXPECT_EQ(ReadBytes(later.lockFilePath()), lockBytes);
        if (row.fileLockHeld) {
            EXPECT_TRUE(held.isLocked());
        } else {
            QFile::remove(later.lockFilePath());
        }
    }
}

// The running copy has taken the lock but not yet begun to listen: the later start keeps
// asking and is handed over as soon as it listens, not when its patience runs out.
TEST_F(SingleInstanceTest, ACopyThatListensShortlyAfterTakingTheLockIsReachedAtOnce) {
    struct Case {
        const char* what;
        bool deadCopysSocketFileLeft;
    };
    const Case cases[] = {{"no socket file yet", false},
                          {"the socket file of a copy that died lies there", true}};
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString serverPath =
        platform::SingleInstanceServerPath(QFileInfo(folder).canonicalFilePath());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        QLockFile held(SingleInstance(folder).lockFilePath());
        ASSERT_TRUE(held.tryLock(0));
        if (row.deadCopysSocketFileLeft)
            LeaveSocketFile(serverPath);

        // The running copy's answer, from this thread's event loop once it listens.
        QLocalServer server;
        int requests = 0;
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
            QLocalSocket* caller = server.nextPendingConnection();
            QObject::connect(caller, &QLocalSocket::readyRead, caller, [&requests, caller] {
                if (caller->canReadLine() && caller->readLine() == "activate\n") {
                    ++requests;
                    caller->write("ok\n");
                }
            });
        });
        QElapsedTimer took;
        took.start();
        QTimer::singleShot(300ms, &server, [&] {
            QLocalServer::removeServer(serverPath);
            EXPECT_TRUE(server.listen(serverPath)) << server.errorString().toStdString();
        });
        const LaterStart later = StartAgain(folder, 5s);
        EXPECT_EQ(later.claim, Claim::HandedOver) << later.report.toStdString();
        EXPECT_GE(took.elapsed(), 300);
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(requests, 1);
        EXPECT_TRUE(held.isLocked());
    }
}

// A settings folder where no lock file can be made (here: it cannot be made, a file in its
// place; as an ordinary user also a folder without write permission) still keeps a second copy
// out: the lock goes to a folder of this user alone, the runtime folder or the program's own
// folder in the temporary folder. Only where neither can be used does the copy run unguarded,
// and it says so.
TEST_F(SingleInstanceTest, ALockThatCannotBeMadeInTheFolderIsTakenInAPrivateFolder) {
    const QString blocker = temp.path() + QStringLiteral("/config");
    WriteBytes(blocker, "a file where the folder should be");
    // A temporary folder where the program's own folder cannot be made either.
    const QString noTemp = temp.path() + QStringLiteral("/tmp-is-a-file");
    WriteBytes(noTemp, "not a folder");
    const QString inTemp = QDir::tempPath() + QStringLiteral("/quelbin-%1/").arg(::getuid());
    struct Case {
        const char* what;
        std::optional<QString> runtime;
        std::optional<QString> tmpdir;
        Claim first;
        QString lockFolder;
    };
    const Case cases[] = {
        {"runtime folder", runtime.path(), std::nullopt, Claim::Taken, runtime.path() + u'/'},
        {"no runtime folder", std::nullopt, std::nullopt, Claim::Taken, inTemp},
        {"neither", std::nullopt, noTemp, Claim::Unguarded, QString()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ScopedEnv runtimeForThisCase{"XDG_RUNTIME_DIR", row.runtime};
        ScopedEnv tmpdir{"TMPDIR", row.tmpdir};
        SingleInstance first(folder);
        EXPECT_EQ(first.claim(), row.first);
        if (row.first == Claim::Unguarded) {
            EXPECT_TRUE(first.report().contains(folder)) << first.report().toStdString();
            EXPECT_TRUE(first.report().contains(noTemp)) << first.report().toStdString();
            EXPECT_TRUE(first.report().contains(QStringLiteral("starting without")))
                << first.report().toStdString();
            continue;
        }
        EXPECT_EQ(first.report(), QString());
        EXPECT_TRUE(first.lockFilePath().startsWith(row.lockFolder))
            << first.lockFilePath().toStdString();
        EXPECT_TRUE(first.lockFilePath().endsWith(QStringLiteral(".lock")));
        EXPECT_TRUE(QFileInfo::exists(first.lockFilePath()));
        const LaterStart later = StartAgain(folder);
        EXPECT_EQ(later.claim, Claim::HandedOver) << later.report.toStdString();
        // A folder named another way is another program's, its lock apart.
        SingleInstance another(folderNamed(QStringLiteral("altro")));
        EXPECT_EQ(another.claim(), Claim::Taken);
        EXPECT_NE(another.lockFilePath(), first.lockFilePath());
    }
    EXPECT_EQ(ReadBytes(blocker), QByteArray("a file where the folder should be"));
}

// Something else in the lock file's place (a pipe would hold the start for ever, as the lock
// reads a file it finds) is no lock: the one in the private folder guards instead.
TEST_F(SingleInstanceTest, APipeOrAFolderInTheLockFilesPlaceIsPassedBy) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"pipe", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }},
        {"folder", [](const QString& path) { QDir().mkpath(path); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const QString settings = folderNamed(QString::fromLatin1(row.what));
        ASSERT_TRUE(QDir().mkpath(settings));
        const QString inFolder = settings + QStringLiteral("/Quelbin.lock");
        row.make(inFolder);
        platform::ProgramLock lock(settings);
        auto outcome = std::async(std::launch::async, [&lock] { return lock.tryLock(); });
        ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready) << "the start hangs";
        EXPECT_EQ(outcome.get(), platform::ProgramLock::Outcome::Taken)
            << lock.problem().toStdString();
        EXPECT_TRUE(lock.path().startsWith(runtime.path() + u'/')) << lock.path().toStdString();
        EXPECT_FALSE(QFileInfo(inFolder).isFile());
    }
}

TEST_F(SingleInstanceTest, ClaimForThisStartGivesTheExitStatusOnlyWhenTheStartMustEnd) {
    SingleInstance first(folder);
    EXPECT_EQ(first.claimForThisStart(), std::nullopt);
    auto later = std::async(std::launch::async, [this] {
        SingleInstance instance(folder);
        return instance.claimForThisStart();
    });
    while (later.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(later.get(), std::optional<int>(0));
}

TEST(SingleInstanceServerPath, LiesInTheRuntimeFolderWhenThereIsAUsableOne) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString longFolder = temp.path() + u'/' + QString(100, u'r');
    ASSERT_TRUE(QDir().mkpath(longFolder));
    const QString inTemp =
        QDir::tempPath() + QStringLiteral("/quelbin-%1/quelbin-").arg(::getuid());
    struct Case {
        const char* what;
        std::optional<QString> runtime;
        QString expectedStart;
    };
    const Case cases[] = {
        {"runtime folder set", temp.path(), temp.path() + QStringLiteral("/quelbin-")},
        {"unset", std::nullopt, inTemp},
        {"empty", QString(), inTemp},
        {"relative", QStringLiteral("run/user"), inTemp},
        {"missing", temp.path() + QStringLiteral("/missing"), inTemp},
        {"too long for a socket address", longFolder, inTemp},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ScopedEnv runtime("XDG_RUNTIME_DIR", row.runtime);
        const QString path = platform::SingleInstanceServerPath(QStringLiteral("/home/a/.config"));
        EXPECT_TRUE(path.startsWith(row.expectedStart)) << path.toStdString();
        EXPECT_EQ(path, platform::SingleInstanceServerPath(QStringLiteral("/home/a/.config")));
        EXPECT_NE(path, platform::SingleInstanceServerPath(QStringLiteral("/home/b/.config")));
    }
}

} // namespace

// The folder of the socket must be one only this user can enter. The program's own folder
// in the temporary folder, found open to others, is closed again: only its owner could have
// opened it, and nothing in it is trusted anyway.
TEST(PrivateFolderProblem, UsesMakesOrTightensOnlyAFolderOfThisUserAlone) {
    using platform::FolderUse;
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const uid_t me = ::getuid();
    struct Case {
        const char* what;
        // Prepares what lies at the path.
        std::function<void(const QString&)> prepare;
        FolderUse use;
        uid_t owner;
        bool usable;
        // The folder's mode afterwards; 0 when nothing is there to look at.
        mode_t modeAfter;
    };
    const auto folderWithMode = [](mode_t mode) {
        return [mode](const QString& path) {
            ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        };
    };
    const auto nothing = [](const QString&) {};
    const QString target = temp.path() + QStringLiteral("/target");
    ASSERT_EQ(::mkdir(QFile::encodeName(target).constData(), 0700), 0);
    const Case cases[] = {
        {"missing: made", nothing, FolderUse::MakeOrTighten, me, true, 0700},
        {"missing, only looked at", nothing, FolderUse::CheckOnly, me, false, 0},
        {"ours, 0700", folderWithMode(0700), FolderUse::MakeOrTighten, me, true, 0700},
        {"ours, 0700, only looked at", folderWithMode(0700), FolderUse::CheckOnly, me, true, 0700},
        {"ours, 0755: closed again", folderWithMode(0755), FolderUse::MakeOrTighten, me, true,
         0700},
        {"ours, 0777: closed again", folderWithMode(0777), FolderUse::MakeOrTighten, me, true,
         0700},
        {"ours, 0755, not ours to close", folderWithMode(0755), FolderUse::CheckOnly, me, false,
         0755},
        {"another user's", folderWithMode(0700), FolderUse::MakeOrTighten, me + 1, false, 0700},
        {"another user's, open to all", folderWithMode(0777), FolderUse::MakeOrTighten, me + 1,
         false, 0777},
        {"ours, 0755, no one else writes", folderWithMode(0755), FolderUse::CheckNoOtherWriter, me,
         true, 0755},
        {"ours, 0775, the group writes", folderWithMode(0775), FolderUse::CheckNoOtherWriter, me,
         false, 0775},
        {"ours, 0757, others write", folderWithMode(0757), FolderUse::CheckNoOtherWriter, me, false,
         0757},
        {"another user's, 0755, no one else writes", folderWithMode(0755),
         FolderUse::CheckNoOtherWriter, me + 1, false, 0755},
        {"a link to a folder of ours",
         [&](const QString& path) { ASSERT_TRUE(QFile::link(target, path)); },
         FolderUse::MakeOrTighten, me, false, 0},
        {"a file", [](const QString& path) { WriteBytes(path, "x"); }, FolderUse::MakeOrTighten, me,
         false, 0},
    };
    int number = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const QString path = temp.path() + QStringLiteral("/case%1").arg(++number);
        row.prepare(path);
        const QString problem = platform::PrivateFolderProblem(path, row.owner, row.use);
        EXPECT_EQ(problem.isEmpty(), row.usable) << problem.toStdString();
        if (row.modeAfter != 0) {
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 07777, row.modeAfter);
        }
    }
}

// Another (ordinary) user's program listening at a socket path: a child process that takes
// that user's identity, optionally makes the folder first, binds there and answers every
// caller as a running copy would. Needs root to change identity.
class OtherUsersListener {
public:
    OtherUsersListener(const passwd& user, const QString& folderToMake, const QString& path) {
        const QByteArray folder = QFile::encodeName(folderToMake);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 ||
                ::setuid(user.pw_uid) != 0)
                ::_exit(2);
            if (!folder.isEmpty() && ::mkdir(folder.constData(), 0777) != 0)
                ::_exit(3);
            if (!folder.isEmpty())
                ::chmod(folder.constData(), 0777);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (server < 0 ||
                ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
                ::listen(server, 16) != 0)
                ::_exit(4);
            ::chmod(address.sun_path, 0777);
            if (::write(ready[1], "r", 1) != 1)
                ::_exit(5);
            for (;;) {
                const int caller = ::accept(server, nullptr, nullptr);
                if (caller < 0)
                    continue;
                char request[64];
                if (::read(caller, request, sizeof(request)) > 0 && ::write(caller, "ok\n", 3) < 0)
                    ::_exit(6);
                ::close(caller);
            }
        }
        ::close(ready[1]);
        char signal = 0;
        listening_ = child_ > 0 && ::read(ready[0], &signal, 1) == 1 && signal == 'r';
        ::close(ready[0]);
    }
    ~OtherUsersListener() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    OtherUsersListener(const OtherUsersListener&) = delete;
    OtherUsersListener& operator=(const OtherUsersListener&) = delete;

    bool listening() const { return listening_; }

private:
    pid_t child_ = -1;
    bool listening_ = false;
};

const passwd* OrdinaryTestUser() {
    return ::getuid() == 0 ? ::getpwnam("quelbintest") : nullptr;
}

// Another user took the program's folder in the shared temporary folder first and listens
// there: its program is never asked. The socket goes in the settings folder instead, where a
// later start reaches the running copy; where others may write there too, there is no socket,
// and the lock alone still refuses a second copy.
TEST_F(SingleInstanceTest, AnotherUsersFolderInTheTemporaryFolderIsNeverAsked) {
    const passwd* other = OrdinaryTestUser();
    if (!other)
        GTEST_SKIP() << "needs root and the user quelbintest (tests/e2e/as_ordinary_user.sh "
                        "creates it)";
    struct Case {
        const char* what;
        mode_t settingsFolderMode;
        bool socketInTheSettingsFolder;
        Claim laterClaim;
    };
    const Case cases[] = {
        {"settings folder of this user alone", 0755, true, Claim::HandedOver},
        {"settings folder others may write in", 0777, false, Claim::NoAnswer},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0755), 0);
    int number = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ++number;
        const QString settings = folderNamed(QStringLiteral("quelbin%1").arg(number));
        ASSERT_TRUE(QDir().mkpath(settings));
        ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), row.settingsFolderMode), 0);
        const QString canonical = QFileInfo(settings).canonicalFilePath();
        // The socket's own name, the same in every folder (here the runtime folder's).
        const QString name = QFileInfo(platform::SingleInstanceServerPath(canonical)).fileName();
        ScopedEnv noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
        // A shared temporary folder as /tmp is: sticky, open to all.
        const QString shared = temp.path() + QStringLiteral("/tmp%1").arg(number);
        ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        ScopedEnv tmpdir{"TMPDIR", shared};
        const QString planted = shared + QStringLiteral("/quelbin-%1").arg(::getuid());
        OtherUsersListener listener(*other, planted, planted + u'/' + name);
        ASSERT_TRUE(listener.listening());

        QString problem;
        const QString path = platform::SingleInstanceServerPath(canonical, &problem);
        EXPECT_EQ(path.startsWith(canonical + u'/'), row.socketInTheSettingsFolder)
            << path.toStdString();
        EXPECT_EQ(path.isEmpty(), !row.socketInTheSettingsFolder) << path.toStdString();
        if (path.isEmpty()) {
            EXPECT_TRUE(problem.contains(planted)) << problem.toStdString();
        }

        SingleInstance first(settings);
        ASSERT_EQ(first.claim(), Claim::Taken);
        QSignalSpy requested(&first, &SingleInstance::activationRequested);
        const LaterStart later = StartAgain(settings, 1s);
        EXPECT_EQ(later.claim, row.laterClaim) << later.report.toStdString();
        // Handed over to this user's own copy, never to the listener planted by the other.
        EXPECT_EQ(requested.count(), row.laterClaim == Claim::HandedOver ? 1 : 0);
    }
}

// A socket at our path whose listener runs as another user is not our running copy, even in
// a folder of ours (the folder was open while it was made).
TEST_F(SingleInstanceTest, AListenerOfAnotherUserIsNeverTakenForTheRunningCopy) {
    const passwd* other = OrdinaryTestUser();
    if (!other)
        GTEST_SKIP() << "needs root and the user quelbintest (tests/e2e/as_ordinary_user.sh "
                        "creates it)";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString serverPath =
        platform::SingleInstanceServerPath(QFileInfo(folder).canonicalFilePath());
    ASSERT_TRUE(serverPath.startsWith(runtime.path())) << serverPath.toStdString();
    const QByteArray runtimeName = QFile::encodeName(runtime.path());
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(runtimeName.constData(), 0777), 0);
    OtherUsersListener listener(*other, QString(), serverPath);
    ASSERT_EQ(::chmod(runtimeName.constData(), 0700), 0);
    ASSERT_TRUE(listener.listening());

    QLockFile held(SingleInstance(folder).lockFilePath());
    ASSERT_TRUE(held.tryLock(0));
    SingleInstance later(folder);
    EXPECT_EQ(later.claim(1s), Claim::NoAnswer);
    EXPECT_TRUE(later.report().contains(QStringLiteral("another user")))
        << later.report().toStdString();
}
