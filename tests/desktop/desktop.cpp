/*
 * Runs a private X display with a window manager for tests, then observes and drives the windows
 * on it. Start brings up Xvfb, puts its number into DISPLAY and starts openbox; Stop ends both. A
 * Screen opened after Start asks the X server about windows and pixels, and sends window manager
 * requests through SendClientMessage. User plays scripted steps on its own thread while the
 * program's thread pumps messages, and ProgramThread::Ask carries a question from such a step back
 * to that thread.
 */
#include "desktop.h"

#include "pm/pm.h"
#include "pm/pm_test.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace desk {
namespace {

using Clock = std::chrono::steady_clock;

// Process ids of the two children; 0 means none, which lets Stop run after a Start that failed
// halfway, or twice.
pid_t gXvfb = 0, gWm = 0;

// A child that dies with the test program, its output dropped.
pid_t Spawn(const std::vector<std::string> &argv, int keepFd) {
    // A failed fork returns -1 to the caller, which Running and End both treat as no child.
    pid_t pid = fork();
    if (pid != 0) return pid;
    // The setting outlives execvp. Linux sends the signal when the thread that forked ends, so
    // Start belongs on a thread that lasts as long as the display is needed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Descriptors inherited from the test program are closed, except the one the child has to
    // write to; a keepFd of -1 keeps none.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers copied from
    // the test program.
    _exit(127);
}

// Asks with SIGTERM, and after kWaitSeconds forces the end with SIGKILL. The loop also stops when
// waitpid returns -1, as it does for a child that Running has already reaped.
void End(pid_t *pid) {
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    auto until = Clock::now() + std::chrono::seconds(kWaitSeconds);
    while (waitpid(*pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(*pid, SIGKILL);
            waitpid(*pid, nullptr, 0);
            break;
        }
        usleep(10000);
    }
    *pid = 0;
}

// Reaps the child if it has ended, so its exit status can't be collected afterwards.
bool Running(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

Display *D(void *p) { return static_cast<Display *>(p); }

Atom A(Display *d, const char *name) { return XInternAtom(d, name, False); }

// Reads a property of 32-bit items, at most 4096 of them. A missing property or one of another
// type gives an empty list, the same as an empty property.
std::vector<unsigned long> WindowList(Display *d, Window w, const char *prop, Atom type) {
    std::vector<unsigned long> out;
    Atom actual;
    int format;
    unsigned long n = 0, left = 0;
    unsigned char *data = nullptr;
    // Xlib hands out format 32 data as an array of longs, even where a long has 64 bits, hence the
    // cast to unsigned long below.
    if (XGetWindowProperty(d, w, A(d, prop), 0, 4096, False, type, &actual, &format, &n, &left, &data) == Success &&
        data && format == 32)
        for (unsigned long i = 0; i < n; ++i) out.push_back(reinterpret_cast<unsigned long *>(data)[i]);
    if (data) XFree(data);
    return out;
}

void SendClientMessage(Display *d, Window w, const char *type, std::vector<long> l) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = A(d, type);
    e.xclient.format = 32;
    // A client message holds five longs; further ones are dropped, and those not given stay 0 from
    // the memset.
    for (size_t i = 0; i < l.size() && i < 5; ++i) e.xclient.data.l[i] = l[i];
    // Sent to the root window with the substructure masks, because that is where a window manager
    // listens for requests; e.xclient.window names the window meant.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

// The window manager has taken the display: its check window names itself.
bool WindowManagerUp(Display *d) {
    std::vector<unsigned long> check = WindowList(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty()) return false;
    std::vector<unsigned long> self = WindowList(d, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !self.empty() && self[0] == check[0];
}

}  // namespace

// Returns true once both children are up. On failure it fills why and ends whatever it had
// started.
bool Start(std::string *why) {
    int fds[2];
    if (pipe(fds) != 0) { *why = "no pipe"; return false; }
    std::string screen = std::to_string(kScreenCx) + "x" + std::to_string(kScreenCy) + "x24";
    gXvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                  fds[1]);
    // Only Xvfb holds the write end now, so its death closes the pipe and the read below ends
    // instead of waiting.
    close(fds[1]);
    // Xvfb picks a free display itself and writes its number once it takes
    // connections.
    std::string number;
    // One deadline for both children: the time Xvfb takes is taken off what openbox has left.
    auto until = Clock::now() + std::chrono::seconds(kWaitSeconds);
    while (Clock::now() < until) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 100 ms, so that an Xvfb that has exited is noticed well before the
        // deadline.
        if (poll(&p, 1, 100) <= 0) {
            if (!Running(gXvfb)) break;
            continue;
        }
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        *why = "Xvfb did not start (is the xvfb package installed?)";
        End(&gXvfb);
        return false;
    }
    // If Xvfb wrote "99" and a newline, number is "99" and the display is ":99".
    std::string display = ":" + number;
    // Set before openbox is spawned, which inherits it, and before any Screen or xdotool call,
    // which find the display through it.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    gWm = Spawn({"openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"}, -1);
    Display *d = XOpenDisplay(display.c_str());
    bool up = false;
    while (d && Clock::now() < until && Running(gWm) && !(up = WindowManagerUp(d))) usleep(20000);
    if (d) XCloseDisplay(d);
    if (!up) {
        *why = "openbox did not take the display " + display;
        Stop();
        return false;
    }
    return true;
}

