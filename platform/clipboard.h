#pragma once
// The system clipboard as the suite uses it: one owner at a time, known by its
// window class, formats announced with delayed rendering and rendered by the
// owner when somebody asks for them, and the owner told when it loses the
// clipboard (another program emptied it) or must render everything because it
// ends while owning it.
//
// Two implementations:
//   - LocalClipboard: in-process, used by tests and headless tools. Two editors
//     (or two owners standing for them) in one process share it.
//   - the QClipboard-backed one (clipboard_qt.cpp, MakeQtClipboard), which a Qt
//     program installs with InstallClipboard. Across processes a format travels
//     as our own MIME type kClipboardMimeType, carrying the owner's window class
//     in front of the format's bytes (see EncodeClipboardEnvelope).
//
// Threads: the program thread only.

#include "platform/win_types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The suite's private clipboard format: the block naming a clipboard file.
inline constexpr UINT CF_DSPTEXT = 0x81;
// What the format is called between processes.
inline constexpr std::string_view kClipboardMimeType = "application/x-sonavel-clipboard";
// Window classes of the two editors, the owners whose blocks are worth reading.
inline constexpr std::string_view kSequencerWindowClass = "SV30REEL";
inline constexpr std::string_view kNotationWindowClass = "SV30COMP";

// The side of a program that puts data on the clipboard: the old owner window's
// WM_RENDERFORMAT, WM_RENDERALLFORMATS and WM_DESTROYCLIPBOARD.
class ClipboardOwner {
public:
    virtual ~ClipboardOwner() = default;
    // The owner window's class ("SV30REEL", "SV30COMP", ...).
    virtual std::string_view windowClass() const = 0;
    // Builds the bytes of a format announced with delayed rendering; nullopt
    // when they cannot be built (nothing is handed over then, and the reader
    // finds no data).
    virtual std::optional<std::vector<std::uint8_t>> renderFormat(UINT format) = 0;
    // Another program emptied the clipboard: the owner no longer owns it.
    virtual void destroyClipboard() = 0;
    // The owner ends while it owns the clipboard.
    virtual void renderAllFormats() = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // OpenClipboard, EmptyClipboard, SetClipboardData(format, no data),
    // CloseClipboard: empties the clipboard, makes `owner` its owner and
    // announces `format` for delayed rendering. A previous owner other than
    // `owner` hears destroyClipboard(); an owner that takes the clipboard again
    // is not told, so it keeps its file. False when the system refuses.
    virtual bool Announce(ClipboardOwner& owner, UINT format) = 0;

    // Empties the clipboard without owning it (what any other program does);
    // the owner, if any, hears destroyClipboard().
    virtual void Empty() = 0;

    // Whether `format` is on the clipboard (announced or rendered).
    virtual bool IsFormatAvailable(UINT format) = 0;
    // The class of the owner's window; "" when nobody owns the clipboard.
    virtual std::string OwnerClass() = 0;
    // The bytes of `format`, rendered by the owner if they were announced only;
    // nullopt when the clipboard holds no such data.
    virtual std::optional<std::vector<std::uint8_t>> GetData(UINT format) = 0;

    // `owner` is about to go away: if it owns the clipboard it hears
    // renderAllFormats(), and the clipboard forgets it either way.
    virtual void OwnerEnds(ClipboardOwner& owner) = 0;

    // Whether `owner` owns the clipboard now.
    virtual bool Owns(const ClipboardOwner& owner) = 0;
};

// The in-process clipboard. Rendered data stays until the clipboard is next
// emptied, as on the old system.
class LocalClipboard final : public Clipboard {
public:
    LocalClipboard() = default;
    ~LocalClipboard() override = default;
    LocalClipboard(const LocalClipboard&) = delete;
    LocalClipboard& operator=(const LocalClipboard&) = delete;

    bool Announce(ClipboardOwner& owner, UINT format) override;
    void Empty() override;
    bool IsFormatAvailable(UINT format) override;
    std::string OwnerClass() override;
    std::optional<std::vector<std::uint8_t>> GetData(UINT format) override;
    void OwnerEnds(ClipboardOwner& owner) override;
    bool Owns(const ClipboardOwner& owner) override { return owner_ == &owner; }

    // Puts `bytes` of `format` on the clipboard for an owner that is not one of
    // ours (a window of class `windowClass` of some other program). The
    // previous owner hears destroyClipboard().
    void SetForeignData(std::string_view windowClass, UINT format, std::vector<std::uint8_t> bytes);

private:
    struct Entry {
        UINT format = 0;
        std::optional<std::vector<std::uint8_t>> bytes; // none: announced, not rendered
    };
    void EmptyFor(const ClipboardOwner* newOwner);

    ClipboardOwner* owner_ = nullptr;
    std::string foreignClass_; // the class when a foreign program owns it
    std::vector<Entry> entries_;
};

// The clipboard program logic uses: the installed one, else a process-wide
// LocalClipboard. The caller keeps ownership of what it installs; nullptr goes
// back to the local one.
void InstallClipboard(Clipboard* clipboard);
Clipboard& SystemClipboard();

// The QClipboard-backed clipboard (clipboard_qt.cpp, library
// sonavel_clipboard_qt). Needs a QGuiApplication; nullptr without one.
std::unique_ptr<Clipboard> MakeQtClipboard();

// What travels under kClipboardMimeType between processes: the owner's window
// class, a zero byte, the 16-bit little-endian format, then the format's bytes.
std::vector<std::uint8_t> EncodeClipboardEnvelope(std::string_view windowClass, UINT format,
                                                  const std::vector<std::uint8_t>& bytes);
struct ClipboardEnvelope {
    std::string windowClass;
    UINT format = 0;
    std::vector<std::uint8_t> bytes;
};
// nullopt for bytes that are not an envelope (no zero within 64 bytes, or
// shorter than the class, zero and format).
std::optional<ClipboardEnvelope> DecodeClipboardEnvelope(const std::vector<std::uint8_t>& data);

// Whether `path` may be opened as a clipboard file named by a clipboard block:
// a name directly inside TempFolder(), formed as GetTempFileName forms names
// ("<prefix>-<pid>-<number>.TMP") with the prefix "RCC" or "CPC", and, if
// something exists there, a regular file of this user (not a link, folder or
// device). A name that fits but names nothing is accepted, so that opening it
// reports the missing file. Anything else named by a block is ignored: the
// block comes from whatever program owns the clipboard.
bool IsClipboardFilePath(std::string_view path);

} // namespace platform
