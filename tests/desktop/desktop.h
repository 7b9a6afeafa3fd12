// The desktop the suite runs on: a real X server (Xvfb) with a window manager
// (openbox), started by the test program on a free display and ended by its
// process ids.  What a user does there (clicks and keys through XTEST, the
// window manager's moves, sizes, maximise and activation) and what the screen
// then shows.
#pragma once

#include "base/os2def.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace desk {

// Starts Xvfb and openbox and points DISPLAY and Qt at them; Stop ends both.
bool Start(std::string *why);
void Stop();

// Every wait is on the program's or the desktop's own state, with a timeout
// generous enough for a loaded machine.
constexpr int kWaitSeconds = 60;

// The size of the X server's screen.
constexpr int kScreenCx = 1280, kScreenCy = 1024;

// Runs the program's loop (Qt's events, the posted messages) until cond holds.
bool WaitFor(const std::function<bool()> &cond, int seconds = kWaitSeconds);

// ---- what the screen shows (a connection of the caller's own) ----
struct Rect {
    int x = 0, y = 0, cx = 0, cy = 0;  // root coordinates, top left
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && cx == o.cx && cy == o.cy; }
};

class Screen {
public:
    Screen();
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    bool Geometry(unsigned long win, Rect *r);
    // The window manager's frame around a viewable top-level window (the
    // window the root holds), its border included.
    bool FrameRect(unsigned long win, Rect *r);
    bool Viewable(unsigned long win);
    unsigned long ActiveWindow();
    std::vector<unsigned long> Stacking();  // _NET_CLIENT_LIST_STACKING, bottom first
    std::vector<unsigned long> ClientList();  // _NET_CLIENT_LIST
    unsigned long TransientFor(unsigned long win);
    bool HasState(unsigned long win, const char *atom);  // e.g. "_NET_WM_STATE_MAXIMIZED_VERT"
    std::string Title(unsigned long win);
    // A managed window of ours whose title is this, viewable; 0 for none.
    unsigned long FindTitled(const std::string &title);
    // A viewable override-redirect window (a menu popup) that was not in before.
    unsigned long NewPopup(const std::vector<unsigned long> &before);
    std::vector<unsigned long> Popups();
    // The screen's pixels (0x00RRGGBB, top row first).
    std::vector<ULONG> Pixels(const Rect &r);
    // The pointer's picture as the server shows it (XFixes), empty when it
    // cannot say.
    bool HasCursorImages();
    std::vector<unsigned long> CursorPixels();

    // The window manager's requests, as wmctrl and xdotool make them.
    void MoveResize(unsigned long win, const Rect &r);  // _NET_MOVERESIZE_WINDOW (wmctrl -e)
    void Resize(unsigned long win, int cx, int cy);      // a configure request (xdotool windowsize)
    void Maximize(unsigned long win, bool on);           // _NET_WM_STATE (wmctrl -b)
    void Activate(unsigned long win);                    // _NET_ACTIVE_WINDOW (wmctrl -a)
    void Close(unsigned long win);                       // _NET_CLOSE_WINDOW (wmctrl -c)

private:
    void *dpy_;
};

// A user's input through the X server (xdotool: XTEST, seen by the window
// manager as by the program): "mousemove --sync 10 20 click 1", "key Escape".
bool Xdotool(const std::string &args);
bool ClickAt(int x, int y);

// The window's rectangle on the screen, from the model's place of it in its
// top-level window and that window's place on the screen.
bool ScreenRectOf(Screen &s, HWND hwnd, Rect *r);

// A person at the desktop while the program's thread sits in a modal loop:
// each step waits for what the screen shows, then acts.  A step that times
// out ends the dialogs in front (Escape, then the window manager's close) so
// that a fault fails the test instead of hanging it.
class User {
public:
    struct Step {
        std::string what;
        std::function<bool(Screen &)> ready;  // polled until it holds
        std::function<void(Screen &)> act;
    };
    explicit User(std::vector<Step> steps);
    ~User();  // joins
    void Join();
    // The steps that ran, and the first that timed out ("" for none).
    int StepsDone() const { return done_; }
    const std::string &Failed() const { return failed_; }

private:
    std::vector<Step> steps_;
    std::thread thread_;
    std::atomic<int> done_{0};
    std::string failed_;
};

// The program's thread answers questions of the User's thread in whatever
// loop it runs (a sent message, as PM carries one): the model and the
// widgets are read where they live.  Open once the thread has its queue.
class ProgramThread {
public:
    ProgramThread();
    ~ProgramThread();
    static bool Ask(const std::function<bool()> &question);
};

// How many of two pictures' pixels differ (the alpha byte ignored).
size_t Differences(const std::vector<ULONG> &a, const std::vector<ULONG> &b);

}  // namespace desk
