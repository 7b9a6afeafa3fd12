// Handle table, message queues and the message calls.
#include "pm/model.h"
#include "pm/view.h"

#ifdef QM_HAVE_GPI
#include "gpi/lasterror.h"
#endif

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pm {

namespace {

// A free slot keeps its generation after the window is gone, so the next handle made for it
// differs from the old one.
struct Slot {
    std::unique_ptr<Window> w;
    USHORT gen = 1;
};

// Recursive because functions that hold it call Get, which takes it again.
std::recursive_mutex gLock;
// Index 0 stays empty so that handle 0 can mean no window. Slots 1 and 2 hold the desktop and
// object windows, and Register hands out slots from 5 up.
std::vector<Slot> gSlots(8);
#ifndef QM_HAVE_GPI
std::atomic<ULONG> gLastError{0};
#endif
// Guards only the list of queues. The contents of a queue are guarded by its own lock, m.
std::mutex gQueueLock;
// Never destroyed: a queue record outlives its handles, and a worker may
// still ask about one while the process ends.
std::vector<std::unique_ptr<Queue>> &gQueues = *new std::vector<std::unique_ptr<Queue>>(1);
Queue *gMain = nullptr;
thread_local Queue *tQueue = nullptr;

const QEvent::Type kPumpEvent = QEvent::Type(QEvent::User + 711);

// A QObject gets its posted events on the thread that created it. This lets calls sent from other
// threads run on the queue's thread even while Qt's event loop, not a message call, is in control
// there.
class Pump : public QObject {
public:
    explicit Pump(Queue *q) : q_(q) {}
    bool event(QEvent *e) override {
        if (e->type() == kPumpEvent) {
            ProcessSent(q_);
            return true;
        }
        return QObject::event(e);
    }

private:
    Queue *q_;
};

// The index goes in the low 16 bits and the generation in the high 16: index 5 with generation 1
// gives 0x00010005.
HWND MakeHandle(ULONG index, USHORT gen) { return (HWND)(index | ((ULONG)gen << 16)); }

// Zero for both bounds accepts every message. When first is above last the range wraps: first
// 0x200 with last 0x100 rejects only 0x101 to 0x1FF.
bool MatchFilter(const QMSG &m, HWND hwndFilter, ULONG first, ULONG last) {
    if (hwndFilter && m.hwnd != hwndFilter) return false;
    if (first == 0 && last == 0) return true;
    if (first <= last) return m.msg >= first && m.msg <= last;
    return m.msg >= first || m.msg <= last;
}

// Takes the oldest match and leaves messages that don't match in their order. WM_QUIT passes
// whatever the filter, so a filtered loop can still end.
bool TakeMsg(Queue *q, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last, bool remove) {
    std::lock_guard<std::mutex> g(q->m);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (it->msg == WM_QUIT || MatchFilter(*it, hwndFilter, first, last)) {
            *pqmsg = *it;
            if (remove) q->posted.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace

std::recursive_mutex &ModelLock() { return gLock; }

// Returns null for a stale handle, not the window that now uses its slot. The lock ends on return,
// so a caller that reads the window's fields must hold the model lock around both the lookup and
// the use.
Window *Get(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(gLock);
    ULONG index = hwnd & 0xffff;
    USHORT gen = (USHORT)(hwnd >> 16);
    if (index == 0 || index >= gSlots.size() || !gSlots[index].w) return nullptr;
    // The two fixed windows have plain handles with a zero upper half; their slot's generation is
    // not consulted.
    if (index <= 2) return gen == 0 ? gSlots[index].w.get() : nullptr;
    if (gSlots[index].gen != gen) return nullptr;
    return gSlots[index].w.get();
}

HWND Register(std::unique_ptr<Window> w) {
    std::lock_guard<std::recursive_mutex> g(gLock);
    ULONG index = 0;
    for (ULONG i = 5; i < gSlots.size(); ++i)
        if (!gSlots[i].w) { index = i; break; }
    if (!index) {
        // The index must fit in 16 bits. When the table is full the result is 0 and the window
        // passed in is destroyed.
        if (gSlots.size() >= 0xffff) return 0;
        index = (ULONG)gSlots.size();
        gSlots.emplace_back();
    }
    HWND h = MakeHandle(index, gSlots[index].gen);
    w->hwnd = h;
    gSlots[index].w = std::move(w);
    return h;
}

void Unregister(HWND hwnd) {
    // Declared outside the locked block so that the window's destructor runs after this function
    // has released its lock.
    std::unique_ptr<Window> dead;
    {
        std::lock_guard<std::recursive_mutex> g(gLock);
        ULONG index = hwnd & 0xffff;
        if (index <= 2 || index >= gSlots.size()) return;
        dead = std::move(gSlots[index].w);
        // Runs from 1 to 0xfffe and then back to 1, never reaching 0. After 0x00010005 is
        // unregistered, slot 5 next yields 0x00020005.
        gSlots[index].gen = (USHORT)(gSlots[index].gen % 0xfffe + 1);
    }
}

// A snapshot: a window may go while the caller walks the list, so each handle needs a fresh Get
// before use.
std::vector<HWND> AllWindows() {
    std::lock_guard<std::recursive_mutex> g(gLock);
    std::vector<HWND> v;
    for (auto &s : gSlots)
        if (s.w) v.push_back(s.w->hwnd);
    return v;
}

static void EnsureSpecialWindows() {
    std::lock_guard<std::recursive_mutex> g(gLock);
    // Both windows are made under one hold of the lock, so testing the first is enough and
    // repeated calls do nothing.
    if (gSlots[1].w) return;
    auto d = std::make_unique<Window>();
    d->hwnd = HWND_DESKTOP;
    d->kind = Kind::Desktop;
    d->style = WS_VISIBLE;
    d->proc = d->classProc = WinDefWindowProc;
    gSlots[1].w = std::move(d);
    auto o = std::make_unique<Window>();
    o->hwnd = HWND_OBJECT;
    o->kind = Kind::Object;
    o->proc = o->classProc = WinDefWindowProc;
    gSlots[2].w = std::move(o);
}

Window *Desktop() { return Get(HWND_DESKTOP); }
#ifdef QM_HAVE_GPI
// One store with gpi's and the spooler's errors: the last failure of any layer.
void SetLastError(ULONG err) { gpi::SetLastErrorId(err); }
#else
void SetLastError(ULONG err) { gLastError = err; }
#endif
Queue *CurrentQueue() { return tQueue; }
Queue *MainQueue() { return gMain; }
// A queue handle is its index in the list; entry 0 is empty. Records are never removed, so the
// pointer stays valid after the lock is released.
Queue *QueueOf(HMQ hmq) {
    std::lock_guard<std::mutex> g(gQueueLock);
    if (hmq == 0 || hmq >= gQueues.size()) return nullptr;
    return gQueues[hmq].get();
}

// The thread may be waiting in Qt's event loop or on the condition variable, so both are
// signalled. The caller must not hold q->m, which is taken here and is not recursive.
void Wake(Queue *q) {
    if (!q) return;
    {
        // Under the queue's lock: its thread deletes the pump as the queue ends.
        std::lock_guard<std::mutex> g(q->m);
        if (q->pump) QCoreApplication::postEvent(q->pump, new QEvent(kPumpEvent));
    }
    q->cv.notify_all();
}

// Runs waiting calls in the order they were sent. The lock is dropped around each one, so the call
// itself may post or send to this queue.
void ProcessSent(Queue *q) {
    for (;;) {
        std::shared_ptr<SentCall> c;
        {
            std::lock_guard<std::mutex> g(q->m);
            if (q->sent.empty()) return;
            c = q->sent.front();
            q->sent.pop_front();
        }
        // A count and not a flag, because a call can enter a modal loop that serves further sent
        // calls.
        q->inSend++;
        c->fn();
        q->inSend--;
        {
            std::lock_guard<std::mutex> g(q->m);
            c->done = true;
        }
        // Senders wait on the same condition variable as the queue's own thread, so all are woken
        // and each checks its own condition.
        q->cv.notify_all();
    }
}

// Runs fn directly when there is no queue or the queue belongs to this thread, since waiting on
// oneself would never end. Otherwise it blocks until ProcessSent on the other thread has run it.
void RunOn(Queue *q, const std::function<void()> &fn) {
    if (!q || q == tQueue || q->tid == std::this_thread::get_id()) {
        fn();
        return;
    }
    // Shared, because the sender can return and drop its reference while ProcessSent still holds
    // the call.
    auto c = std::make_shared<SentCall>();
    c->fn = fn;
    std::unique_lock<std::mutex> lk(q->m);
    q->sent.push_back(c);
    // Wake takes this lock itself. The call may finish before it is taken again; the wait then
    // sees done set and returns at once.
    lk.unlock();
    Wake(q);
    lk.lock();
    // The caller's own sent messages are not served while it waits: the
    // program sends across threads only from workers without windows.
    q->cv.wait(lk, [&] { return c->done; });
}

// Returns true once done() holds, false if WM_QUIT came first.
bool ModalLoop(const std::function<bool()> &done) {
    Queue *q = tQueue;
    QMSG m;
    while (!done()) {
        if (!q) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            continue;
        }
        ProcessSent(q);
        // A sent call may just have ended the loop; without this test the thread could go on to
        // wait for an event that never comes.
        if (done()) break;
        if (TakeMsg(q, &m, 0, 0, 0, true)) {
            if (m.msg == WM_QUIT) {
                // Put back so that the outer message loop also sees the quit and ends.
                WinPostMsg(m.hwnd, WM_QUIT, m.mp1, m.mp2);
                return false;
            }
            WinDispatchMsg(0, &m);
            continue;
        }
        if (q == gMain && RunWaitingScript()) continue;
        if (q == gMain) {
            // Returns once an event was handled: a click that ends the loop
            // is seen at once.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            std::unique_lock<std::mutex> lk(q->m);
            // The time limit makes done() get tested again about every 50 ms, even if it changed
            // without the queue being woken.
            q->cv.wait_for(lk, std::chrono::milliseconds(50), [&] { return !q->posted.empty() || !q->sent.empty(); });
        }
    }
    return true;
}

MRESULT Call(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    PFNWP proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(gLock);
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return 0; }
        // The procedure is copied under the lock but called after it is released. Held across the
        // call, the lock would block other threads' lookups and could deadlock if the procedure
        // sends to one of them.
        proc = w->proc;
    }
    return proc ? proc(hwnd, msg, mp1, mp2) : 0;
}

}  // namespace pm

