// The driver's X side: the server, the program, the window, pictures and
// input, on one connection (and the seat's, where a nested compositor takes
// its input from another server).
#include "tests/e2e/driver.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/interaction.h"

DriverState driver{"", "", 90, 0, 0, 0, {0, 0, 0, 0}, false};

namespace {

// A window that the server told of, while it lives; its names are read
// when a check first needs them, and again after they change.
struct Known {
    Window id;
    std::string windowClass;
    long pid;
    bool named;
};

struct Connection {
    Display* display = nullptr;
    Display* seat = nullptr;  // where input goes: the display itself, or the seat's
    Window root = 0;
    int damageEvent = 0;
    Damage damage = 0;
    bool shm = false;
    XShmSegmentInfo segment{};
    XImage* shmImage = nullptr;
    int lastError = 0;
    int serverPid = 0;
    int pidFd = -1;
    bool ropeExited = false;
    std::string work;
    // Where the runner writes its own messages, as Wine's, apart from the
    // program's stderr; a plain array, which a signal's handler may read.
    char runnerLog[64] = "";
    std::vector<Known> known;
    Picture picture;
    std::vector<Probe> marks;  // the places read since the last whole picture
    Atom pidAtom = 0;
    // A kiosk's display goes with the program that the kiosk started: a
    // wait that loses it jumps back to where it began.
    std::jmp_buf lost{};
    bool catching = false;
    // Whether the display came with the launcher, a kiosk's, which ends
    // with the program.
    bool late = false;
    // Where no event tells of a change, the milliseconds between looks.
    int pollMs = 0;
};

Connection x;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// With ROPE_E2E_EVENTS=1, a line for each input sent, the pointer as the
// window's server has it after each, and each event on the program's
// window: what a case saw happen, in order, beside its failure.
bool logging() {
    static const bool on = env("ROPE_E2E_EVENTS") == "1";
    return on;
}

void logLine(const std::string& line) {
    static const double start = now();
    std::printf("%9.3f %s\n", now() - start, line.c_str());
    std::fflush(stdout);
}

// cppcheck-suppress constParameterCallback ; Xlib names the handler's type
int onXError(Display* /*display*/, XErrorEvent* event) {
    x.lastError = event->error_code;
    return 0;
}

std::string windowClassOf(Window window) {
    XClassHint hint{};
    if (!XGetClassHint(x.display, window, &hint)) return "";
    std::string name = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

long cardinalOf(Window window, Atom atom) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(x.display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
        value = *reinterpret_cast<long*>(data);
    XFree(data);
    return value;
}

Known* knownWindow(Window window) {
    for (Known& k : x.known)
        if (k.id == window) return &k;
    return nullptr;
}

void readNames(Known& k) {
    k.windowClass = windowClassOf(k.id);
    k.pid = cardinalOf(k.id, x.pidAtom);
}

// Only its events are asked for here, with no answer to wait for: a client
// that makes windows without a pause would otherwise keep the driver
// behind it.
void learn(Window window) {
    if (knownWindow(window)) return;
    XSelectInput(x.display, window, StructureNotifyMask | PropertyChangeMask);
    x.known.push_back({window, "", -1, false});
}

Known& named(Known& k) {
    if (!k.named) readNames(k);
    k.named = true;
    return k;
}

const char* const kModes[] = {"Normal", "Grab", "Ungrab", "WhileGrabbed"};

std::string buttonsText(unsigned state) {
    std::string held;
    for (int b = 1; b <= 5; b++)
        if (state & (Button1Mask << (b - 1))) held += (held.empty() ? "" : "+") + std::to_string(b);
    return held.empty() ? "none" : held;
}

// The program's window's events, as the log names them.
void logEvent(const XEvent& event) {
    const XAnyEvent& any = event.xany;
    if (!driver.window || any.window != driver.window) return;
    char text[160];
    switch (event.type) {
        case EnterNotify:
        case LeaveNotify:
            std::snprintf(text, sizeof text, "%s mode %s detail %d at %d, %d, buttons %s",
                          event.type == EnterNotify ? "EnterNotify" : "LeaveNotify", kModes[event.xcrossing.mode & 3],
                          event.xcrossing.detail, event.xcrossing.x, event.xcrossing.y,
                          buttonsText(event.xcrossing.state).c_str());
            break;
        case MotionNotify:
            std::snprintf(text, sizeof text, "MotionNotify at %d, %d, buttons %s", event.xmotion.x, event.xmotion.y,
                          buttonsText(event.xmotion.state).c_str());
            break;
        case FocusIn:
        case FocusOut:
            std::snprintf(text, sizeof text, "%s mode %s detail %d", event.type == FocusIn ? "FocusIn" : "FocusOut",
                          kModes[event.xfocus.mode & 3], event.xfocus.detail);
            break;
        case ConfigureNotify:
            std::snprintf(text, sizeof text, "ConfigureNotify %d x %d at %d, %d", event.xconfigure.width,
                          event.xconfigure.height, event.xconfigure.x, event.xconfigure.y);
            break;
        case MapNotify: std::snprintf(text, sizeof text, "MapNotify"); break;
        case UnmapNotify: std::snprintf(text, sizeof text, "UnmapNotify"); break;
        default: return;
    }
    logLine(text);
}

void handle(XEvent& event) {
    if (logging()) logEvent(event);
    if (event.type == x.damageEvent + XDamageNotify) {
        if (logging()) logLine("Damage");
        XDamageSubtract(x.display, reinterpret_cast<XDamageNotifyEvent&>(event).damage, None, None);
        return;
    }
    switch (event.type) {
        case CreateNotify: learn(event.xcreatewindow.window); break;
        case ReparentNotify: learn(event.xreparent.window); break;
        case DestroyNotify:
            x.known.erase(std::remove_if(x.known.begin(), x.known.end(),
                                         [&event](const Known& k) { return k.id == event.xdestroywindow.window; }),
                          x.known.end());
            if (event.xdestroywindow.window == driver.window) driver.window = 0;
            break;
        case PropertyNotify:
            if (Known* k = knownWindow(event.xproperty.window))
                if (event.xproperty.atom == XA_WM_CLASS || event.xproperty.atom == x.pidAtom) k->named = false;
            break;
        default: break;
    }
}

// The events that have come so far, and no more, so that a check runs
// between them however fast others come.
void handlePending() {
    for (int count = XPending(x.display); count > 0; count--) {
        XEvent event;
        XNextEvent(x.display, &event);
        handle(event);
    }
}

// Blocks until the server sends an event, the program ends, or the
// deadline; handles what came.
void awaitEvent(double deadline) {
    if (XPending(x.display)) {
        handlePending();
        return;
    }
    pollfd fds[2] = {{ConnectionNumber(x.display), POLLIN, 0}, {x.pidFd, POLLIN, 0}};
    const int count = x.pidFd >= 0 && !x.ropeExited ? 2 : 1;
    int ms = static_cast<int>((deadline - now()) * 1000) + 1;
    if (x.pollMs > 0) ms = std::min(ms, x.pollMs);
    if (ms > 0 && poll(fds, count, ms) > 0 && count == 2 && (fds[1].revents & POLLIN)) x.ropeExited = true;
    handlePending();
}

// Without a display, only the program's end can come.
void awaitProgram(double deadline) {
    pollfd fd{x.pidFd, POLLIN, 0};
    const int ms = static_cast<int>((deadline - now()) * 1000) + 1;
    if (x.pidFd >= 0 && !x.ropeExited && ms > 0 && poll(&fd, 1, ms) > 0) x.ropeExited = true;
    if (x.pidFd < 0 || x.ropeExited) pause(std::max(0, std::min(ms, 50)));
}

// The runner holds a lock on its log from before the program starts until
// it has written all of it, and whatever it started to write it has ended.
// Looked at every 20 ms, until the deadline; only calls that a signal's
// handler may make.
bool runnerLogWhole() {
    const int fd = open(x.runnerLog, O_RDONLY);
    if (fd < 0) return true;
    bool whole = flock(fd, LOCK_SH | LOCK_NB) == 0;
    for (int ms = 0; !whole && ms < driver.waitSeconds * 1000; ms += 20) {
        const timespec t{0, 20000000L};
        nanosleep(&t, nullptr);
        whole = flock(fd, LOCK_SH | LOCK_NB) == 0;
    }
    close(fd);
    return whole;
}

// Ends a child with SIGTERM, and with SIGKILL where it is still running
// once a wait's deadline has passed: a program or launcher stopped as it
// starts may not take SIGTERM. Safe in a signal handler.
void endChild(pid_t pid) {
    kill(pid, SIGTERM);
    const timespec tick{0, 10 * 1000 * 1000};
    for (long waited = 0; waitpid(pid, nullptr, WNOHANG) == 0; waited += 10) {
        if (waited >= driver.waitSeconds * 1000L) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        nanosleep(&tick, nullptr);
    }
}

void stopServer() {
    if (x.serverPid <= 0) return;
    endChild(x.serverPid);
    x.serverPid = 0;
}

// A case stopped ends its program and its server, and waits for both.
[[noreturn]] void onStop(int /*signal*/) {
    if (driver.ropePid > 0) {
        endChild(driver.ropePid);
        runnerLogWhole();
    }
    if (x.serverPid > 0) endChild(x.serverPid);
    _exit(1);
}

// Nothing answers within a wait's deadline and a minute more: the server
// or a request hangs.
void onStuck(int /*signal*/) {
    const char said[] = "FAIL: stuck: no wait came back within its deadline and a minute more\n";
    (void)!write(1, said, sizeof said - 1);
    onStop(0);
}

void watchForStalls() { alarm(static_cast<unsigned>(driver.waitSeconds + 60)); }

void spawnedChild(int deathSignal) {
    prctl(PR_SET_PDEATHSIG, deathSignal);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void execWords(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& w : command) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

bool displayTaken(int number) {
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    int pid = 0;
    return lock >> pid && kill(pid, 0) == 0;
}

bool lockHeldBy(int number, int pid) {
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    int holder = 0;
    return lock >> holder && holder == pid;
}

// Starts the server on display number, and waits for its word that it
// takes clients: a server whose SIGUSR1 is ignored sends its parent one.
bool startServerOn(int number, const std::vector<std::string>& server) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigaddset(&usr1, SIGCHLD);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    const int pid = fork();
    if (pid == 0) {
        spawnedChild(SIGTERM);
        signal(SIGUSR1, SIG_IGN);
        const int null = open((x.work + "/server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<std::string> command{server[0], ":" + std::to_string(number)};
        command.insert(command.end(), server.begin() + 1, server.end());
        command.push_back("-noreset");
        execWords(command);
    }
    x.serverPid = pid;
    const timespec limit{60, 0};
    while (true) {
        siginfo_t info{};
        const int signal = sigtimedwait(&usr1, &info, &limit);
        if (signal == SIGUSR1) break;
        if (signal == SIGCHLD && waitpid(pid, nullptr, WNOHANG) == pid) {
            x.serverPid = 0;
            return false;
        }
        if (signal < 0) {
            stopServer();
            return false;
        }
    }
    // Another server that won the number first keeps its lock.
    if (!lockHeldBy(number, pid)) {
        stopServer();
        return false;
    }
    return true;
}

// An X server of the case's own, on the first free number from 10: X_SERVER
// names another than Xvfb, and X_SERVER_HOST the host its clients reach it by.
std::string startServer(const std::string& screen) {
    const std::vector<std::string> server = words(env("X_SERVER", "Xvfb -screen 0 " + screen + " -nolisten tcp"));
    for (int number = 10; number < 200; number++) {
        if (displayTaken(number)) continue;
        if (startServerOn(number, server)) return env("X_SERVER_HOST") + ":" + std::to_string(number);
    }
    fail("no X server of the case's own started; its last words: " + programOutput("server.log"));
}

void useShm() {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    x.shm = XShmQueryVersion(x.display, &major, &minor, &pixmaps) && std::string(DisplayString(x.display))[0] == ':';
}

Display* connect(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) fail("cannot open display " + name);
    return display;
}

[[noreturn]] int onDisplayLost(Display* /*display*/) {
    if (x.catching) std::longjmp(x.lost, 1);
    std::printf("FAIL %s: the X server went away\n", driver.caseName.c_str());
    std::fflush(stdout);
    onStop(0);
}

// A display lost is left as it is: nothing can be asked of it.
void forgetDisplay() {
    x.display = nullptr;
    x.seat = nullptr;
    x.damage = 0;
    x.shmImage = nullptr;
    x.known.clear();
    driver.window = 0;
}

// The server's root and the extensions that the cases need, and the
// events that tell of new windows.
void useDisplay(Display* display) {
    x.display = display;
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onDisplayLost);
    x.root = DefaultRootWindow(x.display);
    x.pidAtom = XInternAtom(x.display, "_NET_WM_PID", False);
    const std::string seat = env("ROPE_DESKTOP_SEAT_DISPLAY");
    x.seat = seat.empty() ? x.display : connect(seat);
    int error = 0;
    if (!XDamageQueryExtension(x.display, &x.damageEvent, &error)) fail("the X server has no Damage");
    int event = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x.seat, &event, &error, &major, &minor)) fail("the X server has no XTest");
    useShm();
    XSelectInput(x.display, x.root, SubstructureNotifyMask);
    XSync(x.display, False);
}

}  // namespace

