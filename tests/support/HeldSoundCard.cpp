/*
 * Puts a fake sound card under /dev by serving a small FUSE file system from a background thread,
 * so that ALSA's hw plugin finds a card whose playback device is held. The Server constructor
 * checks availability, opens /dev/fuse, makes a wake pipe and mounts, then starts serve(), which
 * polls the device and the pipe together. Each request goes through handle() to one answer per
 * opcode, and every answer leaves through reply(). Blocking opens of the playback node are parked
 * in waiting_ under mutex_ until an 'f' command answers them. The first error is kept in failure_,
 * and the public class only forwards to Server.
 */
#include "support/HeldSoundCard.h"

#include "support/DiskFaults.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sound/asound.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fakes {
namespace {

constexpr const char* kMountPoint = "/dev";

// The nodes of the little file system: /, /snd and the card's two device files.
enum Node : std::uint64_t { Root = FUSE_ROOT_ID, SoundFolder, Control, Playback };

// One row of the lookup table: the child called name under node parent is node.
struct Entry {
    std::uint64_t parent;
    const char* name;
    Node node;
};
// lookup matches parent and name together, so "snd" is found only under the root and the device
// files only under snd.
constexpr Entry kEntries[] = {{Root, "snd", SoundFolder},
                              {SoundFolder, "controlC0", Control},
                              {SoundFolder, "pcmC0D0p", Playback}};

// Node ids other than Root and SoundFolder, unknown ones included, get the regular-file shape;
// owner and group are the caller's so the 0666 and 0755 modes apply to them.
fuse_attr attributesOf(std::uint64_t node) {
    fuse_attr attr{};
    attr.ino = node;
    attr.uid = ::getuid();
    attr.gid = ::getgid();
    attr.blksize = 4096;
    if (node == Root || node == SoundFolder) {
        attr.mode = S_IFDIR | 0755;
        attr.nlink = 2;
    } else {
        // Regular files: a character device node would lead the kernel to a real driver.
        attr.mode = S_IFREG | 0666;
        attr.nlink = 1;
    }
    return attr;
}

} // namespace

class HeldSoundCard::Server {
public:
    Server() {
        const QString reason = whyUnavailable();
        if (!reason.isEmpty()) {
            failure_ = reason;
            return;
        }
        // The device is opened before mounting because its descriptor number goes into the mount
        // options as fd=.
        device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device_ < 0) {
            failure_ = QStringLiteral("/dev/fuse: %1").arg(faults::ErrnoText(errno));
            return;
        }
        // The pipe lets other threads wake the poll in serve() with one-byte commands: 'q' to
        // stop, anything else to fail the waiting opens.
        if (::pipe2(wake_, O_CLOEXEC) != 0) {
            failure_ = QStringLiteral("pipe: %1").arg(faults::ErrnoText(errno));
            return;
        }
        const QByteArray options =
            QStringLiteral("fd=%1,rootmode=40755,user_id=%2,group_id=%3,allow_other")
                .arg(device_)
                .arg(::getuid())
                .arg(::getgid())
                .toLatin1();
        // On any failure here the constructor returns with failure_ set and no thread, and the
        // object still exists; callers read failure().
        if (::mount("quelbin-held-card", kMountPoint, "fuse", MS_NOSUID, options.constData()) !=
            0) {
            failure_ = QStringLiteral("mount fuse on %1: %2")
                           .arg(QString::fromLatin1(kMountPoint), faults::ErrnoText(errno));
            return;
        }
        // Set before the thread starts so the destructor undoes the mount even if serve() ends
        // early.
        mounted_ = true;
        thread_ = std::thread([this] { serve(); });
    }

    // The thread is stopped and joined first, so no reply() writes to the device after it is
    // closed below.
    ~Server() {
        if (thread_.joinable()) {
            tell('q');
            thread_.join();
        }
        // Closing the device ends the connection: anything still waiting on it fails.
        if (device_ >= 0)
            ::close(device_);
        if (mounted_)
            ::umount2(kMountPoint, MNT_DETACH);
        for (int end : wake_) {
            if (end >= 0)
                ::close(end);
        }
    }

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    QString failure() const {
        std::lock_guard lock(mutex_);
        return failure_;
    }
    int waitingOpens() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(waiting_.size());
    }
    // refused_ is atomic, so it is read without the mutex.
    int refusedOpens() const { return refused_.load(); }
    // Only asks the server thread; waitingOpens() drops to zero once that thread has swapped the
    // list out, not when this returns.
    void failWaitingOpens() { tell('f'); }