// The window manager goes first, while it still has a display to leave.
void Stop() {
    End(&gWm);
    End(&gXvfb);
}

// Pumps messages on the calling thread between checks, so the program keeps working while the test
// waits. The condition is checked at least once, even with 0 seconds.
bool WaitFor(const std::function<bool()> &cond, int seconds) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        PmPumpMessages();
        if (cond()) return true;
        if (Clock::now() > until) return false;
        usleep(5000);
    }
}

Screen::Screen() : dpy_(XOpenDisplay(nullptr)) {}
Screen::~Screen() {
    if (dpy_) XCloseDisplay(D(dpy_));
}

// Gives the client area in root coordinates, without the frame. The attributes' own x and y count
// from the parent, which may be a frame, so the origin is translated instead.
bool Screen::Geometry(unsigned long win, Rect *r) {
    Display *d = D(dpy_);
    XWindowAttributes a;
    if (!win || !XGetWindowAttributes(d, win, &a)) return false;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, win, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    *r = Rect{x, y, a.width, a.height};
    return true;
}

bool Screen::FrameRect(unsigned long win, Rect *r) {
    Display *d = D(dpy_);
    if (!Viewable(win)) return false;
    // Up to the window that the root holds: the frame.
    Window top = win, root, parent, *kids = nullptr;
    unsigned n;
    while (XQueryTree(d, top, &root, &parent, &kids, &n) && parent != root) {
        if (kids) XFree(kids);
        kids = nullptr;
        top = parent;
    }
    if (kids) XFree(kids);
    XWindowAttributes fa;
    // The parent of top is the root here, so fa.x and fa.y are already screen positions. Width and
    // height leave out the border: 100 wide with a border of 1 takes 102.
    if (!XGetWindowAttributes(d, top, &fa)) return false;
    *r = Rect{fa.x, fa.y, fa.width + 2 * fa.border_width, fa.height + 2 * fa.border_width};
    return true;
}

bool Screen::Viewable(unsigned long win) {
    XWindowAttributes a;
    return win && XGetWindowAttributes(D(dpy_), win, &a) && a.map_state == IsViewable;
}