using namespace pm;

HAB WinInitialize(ULONG) {
    view::EnsureApp();
    EnsureSpecialWindows();
    return 1;
}

BOOL WinTerminate(HAB) { return TRUE; }

HMQ WinCreateMsgQueue(HAB, LONG) {
    // A thread has at most one queue; a second call returns the handle it already has.
    if (tQueue) return tQueue->hmq;
    EnsureSpecialWindows();
    auto q = std::make_unique<Queue>();
    q->tid = std::this_thread::get_id();
    q->pump = new Pump(q.get());
    Queue *raw = q.get();
    {
        std::lock_guard<std::mutex> g(gQueueLock);
        // Read and append happen under one lock, so two threads can't get the same handle.
        raw->hmq = (HMQ)gQueues.size();
        gQueues.push_back(std::move(q));
    }
    tQueue = raw;
    // The first queue made on the application's thread becomes the main one and also serves the
    // desktop and object windows.
    if (!gMain && QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        gMain = raw;
        std::lock_guard<std::recursive_mutex> g(gLock);
        Get(HWND_DESKTOP)->queue = raw;
        Get(HWND_OBJECT)->queue = raw;
    }
    return raw->hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    Queue *q = QueueOf(hmq);
    if (!q || q != tQueue) { SetLastError(PMERR_INVALID_HMQ); return FALSE; }
    // Serves the senders still blocked in RunOn, and must come before the lock, which ProcessSent
    // takes itself.
    ProcessSent(q);
    std::lock_guard<std::mutex> g(q->m);
    q->posted.clear();
    delete q->pump;
    q->pump = nullptr;
    // The queue record stays (handles of its windows may still be asked
    // about); only the thread forgets it, so a new queue can be made.
    tQueue = nullptr;
    if (gMain == q) gMain = nullptr;
    return TRUE;
}

