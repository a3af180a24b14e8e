#pragma once
// A small shared-memory segment, one per user, through which the suite's running
// programs share what the old system shared through one loaded library: the
// window-handle table, registered message names, and (later) the MIDI driver's
// rights holder and use counts.
//
// The segment is created zeroed by the first program and mapped by the others.
// Fields are lock-free atomics, or changed under SharedLock (a lock on a file
// beside the segment, released by the kernel if its holder dies).
//
// Its name is /sonavel-shared-<uid>, or $SONAVEL_SHARED_NAME when that is set (tests use
// it to get a segment of their own). A segment that is not ours (wrong owner,
// size, access or version) is never trusted: the program then runs on a
// process-local segment and simply does not see the suite's other programs.

#include "platform/win_types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

inline constexpr std::size_t kSharedWindowSlots = 65536;
inline constexpr std::size_t kSharedMessageNames = 1024;
inline constexpr std::size_t kSharedMessageNameLength = 64;
inline constexpr std::size_t kSharedDriverBytes = 4096;

struct SharedSegment {
    // Set once by whoever creates the segment, under SharedLock; read-only after.
    std::uint32_t magic;
    std::uint32_t version;
    // Owner process id of each window handle (index = handle); 0 = free.
    // Any process: compare-exchange to take a free or dead owner's slot, and to
    // give back its own. Never changed under a lock.
    std::atomic<std::uint32_t> windowOwner[kSharedWindowSlots];
    // Where the next handle search starts (a hint; any process, relaxed).
    std::atomic<std::uint32_t> nextWindow;
    // Registered message names; index i is message 0xC000 + i, NUL-terminated,
    // spelled as first registered. Read and written only under SharedLock.
    std::uint32_t messageCount;
    char messageName[kSharedMessageNames][kSharedMessageNameLength];
    // Reserved for the drivers' shared state (rights holder, running flags, use counts).
    alignas(64) unsigned char driver[kSharedDriverBytes];
};

// The segment lives in memory shared between processes: its atomics must not
// depend on a lock inside one process, and its layout must be plain.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::is_standard_layout_v<SharedSegment>);

// Maps the segment (creating it on first use); nullptr if shared memory is not
// available, in which case callers fall back to a process-local segment. Maps
// once per process; later calls return the same answer.
SharedSegment* MapSharedSegment();

// The mapped segment, or (when MapSharedSegment gives nullptr) a zeroed
// process-local one, so the program still runs on its own. Never null.
// Call it before taking a SharedLock: the first call takes the lock itself.
SharedSegment& GetSharedSegment();

// The segment's shared-memory name: $SONAVEL_SHARED_NAME or "/sonavel-shared-<uid>".
std::string SharedSegmentName();
// The lock file that SharedLock uses for the segment called `segmentName`: in
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
std::string SharedLockPath(std::string_view segmentName);

// True when process `pid` is still running (a zombie still counts until reaped).
bool ProcessAlive(std::uint32_t pid);

// Exclusive lock across the suite's processes, for the rare multi-step changes.
// Also excludes the other threads of this process (even when the lock file cannot
// be opened). Not reentrant: do not nest two on one thread.
class SharedLock {
public:
    SharedLock();
    ~SharedLock();
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    int fd_ = -1; // the lock file, flocked; -1 when it could not be opened
};

} // namespace platform
