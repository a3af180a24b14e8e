// Multimedia timers: periodic and one-shot callbacks on a real-time thread, or
// on the thread that advances the virtual clock.
//
// Invariants:
//  1. A timer lives in one of kMaxTimers slots. Its state word packs the timer
//     id and a phase: free (0), arming (the setter fills the slot), armed, killed.
//     Every phase change is a compare-and-swap on the whole word, so a stale id
//     can never change a slot that was reused for another timer.
//  2. A slot's settings are written only while it is arming and published by the
//     release store that arms it; they are atomics because the timer thread may
//     glance at a slot that is being reused, and then ignores what it read.
//  3. The thread that runs a callback first stores its token in the slot's
//     runner word, then checks that the slot is still armed with the same id
//     (both sequentially consistent). A killer first marks the slot killed, then
//     reads the runner word: so either the runner sees the kill and skips the
//     callback, or the killer sees the runner and waits for it to finish.
//  4. After a callback the runner frees a killed or one-shot slot; a killer that
//     waited frees a killed slot itself; a kill from inside the callback leaves
//     the freeing to the runner, so it never waits for itself.
//
// The real-time thread sleeps with clock_nanosleep on absolute CLOCK_MONOTONIC
// deadlines (due times advance by exactly one period, so there is no drift),
// never longer than kMaxNapNs so that a timer set meanwhile is seen promptly,
// and waits on a condition variable while no timer is set.

#include "platform/midi_clock.h"
#include "platform/midi_output_form.h"
#include "platform/midi_timer.h"
#include "platform/mmsystem.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>