#ifdef QM_HAVE_GPI
ULONG WinGetLastError(HAB) { return gpi::TakeLastError(); }
#else
// Reading the error also clears it, so a second call returns 0.
ULONG WinGetLastError(HAB) { return gLastError.exchange(0); }
#endif

// Builds one block: the ERRINFO, a single USHORT offset, then the text with its terminator. A
// 10-character text makes it sizeof(ERRINFO) + 13 bytes. Returns null when there is neither an
// error nor a text.
PERRINFO WinGetErrorInfo(HAB) {
    std::string text;
#ifdef QM_HAVE_GPI
    ULONG id = gpi::TakeLastError(&text);
#else
    ULONG id = gLastError.exchange(0);
#endif
    if (!id && text.empty()) return nullptr;
    size_t cb = sizeof(ERRINFO) + sizeof(USHORT) + text.size() + 1;
    // Offsets in the block are USHORTs, so a longer text is cut to keep the whole within 0xFFFF
    // bytes.
    if (cb > 0xFFFF) {
        text.resize(0xFFFF - sizeof(ERRINFO) - sizeof(USHORT) - 1);
        cb = 0xFFFF;
    }
    auto *pb = static_cast<BYTE *>(calloc(1, cb));
    if (!pb) return nullptr;
    auto *pei = reinterpret_cast<ERRINFO *>(pb);
    pei->cbFixedErrInfo = sizeof(ERRINFO);
    pei->idError = id;
    pei->cDetailLevel = 1;
    // Points to the array of message offsets, not to the text; that array has one entry, written
    // below.
    pei->offaoffszMsg = sizeof(ERRINFO);
    pei->offBinaryData = 0;
    USHORT offText = USHORT(sizeof(ERRINFO) + sizeof(USHORT));
    memcpy(pb + sizeof(ERRINFO), &offText, sizeof offText);
    memcpy(pb + offText, text.c_str(), text.size() + 1);
    return pei;
}

