#pragma once
// Movable, discardable memory blocks with lock counts and a discard notification,
// the memory the suite's page caches are built on.
//
// A block is reached through its handle; its address is valid only while it is
// locked. An unlocked discardable block may be discarded at any time memory runs
// short: its contents are thrown away but the handle stays valid, GlobalFlags
// shows GMEM_DISCARDED, and GlobalReAlloc gives it memory again. Before a
// GMEM_NOTIFY block is discarded the program's notification procedure is called
// with its handle; when that returns 0 the block is kept. A locked block is never
// discarded.
//
// Who decides a discard matters: the memory manager's own discards (making room
// in GlobalAlloc/GlobalReAlloc, GlobalCompact, DiscardBlockNow) ask the
// notification procedure first. A discard the owner asks for (GlobalDiscard,
// GlobalReAlloc(block, 0, GMEM_MOVEABLE)) does not: the owner already knows.
//
// A memory budget stands in for the old machine's limited memory: an allocation
// that would take the blocks in use over the budget first discards unlocked
// discardable blocks, least recently locked first, and fails when that is not
// enough. When even discarding every candidate could not make room, nothing is
// discarded.
//
// Handles are small nonzero numbers; a freed handle is not handed out again
// until its slot has been reused 32768 times, so a stale handle is reported as
// invalid rather than reaching another block. At most 65535 blocks live at once.
//
// Threads: the program thread only; there is no locking. The notification
// procedure runs synchronously inside GlobalAlloc/GlobalReAlloc/GlobalCompact/
// DiscardBlockNow and may lock, unlock and query the block it is given, but must
// not allocate: while it runs, GlobalAlloc returns 0, a GlobalReAlloc that needs
// memory returns 0, GlobalCompact discards nothing and DiscardBlockNow returns
// false.

#include "platform/win_types.h"

#include <cstddef>

namespace platform {

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_MODIFY = 0x0080;
inline constexpr UINT GMEM_DISCARDABLE = 0x0100;
inline constexpr UINT GMEM_NOTIFY = 0x4000;
// GlobalFlags: the lock count is the low byte; these bits mark the state.
// (GMEM_DISCARDED has the same value as GMEM_NOTIFY; GlobalFlags never reports
// the notify flag, so the bit always means "discarded" there.)
inline constexpr UINT GMEM_DISCARDED = 0x4000;
inline constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
// What GlobalFlags returns for a handle that is not a block.
inline constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

// Returns a new block of `bytes`, or 0 when the budget cannot make room.
// 0 bytes with GMEM_MOVEABLE gives a block that starts discarded; 0 bytes
// without it fails. GMEM_DISCARDABLE needs GMEM_MOVEABLE (a fixed block is never
// discarded); GMEM_NOTIFY only matters for a discardable block.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// Locks the block and returns its address; nullptr for a discarded or unknown
// block. Locks nest up to 255; a 256th lock returns nullptr and changes nothing.
void* GlobalLock(HGLOBAL block);
// Drops one lock; returns nonzero while the block stays locked, 0 when it is now
// unlocked, was not locked (nothing changes) or is unknown.
BOOL GlobalUnlock(HGLOBAL block);
// Lock count in the low byte, plus GMEM_DISCARDABLE and GMEM_DISCARDED;
// GMEM_INVALID_HANDLE for an unknown handle.
UINT GlobalFlags(HGLOBAL block);
// Size in bytes; 0 for a discarded or unknown block.
DWORD GlobalSize(HGLOBAL block);
// Resizes (bytes > 0) or discards (bytes 0 with GMEM_MOVEABLE, without asking
// the notification procedure) the block. With GMEM_MODIFY only the discardable
// flag changes, set from GMEM_DISCARDABLE in `flags`. A discarded block gets new
// memory. Grown bytes are zeroed when the block was allocated with GMEM_ZEROINIT
// or `flags` has it. A locked or fixed block grows only in place unless `flags`
// has GMEM_MOVEABLE (then its address changes under the lock holder). A locked
// block cannot be discarded. Returns the handle, or 0 on failure (the block is
// then unchanged).
HGLOBAL GlobalReAlloc(HGLOBAL block, DWORD bytes, UINT flags);
// The owner discards an unlocked moveable block now, without notification (as
// GlobalReAlloc(block, 0, GMEM_MOVEABLE)); returns the handle, or 0 when the block
// is locked, fixed or unknown.
HGLOBAL GlobalDiscard(HGLOBAL block);
// Frees the block; returns 0 on success, the handle when it was not a block or is
// still locked (a locked block is not freed).
HGLOBAL GlobalFree(HGLOBAL block);

// The program's discard notification procedure: 1 lets the block go, 0 keeps it.
// A block the procedure leaves locked is kept whatever it returns.
using GNOTIFYPROC = BOOL (*)(HGLOBAL block);
// Installs the procedure (nullptr removes it). One per program, as before.
// Without a procedure, GMEM_NOTIFY blocks are discarded without asking.
void GlobalNotify(GNOTIFYPROC proc);

// Discards every unlocked discardable block it may (with notification) until
// `minFree` bytes are free within the budget; returns the largest block that
// could now be allocated (budget minus bytes in use, 0 when over budget).
DWORD GlobalCompact(DWORD minFree);

// ---- Budget and test hooks -----------------------------------------------------

// Default budget, overridable with $SONAVEL_GLOBALMEM_BUDGET (decimal bytes, read
// once at first use; a value that is not a positive number is ignored).
inline constexpr std::size_t kDefaultGlobalBudget = 64u * 1024u * 1024u;
// A budget below what is in use discards nothing now; the next allocation does.
void SetGlobalMemoryBudget(std::size_t bytes);
std::size_t GlobalMemoryBudget();
// Bytes held by blocks that are not discarded.
std::size_t GlobalMemoryInUse();
// Number of live handles.
std::size_t GlobalBlockCount();

enum class GlobalOp { Alloc, ReAlloc, Lock };
// Makes the next `count` calls of `op` fail, after `skip` calls went through.
// Only calls that would otherwise do their work count: a call that fails on its
// own (unknown handle, discarded block, full lock count, bad flags) neither
// consumes a fault nor counts as skipped. A faulted Alloc or ReAlloc discards
// nothing. GlobalDiscard is not a ReAlloc here. A count of 0 clears `op`.
void FailNextGlobal(GlobalOp op, int count, int skip = 0);
void ClearGlobalFaults();

// Discards the block now as the memory manager would on its own (notification
// first; a locked or non-discardable block, or a refusal, keeps it). Returns true
// if the block is discarded afterwards (also when it already was).
bool DiscardBlockNow(HGLOBAL block);

// Frees every block and removes the procedure, the faults and any budget set with
// SetGlobalMemoryBudget (tests). Handles from before stay invalid.
void ResetGlobalMemory();

} // namespace platform