private:
    // Retries a write interrupted by a signal; a full pipe or closed end is not retried.
    void tell(char command) {
        while (::write(wake_[1], &command, 1) < 0 && errno == EINTR) {
        }
    }

    void serve() {
        // The kernel asks for room for a whole write request, never less than 8 KiB.
        std::vector<char> buffer(std::size_t{1} << 20);
        for (;;) {
            pollfd fds[2] = {{device_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("poll: %1").arg(faults::ErrnoText(errno)));
                return;
            }
            // Commands are read before the device, so 'q' stops the loop even while requests wait.
            if (fds[1].revents & POLLIN) {
                char command = 0;
                if (::read(wake_[0], &command, 1) == 1) {
                    if (command == 'q')
                        return;
                    answerWaitingOpens(EBUSY);
                }
            }
            if (!(fds[0].revents & POLLIN))
                continue;
            const ssize_t size = ::read(device_, buffer.data(), buffer.size());
            if (size < 0) {
                // These errors retry. ENODEV means the connection is gone and ends the loop
                // without recording a failure.
                if (errno == EINTR || errno == EAGAIN || errno == ENOENT)
                    continue;
                if (errno != ENODEV)
                    fail(QStringLiteral("reading /dev/fuse: %1").arg(faults::ErrnoText(errno)));
                return;
            }
            // A read shorter than a request header is dropped.
            if (static_cast<std::size_t>(size) >= sizeof(fuse_in_header))
                handle(buffer.data(), static_cast<std::size_t>(size));
        }
    }

    // The header is copied out with memcpy rather than cast, so the buffer's alignment does not
    // matter; a LOOKUP body is a name, bounded by strnlen to the bytes read.
    void handle(const char* request, std::size_t size) {
        fuse_in_header header;
        std::memcpy(&header, request, sizeof header);
        const char* body = request + sizeof header;
        const std::size_t bodySize = size - sizeof header;
        switch (header.opcode) {
        case FUSE_INIT:
            return init(header, body, bodySize);
        case FUSE_LOOKUP:
            return lookup(header, std::string(body, ::strnlen(body, bodySize)));
        case FUSE_GETATTR: {
            fuse_attr_out out{};
            out.attr = attributesOf(header.nodeid);
            return reply(header.unique, 0, &out, sizeof out);
        }
        case FUSE_OPEN:
            return open(header, body, bodySize);
        case FUSE_IOCTL:
            return ioctl(header, body, bodySize);
        case FUSE_RELEASE:
        case FUSE_FLUSH:
            return reply(header.unique, 0, nullptr, 0);
        // These get no reply: the kernel expects none for them.
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            return;
        default:
            return reply(header.unique, -ENOSYS, nullptr, 0);
        }
    }

    // The kernel's init body is copied up to its size, so a shorter one leaves the rest zero. The
    // minor version answered is the lower of the kernel's and this header's.
    void init(const fuse_in_header& header, const char* body, std::size_t bodySize) {
        fuse_init_in in{};
        std::memcpy(&in, body, std::min(bodySize, sizeof in));
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = in.max_readahead;
        out.max_write = 4096;
        out.time_gran = 1;
        reply(header.unique, 0, &out, sizeof out);
    }

    void lookup(const fuse_in_header& header, const std::string& name) {
        for (const Entry& entry : kEntries) {
            if (entry.parent == header.nodeid && name == entry.name) {
                fuse_entry_out out{};
                out.nodeid = entry.node;
                out.attr = attributesOf(entry.node);
                return reply(header.unique, 0, &out, sizeof out);
            }
        }
        reply(header.unique, -ENOENT, nullptr, 0);
    }

    // A blocking open of the playback node gets no reply at all: its unique id is parked, and the
    // caller's open stays blocked until answerWaitingOpens() replies. The control node opens with
    // direct I/O; the root and snd get EISDIR.
    void open(const fuse_in_header& header, const char* body, std::size_t bodySize) {
        fuse_open_in in{};
        std::memcpy(&in, body, std::min(bodySize, sizeof in));
        if (header.nodeid == Playback) {
            // The device is taken: a caller that will not wait hears so at once.
            if (in.flags & O_NONBLOCK) {
                ++refused_;
                return reply(header.unique, -EBUSY, nullptr, 0);
            }
            std::lock_guard lock(mutex_);
            waiting_.push_back(header.unique);
            return;
        }
        if (header.nodeid != Control)
            return reply(header.unique, -EISDIR, nullptr, 0);
        fuse_open_out out{};
        out.open_flags = FOPEN_DIRECT_IO;
        reply(header.unique, 0, &out, sizeof out);
    }

    // The control device answers the two requests ALSA makes of it before it opens a PCM.
    void ioctl(const fuse_in_header& header, const char* body, std::size_t bodySize) {
        // The request's argument is read only up to the body size; a shorter body leaves the rest
        // zero.
        fuse_ioctl_in in{};
        std::memcpy(&in, body, std::min(bodySize, sizeof in));
        // The int sits right after the ioctl header, so for PVERSION the kernel copies it out as
        // the output argument. PREFER_SUBDEVICE gets only the header, with result 0.
        struct {
            fuse_ioctl_out out;
            int value;
        } answer{};
        switch (in.cmd) {
        case static_cast<std::uint32_t>(SNDRV_CTL_IOCTL_PVERSION):
            answer.value = SNDRV_CTL_VERSION;
            return reply(header.unique, 0, &answer, sizeof answer);
        case static_cast<std::uint32_t>(SNDRV_CTL_IOCTL_PCM_PREFER_SUBDEVICE):
            return reply(header.unique, 0, &answer.out, sizeof answer.out);
        default:
            return reply(header.unique, -ENOTTY, nullptr, 0);
        }
    }

    // The list is swapped out under the lock and answered outside it, so writes to the device
    // never hold mutex_.
    void answerWaitingOpens(int error) {
        std::vector<std::uint64_t> waiting;
        {
            std::lock_guard lock(mutex_);
            waiting.swap(waiting_);
        }
        for (std::uint64_t unique : waiting)
            reply(unique, -error, nullptr, 0);
    }

    // len counts the header and payload together, e.g. a bare error reply is just
    // sizeof(fuse_out_header).
    void reply(std::uint64_t unique, int error, const void* payload, std::size_t size) {
        std::vector<char> message(sizeof(fuse_out_header) + size);
        fuse_out_header header{};
        header.len = static_cast<std::uint32_t>(message.size());
        header.error = error;
        header.unique = unique;
        std::memcpy(message.data(), &header, sizeof header);
        if (size > 0)
            std::memcpy(message.data() + sizeof header, payload, size);
        // ENOENT: the caller was interrupted meanwhile and wants no answer any more.
        if (::write(device_, message.data(), message.size()) < 0 && errno != ENOENT)
            fail(QStringLiteral("answering /dev/fuse: %1").arg(faults::ErrnoText(errno)));
    }

    // Only the first failure is kept; later ones are dropped.
    void fail(const QString& text) {
        std::lock_guard lock(mutex_);
        if (failure_.isEmpty())
            failure_ = text;
    }

    int device_ = -1;
    int wake_[2] = {-1, -1};
    bool mounted_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    QString failure_;
    // Unique ids of parked playback opens, guarded by mutex_.
    std::vector<std::uint64_t> waiting_;
    std::atomic<int> refused_{0};
};

// errno from access() is read right after the call, before anything else can change it.
QString HeldSoundCard::whyUnavailable() {
    const QString mounting = faults::WhyMountingIsUnavailable();
    if (!mounting.isEmpty())
        return mounting;
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return QStringLiteral("no FUSE here (/dev/fuse: %1)").arg(faults::ErrnoText(errno));
    return {};
}

// Construction never throws when the card is unavailable; the reason shows in failure().
HeldSoundCard::HeldSoundCard() : server_(std::make_unique<Server>()) {}

HeldSoundCard::~HeldSoundCard() = default;

QString HeldSoundCard::failure() const {
    return server_->failure();
}

int HeldSoundCard::waitingOpens() const {
    return server_->waitingOpens();
}

int HeldSoundCard::refusedOpens() const {
    return server_->refusedOpens();
}

void HeldSoundCard::failWaitingOpens() {
    server_->failWaitingOpens();
}

QString HeldSoundCard::playbackDevice() {
    return QStringLiteral("type hw card 0 device 0");
}

QString HeldSoundCard::openAsAskedSetting() {
    return QStringLiteral("defaults.pcm.nonblock 0");
}

} // namespace fakes
