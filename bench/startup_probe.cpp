// Starts a program and measures the time from its start to the moment its first top-level
// window is on screen (mapped and viewable, inside the window manager's frame where one runs).
//
//   quelbin_startup_probe [--log FILE] [--hold MS] [--kill] -- PROGRAM [ARGS...]
//
// Prints "startup_ms=..." (and appends the number to FILE when given). Then, after MS
// milliseconds (default 0), it ends the program that owns the window with SIGTERM, or SIGKILL
// with --kill, and waits for its own child. PROGRAM may be a wrapper such as /usr/bin/time: the
// window is matched by _NET_WM_PID against the child and the child's children.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string logPath;
    int holdMs = 0;
    bool kill = false;
    std::vector<char*> command;
};

[[noreturn]] void Usage() {
    std::fputs("usage: quelbin_startup_probe [--log FILE] [--hold MS] [--kill] -- PROGRAM "
               "[ARGS...]\n",
               stderr);
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "--log" && i + 1 < argc)
            options.logPath = argv[++i];
        else if (argument == "--hold" && i + 1 < argc)
            options.holdMs = std::atoi(argv[++i]);
        else if (argument == "--kill")
            options.kill = true;
        else
            Usage();
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.command.empty())
        Usage();
    options.command.push_back(nullptr);
    return options;
}

pid_t ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold blanks; the fields after it are plain.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    char state = 0;
    int parent = -1;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2)
        return -1;
    return parent;
}

std::optional<pid_t> WindowPid(Display* display, Window window) {
    static const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<pid_t> pid;
    if (data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

bool IsOnScreen(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Windows that vanish while being looked at are no error here.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

class WindowWatch {
public:
    WindowWatch(Display* display, pid_t child) : display_(display), child_(child) {}

    void noteCreated(Window window) {
        created_.insert(window);
        XSelectInput(display_, window, StructureNotifyMask);
    }

    // The pid of the program whose window is now on screen, once one is.
    std::optional<pid_t> shownOwner() {
        for (const Window window : created_) {
            const std::optional<pid_t> pid = WindowPid(display_, window);
            if (!pid || !belongsToChild(*pid))
                continue;
            if (IsOnScreen(display_, window))
                return pid;
        }
        return std::nullopt;
    }

private:
    bool belongsToChild(pid_t pid) const { return pid == child_ || ParentOf(pid) == child_; }

    Display* display_;
    pid_t child_;
    std::set<Window> created_;
};

pid_t StartChild(const Options& options) {
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        execvp(options.command[0], options.command.data());
        std::perror("exec");
        _exit(127);
    }
    return child;
}

bool WaitForEvent(Display* display, Clock::time_point deadline) {
    if (XPending(display))
        return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left));
    return XPending(display) > 0;
}

// Waits up to timeout for the child; true when it has ended.
bool WaitForChild(pid_t child, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return true;
        usleep(5000);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("quelbin_startup_probe: no X display\n", stderr);
        return 1;
    }
    XSetErrorHandler(IgnoreXErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = Clock::now();
    const pid_t child = StartChild(options);
    WindowWatch watch(display, child);
    const auto deadline = start + std::chrono::seconds(30);
    std::optional<pid_t> owner;
    while (!owner) {
        if (!WaitForEvent(display, deadline)) {
            std::fputs("quelbin_startup_probe: no window within 30 s\n", stderr);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display))
            watch.noteCreated(event.xcreatewindow.window);
        if (event.type == MapNotify)
            owner = watch.shownOwner();
    }
    const double startupMs =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("startup_ms=%.2f\n", startupMs);
    std::fflush(stdout);
    if (!options.logPath.empty()) {
        std::ofstream log(options.logPath, std::ios::app);
        log << startupMs << '\n';
    }

    if (options.holdMs > 0)
        usleep(static_cast<useconds_t>(options.holdMs) * 1000);
    kill(*owner, options.kill ? SIGKILL : SIGTERM);
    if (!WaitForChild(child, std::chrono::seconds(10))) {
        std::fputs("quelbin_startup_probe: the program did not end within 10 s\n", stderr);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }
    XCloseDisplay(display);
    return 0;
}
