// File-system and system information, date and time, threads, sleep, beep.
#include "dos/config.h"
#include "dos/pause.h"
#include "dos/internal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <thread>
#include <unistd.h>

namespace dos {
// Answers OS/2 system calls from what the host offers: statvfs and stat for drives, sysinfo and
// the clocks for system values, detached std::threads for threads. The query calls check their
// arguments before they write, so a refused call leaves the caller's buffer untouched. The thread
// calls share g_running under g_threadMutex: DosCreateThread enters a TID, Finish removes it and
// wakes the waiters, and DosWaitThread blocks until that removal. DosExit leaves a thread by an
// exception that the wrapper in DosCreateThread catches.
unsigned long long ClockMs();  // clock.cpp
void ClockSleep(ULONG msec);
}  // namespace dos

APIRET DosQueryFSInfo(ULONG disknum, ULONG infolevel, PVOID pBuf, ULONG cbBuf)
{
    DOS_INJECT("DosQueryFSInfo");
    if (!pBuf)
        return ERROR_INVALID_PARAMETER;
    APIRET rc;
    char letter = 0;
    std::string root = dos::DriveHostRoot(disknum, &rc, &letter);
    if (rc)
        return rc;
    if (infolevel == FSIL_ALLOC) {
        if (cbBuf < sizeof(FSALLOCATE))
            return ERROR_BUFFER_OVERFLOW;
        struct statvfs vfs;
        if (::statvfs(root.c_str(), &vfs) != 0)
            return dos::ApiretFromErrno(errno);
        // f_blocks and f_bavail count in f_frsize units; f_bsize stands in only when f_frsize is
        // zero.
        unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        FSALLOCATE fa{};
        fa.cbSector = 512;
        fa.cSectorUnit = (ULONG)(unit >= 512 ? unit / 512 : 1);
        // The program multiplies the three counts in 32 bits: keep every
        // product within range rather than let a large disk wrap to "full".
        unsigned long long maxUnits = 0xFFFFFFFFull / ((unsigned long long)fa.cSectorUnit * fa.cbSector);
        // With 4096-byte units cSectorUnit is 8 and maxUnits is 0xFFFFFFFF / 4096 = 1048575, so a
        // larger disk reports just under 4 GB.
        fa.cUnit = (ULONG)std::min<unsigned long long>(vfs.f_blocks, maxUnits);
        fa.cUnitAvail = (ULONG)std::min<unsigned long long>(vfs.f_bavail, maxUnits);
        fa.idFileSystem = (ULONG)vfs.f_fsid;
        std::memcpy(pBuf, &fa, sizeof fa);
        return NO_ERROR;
    }
    if (infolevel == FSIL_VOLSER) {
        if (cbBuf < sizeof(FSINFO))
            return ERROR_BUFFER_OVERFLOW;
        FSINFO fi{};
        struct stat st;
        // The root folder's modification time serves as the creation date. When stat fails the
        // date stays zero and the call still succeeds.
        if (::stat(root.c_str(), &st) == 0)
            dos::ToOs2DateTime(st.st_mtime, &fi.fdateCreation, &fi.ftimeCreation);
        std::snprintf(fi.vol.szVolLabel, sizeof fi.vol.szVolLabel, "DRIVE_%c", letter);
        fi.vol.cch = (BYTE)std::strlen(fi.vol.szVolLabel);
        std::memcpy(pBuf, &fi, sizeof fi);
        return NO_ERROR;
    }
    return ERROR_INVALID_LEVEL;
}

APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf)
{
    DOS_INJECT("DosQuerySysInfo");
    // Indices start at 1 and iLast is inclusive: 5 to 7 needs room for three ULONGs. The bound by
    // QSV_MAX also keeps the size product below small.
    if (!pBuf || iStart < 1 || iLast > QSV_MAX || iStart > iLast)
        return ERROR_INVALID_PARAMETER;
    if (cbBuf < (iLast - iStart + 1) * sizeof(ULONG))
        return ERROR_BUFFER_OVERFLOW;
    // Zeroed first, so a failing sysinfo yields memory figures of 0 rather than stack garbage.
    struct sysinfo si {};
    ::sysinfo(&si);
    auto clampMem = [](unsigned long long v) { return (ULONG)std::min<unsigned long long>(v, 0xFFFFFFFFull); };
    unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
    // Both clocks are read once, ahead of the loop, so QSV_TIME_LOW and QSV_TIME_HIGH of one call
    // belong to the same second.
    unsigned long long ms = dos::ClockMs();
    long long now = (long long)time(nullptr);
    for (ULONG i = iStart; i <= iLast; ++i) {
        // An index in range but without a case below reports 0.
        ULONG v = 0;
        switch (i) {
        case QSV_MAX_PATH_LENGTH: v = CCHMAXPATH; break;
        case QSV_MAX_TEXT_SESSIONS: v = 16; break;
        case QSV_MAX_PM_SESSIONS: v = 16; break;
        case QSV_MAX_VDM_SESSIONS: v = 0; break;
        case QSV_BOOT_DRIVE: v = (ULONG)(dos::Config().BootDrive() - 'A' + 1); break;
        case QSV_DYN_PRI_VARIATION: v = 1; break;
        case QSV_MAX_WAIT: v = 3; break;
        case QSV_MIN_SLICE: v = 32; break;
        case QSV_MAX_SLICE: v = 248; break;
        case QSV_PAGE_SIZE: v = 4096; break;
        case QSV_VERSION_MAJOR: v = 20; break;
        case QSV_VERSION_MINOR: v = 40; break;
        case QSV_VERSION_REVISION: v = 0; break;
        case QSV_MS_COUNT: v = (ULONG)ms; break;
        case QSV_TIME_LOW: v = (ULONG)now; break;
        case QSV_TIME_HIGH: v = (ULONG)((unsigned long long)now >> 32); break;
        case QSV_TOTPHYSMEM: v = clampMem(si.totalram * unit); break;
        case QSV_TOTRESMEM: v = 0; break;
        case QSV_TOTAVAILMEM: v = clampMem((si.freeram + si.bufferram) * unit); break;
        case QSV_MAXPRMEM: v = clampMem((si.freeram + si.bufferram) * unit); break;
        case QSV_MAXSHMEM: v = clampMem((si.freeram + si.bufferram) * unit); break;
        case QSV_TIMER_INTERVAL: v = 310; break;  // tenths of a millisecond
        case QSV_MAX_COMP_LENGTH: v = CCHMAXPATHCOMP - 1; break;
        case QSV_FOREGROUND_FS_SESSION: v = 1; break;
        case QSV_FOREGROUND_PROCESS: v = (ULONG)getpid(); break;
        // hardware_concurrency may return 0 when the count is unknown; the program then sees 1.
        case QSV_NUMPROCESSORS: v = (ULONG)std::max(1u, std::thread::hardware_concurrency()); break;
        }
        std::memcpy((BYTE *)pBuf + (i - iStart) * sizeof(ULONG), &v, sizeof v);
    }
    return NO_ERROR;
}

APIRET DosGetDateTime(PDATETIME pdt)
{
    DOS_INJECT("DosGetDateTime");
    if (!pdt)
        return ERROR_INVALID_PARAMETER;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt;
    localtime_r(&ts.tv_sec, &lt);
    DATETIME dt{};
    dt.hours = (UCHAR)lt.tm_hour;
    dt.minutes = (UCHAR)lt.tm_min;
    dt.seconds = (UCHAR)lt.tm_sec;
    // Nanoseconds become 0..99: 987654321 gives 98.
    dt.hundredths = (UCHAR)(ts.tv_nsec / 10000000);
    dt.day = (UCHAR)lt.tm_mday;
    dt.month = (UCHAR)(lt.tm_mon + 1);
    dt.year = (USHORT)(lt.tm_year + 1900);
    // tm_gmtoff is seconds east of UTC, while this field counts minutes west: UTC+1 turns 3600
    // into -60.
    dt.timezone = (SHORT)(-lt.tm_gmtoff / 60);
    dt.weekday = (UCHAR)lt.tm_wday;
    std::memcpy(pdt, &dt, sizeof dt);
    return NO_ERROR;
}

