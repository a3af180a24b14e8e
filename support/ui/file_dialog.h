#pragma once
// The suite's open and save dialogs (template 2) and the two routines that run
// them, GETOPENFILENAME and GETSAVEASFILENAME.
//
// The dialog: "Name of file:" with edit field 202, "Directory is:" with the
// folder shown in 204, the lists "Files" (206) and "Directories" (208), the
// group "Type of file" with the kind buttons 210-213 that the type mask allows,
// and the buttons "&Open" (9), "&Cancel" (2) and "&Help" (8). The save dialog
// is captioned "Save As" and its button 9 reads "&Save" with id 10; it is
// enabled only while the name field holds something.
//
// Open gives back only a file that GETFILETYPE recognises and whose kind the
// type mask offers (message 7 otherwise, and the dialog stays). Save adds the
// checked kind's extension to a plain name and asks message 33 before an
// existing file is replaced (Yes goes on, No returns to the name field, Cancel
// ends the dialog). A name with "*" or "?", one ending in "/", or a folder's
// name lists that folder instead; a folder that cannot be listed gives message
// 6. Help sends 0x429 to the owner window, which opens its help topic.
//
// Folders: the dialogs share one current folder, as the old ones shared the
// process's current directory: it starts as the process's working folder and
// follows the user; the process's own working folder is never changed.
//
// Messages are shown with ERROR_HANDLER over the dialog's own window handle (a
// child of the owner), so the box takes the program's caption. GUI thread only.

#include "platform/win_types.h"
#include "support/ui/k3_controls.h"

#include <string>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace support::ui {

inline constexpr int kFileDialogTemplate = 2;
// Control ids of the dialog.
inline constexpr int kFileNameLabelId = 201;
inline constexpr int kFileNameFieldId = 202;
inline constexpr int kDirectoryLabelId = 203;
inline constexpr int kDirectoryTextId = 204;
inline constexpr int kFilesLabelId = 205;
inline constexpr int kFilesListId = 206;
inline constexpr int kDirectoriesLabelId = 207;
inline constexpr int kDirectoriesListId = 208;
inline constexpr int kKindGroupId = 209;
inline constexpr int kOpenButtonId = 9;
inline constexpr int kSaveButtonId = 10;
inline constexpr int kCancelButtonId = 2;
// Sent to the owner window when Help is pressed.
inline constexpr platform::UINT K3_HELPREQUEST = 0x429;
// Longest name the field takes: a Linux path, not the old 90 characters.
inline constexpr int kFileNameMaxLength = 4095;

enum class FileDialogMode { Open, Save };

class FileDialog : public K3Dialog {
    Q_OBJECT
public:
    // `owner` is the program window the dialog belongs to (0: none). Open lists
    // the shared current folder; Save with a `currentPath` lists that file's
    // folder and shows its name.
    FileDialog(FileDialogMode mode, platform::HWND owner, platform::WORD typeMask,
               int lastKindButton, const std::string& currentPath = {});
    ~FileDialog() override;
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // False when no folder could be listed at the start: the run gives -1.
    bool listed() const { return listed_; }
    // After the dialog ends: the kind chosen (-1 for Cancel) and the full path.
    int chosenKind() const { return chosenKind_; }
    const std::string& chosenPath() const { return chosenPath_; }
    int checkedKindButton() const { return checkedButton_; }
    // The folder listed now.
    const std::string& folder() const { return folder_; }
    // The dialog's own window handle (the owner of its message boxes).
    platform::HWND handle() const { return handle_; }

    // The Open or Save button, as a user presses it.
    void pressAccept();

private:
    void build();
    void checkKind(int buttonId);
    // Lists `folder` with `pattern`; false (nothing changed) when it cannot be read.
    bool relist(const std::string& folder, const std::string& pattern);
    // Lists the folder or pattern a typed name stands for; message 6 and the
    // plain pattern when it cannot.
    void listFromName(const std::string& fullName);
    void failListing(platform::WORD dosError);
    void openChosen();
    void saveChosen();
    void finish(int kind, const std::string& path);
    void fileSelected(QListWidgetItem* item);
    void folderSelected(QListWidgetItem* item);
    void folderEntered(QListWidgetItem* item);
    std::string nameField() const;
    void setNameField(const std::string& name);

    FileDialogMode mode_;
    platform::HWND owner_;
    platform::HWND handle_ = 0;
    platform::WORD typeMask_;
    int checkedButton_;
    bool listed_ = false;
    std::string folder_;
    int chosenKind_ = -1;
    std::string chosenPath_;
    QLineEdit* name_ = nullptr;
    K3Static* directory_ = nullptr;
    QListWidget* files_ = nullptr;
    QListWidget* folders_ = nullptr;
    K3Button* accept_ = nullptr;
};

// The current folder the dialogs start in, a full path. Setting it does not
// touch the process's working folder.
std::string FileDialogFolder();
void SetFileDialogFolder(const std::string& folder);

// Runs the open dialog modally over `owner`: the kind of the chosen file (0, 1,
// 3, 4 or 5) with its full path in `path`, or -1 on Cancel or when no folder
// could be listed. `lastKindButton` (210-213) is checked first and receives the
// button of the chosen file's kind.
int GETOPENFILENAME(platform::HWND owner, platform::WORD typeMask, int& lastKindButton,
                    std::string& path);
// Runs the save dialog: `path` names the current file on entry (may be empty)
// and receives the chosen full path; returns the checked button's kind (1, 3,
// 4 or 5), or -1 on Cancel. `lastKindButton` receives the checked button.
int GETSAVEASFILENAME(platform::HWND owner, platform::WORD typeMask, int& lastKindButton,
                      std::string& path);

} // namespace support::ui
