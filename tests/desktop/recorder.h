// What reached a window's procedure: a subclass in front of the program's
// own that notes the message and passes it on.
#pragma once

#include "pm/pm.h"

#include <map>
#include <vector>

class Recorder {
public:
    struct Seen {
        HWND hwnd;
        ULONG msg;
        MPARAM mp1, mp2;
    };
    ~Recorder() { Clear(); }
    void Watch(HWND hwnd)
    {
        if (!old().count(hwnd))
            old()[hwnd] = WinSubclassWindow(hwnd, Proc);
    }
    // Forgets what was seen; with fUnwatch the windows get their own
    // procedures back.
    void Clear(bool fUnwatch = true)
    {
        seen().clear();
        if (!fUnwatch)
            return;
        for (auto &[hwnd, proc] : old())
            if (WinIsWindow(0, hwnd) && WinQueryWindowPtr(hwnd, QWP_PFNWP) == (PVOID)Proc)
                WinSubclassWindow(hwnd, proc);
        old().clear();
    }
    // flag: for WM_SETFOCUS whether it gained the focus (mp2), for
    // WM_ACTIVATE whether it became active (mp1); -1 counts every one.
    size_t Count(HWND hwnd, ULONG msg, int flag = -1) const
    {
        size_t n = 0;
        for (const Seen &s : seen()) {
            if (s.hwnd != hwnd || s.msg != msg)
                continue;
            int f = msg == WM_SETFOCUS ? SHORT1FROMMP(s.mp2) : SHORT1FROMMP(s.mp1);
            if (flag < 0 || f == flag)
                ++n;
        }
        return n;
    }
    bool Saw(HWND hwnd, ULONG msg, MPARAM mp2) const
    {
        for (const Seen &s : seen())
            if (s.hwnd == hwnd && s.msg == msg && s.mp2 == mp2)
                return true;
        return false;
    }
    std::vector<USHORT> Commands(HWND hwnd, ULONG msg = WM_COMMAND) const
    {
        std::vector<USHORT> ids;
        for (const Seen &s : seen())
            if (s.hwnd == hwnd && s.msg == msg)
                ids.push_back(SHORT1FROMMP(s.mp1));
        return ids;
    }

private:
    static std::vector<Seen> &seen()
    {
        static std::vector<Seen> v;
        return v;
    }
    static std::map<HWND, PFNWP> &old()
    {
        static std::map<HWND, PFNWP> m;
        return m;
    }
    static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        seen().push_back({hwnd, msg, mp1, mp2});
        auto it = old().find(hwnd);
        return it != old().end() && it->second ? it->second(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
};