BOOL WinFreeErrorInfo(PERRINFO perrinfo) {
    if (!perrinfo) return FALSE;
    free(perrinfo);
    return TRUE;
}

BOOL WinAlarm(HWND, ULONG) {
    view::Beep();
    return TRUE;
}

// Waits until a message passes the filter. FALSE means WM_QUIT, or that the thread has no queue or
// pqmsg is null.
BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last) {
    Queue *q = tQueue;
    if (!q || !pqmsg) { SetLastError(PMERR_NO_MSG_QUEUE); return FALSE; }
    for (;;) {
        ProcessSent(q);
        if (TakeMsg(q, pqmsg, hwndFilter, first, last, true)) return pqmsg->msg != WM_QUIT;
        if (q == gMain && RunWaitingScript()) continue;
        if (q == gMain)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else {
            std::unique_lock<std::mutex> lk(q->m);
            q->cv.wait_for(lk, std::chrono::milliseconds(50), [&] { return !q->posted.empty() || !q->sent.empty(); });
        }
    }
}

BOOL WinPeekMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last, ULONG fl) {
    Queue *q = tQueue;
    if (!q || !pqmsg) { SetLastError(PMERR_NO_MSG_QUEUE); return FALSE; }
    ProcessSent(q);
    if (q == gMain) QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Handling Qt events can take time, so calls sent meanwhile are served before the queue is
    // looked at.
    ProcessSent(q);
    return TakeMsg(q, pqmsg, hwndFilter, first, last, (fl & PM_REMOVE) != 0);
}

MRESULT WinDispatchMsg(HAB, const QMSG *pqmsg) {
    if (!pqmsg || !pqmsg->hwnd) return 0;
    return Call(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Queue *q = nullptr;
    // Without a window the message goes to the calling thread's own queue.
    if (hwnd == NULLHANDLE) {
        q = tQueue;
    } else {
        std::lock_guard<std::recursive_mutex> g(gLock);
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        q = w->queue;
    }
    if (!q) { SetLastError(PMERR_NO_MSG_QUEUE); return FALSE; }
    WatchPost(hwnd, msg, mp1, mp2);
    QMSG m{};
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    // Milliseconds of a steady clock, good for differences between messages but not as a time of
    // day.
    m.time = (ULONG)std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch()).count();
    {
        std::lock_guard<std::mutex> g(q->m);
        q->posted.push_back(m);
    }
    Wake(q);
    return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Queue *q = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(gLock);
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return 0; }
        q = w->queue;
    }
    // The table lock is released by now; a sender that waited while holding it would block the
    // receiver, whose Call has to look up the window.
    if (!q || q->tid == std::this_thread::get_id()) return Call(hwnd, msg, mp1, mp2);
    MRESULT r = 0;
    // Capturing by reference works because RunOn returns only after the lambda has run.
    RunOn(q, [&] { r = Call(hwnd, msg, mp1, mp2); });
    return r;
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
    HWND h = WinWindowFromID(hwndDlg, idItem);
    return h ? WinSendMsg(h, msg, mp1, mp2) : 0;
}

// True only while ProcessSent is running a call on this thread; a send within one thread goes
// straight to Call and is not counted.
BOOL WinInSendMsg(HAB) { return tQueue && tQueue->inSend > 0; }