std::string env(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string w; in >> w;) result.push_back(w);
    return result;
}

std::string programOutput(const std::string& stream) {
    std::ifstream in(x.work + "/" + stream);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string clipped(const std::string& text, size_t most) {
    std::string part = text.substr(0, most);
    while (!part.empty() && part.back() == '\n') part.pop_back();
    return part;
}

std::string sourceDir() { return ROPE_SOURCE_DIR; }

void writeFailurePicture();

// The runner's words on the program's last start, whole beside the PNG and
// their end here.
void keepRunnerLog() {
    const std::string said = programOutput("runner.log");
    if (said.empty()) return;
    const std::string folder = env("ROPE_E2E_FAILURES", "e2e-failures");
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + driver.caseName + ".runner.log";
    std::ofstream(path, std::ios::binary) << said;
    std::printf("the runner said, whole in %s:\n%s\n", path.c_str(),
                clipped(said.substr(said.size() > 6000 ? said.size() - 6000 : 0), 6000).c_str());
    std::fflush(stdout);
}

namespace {

// The case's working folder, its program's output and logs, once the case
// has said all that it says.
void removeWork() {
    if (x.work.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(x.work, ignored);
    x.work.clear();
}

}  // namespace

void fail(const std::string& what) {
    std::printf("FAIL %s: %s\n", driver.caseName.c_str(), what.c_str());
    if (x.display && x.picture.width > 0) {
        // The whole window as it is now, with the places read since the last
        // whole picture: a check may have read only a box of it.
        const std::vector<Probe> marks = x.marks;
        readPicture();
        x.marks = marks;
        writeFailurePicture();
    }
    std::fflush(stdout);
    if (x.display && !env("ROPE_DESKTOP").empty()) release(1);
    stopRope();
    keepRunnerLog();
    stopServer();
    removeWork();
    std::exit(1);
}

void skip(const std::string& why) {
    std::printf("SKIP %s: %s\n", driver.caseName.c_str(), why.c_str());
    stopRope();
    stopServer();
    removeWork();
    std::exit(77);
}

void openDisplay(bool ownServer, const std::string& screen) {
    char work[] = "/tmp/rope-e2e.XXXXXX";
    if (!mkdtemp(work)) fail("no working folder");
    x.work = work;
    std::snprintf(x.runnerLog, sizeof x.runnerLog, "%s/runner.log", work);
    signal(SIGTERM, onStop);
    signal(SIGINT, onStop);
    signal(SIGALRM, onStuck);
    watchForStalls();
    const std::string name = ownServer ? startServer(screen) : env("DISPLAY");
    setenv("DISPLAY", name.c_str(), 1);
    // A kiosk's display is there only once the launcher has started it.
    if (Display* display = XOpenDisplay(name.c_str()))
        useDisplay(display);
    else if (env("ROPE_DESKTOP_LAUNCHER").empty())
        fail("cannot open display " + name);
}

namespace {

bool matchesClass(const Known& k) { return k.windowClass == env("ROPE_WINDOW_CLASS", kWindowClass); }

bool viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x.display, window, &attributes) && attributes.map_state == IsViewable;
}

// The program's own window, by its class and, where the case started the
// program itself, by its process too; never by its title. A shown one:
// Wine makes an unmapped window of the program's class and process first.
Window ownWindow() {
    const bool byProcess = env("ROPE_DESKTOP_LAUNCHER").empty();
    for (Known& k : x.known)
        if (matchesClass(named(k)) && (!byProcess || k.pid == driver.ropePid) && viewable(k.id)) return k.id;
    return 0;
}

void watchWindow(Window window) {
    driver.window = window;
    const long logged = logging() ? LeaveWindowMask | FocusChangeMask : 0;
    XSelectInput(x.display, window,
                 StructureNotifyMask | PropertyChangeMask | EnterWindowMask | PointerMotionMask | logged);
    if (x.damage) XDamageDestroy(x.display, x.damage);
    x.damage = XDamageCreate(x.display, window, XDamageReportNonEmpty);
    XSync(x.display, False);
}

// The lines of the runner's log that say, by ROPE_RUNNER_FAILED_START (an
// extended regular expression), that the start failed; "" where none does.
std::string runnerSaidFailed() {
    const std::string pattern = env("ROPE_RUNNER_FAILED_START");
    regex_t failed{};
    if (pattern.empty() || regcomp(&failed, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return "";
    std::istringstream log(programOutput("runner.log"));
    std::string said;
    for (std::string line; std::getline(log, line);)
        if (regexec(&failed, line.c_str(), 0, nullptr, 0) == 0) said += (said.empty() ? "" : " ") + line;
    regfree(&failed);
    return said;
}

bool windowShownOrEnded(void* /*context*/) {
    if (!x.display) return true;
    const Window window = ownWindow();
    if (window) watchWindow(window);
    return window || x.ropeExited || !runnerSaidFailed().empty();
}

// Whether a start that showed no window failed by the runner's own word,
// the words then in `said`; the program, ended or stopped here, is gone,
// and the runner's log whole.
bool runnerFailedStart(std::string& said) {
    if (driver.window || env("ROPE_RUNNER_FAILED_START").empty()) return false;
    if (ropeEnded() && !runnerLogWhole())
        fail(std::string("the runner did not finish its log ") + x.runnerLog + " in " +
             std::to_string(driver.waitSeconds) + " s");
    said = runnerSaidFailed();
    if (said.empty()) return false;
    stopRope();
    return true;
}

void noWindow() {
    std::string how;
    const std::string runnerSaid = runnerSaidFailed();
    if (ropeEnded())
        how = "the program ended with status " + std::to_string(driver.ropeStatus) + " before a window appeared on " +
              env("DISPLAY");
    else if (!runnerSaid.empty())
        how = "the runner said, a third time, that the start failed: " + runnerSaid;
    else
        how = "no window appeared on " + env("DISPLAY") + " in " + std::to_string(driver.waitSeconds) + " s";
    const std::string server = programOutput("server.log");
    fail(how + "; on stderr: " + clipped(programOutput("stderr"), 300) +
         "; X server: " + clipped(server.substr(server.size() > 300 ? server.size() - 300 : 0), 300));
}

}  // namespace

void findPlace() {
    XWindowAttributes attributes{};
    Window child = 0;
    if (!x.display || !driver.window || !XGetWindowAttributes(x.display, driver.window, &attributes)) return;
    int left = 0, top = 0;
    XTranslateCoordinates(x.display, driver.window, x.root, 0, 0, &left, &top, &child);
    driver.place = {left, top, attributes.width, attributes.height};
}

bool ropeEnded() {
    if (driver.ropePid == 0) return true;
    int status = 0;
    if (waitpid(driver.ropePid, &status, WNOHANG) != driver.ropePid) return false;
    driver.ropeStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    driver.ropePid = 0;
    x.ropeExited = true;
    return true;
}

void spawnRope(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = words(env("ROPE_DESKTOP_LAUNCHER"));
    for (const std::string& w : words(env("ROPE_RUNNER"))) command.push_back(w);
    command.push_back(driver.program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    close(open(x.runnerLog, O_WRONLY | O_CREAT | O_TRUNC, 0644));
    const int pid = fork();
    if (pid == 0) {
        spawnedChild(SIGTERM);
        setenv("ROPE_RUNNER_LOG", x.runnerLog, 1);
        const int out = open((x.work + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((x.work + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execWords(command);
    }
    driver.ropePid = pid;
    driver.released = false;
    x.ropeExited = false;
    if (x.pidFd >= 0) close(x.pidFd);
    x.pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void awaitPlacement();
void wholeOnScreen();

namespace {

// The display that the launcher brings, tried again every 50 ms: there is
// no server yet to tell of it. The windows that it holds by then were made
// before the driver could hear of them: the root's children, listed once.
void connectLate() {
    const double deadline = now() + driver.waitSeconds;
    Display* display = nullptr;
    while (!(display = XOpenDisplay(env("DISPLAY").c_str())) && now() < deadline && !ropeEnded()) pause(50);
    if (!display) return;
    useDisplay(display);
    x.late = true;
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.display, x.root, &rootReturn, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; i++) learn(children[i]);
    XFree(children);
}

}  // namespace

// A start that the runner says it failed, and no other, is made again, up
// to three starts in all.
void startRope(const std::vector<std::string>& arguments) {
    std::string said;
    for (int start = 1;; start++) {
        spawnRope(arguments);
        if (!x.display) connectLate();
        if (!x.display) noWindow();
        // No event tells of the runner's log: looked at every 50 ms.
        if (!env("ROPE_RUNNER_FAILED_START").empty()) x.pollMs = 50;
        waitFor(windowShownOrEnded, nullptr);
        x.pollMs = 0;
        if (start == 3 || !runnerFailedStart(said)) break;
        std::printf("the runner said that the start failed: %s; starting again\n", said.c_str());
        std::fflush(stdout);
    }
    if (!driver.window) noWindow();
    awaitPicture("the first picture");
    if (!env("ROPE_DESKTOP_SEAT_DISPLAY").empty()) awaitPlacement();
    wholeOnScreen();
    pointerTo(20, 20);
}

bool waitFor(bool (*check)(void*), void* context) {
    const double deadline = now() + driver.waitSeconds;
    if (setjmp(x.lost) != 0) forgetDisplay();
    x.catching = x.display != nullptr;
    while (true) {
        watchForStalls();
        if (check(context)) break;
        if (now() >= deadline) {
            x.catching = false;
            return false;
        }
        if (x.display)
            awaitEvent(deadline);
        else
            awaitProgram(deadline);
    }
    x.catching = false;
    return true;
}

namespace {

bool windowGoneCheck(void* /*context*/) {
    if (!x.display) return true;
    return std::none_of(x.known.begin(), x.known.end(), [](Known& k) { return matchesClass(named(k)); });
}

bool ropeEndedCheck(void* /*context*/) { return ropeEnded(); }

}  // namespace

void waitForWindowGone(const std::string& what) {
    if (!waitFor(windowGoneCheck, nullptr))
        fail(what + " did not go away in " + std::to_string(driver.waitSeconds) + " s");
}

void stopRope() {
    if (driver.ropePid > 0) {
        endChild(driver.ropePid);
        driver.ropePid = 0;
        x.ropeExited = true;
        runnerLogWhole();
        // The launcher ends once the kiosk's display has gone, and the
        // next start brings a display of its own: nothing can be asked of
        // this one.
        if (x.late && x.display) {
            close(ConnectionNumber(x.display));
            forgetDisplay();
            x.late = false;
        }
        if (x.display) waitFor(windowGoneCheck, nullptr);
    }
}

void endCase() {
    stopRope();
    stopServer();
    removeWork();
}

bool waitForEnd() { return waitFor(ropeEndedCheck, nullptr); }

// Pictures.

namespace {

void releaseShm() {
    if (!x.shmImage) return;
    XShmDetach(x.display, &x.segment);
    XDestroyImage(x.shmImage);
    shmdt(x.segment.shmaddr);
    x.shmImage = nullptr;
}

// A shared image of the window's size; none where the server refuses it.
XImage* shmImageFor(int width, int height) {
    if (x.shmImage && x.shmImage->width == width && x.shmImage->height == height) return x.shmImage;
    releaseShm();
    Visual* visual = DefaultVisual(x.display, DefaultScreen(x.display));
    XImage* image = XShmCreateImage(x.display, visual, DefaultDepth(x.display, DefaultScreen(x.display)), ZPixmap,
                                    nullptr, &x.segment, width, height);
    if (!image) return nullptr;
    x.segment.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
    // shmat fails with the address -1.
    void* memory = x.segment.shmid < 0 ? nullptr : shmat(x.segment.shmid, nullptr, 0);
    if (!memory || reinterpret_cast<intptr_t>(memory) == -1) {
        if (x.segment.shmid >= 0) shmctl(x.segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        x.shm = false;
        return nullptr;
    }
    x.segment.shmaddr = image->data = static_cast<char*>(memory);
    x.segment.readOnly = False;
    x.lastError = 0;
    XShmAttach(x.display, &x.segment);
    XSync(x.display, False);
    shmctl(x.segment.shmid, IPC_RMID, nullptr);
    x.shmImage = image;
    if (x.lastError) {
        releaseShm();
        x.shm = false;
        return nullptr;
    }
    return image;
}

void copyImage(XImage* image, int left, int top) {
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff && image->byte_order == LSBFirst;
    for (int row = 0; row < image->height; row++)
        for (int column = 0; column < image->width; column++) {
            const unsigned long pixel =
                direct ? reinterpret_cast<uint32_t*>(image->data + row * image->bytes_per_line)[column]
                       : XGetPixel(image, column, row);
            uint8_t* out = &x.picture.rgb[((top + row) * x.picture.width + left + column) * 3];
            out[0] = (pixel >> 16) & 0xff;
            out[1] = (pixel >> 8) & 0xff;
            out[2] = pixel & 0xff;
        }
}

void sizePicture() {
    findPlace();
    if (x.picture.width == driver.place.width && x.picture.height == driver.place.height) return;
    x.picture.width = driver.place.width;
    x.picture.height = driver.place.height;
    x.picture.rgb.assign(static_cast<size_t>(x.picture.width) * x.picture.height * 3, 0);
}

bool readInto(int left, int top, int width, int height) {
    if (!x.display) fail("the X server went away");
    if (!driver.window || width <= 0 || height <= 0) return false;
    x.lastError = 0;
    if (x.shm && left == 0 && top == 0 && width == x.picture.width && height == x.picture.height) {
        if (XImage* image = shmImageFor(width, height)) {
            if (XShmGetImage(x.display, driver.window, image, 0, 0, AllPlanes) && !x.lastError) {
                copyImage(image, 0, 0);
                return true;
            }
        }
    }
    XImage* image = XGetImage(x.display, driver.window, left, top, width, height, AllPlanes, ZPixmap);
    if (!image) return false;
    copyImage(image, left, top);
    XDestroyImage(image);
    return true;
}

}  // namespace

Picture& readPicture() {
    sizePicture();
    x.marks.clear();
    readInto(0, 0, x.picture.width, x.picture.height);
    return x.picture;
}

Picture& readBox(int left, int top, int width, int height) {
    sizePicture();
    const int right = std::min(left + width, x.picture.width), bottom = std::min(top + height, x.picture.height);
    left = std::max(left, 0);
    top = std::max(top, 0);
    readInto(left, top, right - left, bottom - top);
    return x.picture;
}

Rgb pixelAt(const Picture& picture, int px, int py) {
    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) return {-1, -1, -1};
    const uint8_t* p = &picture.rgb[(static_cast<size_t>(py) * picture.width + px) * 3];
    return {p[0], p[1], p[2]};
}

std::string classify(Rgb c) {
    if (c.r < 0) return "outside";
    if (c.r >= 250 && c.g >= 250 && c.b >= 250) return "white";
    if (c.r >= 40 && 2 * c.g < c.r && 2 * c.b < c.r) return "red";
    if (c.r >= 80 && c.g >= 80 && 2 * c.b < c.r && 2 * c.b < c.g) return "yellow";
    if (c.r == 0 && c.g == 0 && c.b == 255) return "blue";
    return "other";
}

bool seenAt(const Picture& picture, const Probe& probe) {
    x.marks.push_back(probe);
    const bool near = !probe.family.empty() && probe.family.back() == '~';
    const std::string family = near ? probe.family.substr(0, probe.family.size() - 1) : probe.family;
    const int reach = near ? 1 : 0;
    for (int dy = -reach; dy <= reach; dy++)
        for (int dx = -reach; dx <= reach; dx++)
            if (classify(pixelAt(picture, probe.x + dx, probe.y + dy)) == family) return true;
    return false;
}

void markPlace(int px, int py) { x.marks.push_back({"", px, py}); }

std::string describe(const Picture& picture, const Probe& probe) {
    const Rgb c = pixelAt(picture, probe.x, probe.y);
    return classify(c) + " (" + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + ")";
}

std::string mismatchIn(const Picture& picture, const std::vector<Probe>& probes) {
    for (const Probe& p : probes)
        if (!seenAt(picture, p))
            return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + "): expected " + p.family + ", saw " +
                   describe(picture, p);
    return "";
}

std::string sizeText() { return std::to_string(driver.place.width) + " x " + std::to_string(driver.place.height); }

namespace {

struct Expected {
    const std::vector<Probe>* probes;
    std::string wrong;
};

bool coloursSeen(void* context) {
    Expected& expected = *static_cast<Expected*>(context);
    expected.wrong = mismatchIn(readPicture(), *expected.probes);
    return expected.wrong.empty();
}

}  // namespace

// Where the program shares no memory with the server, as over ssh, a
// picture comes in pieces from the top down, each a Damage of its own: the
// colours are looked for again at each until the deadline.
void expectColours(const std::vector<Probe>& probes) {
    Expected expected{&probes, ""};
    if (!waitFor(coloursSeen, &expected)) fail(expected.wrong + " in the " + sizeText() + " window");
}

namespace {

// cppcheck-suppress constParameterCallback ; a check of waitFor's
bool colourSeen(void* context) {
    const Probe& probe = *static_cast<const Probe*>(context);
    return seenAt(readBox(probe.x - 1, probe.y - 1, 3, 3), probe);
}

// cppcheck-suppress constParameterCallback ; a check of waitFor's
bool pictureIs(void* context) {
    const Picture& saved = *static_cast<const Picture*>(context);
    const Picture& seen = readPicture();
    return seen.width == saved.width && seen.height == saved.height && seen.rgb == saved.rgb;
}

bool pictureChanged(void* context) { return !pictureIs(context); }

size_t bytesChanged(const Picture& a, const Picture& b) {
    if (a.rgb.size() != b.rgb.size()) return std::max(a.rgb.size(), b.rgb.size());
    size_t changed = 0;
    for (size_t i = 0; i < a.rgb.size(); i++) changed += a.rgb[i] != b.rgb[i];
    return changed;
}

}  // namespace

void waitForColour(const Probe& probe, const std::string& what) {
    Probe wanted = probe;
    if (waitFor(colourSeen, &wanted)) return;
    fail(what + ": waited " + std::to_string(driver.waitSeconds) + " s for " + probe.family + " at (" +
         std::to_string(probe.x) + ", " + std::to_string(probe.y) + "), saw " + describe(x.picture, probe));
}

void waitForPicture(const Picture& saved, const std::string& what) {
    Picture wanted = saved;
    if (waitFor(pictureIs, &wanted)) return;
    fail(what + ": waited " + std::to_string(driver.waitSeconds) + " s for the picture before, saw one with " +
         std::to_string(bytesChanged(x.picture, wanted)) + " bytes changed");
}

bool waitForChangeFrom(const Picture& saved) {
    Picture before = saved;
    return waitFor(pictureChanged, &before);
}

// The last picture, with each place that was read since ringed in blue,
// beside the case's log.
void writeFailurePicture() {
    Picture marked = x.picture;
    for (const Probe& p : x.marks)
        for (int d = -3; d <= 3; d++) {
            const int ring[4][2] = {{p.x + d, p.y - 3}, {p.x + d, p.y + 3}, {p.x - 3, p.y + d}, {p.x + 3, p.y + d}};
            for (const auto& at : ring)
                if (at[0] >= 0 && at[1] >= 0 && at[0] < marked.width && at[1] < marked.height) {
                    uint8_t* out = &marked.rgb[(static_cast<size_t>(at[1]) * marked.width + at[0]) * 3];
                    out[0] = 0;
                    out[1] = 160;
                    out[2] = 255;
                }
        }
    const std::string folder = env("ROPE_E2E_FAILURES", "e2e-failures");
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + driver.caseName + ".png";
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(marked.width);
    png.height = static_cast<png_uint_32>(marked.height);
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, marked.rgb.data(), 0, nullptr))
        std::printf("the last picture, with the places read ringed: %s\n", path.c_str());
}

// The window's place.

namespace {

struct Settle {
    std::string wrong;
};

}  // namespace

std::vector<Probe> straightRope();

namespace {

// A window manager shows the window only once it has framed, placed and
// sized it, and a desktop may size it again after. The place and size are
// known once they stay the same over a picture of the whole straight rope:
// a picture drawn for another size shows other pixels. Where the program
// shares no memory with the server, as over ssh, a picture comes in
// pieces from the top down; the straight rope's pixels reach down to the
// window's last rows.
bool pictureSettled(void* context) {
    Settle& settle = *static_cast<Settle*>(context);
    if (!driver.window) return false;
    findPlace();
    const Place before = driver.place;
    // A desktop that gives the window a size of its own may first show it
    // at the size that the program asked for.
    if (env("ROPE_DESKTOP_SIZES_WINDOWS") == "1" && before.width == kWindowWidth && before.height == kWindowHeight) {
        settle.wrong = "the desktop has not given it a size of its own";
        return false;
    }
    settle.wrong = mismatchIn(readPicture(), straightRope());
    if (!settle.wrong.empty()) return false;
    findPlace();
    const Place after = driver.place;
    return after.x == before.x && after.y == before.y && after.width == before.width && after.height == before.height;
}

std::string placeText() {
    return sizeText() + " at " + std::to_string(driver.place.x) + ", " + std::to_string(driver.place.y);
}

}  // namespace

void wholeOnScreen() {
    const int width = DisplayWidth(x.display, DefaultScreen(x.display));
    const int height = DisplayHeight(x.display, DefaultScreen(x.display));
    const Place& p = driver.place;
    if (p.x < 0 || p.y < 0 || p.x + p.width > width || p.y + p.height > height)
        fail("the window, " + placeText() + ", is not wholly on the " + std::to_string(width) + " x " +
             std::to_string(height) + " screen");
}

void awaitPicture(const std::string& what) {
    Settle settle{""};
    if (waitFor(pictureSettled, &settle)) return;
    if (!driver.window)
        fail(what + ": the program's window could not be found in " + std::to_string(driver.waitSeconds) + " s");
    wholeOnScreen();
    fail(what + ": waited " + std::to_string(driver.waitSeconds) + " s for the straight rope in the window, " +
         placeText() + ": " + (settle.wrong.empty() ? "it did not keep its place and size" : settle.wrong));
}

namespace {

struct Placement {
    bool sent = false;
    int sentX = 0, sentY = 0;
    Place sentPlace{};
    std::string seen;
};

// Where the window's server has the pointer, and whether over the window.
bool pointerSeen(int& px, int& py, std::string& seen) {
    Window rootReturn = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(x.display, x.root, &rootReturn, &child, &px, &py, &wx, &wy, &mask);
    Window inWindow = 0;
    int cx = 0, cy = 0;
    const bool over = XTranslateCoordinates(x.display, x.root, driver.window, px, py, &cx, &cy, &inWindow) && cx >= 0 &&
                      cy >= 0 && cx < driver.place.width && cy < driver.place.height && child != 0;
    seen = std::to_string(px) + ", " + std::to_string(py) + (over ? " over the window" : " off the window");
    return over;
}

// Each try sends the pointer to a place other than the last one's, so that
// the window's server can be seen to have taken that very motion.
bool pointerMeetsWindow(void* context) {
    Placement& p = *static_cast<Placement*>(context);
    if (!driver.window) return false;
    findPlace();
    int px = 0, py = 0;
    const bool over = pointerSeen(px, py, p.seen);
    if (p.sent && p.sentPlace.x == driver.place.x && p.sentPlace.y == driver.place.y && over &&
        px == driver.place.x + p.sentX && py == driver.place.y + p.sentY)
        return true;
    int wx = driver.place.width / 2;
    if (p.sent && p.sentX == wx) wx += 10;
    p.sent = true;
    p.sentX = wx;
    p.sentY = driver.place.height / 2;
    p.sentPlace = driver.place;
    pointerTo(wx, p.sentY);
    return false;
}

}  // namespace

// A compositor nested in an X server takes that server's pointer and
// keyboard; its Xwayland sees the pointer only over its windows, and learns
// the window's place after it has shown. The place is known once Xwayland
// sees the pointer exactly where it was sent over the window, and the
// window has not moved since.
void awaitPlacement() {
    const int width = DisplayWidth(x.seat, DefaultScreen(x.seat));
    const int height = DisplayHeight(x.seat, DefaultScreen(x.seat));
    XTestFakeMotionEvent(x.seat, DefaultScreen(x.seat), width - 1, height - 1, CurrentTime);
    XSync(x.seat, False);
    // Xwayland learns where the compositor has the pointer with no event to
    // this client where the pointer was there already: looked at again
    // every 50 ms.
    Placement placement;
    x.pollMs = 50;
    const bool met = waitFor(pointerMeetsWindow, &placement);
    x.pollMs = 0;
    if (!met)
        fail("Xwayland did not see the pointer over the window in " + std::to_string(driver.waitSeconds) +
             " s: it saw " + placement.seen + " after " + std::to_string(placement.sentX) + ", " +
             std::to_string(placement.sentY) + " of the window, with the window at " + placeText());
}

// Input.

namespace {

struct Pointer {
    int x, y;  // on the screen
    unsigned buttons;
    std::vector<Window> windows;  // from the root's child down to the one the pointer is in
};

// The pointer as the window's server has it: the windows that it holds it
// to be in are those that its events go to, whatever the screen shows.
Pointer pointerNow() {
    Pointer p{0, 0, 0, {}};
    Window rootReturn = 0, child = 0;
    int wx = 0, wy = 0;
    for (Window at = x.root; XQueryPointer(x.display, at, &rootReturn, &child, &p.x, &p.y, &wx, &wy, &p.buttons) &&
                             child && p.windows.size() < 16;
         at = child)
        p.windows.push_back(child);
    return p;
}

// A window that is not the program's, nor its frame, by its title, size
// and kind.
std::string otherWindowText(Window w) {
    std::string text;
    char* title = nullptr;
    if (XFetchName(x.display, w, &title) && title) text += std::string(" \"") + title + "\"";
    XFree(title);
    XWindowAttributes a{};
    if (XGetWindowAttributes(x.display, w, &a))
        text += " (" + std::to_string(a.width) + " x " + std::to_string(a.height) + " at " + std::to_string(a.x) +
                ", " + std::to_string(a.y) + (a.c_class == InputOnly ? ", input only" : "") +
                (a.override_redirect ? ", override-redirect" : "") + ")";
    return text;
}

std::string pointerText(const Pointer& p) {
    const bool theirs = std::find(p.windows.begin(), p.windows.end(), driver.window) == p.windows.end();
    std::string in;
    for (Window w : p.windows) {
        char id[40];
        std::snprintf(id, sizeof id, "%s0x%lx%s", in.empty() ? "" : " > ", w,
                      w == driver.window ? " (the window)" : "");
        in += id;
        if (theirs && w == p.windows.front()) in += otherWindowText(w);
    }
    return std::to_string(p.x) + ", " + std::to_string(p.y) + " in " + (in.empty() ? "the root" : in) + ", buttons " +
           buttonsText(p.buttons);
}

// What was sent, and the pointer, its buttons and the focus as the
// window's server has them once it has taken the request.
void logSent(const std::string& what) {
    if (!logging()) return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.display, &focus, &revert);
    char text[64];
    std::snprintf(text, sizeof text, "; focus 0x%lx", focus);
    logLine("sent " + what + ": pointer at " + pointerText(pointerNow()) + text);
}

struct PointerWait {
    int x, y;
    Pointer seen;
    int looks;
};

// The pointer where it was sent, and in the program's window or one inside
// it, as Wine's OpenGL child, not in a window over it nor one beside it.
bool pointerInWindow(void* context) {
    PointerWait& wait = *static_cast<PointerWait*>(context);
    wait.seen = pointerNow();
    const bool in =
        wait.seen.x == wait.x && wait.seen.y == wait.y &&
        std::find(wait.seen.windows.begin(), wait.seen.windows.end(), driver.window) != wait.seen.windows.end();
    if (logging() && (!in || wait.looks > 0))
        logLine(std::string(in ? "the pointer is in the window: " : "waiting for the pointer in the window: ") +
                pointerText(wait.seen));
    wait.looks++;
    return in;
}

// The last place that the pointer was sent to, in the window.
int sentX = 0, sentY = 0;

}  // namespace

void pointerTo(int px, int py) {
    XTestFakeMotionEvent(x.seat, DefaultScreen(x.seat), driver.place.x + px, driver.place.y + py, CurrentTime);
    XSync(x.seat, False);
    sentX = px;
    sentY = py;
    logSent("motion to " + std::to_string(px) + ", " + std::to_string(py));
}

// A press goes to the window that the server holds the pointer to be in,
// which is not always the program's once its picture is drawn: GNOME
// Shell's mutter keeps a window of its own, input only, over the whole
// screen and above a new window until it shows it, and a press sent then
// is the guard's. The press is sent once the server has the pointer in the
// program's window, where it was sent; the crossing event into the window
// tells of the change.
void awaitPointerInWindow() {
    PointerWait wait{driver.place.x + sentX, driver.place.y + sentY, {}, 0};
    // Where a nested compositor takes the seat's pointer, its Xwayland
    // learns of a motion with no event to this client.
    if (x.seat != x.display) x.pollMs = 50;
    const bool in = waitFor(pointerInWindow, &wait);
    x.pollMs = 0;
    if (!in)
        fail("the server did not have the pointer in the window, at " + std::to_string(wait.x) + ", " +
             std::to_string(wait.y) + ", in " + std::to_string(driver.waitSeconds) + " s: it had it at " +
             pointerText(wait.seen));
}

void press(int button) {
    awaitPointerInWindow();
    XTestFakeButtonEvent(x.seat, static_cast<unsigned>(button), True, CurrentTime);
    XSync(x.seat, False);
    logSent("press " + std::to_string(button));
}

void release(int button) {
    XTestFakeButtonEvent(x.seat, static_cast<unsigned>(button), False, CurrentTime);
    XSync(x.seat, False);
    driver.released = true;
    logSent("release " + std::to_string(button));
}

namespace {

void keyEvent(KeyCode code, bool down) {
    XTestFakeKeyEvent(x.seat, code, down ? True : False, CurrentTime);
    XSync(x.seat, False);
    logSent(std::string(down ? "key down " : "key up ") + std::to_string(code));
}

}  // namespace

// A key whose symbol is on its second level is sent with Shift held.
void key(const std::string& name) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(x.seat, symbol);
    if (!code) fail("no key for " + name);
    const bool shifted = XkbKeycodeToKeysym(x.seat, code, 0, 0) != symbol;
    const KeyCode shift = XKeysymToKeycode(x.seat, XK_Shift_L);
    if (shifted) keyEvent(shift, true);
    keyEvent(code, true);
    keyEvent(code, false);
    if (shifted) keyEvent(shift, false);
}

// Keys go to the window under the pointer, or with a window manager to the
// window it focuses, which is the new one.
void keys(const std::vector<std::string>& names) {
    pointerTo(20, 20);
    for (const std::string& name : names) key(name);
}

void pause(int milliseconds) {
    const timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// The motions are paced as a hand's come, a few milliseconds apart: an X
// server merges motions that a client has not read yet.
void drag(int button, const std::vector<int>& points) {
    pointerTo(points[0], points[1]);
    press(button);
    for (size_t i = 2; i + 1 < points.size(); i += 2) {
        pointerTo(points[i], points[i + 1]);
        pause(20);
    }
    release(button);
}

// The window.

namespace {

struct Size {
    int width, height;
};

bool sizeIs(void* context) {
    const Size& size = *static_cast<Size*>(context);
    findPlace();
    return driver.place.width == size.width && driver.place.height == size.height;
}

}  // namespace

void resizeWindow(int width, int height) {
    const std::string program = env("ROPE_WINDOW_RESIZE_PROGRAM");
    if (!program.empty()) {
        std::vector<std::string> command = words(env("ROPE_RUNNER"));
        command.insert(command.end(), {program, kWindowTitle, std::to_string(width), std::to_string(height)});
        int status = 0;
        runOutput(command, status);
        if (status != 0) fail(program + " failed");
    } else {
        XResizeWindow(x.display, driver.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(x.display, False);
    }
    Size size{width, height};
    if (!waitFor(sizeIs, &size))
        fail("the window did not become " + std::to_string(width) + " x " + std::to_string(height) + " in " +
             std::to_string(driver.waitSeconds) + " s");
}

std::string windowName() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(x.display, driver.window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        name = type == XA_STRING ? std::string(reinterpret_cast<char*>(data), count) : "(not a STRING)";
    }
    XFree(data);
    return name;
}

std::string windowClass() {
    XClassHint hint{};
    if (!XGetClassHint(x.display, driver.window, &hint)) return "(none)";
    std::string both = std::string(hint.res_name ? hint.res_name : "") + ", " + (hint.res_class ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    return both;
}

long windowPid() { return cardinalOf(driver.window, x.pidAtom); }

bool windowHints(long& flags, int& hx, int& hy, int& width, int& height, int& gravity) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(x.display, driver.window, &hints, &supplied)) return false;
    flags = hints.flags;
    hx = hints.x;
    hy = hints.y;
    width = hints.width;
    height = hints.height;
    gravity = hints.win_gravity;
    return true;
}

// The window that holds the program's among the root's children: the frame
// that a window manager puts around it, or the window itself.
Place frameOrWindowPlace() {
    Window window = driver.window, parent = 0, rootReturn = 0, *children = nullptr;
    unsigned count = 0;
    while (XQueryTree(x.display, window, &rootReturn, &parent, &children, &count)) {
        XFree(children);
        if (parent == x.root || parent == 0) break;
        window = parent;
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes(x.display, window, &attributes);
    Window child = 0;
    int left = 0, top = 0;
    XTranslateCoordinates(x.display, window, x.root, 0, 0, &left, &top, &child);
    return {left, top, attributes.width, attributes.height};
}

namespace {

void fillWindowAndChildren(Window window, GC gc) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x.display, window, &attributes)) return;
    XFillRectangle(x.display, window, gc, 0, 0, static_cast<unsigned>(attributes.width),
                   static_cast<unsigned>(attributes.height));
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.display, window, &rootReturn, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; i++) fillWindowAndChildren(children[i], gc);
    XFree(children);
}

struct Paint {
    unsigned long pixel;
};

// Again at each try, since a desktop may have the window drawn again in
// between.
bool paintedOver(void* context) {
    const Paint& paint = *static_cast<Paint*>(context);
    XGCValues values{};
    values.foreground = paint.pixel;
    values.subwindow_mode = IncludeInferiors;
    GC gc = XCreateGC(x.display, driver.window, GCForeground | GCSubwindowMode, &values);
    fillWindowAndChildren(driver.window, gc);
    XFreeGC(x.display, gc);
    XSync(x.display, False);
    const Probe centre{"blue", driver.place.width / 2, driver.place.height / 2};
    return seenAt(readBox(centre.x, centre.y, 1, 1), centre);
}

}  // namespace

