#include "platform/AtomicFile.h"

#include "support/DiskFaults.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Descriptor;
using platform::FileSystemError;

class AtomicFileTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return folder.path() + u'/' + name; }

    static struct stat StatusOf(const QString& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        return status;
    }

    static void Link(const QString& text, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at).constData()),
                  0);
    }

    // The errno of the FileSystemError that action throws; 0 when it throws none.
    template <class Action> static int ErrorOf(Action action) {
        try {
            action();
        } catch (const FileSystemError& error) {
            return error.error();
        }
        return 0;
    }

    QTemporaryDir folder;
};

TEST_F(AtomicFileTest, LinksThatLeadRoundInACircleFailAndNothingIsWritten) {
    Link("b", pathOf("a"));
    Link("a", pathOf("b"));
    EXPECT_EQ(ErrorOf([&] { platform::ReplaceFileAtomically(pathOf("a"), "new"); }), ELOOP);
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"a", "b"}));
    EXPECT_TRUE(S_ISLNK(StatusOf(pathOf("a")).st_mode));
}

// As many links as the kernel itself follows are written through; one more is refused.
TEST_F(AtomicFileTest, AChainOfFortyLinksIsWrittenThroughAndFortyOneIsRefused) {
    struct Case {
        int links;
        bool written;
    };
    for (const Case& c : {Case{40, true}, Case{41, false}}) {
        SCOPED_TRACE(c.links);
        const QString chain = pathOf(QStringLiteral("chain%1").arg(c.links));
        ASSERT_TRUE(QDir().mkpath(chain));
        WriteBytes(chain + "/file", "old");
        // link1 -> link2 -> ... -> linkN -> file
        for (int link = 1; link <= c.links; ++link) {
            const QString next =
                link == c.links ? QStringLiteral("file") : QStringLiteral("link%1").arg(link + 1);
            Link(next, chain + QStringLiteral("/link%1").arg(link));
        }
        const QStringList entries = EntriesOf(chain);

        std::optional<QString> failure;
        try {
            platform::ReplaceFileAtomically(chain + "/link1", "new");
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.error(), ELOOP);
            failure = QString::fromLocal8Bit(error.what());
        }

        if (c.written) {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(ReadBytes(chain + "/file"), std::optional<QByteArray>("new"));
        } else {
            EXPECT_EQ(failure,
                      QStringLiteral("readlink: ") + QString::fromLocal8Bit(std::strerror(ELOOP)));
            EXPECT_EQ(ReadBytes(chain + "/file"), std::optional<QByteArray>("old"));
        }
        EXPECT_EQ(EntriesOf(chain), entries);
        EXPECT_TRUE(S_ISLNK(StatusOf(chain + "/link1").st_mode));
    }
}

TEST_F(AtomicFileTest, AFolderInPlaceOfTheFileIsRefused) {
    ASSERT_TRUE(QDir(folder.path()).mkdir("file"));
    EXPECT_EQ(ErrorOf([&] { platform::ReplaceFileAtomically(pathOf("file"), "new"); }), EISDIR);
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"file"}));
}

struct CopyCase {
    const char* label;
    int linkError; // 0: hard links work
};

// The copy is a second name of the same file where the file system allows it, else a copy of
// its bytes and permission bits; an older copy is replaced either way.
TEST_F(AtomicFileTest, KeepCopyLinksWhereItCanAndCopiesWhereItCannot) {
    const CopyCase cases[] = {
        {"hard links", 0},
        {"no hard links (FAT, exFAT)", EPERM},
        {"no hard links (some network shares)", EOPNOTSUPP},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(pathOf("file"), "the stored bytes");
        ASSERT_EQ(::chmod(QFile::encodeName(pathOf("file")).constData(), 0640), 0);
        WriteBytes(pathOf("file.bak"), "an older copy");
        {
            std::optional<platform::HardLinksRefused> refused;
            if (c.linkError != 0)
                refused.emplace(c.linkError);
            platform::KeepCopy(pathOf("file"), pathOf("file.bak"));
        }
        EXPECT_EQ(ReadBytes(pathOf("file.bak")), std::optional<QByteArray>("the stored bytes"));
        const struct stat original = StatusOf(pathOf("file"));
        const struct stat copy = StatusOf(pathOf("file.bak"));
        EXPECT_EQ(copy.st_mode & 07777, 0640u);
        EXPECT_EQ(copy.st_ino == original.st_ino, c.linkError == 0);
        EXPECT_EQ(EntriesOf(folder.path()), QStringList({"file", "file.bak"}));
        QFile::remove(pathOf("file"));
        QFile::remove(pathOf("file.bak"));
    }
}

TEST_F(AtomicFileTest, ACopyThatFailsLeavesTheOlderCopyAsItWas) {
    WriteBytes(pathOf("file"), QByteArray(4096, 'x'));
    WriteBytes(pathOf("file.bak"), "an older copy");
    int error = 0;
    {
        const platform::HardLinksRefused refused(EPERM);
        const faults::FileSizeLimit limit(100);
        error = ErrorOf([&] { platform::KeepCopy(pathOf("file"), pathOf("file.bak")); });
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadBytes(pathOf("file.bak")), std::optional<QByteArray>("an older copy"));
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"file", "file.bak"}));
}

TEST_F(AtomicFileTest, NoFileKeepsNoCopy) {
    platform::KeepCopy(pathOf("missing"), pathOf("missing.bak"));
    Link("missing", pathOf("dangling"));
    platform::KeepCopy(pathOf("dangling"), pathOf("dangling.bak"));
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"dangling"}));
}