unsigned long Screen::ActiveWindow() {
    std::vector<unsigned long> w = WindowList(D(dpy_), DefaultRootWindow(D(dpy_)), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return w.empty() ? 0 : w[0];
}

// Bottom to top, so the last entry is the topmost window; ClientList instead goes by age, oldest
// first.
std::vector<unsigned long> Screen::Stacking() {
    return WindowList(D(dpy_), DefaultRootWindow(D(dpy_)), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

std::vector<unsigned long> Screen::ClientList() {
    return WindowList(D(dpy_), DefaultRootWindow(D(dpy_)), "_NET_CLIENT_LIST", XA_WINDOW);
}

unsigned long Screen::TransientFor(unsigned long win) {
    Window t = 0;
    return XGetTransientForHint(D(dpy_), win, &t) ? t : 0;
}

bool Screen::HasState(unsigned long win, const char *atom) {
    Display *d = D(dpy_);
    for (unsigned long a : WindowList(d, win, "_NET_WM_STATE", XA_ATOM))
        if (a == A(d, atom)) return true;
    return false;
}

std::string Screen::Title(unsigned long win) {
    Display *d = D(dpy_);
    Atom actual;
    int format;
    unsigned long n = 0, left = 0;
    unsigned char *data = nullptr;
    std::string t;
    // The length counts units of 4 bytes, so a title is cut after 4096 bytes. A window without
    // this property gives an empty title.
    if (XGetWindowProperty(d, win, A(d, "_NET_WM_NAME"), 0, 1024, False, A(d, "UTF8_STRING"), &actual, &format, &n, &left,
                           &data) == Success &&
        data)
        t.assign(reinterpret_cast<char *>(data), n);
    if (data) XFree(data);
    return t;
}

unsigned long Screen::FindTitled(const std::string &title) {
    for (unsigned long w : ClientList())
        if (Title(w) == title && Viewable(w)) return w;
    return 0;
}

// Override-redirect windows, such as menus, bypass the window manager and are missing from
// ClientList, so they are looked for among the root's children.
std::vector<unsigned long> Screen::Popups() {
    Display *d = D(dpy_);
    std::vector<unsigned long> out;
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, kids[i], &a) && a.override_redirect && a.map_state == IsViewable) out.push_back(kids[i]);
    }
    if (kids) XFree(kids);
    return out;
}

// Take before from Popups ahead of the action that opens the popup; 0 means nothing new has
// appeared yet.
unsigned long Screen::NewPopup(const std::vector<unsigned long> &before) {
    for (unsigned long w : Popups())
        if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    return 0;
}

// Rows run from the top down, so pixel (x, y) of the rectangle is at y * r.cx + x. The list is
// empty if the image could not be had.
std::vector<ULONG> Screen::Pixels(const Rect &r) {
    Display *d = D(dpy_);
    std::vector<ULONG> out;
    XImage *img = XGetImage(d, DefaultRootWindow(d), r.x, r.y, r.cx, r.cy, AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < r.cy; ++y)
        for (int x = 0; x < r.cx; ++x) out.push_back(XGetPixel(img, x, y) & 0xffffff);
    XDestroyImage(img);
    return out;
}

bool Screen::HasCursorImages() {
    int event, error;
    return XFixesQueryExtension(D(dpy_), &event, &error);
}

std::vector<unsigned long> Screen::CursorPixels() {
    std::vector<unsigned long> v;
    if (XFixesCursorImage *c = XFixesGetCursorImage(D(dpy_))) {
        v.assign(c->pixels, c->pixels + size_t(c->width) * c->height);
        XFree(c);
    }
    return v;
}

void Screen::MoveResize(unsigned long win, const Rect &r) {
    // Gravity static, x, y, width and height given, from a pager (the user).
    SendClientMessage(D(dpy_), win, "_NET_MOVERESIZE_WINDOW", {long(10 | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12)), r.x, r.y, r.cx, r.cy});
}

// A plain resize request, as a program would make it, whereas MoveResize speaks for the user.
void Screen::Resize(unsigned long win, int cx, int cy) {
    XResizeWindow(D(dpy_), win, cx, cy);
    XFlush(D(dpy_));
}

// Both directions travel in one message, with 1 to add the states and 0 to remove them; the
// closing 2 marks the request as the user's.
void Screen::Maximize(unsigned long win, bool on) {
    Display *d = D(dpy_);
    SendClientMessage(d, win, "_NET_WM_STATE",
                  {on ? 1 : 0, long(A(d, "_NET_WM_STATE_MAXIMIZED_VERT")), long(A(d, "_NET_WM_STATE_MAXIMIZED_HORZ")), 2});
}

void Screen::Activate(unsigned long win) { SendClientMessage(D(dpy_), win, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0}); }