namespace platform {
namespace mm {
namespace {

constexpr std::size_t kMaxTimers = 32;
constexpr std::uint64_t kNsPerMs = 1'000'000;
constexpr std::uint64_t kMaxNapNs = 2 * kNsPerMs;
// A periodic timer that fell this many periods behind (a stalled machine) skips
// the missed periods instead of firing them in a burst.
constexpr std::uint64_t kMaxCatchUpPeriods = 50;

enum Phase : std::uint64_t { kFree = 0, kArming = 1, kArmed = 2, kKilled = 3 };

constexpr std::uint64_t StateOf(UINT id, Phase phase) {
    return (std::uint64_t{id} << 8) | phase;
}
constexpr Phase PhaseOf(std::uint64_t state) {
    return static_cast<Phase>(state & 0xFF);
}
constexpr UINT IdOf(std::uint64_t state) {
    return static_cast<UINT>(state >> 8);
}

struct TimerSlot {
    std::atomic<std::uint64_t> state{kFree}; // any thread, by compare-and-swap (invariant 1)
    std::atomic<std::uint64_t> runner{0};    // token of the thread inside the callback, 0 = none
    // Settings (invariant 2): written by timeSetEvent while arming.
    std::atomic<LPTIMECALLBACK> callback{nullptr};
    std::atomic<DWORD_PTR> user{0};
    std::atomic<std::uint64_t> periodNs{0}; // 0 for a one-shot timer
    std::atomic<bool> onVirtualClock{false};
    // Next due time in clock nanoseconds: set while arming, then moved only by the
    // thread that runs the slot's callbacks.
    std::atomic<std::uint64_t> dueNs{0};
};

std::array<TimerSlot, kMaxTimers> gSlots;
std::atomic<UINT> gLastId{0}; // any thread: ids handed out so far

// Every thread that runs or kills timers gets a distinct nonzero token.
std::atomic<std::uint64_t> gNextToken{1};
std::uint64_t MyToken() {
    thread_local const std::uint64_t token = gNextToken.fetch_add(1);
    return token;
}

// The real-time thread. gThreadLock guards starting and stopping it (program
// thread); gWakeLock/gWakeCv let it sleep while no timer is set.
std::mutex gThreadLock;
std::thread gThread;                       // guarded by gThreadLock
std::atomic<bool> gQuit{false};            // program thread writes, timer thread reads
std::atomic<std::uint64_t> gGeneration{0}; // bumped by every timeSetEvent on the real clock
std::mutex gWakeLock;
std::condition_variable gWakeCv;

thread_local bool tAdvancing = false; // this thread is inside AdvanceVirtualClock

UINT NewId() {
    for (;;) {
        const UINT id = gLastId.fetch_add(1) + 1;
        if (id == 0 || id > 0x00FFFFFFu) {
            gLastId.store(0); // keep ids in 24 bits so they pack with a phase
            continue;
        }
        bool inUse = false;
        for (const TimerSlot& slot : gSlots) {
            if (IdOf(slot.state.load()) == id) {
                inUse = true;
            }
        }
        if (!inUse) {
            return id;
        }
    }
}

// Runs one callback of the slot if it is still armed with `id` (invariant 3),
// then reschedules or frees it (invariant 4).
void Fire(TimerSlot& slot, UINT id, std::uint64_t nowNs) {
    slot.runner.store(MyToken());
    if (slot.state.load() != StateOf(id, kArmed)) {
        slot.runner.store(0);
        return;
    }
    const LPTIMECALLBACK callback = slot.callback.load(std::memory_order_relaxed);
    const DWORD_PTR user = slot.user.load(std::memory_order_relaxed);
    const std::uint64_t period = slot.periodNs.load(std::memory_order_relaxed);
    callback(id, 0, user, 0, 0);

    std::uint64_t armed = StateOf(id, kArmed);
    if (period != 0) {
        std::uint64_t due = slot.dueNs.load(std::memory_order_relaxed) + period;
        if (due + kMaxCatchUpPeriods * period < nowNs) {
            due = nowNs + period;
        }
        slot.dueNs.store(due, std::memory_order_relaxed);
    } else {
        slot.state.compare_exchange_strong(armed, kFree);
    }
    std::uint64_t killed = StateOf(id, kKilled);
    slot.state.compare_exchange_strong(killed, kFree);
    slot.runner.store(0);
}

// The armed slot on the given clock with the earliest (due, id), if any.
TimerSlot* EarliestArmed(bool onVirtualClock, std::uint64_t* dueNs, UINT* id) {
    TimerSlot* best = nullptr;
    for (TimerSlot& slot : gSlots) {
        const std::uint64_t state = slot.state.load(std::memory_order_acquire);
        if (PhaseOf(state) != kArmed ||
            slot.onVirtualClock.load(std::memory_order_relaxed) != onVirtualClock) {
            continue;
        }
        const std::uint64_t due = slot.dueNs.load(std::memory_order_relaxed);
        if (best == nullptr || due < *dueNs || (due == *dueNs && IdOf(state) < *id)) {
            best = &slot;
            *dueNs = due;
            *id = IdOf(state);
        }
    }
    return best;
}

void TryRealTimePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    // Without the right to real-time scheduling the thread keeps its normal
    // priority; timing is then only as good as the ordinary scheduler allows.
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void SleepUntil(std::uint64_t clockNs) {
    const std::uint64_t target = MonotonicFromRealNs(clockNs);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(target / 1'000'000'000u);
    ts.tv_nsec = static_cast<long>(target % 1'000'000'000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void TimerThreadMain() {
    TryRealTimePriority();
    while (!gQuit.load()) {
        const std::uint64_t seen = gGeneration.load();
        for (;;) {
            std::uint64_t due = 0;
            UINT id = 0;
            TimerSlot* slot = EarliestArmed(false, &due, &id);
            const std::uint64_t now = RealNowNs();
            if (slot == nullptr || due > now || gQuit.load()) {
                break;
            }
            Fire(*slot, id, now);
        }
        std::uint64_t next = 0;
        UINT id = 0;
        if (EarliestArmed(false, &next, &id) == nullptr) {
            std::unique_lock lock(gWakeLock);
            gWakeCv.wait(lock, [&] { return gQuit.load() || gGeneration.load() != seen; });
            continue;
        }
        const std::uint64_t cap = RealNowNs() + kMaxNapNs;
        SleepUntil(next < cap ? next : cap);
    }
}

void WakeTimerThread() {
    gGeneration.fetch_add(1);
    { std::lock_guard lock(gWakeLock); }
    gWakeCv.notify_one();
}

bool EnsureTimerThread() {
    std::lock_guard lock(gThreadLock);
    if (!gThread.joinable()) {
        gQuit.store(false);
        try {
            gThread = std::thread(TimerThreadMain);
        } catch (const std::system_error&) {
            return false; // no thread to be had: the timer is refused
        }
    }
    return true;
}

MMRESULT Kill(UINT id) {
    for (TimerSlot& slot : gSlots) {
        std::uint64_t armed = StateOf(id, kArmed);
        if (!slot.state.compare_exchange_strong(armed, StateOf(id, kKilled))) {
            continue;
        }
        if (slot.runner.load() == MyToken()) {
            return MMSYSERR_NOERROR; // inside its own callback: the runner frees it
        }
        while (slot.state.load() == StateOf(id, kKilled) && slot.runner.load() != 0) {
            std::this_thread::yield();
        }
        std::uint64_t killed = StateOf(id, kKilled);
        slot.state.compare_exchange_strong(killed, kFree);
        return MMSYSERR_NOERROR;
    }
    return MMSYSERR_INVALPARAM;
}

} // namespace

void KillAllTimers() {
    for (TimerSlot& slot : gSlots) {
        const std::uint64_t state = slot.state.load();
        if (PhaseOf(state) == kArmed) {
            Kill(IdOf(state));
        }
    }
}

void StopTimerService() {
    KillAllTimers();
    std::lock_guard lock(gThreadLock);
    if (gThread.joinable()) {
        gQuit.store(true);
        WakeTimerThread();
        gThread.join();
    }
}

void AdvanceVirtualTimers(std::uint64_t targetMs) {
    if (tAdvancing) {
        return; // a callback may not advance the clock it is running on
    }
    tAdvancing = true;
    const std::uint64_t targetNs = targetMs * kNsPerMs;
    for (;;) {
        std::uint64_t due = 0;
        UINT id = 0;
        TimerSlot* slot = EarliestArmed(true, &due, &id);
        if (slot == nullptr || due > targetNs) {
            break;
        }
        const std::uint64_t dueMs = due / kNsPerMs;
        if (dueMs > VirtualNowMs()) {
            NotifyVirtualClockListener(dueMs); // sound up to the callback's moment first
            SetVirtualNowMs(dueMs);
        }
        Fire(*slot, id, due);
    }
    NotifyVirtualClockListener(targetMs);
    SetVirtualNowMs(targetMs);
    tAdvancing = false;
}

} // namespace mm

UINT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags) {
    (void)resolutionMs; // the service is as precise as it can be for every timer
    if (callback == nullptr || delayMs == 0) {
        return 0;
    }
    using namespace mm;
    EnsureMultimediaStarted();
    const UINT id = NewId();
    for (TimerSlot& slot : gSlots) {
        std::uint64_t expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, StateOf(id, kArming))) {
            continue;
        }
        const bool onVirtual = VirtualClockOn();
        slot.callback.store(callback, std::memory_order_relaxed);
        slot.user.store(user, std::memory_order_relaxed);
        slot.periodNs.store((flags & TIME_PERIODIC) != 0 ? std::uint64_t{delayMs} * kNsPerMs : 0,
                            std::memory_order_relaxed);
        slot.onVirtualClock.store(onVirtual, std::memory_order_relaxed);
        slot.dueNs.store(ClockNowNs() + std::uint64_t{delayMs} * kNsPerMs,
                         std::memory_order_relaxed);
        if (!onVirtual && !EnsureTimerThread()) {
            slot.state.store(kFree);
            return 0;
        }
        slot.state.store(StateOf(id, kArmed), std::memory_order_release);
        if (!onVirtual) {
            WakeTimerThread();
        }
        return id;
    }
    return 0;
}

MMRESULT timeKillEvent(UINT timerId) {
    if (timerId == 0) {
        return MMSYSERR_INVALPARAM;
    }
    return mm::Kill(timerId);
}

DWORD timeGetTime() {
    return static_cast<DWORD>(mm::ClockNowNs() / mm::kNsPerMs);
}

MMRESULT timeBeginPeriod(UINT periodMs) {
    return periodMs >= 1 && periodMs <= 1000 ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT timeEndPeriod(UINT periodMs) {
    return periodMs >= 1 && periodMs <= 1000 ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

} // namespace platform
