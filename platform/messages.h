#pragma once
// Windows and the messages between them: the 16-bit window handles the suite
// passes around (the driver's rights holder, the owner of a message box, the
// clipboard owner), registered message numbers, and posting a message from any
// thread to be delivered in order on the program's thread.
//
// A "window" here is a handle with a parent, a class name, a caption and a
// procedure. The Qt views create one for each of their top-level windows and
// dialogs; headless logic and tests create them directly.
//
// Threads: RegisterWindowMessage and PostMessage may be called from any thread
// (PostMessage does not allocate and never waits for the program: it only takes
// a short lock around a fixed ring of queue slots). Everything else belongs to
// the program thread: the thread that created the first window, or called
// PumpMessages first (checked in debug builds).
//
// Windows of other programs are known only through the shared handle table:
// messages go to this program's own windows.

#include "platform/win_types.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr UINT WM_USER = 0x0400;
// First number RegisterWindowMessage hands out.
inline constexpr UINT kFirstRegisteredMessage = 0xC000;
// Messages that can wait in the queue at once; PostMessage fails beyond that.
inline constexpr std::size_t kPostQueueCapacity = 4096;
// PumpMessages takes at most this many messages from the queue per call.
inline constexpr std::size_t kPumpLimit = 2 * kPostQueueCapacity;

// Returns the number registered for `name` (matched without regard to case),
// registering it on first use: the same name always gives the same number, also
// in the suite's other running programs. 0 when the table is full or the name is
// empty, 64 characters or longer, or holds a NUL. Case is folded for ASCII
// letters only. Takes a lock shared with the other programs on the first call
// for a name; later calls for it are answered from this process's cache.
UINT RegisterWindowMessage(std::string_view name);

using WNDPROC = std::function<LRESULT(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;

struct WindowInfo {
    HWND parent = 0;       // 0 for a top-level window
    std::string className; // "SV30REEL", "SV30COMP", "K3Dialog", ...
    std::string caption;
    WNDPROC proc; // may be empty: messages are then dropped (result 0)
};

// Creates a window handle, unique among the suite's running programs and never 0
// or HWND_BROADCAST. Returns 0 when every handle is taken, or when info.parent is
// not a window of this program. A handle held by a program that has ended is
// taken back. The handles are given back when the program exits normally.
HWND CreateWindowHandle(WindowInfo info);
// Forgets the window and drops its queued messages. Its children are destroyed
// too. A procedure may destroy its own window while it runs.
void DestroyWindowHandle(HWND window);
bool IsWindow(HWND window);
HWND GetParent(HWND window);
std::string GetWindowText(HWND window);
void SetWindowText(HWND window, std::string_view caption);
std::string GetClassName(HWND window);
void SetWindowProc(HWND window, WNDPROC proc);
// Walks up the parents to the top-level window (the window itself if it has none).
HWND GetTopLevelWindow(HWND window);

// Calls the window's procedure now, on the program thread; 0 for an unknown window.
// HWND_BROADCAST calls every top-level window's procedure in turn and returns 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues the message for the window, or for every top-level window of this
// program when window is HWND_BROADCAST. Messages are delivered by PumpMessages
// in the order they were posted. Returns 0 for an unknown window or a full queue.
//
// A broadcast is addressed when it is delivered, not when it is posted: it
// reaches the top-level windows that exist as its delivery starts (so a window
// created after the post still gets it, one destroyed meanwhile does not). A
// message to one window is dropped if that window is destroyed before delivery.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers queued messages in post order, including ones posted while
// delivering, until the queue is empty or kPumpLimit messages were taken (so a
// message that reposts itself cannot spin forever: each repost calls the wakeup
// again, and the next pump goes on). Returns the number of messages delivered;
// a broadcast counts once. A procedure may call PumpMessages itself (a modal loop).
int PumpMessages();

// Called from the posting thread after each successful post, outside the queue
// lock, so an event loop can schedule a PumpMessages on the program thread. Must
// not block. An empty function removes the hook.
void SetPostWakeup(std::function<void()> wakeup);

// Destroys every window of this program, empties the queue and forgets the
// program thread (tests). The wakeup hook is kept.
void ResetWindows();

} // namespace platform