// The time comes before the source here, the reverse of the order in Activate.
void Screen::Close(unsigned long win) { SendClientMessage(D(dpy_), win, "_NET_CLOSE_WINDOW", {CurrentTime, 2}); }

// The arguments pass through the shell as they stand, so the caller does any quoting. Waits for
// xdotool to end, and is true only if it exited with 0.
bool Xdotool(const std::string &args) {
    std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

bool ClickAt(int x, int y) {
    return Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

bool ScreenRectOf(Screen &s, HWND hwnd, Rect *r) {
    HWND top = hwnd;
    while (WinQueryWindow(top, QW_PARENT) != HWND_DESKTOP && WinQueryWindow(top, QW_PARENT)) top = WinQueryWindow(top, QW_PARENT);
    Rect t;
    if (!s.Geometry(PmDesktopWindowId(hwnd), &t)) return false;
    SWP swp, swpTop;
    if (!WinQueryWindowPos(hwnd, &swp) || !WinQueryWindowPos(top, &swpTop)) return false;
    POINTL pt = {0, 0};
    // Window coordinates count upwards from the lower left corner, X counts down from the top.
    // With a top window 300 high, pt.y 40 and a height of 20, the upper edge lies 300 - (40 + 20)
    // = 240 below t.y.
    WinMapWindowPoints(hwnd, top, &pt, 1);
    *r = Rect{t.x + pt.x, t.y + (swpTop.cy - (pt.y + swp.cy)), swp.cx, swp.cy};
    return true;
}

User::User(std::vector<Step> steps) : steps_(std::move(steps)) {
    thread_ = std::thread([this] {
        // The thread opens a connection of its own, so it shares none with the program's thread.
        Screen s;
        for (Step &step : steps_) {
            auto until = Clock::now() + std::chrono::seconds(kWaitSeconds);
            bool ready = false;
            while (!(ready = step.ready(s)) && Clock::now() < until) usleep(10000);
            if (!ready) {
                failed_ = step.what;
                // End whatever the program waits in, so the test fails.
                for (int i = 0; i < 10; ++i) {
                    Xdotool("key Escape");
                    if (unsigned long a = s.ActiveWindow()) s.Close(a);
                    usleep(200000);
                }
                // The remaining steps are skipped, since each builds on the one before; done_
                // keeps the number that were carried out.
                return;
            }
            step.act(s);
            ++done_;
        }
    });
}

User::~User() { Join(); }

// Blocks without pumping messages, so steps that need the program to respond should be over by
// now. May be called again, as the destructor does.
void User::Join() {
    if (thread_.joinable()) thread_.join();
}

namespace {
HWND gProgram = 0;
MRESULT EXPENTRY ProgramProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // mp1 points to the asker's own function object, which stays alive because WinSendMsg returns
    // only after the answer.
    if (msg == WM_USER) return MRFROMLONG((*static_cast<const std::function<bool()> *>(mp1))() ? 1 : 0);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
}  // namespace

// Create it on the program's thread: a window's messages are handled by the thread that created
// it, and so the questions run there. The handle is shared, so keep one object at a time.
ProgramThread::ProgramThread() {
    WinRegisterClass(0, "DesktopProgram", ProgramProc, 0, 0);
    gProgram = WinCreateWindow(HWND_OBJECT, "DesktopProgram", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
}

ProgramThread::~ProgramThread() {
    WinDestroyWindow(gProgram);
    gProgram = 0;
}

// False means either that the answer was no or that no ProgramThread exists.
bool ProgramThread::Ask(const std::function<bool()> &question) {
    return gProgram && LONGFROMMR(WinSendMsg(gProgram, WM_USER, MPFROMP(&question), 0)) != 0;
}

// Lists of different sizes count as wholly different: 0 against 500 pixels gives 500. Two empty
// lists give 0, so check that Pixels returned something before trusting a match.
size_t Differences(const std::vector<ULONG> &a, const std::vector<ULONG> &b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] & 0xffffff) != (b[i] & 0xffffff)) ++n;
    return n;
}

}  // namespace desk
