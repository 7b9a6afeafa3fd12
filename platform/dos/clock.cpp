// The monotonic clock behind DosQuerySysInfo(QSV_MS_COUNT) and DosSleep.  A
// test may put a clock of its own here, so that a timing rule of the
// program (the scanner's reset time) is checked without waiting.
#include "dos/dos_test.h"
#include "dos/pause.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex mtxClock;
std::function<unsigned long long()> fnNow;
std::function<void(ULONG)> fnSleep;
std::function<void()> fnBeforePause;

}  // namespace

namespace dos {

unsigned long long ClockMs()
{
    std::function<unsigned long long()> now;
    {
        std::lock_guard<std::mutex> lock(mtxClock);
        now = fnNow;
    }
    if (now)
        return now();
    return (unsigned long long)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetBeforePause(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(mtxClock);
    fnBeforePause = std::move(fn);
}

void BeforePause()
{
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(mtxClock);
        fn = fnBeforePause;
    }
    if (fn)
        fn();
}

void ClockSleep(ULONG msec)
{
    std::function<void(ULONG)> sleep;
    {
        std::lock_guard<std::mutex> lock(mtxClock);
        sleep = fnSleep;
    }
    if (sleep)
        sleep(msec);
    else if (msec == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(msec));
}

namespace test {

void SetClock(std::function<unsigned long long()> now, std::function<void(ULONG)> sleep)
{
    std::lock_guard<std::mutex> lock(mtxClock);
    fnNow = std::move(now);
    fnSleep = std::move(sleep);
}

}  // namespace test
}  // namespace dos