APIRET DosError(ULONG error)
{
    return error <= (FERR_ENABLEHARDERR | FERR_DISABLEEXCEPTION) ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

APIRET DosSleep(ULONG msec)
{
    // Has to precede the sleep: once blocked, this thread can do nothing more until the time is
    // up. It runs for msec 0 as well.
    dos::BeforePause();
    dos::ClockSleep(msec);
    return NO_ERROR;
}

APIRET DosBeep(ULONG frequency, ULONG duration)
{
    // No speaker: a terminal bell when there is a terminal, nothing else, and
    // no wait, so a job does not stall for the length of the tone.
    if (frequency < 0x25 || frequency > 0x7FFF)
        return 395;  // ERROR_INVALID_FREQUENCY
    // Keeps bell characters out of a redirected stderr.
    if (isatty(2)) {
        ssize_t ignored = ::write(2, "\a", 1);
        (void)ignored;
    }
    return NO_ERROR;
}

namespace dos {
namespace {

// Carries an EXIT_THREAD request up through the thread's frames, so destructors on the way run.
struct ThreadExit {
    ULONG result;
};

std::mutex g_threadMutex;
std::condition_variable g_threadEnded;
// The key alone counts: a TID is present from just before its thread starts until Finish erases
// it.
std::map<TID, bool> g_running;  // TID -> still running
TID g_nextTid = 2;              // 1 is the main thread, as on OS/2
// Set by the wrapper in DosCreateThread; stays false in the main thread and in threads started
// elsewhere.
thread_local bool t_ours = false;

// Wakes every waiter, because each may be waiting for a different TID and has to test its own
// condition again.
void Finish(TID tid)
{
    std::lock_guard<std::mutex> lock(g_threadMutex);
    g_running.erase(tid);
    g_threadEnded.notify_all();
}

}  // namespace
}  // namespace dos

APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG_PTR param, ULONG flag, ULONG cbStack)
{
    DOS_INJECT("DosCreateThread");
    if (!ptid || !pfn)
        return ERROR_INVALID_PARAMETER;
    if (flag & CREATE_SUSPENDED)
        return ERROR_INVALID_PARAMETER;  // no DosResumeThread here
    TID tid;
    {
        std::lock_guard<std::mutex> lock(dos::g_threadMutex);
        do {
            // After the counter wraps, TIDs still in use are skipped. It restarts at 2, since 0
            // means any thread to DosWaitThread.
            tid = dos::g_nextTid++;
            if (dos::g_nextTid == 0)
                dos::g_nextTid = 2;
        } while (dos::g_running.count(tid));
        // Entered before the thread starts: a thread that ended at once would otherwise call
        // Finish too early, and its entry would then stay for good.
        dos::g_running[tid] = true;
    }
    try {
        std::thread([tid, pfn, param] {
            dos::t_ours = true;
            try {
                // ThreadExit counts as a normal end. Any other exception leaving pfn reaches
                // std::terminate and ends the process.
                pfn(param);
            } catch (const dos::ThreadExit &) {
            }
            dos::Finish(tid);
        }).detach();
    } catch (...) {
        // No thread was started, so nobody else would remove the entry, and a wait for any thread
        // could hang on it.
        dos::Finish(tid);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *ptid = tid;
    return NO_ERROR;
}

APIRET DosWaitThread(PTID ptid, ULONG option)
{
    if (!ptid || option > DCWW_NOWAIT)
        return ERROR_INVALID_PARAMETER;
    std::unique_lock<std::mutex> lock(dos::g_threadMutex);
    TID want = *ptid;
    // A thread that has already ended gets this answer too, as Finish leaves no trace of it.
    if (want != 0 && !dos::g_running.count(want))
        return ERROR_INVALID_THREADID;
    if (want == 0 && dos::g_running.empty())
        return ERROR_INVALID_THREADID;
    // At this point a wanted thread is known to be running, so a call that may not block has just
    // one answer.
    if (option == DCWW_NOWAIT)
        return ERROR_THREAD_NOT_TERMINATED;
    if (want != 0) {
        dos::g_threadEnded.wait(lock, [&] { return !dos::g_running.count(want); });
        return NO_ERROR;
    }
    // Waits for any thread that is running now; later ones do not count. With 2 and 3 running, if
    // 4 starts and 3 ends, the result is 3. If several ended before the wake-up, the lowest TID is
    // reported.
    std::map<TID, bool> before = dos::g_running;
    TID ended = 0;
    dos::g_threadEnded.wait(lock, [&] {
        for (auto &[tid, running] : before)
            if (!dos::g_running.count(tid)) {
                ended = tid;
                return true;
            }
        return false;
    });
    *ptid = ended;
    return NO_ERROR;
}

void DosExit(ULONG action, ULONG result)
{
    // From a thread not created here, EXIT_THREAD falls through and ends the whole process, since
    // no wrapper is there to catch the exception.
    if (action == EXIT_THREAD && dos::t_ours)
        throw dos::ThreadExit{result};
    std::fflush(nullptr);
    std::exit((int)result);
}