TEST_F(AtomicFileTest, TheIdentityChangesWithEveryWrite) {
    const QString path = pathOf("file");
    EXPECT_EQ(platform::IdentityOf(path), std::nullopt);
    WriteBytes(path, "one");
    const std::optional<platform::FileIdentity> first = platform::IdentityOf(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(platform::IdentityOf(path), first);
    platform::ReplaceFileAtomically(path, "two");
    EXPECT_NE(platform::IdentityOf(path), first);
    Link("file", pathOf("link"));
    EXPECT_EQ(platform::IdentityOf(pathOf("link")), platform::IdentityOf(path));
}

// The file layer below the atomic writes, which every reader of files and sockets uses.

// Interrupts the thread that makes it with a signal every tenth of a millisecond while it
// lives. The handler asks for no restart, so that a read or a write that waits when the
// signal comes ends early: with a part of its bytes, or with EINTR.
class Interruptions {
public:
    Interruptions() : target_(::pthread_self()) {
        struct sigaction action {};
        action.sa_handler = [](int) { delivered.fetch_add(1); };
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &previous_);
        sender_ = std::thread([this] {
            while (!stop_) {
                ::pthread_kill(target_, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    ~Interruptions() {
        stop_ = true;
        sender_.join();
        ::sigaction(SIGUSR1, &previous_, nullptr);
    }
    Interruptions(const Interruptions&) = delete;
    Interruptions& operator=(const Interruptions&) = delete;

    static inline std::atomic<int> delivered{0};

private:
    pthread_t target_;
    struct sigaction previous_ {};
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

// Two connected ends of a local stream with small buffers, so that a large write waits for
// room many times, and a reader finds the bytes in the pieces they were sent in.
struct Stream {
    Descriptor first;
    Descriptor second;
};

Stream MakeStream() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0)
        << std::strerror(errno);
    const int small = 4096;
    for (const int end : ends) {
        ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(end, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

TEST(PosixFileTest, WriteAllGoesOnAfterWritesThatASignalCutShort) {
    const QByteArray bytes = Pattern(2 * 1024 * 1024);
    Stream stream = MakeStream();
    QByteArray received;
    std::thread reader([&] {
        std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t count = ::read(stream.second.get(), buffer.data(), buffer.size());
            if (count <= 0)
                return;
            received.append(buffer.data(), count);
        }
    });
    const int before = Interruptions::delivered;
    {
        const Interruptions interruptions;
        EXPECT_NO_THROW(platform::WriteAll(stream.first, bytes));
    }
    // The end of the bytes for the reader, whatever the descriptors do.
    ::shutdown(stream.first.get(), SHUT_WR);
    reader.join();
    EXPECT_GT(Interruptions::delivered - before, 0);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
}

TEST(PosixFileTest, ReadWholeReadsOnPastShortAndInterruptedReadsToTheEnd) {
    const QByteArray bytes = Pattern(256 * 1024);
    Stream stream = MakeStream();
    std::thread writer([&] {
        // Small pieces with pauses between them: a read finds a part of what it asks for, or
        // waits for the next piece.
        constexpr qsizetype Piece = 1000;
        for (qsizetype at = 0; at < bytes.size(); at += Piece) {
            const auto size = static_cast<std::size_t>(std::min(Piece, bytes.size() - at));
            // Stops when the reader has gone.
            if (::send(stream.first.get(), bytes.constData() + at, size, MSG_NOSIGNAL) < 0)
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ::shutdown(stream.first.get(), SHUT_WR);
    });
    QByteArray read;
    const int before = Interruptions::delivered;
    {
        const Interruptions interruptions;
        EXPECT_NO_THROW(read = platform::ReadWhole(stream.second));
    }
    // A read that stopped early leaves the writer nobody to write to.
    ::shutdown(stream.second.get(), SHUT_RD);
    writer.join();
    EXPECT_GT(Interruptions::delivered - before, 0);
    EXPECT_EQ(read.size(), bytes.size());
    EXPECT_TRUE(read == bytes);
}

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

Descriptor OpenNull() {
    return platform::OpenFile("/dev/null", O_RDONLY);
}

// Closed once, by its last owner: the one it was moved from closes nothing, not even a file
// that has since been given the same number.
TEST(PosixFileTest, ADescriptorIsClosedOnceByItsLastOwner) {
    struct Case {
        const char* label;
        std::function<Descriptor(Descriptor&)> handOn;
    };
    const Case cases[] = {
        {"moved into a new descriptor",
         [](Descriptor& from) { return Descriptor(std::move(from)); }},
        {"moved over an open descriptor, which is closed",
         [](Descriptor& from) {
             Descriptor to = OpenNull();
             const int replaced = to.get();
             to = std::move(from);
             EXPECT_FALSE(IsOpen(replaced));
             return to;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<Descriptor> from(OpenNull());
        const int fd = from->get();
        ASSERT_TRUE(IsOpen(fd));
        std::optional<Descriptor> to(c.handOn(*from));
        EXPECT_FALSE(from->isOpen());
        EXPECT_EQ(to->get(), fd);
        EXPECT_TRUE(IsOpen(fd));

        to.reset();
        EXPECT_FALSE(IsOpen(fd));
        // The lowest free number: the one just closed, unless another thread took it.
        const Descriptor reused = OpenNull();
        from.reset();
        EXPECT_TRUE(IsOpen(reused.get()));
    }
}

} // namespace
