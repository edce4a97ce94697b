#pragma once

// Other users, for the tests of what one user's file lets another do. Root ignores file
// permissions, so such a test acts through child processes that take an ordinary user's
// identity; only root can make the users and take their identity. The users are those of the
// end-to-end tests' module: quelbintest and quelbinother, both in the group quelbinfamily,
// made here where missing, under the same lock.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace users {

struct User {
    QByteArray name;
    uid_t uid = 0;
    gid_t gid = 0;
    // Every group the user belongs to, looked up before a child process takes them.
    std::vector<gid_t> groups;
};

inline std::optional<User> Named(const QByteArray& name) {
    const passwd* entry = ::getpwnam(name.constData());
    if (!entry)
        return std::nullopt;
    User user{name, entry->pw_uid, entry->pw_gid, {}};
    int count = 64;
    user.groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(name.constData(), entry->pw_gid, user.groups.data(), &count) < 0)
        return std::nullopt;
    user.groups.resize(static_cast<std::size_t>(count));
    return user;
}

inline std::optional<gid_t> GroupNamed(const QByteArray& name) {
    const group* entry = ::getgrnam(name.constData());
    return entry ? std::optional<gid_t>(entry->gr_gid) : std::nullopt;
}

inline bool IsMember(const QByteArray& name, const QByteArray& groupName) {
    const std::optional<User> user = Named(name);
    const std::optional<gid_t> group = GroupNamed(groupName);
    return user && group &&
           std::find(user->groups.begin(), user->groups.end(), *group) != user->groups.end();
}

struct Family {
    User a;           // quelbintest
    User b;           // quelbinother
    gid_t family = 0; // quelbinfamily, which both belong to
};

// The two users and their group; nullopt, and why in whyNot, where they cannot be had.
inline std::optional<Family> TwoOrdinaryUsers(QString& whyNot) {
    if (::geteuid() != 0) {
        whyNot = QStringLiteral("only root can act as other users");
        return std::nullopt;
    }
    static const bool made = [] {
        // Tests run side by side: one at a time makes what is missing.
        const int lock = ::open("/run/quelbintest-user.lock", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (lock >= 0)
            ::flock(lock, LOCK_EX);
        bool done =
            GroupNamed("quelbinfamily") || QProcess::execute("groupadd", {"quelbinfamily"}) == 0;
        for (const char* name : {"quelbintest", "quelbinother"}) {
            if (!::getpwnam(name))
                done = done && QProcess::execute(
                                   "useradd", {"--create-home", "--shell", "/bin/bash", name}) == 0;
            if (!IsMember(name, "quelbinfamily"))
                done =
                    done && QProcess::execute("usermod", {"-a", "-G", "quelbinfamily", name}) == 0;
        }
        if (lock >= 0)
            ::close(lock);
        return done;
    }();
    const std::optional<User> a = Named("quelbintest");
    const std::optional<User> b = Named("quelbinother");
    const std::optional<gid_t> family = GroupNamed("quelbinfamily");
    if (!made || !a || !b || !family) {
        whyNot = QStringLiteral("the users quelbintest and quelbinother of the group "
                                "quelbinfamily could not be made");
        return std::nullopt;
    }
    return Family{*a, *b, *family};
}

// In a child process just made: becomes user, their groups included. False when it cannot.
inline bool TakeIdentity(const User& user) {
    return ::setgroups(user.groups.size(), user.groups.data()) == 0 && ::setgid(user.gid) == 0 &&
           ::setuid(user.uid) == 0;
}

// Runs action as user in a child process; gives the number action ends with (-1 where the
// child could not take the identity or did not end by itself).
inline int AsUser(const User& user, const std::function<int()>& action) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(TakeIdentity(user) ? action() : 255);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

// Whether user may open the file at path with flags (O_RDONLY, O_WRONLY); it is not changed.
inline bool MayOpen(const User& user, const QByteArray& path, int flags) {
    return AsUser(user, [&] {
               const int fd = ::open(path.constData(), flags | O_NONBLOCK | O_NOCTTY);
               return fd >= 0 ? 0 : 1;
           }) == 0;
}

} // namespace users