// The window and every window inside it, since the picture may be drawn in
// a child that covers the window, as Wine draws with OpenGL. The program
// is not told, so only a redraw of its own brings its picture back.
void paintOver(unsigned long pixel) {
    Paint paint{pixel};
    if (!waitFor(paintedOver, &paint))
        fail("could not paint over the window in " + std::to_string(driver.waitSeconds) + " s");
}

namespace {

bool otherMapped(void* context) { return viewable(*static_cast<Window*>(context)); }

}  // namespace

void openOtherWindow(const std::string& title) {
    Window other = XCreateSimpleWindow(x.display, x.root, 1400, 0, 300, 80, 0, 0, 0xffffff);
    XSelectInput(x.display, other, StructureNotifyMask);
    XStoreName(x.display, other, title.c_str());
    char instance[] = "xmessage", otherClass[] = "Xmessage";
    XClassHint hint = {instance, otherClass};
    XSetClassHint(x.display, other, &hint);
    XMapWindow(x.display, other);
    XSync(x.display, False);
    if (!waitFor(otherMapped, &other))
        fail("the other window did not appear in " + std::to_string(driver.waitSeconds) + " s");
}

// Runs the command, as a helper of the program's own system, and gives what
// it printed.
std::string runOutput(const std::vector<std::string>& command, int& status) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) fail("no pipe");
    const int pid = fork();
    if (pid == 0) {
        spawnedChild(SIGTERM);
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        execWords(command);
    }
    close(pipeEnds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
    return out;
}
