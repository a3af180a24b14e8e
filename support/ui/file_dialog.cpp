#include "support/ui/file_dialog.h"

#include "platform/files.h"
#include "platform/message_numbers.h"
#include "platform/messages.h"
#include "support/error_handler.h"
#include "support/file_type.h"
#include "support/message_box.h"
#include "support/string_table.h"
#include "support/ui/file_dialog_names.h"
#include "support/ui/qt_message_box.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <system_error>

namespace support::ui {
namespace {

namespace fs = std::filesystem;

constexpr int kSaveAsCaption = 25;
constexpr int kSaveLabel = 26;

std::string& sharedFolder() {
    static std::string folder;
    if (folder.empty()) {
        std::error_code ec;
        const fs::path here = fs::current_path(ec);
        folder = ec ? HomeFolder() : here.string();
    }
    return folder;
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::string FileDialogFolder() {
    return sharedFolder();
}

void SetFileDialogFolder(const std::string& folder) {
    sharedFolder() = ResolveName(folder, sharedFolder());
}

FileDialog::FileDialog(FileDialogMode mode, platform::HWND owner, platform::WORD typeMask,
                       int lastKindButton, const std::string& currentPath)
    : K3Dialog(OwnerWidget(owner), kFileDialogTemplate), mode_(mode), owner_(owner),
      typeMask_(typeMask), checkedButton_(FirstCheckedButton(lastKindButton, typeMask)) {
    const bool saving = mode_ == FileDialogMode::Save;
    setWindowTitle(saving ? fromUtf8(std::string(LoadK3String(kSaveAsCaption)))
                          : QStringLiteral("Choose a File to Open"));
    handle_ = platform::CreateWindowHandle({platform::IsWindow(owner) ? owner : platform::HWND{0},
                                            "K3Dialog",
                                            windowTitle().toStdString(),
                                            {}});
    RegisterOwnerWidget(handle_, this);
    build();

    // Where to start: the current file's folder for Save, else the shared one;
    // a folder that has gone falls back to the home folder and the root.
    std::string start = FileDialogFolder();
    std::string shownName;
    if (saving && !currentPath.empty()) {
        const std::string full = ResolveName(CleanTypedName(currentPath), start);
        if (isFolder(FolderOf(full))) {
            start = FolderOf(full);
            shownName = LastPart(full);
        }
    }
    const std::string pattern = KindPattern(checkedButton_);
    for (const std::string& folder : {start, HomeFolder(), std::string("/")}) {
        if (relist(folder, pattern.empty() ? "*" : pattern)) {
            listed_ = true;
            break;
        }
    }
    if (!shownName.empty()) {
        // A song read from a MIDI file is offered as a song name (reunion.mid
        // shows as reunion.rcd), never under the file it came from.
        setNameField(pattern.empty() ? shownName : NameForKind(shownName, pattern));
    }
}

FileDialog::~FileDialog() {
    RegisterOwnerWidget(handle_, nullptr);
    platform::DestroyWindowHandle(handle_);
}

void FileDialog::build() {
    const bool saving = mode_ == FileDialogMode::Save;
    auto* grid = new QGridLayout(this);

    grid->addWidget(new K3Static(kFileNameLabelId, QStringLiteral("Name of file:"), this), 0, 0);
    name_ = new QLineEdit(this);
    name_->setObjectName(QString::number(kFileNameFieldId));
    name_->setMaxLength(kFileNameMaxLength);
    grid->addWidget(name_, 0, 1, 1, 2);

    grid->addWidget(new K3Static(kDirectoryLabelId, QStringLiteral("Directory is:"), this), 1, 0);
    directory_ = new K3Static(kDirectoryTextId, QString(), this);
    directory_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(directory_, 1, 1, 1, 2);

    grid->addWidget(new K3Static(kFilesLabelId, QStringLiteral("Files"), this), 2, 0, 1, 2);
    grid->addWidget(new K3Static(kDirectoriesLabelId, QStringLiteral("Directories"), this), 2, 2);
    files_ = new QListWidget(this);
    files_->setObjectName(QString::number(kFilesListId));
    folders_ = new QListWidget(this);
    folders_->setObjectName(QString::number(kDirectoriesListId));
    for (QListWidget* list : {files_, folders_}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setMinimumSize(180, 160);
    }
    grid->addWidget(files_, 3, 0, 1, 2);
    grid->addWidget(folders_, 3, 2);

    auto* kinds = new QGroupBox(QStringLiteral("Type of file"), this);
    kinds->setObjectName(QString::number(kKindGroupId));
    auto* kindRow = new QHBoxLayout(kinds);
    for (const KindButton& kind : KindButtons()) {
        auto* button = new K3RadioButton(kind.id, QString::fromLatin1(kind.label), kinds);
        kindRow->addWidget(button);
        button->setVisible(KindButtonShown(kind.id, typeMask_));
        button->setChecked(kind.id == checkedButton_);
        connect(button, &QRadioButton::toggled, this, [this, id = kind.id](bool on) {
            if (on) {
                checkKind(id);
            }
        });
    }
    grid->addWidget(kinds, 4, 0, 1, 3);

    auto* buttons = new QVBoxLayout;
    accept_ = addButton(kOpenButtonId, QStringLiteral("&Open"), false);
    if (saving) {
        accept_->setText(fromUtf8(std::string(LoadK3String(kSaveLabel))));
        accept_->setObjectName(QString::number(kSaveButtonId));
        accept_->setEnabled(false);
        connect(name_, &QLineEdit::textChanged, this,
                [this](const QString& text) { accept_->setEnabled(!text.trimmed().isEmpty()); });
    }
    accept_->setDefault(true);
    connect(accept_, &QPushButton::clicked, this, &FileDialog::pressAccept);
    buttons->addWidget(accept_);
    buttons->addWidget(
        addButton(kCancelButtonId, fromUtf8(std::string(LoadK3String(sid::kCancel)))));
    buttons->addWidget(addButton(kHelpButtonId, fromUtf8(std::string(LoadK3String(sid::kHelp)))));
    buttons->addStretch();
    grid->addLayout(buttons, 0, 3, 5, 1);
    connect(this, &K3Dialog::helpRequested, this, [this] {
        if (platform::IsWindow(owner_)) {
            platform::SendMessage(owner_, K3_HELPREQUEST, 0, 0);
        }
    });

    connect(files_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = files_->selectedItems();
        if (!selected.isEmpty()) {
            fileSelected(selected.front());
        }
    });
    connect(files_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        fileSelected(item);
        pressAccept();
    });
    connect(folders_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = folders_->selectedItems();
        if (!selected.isEmpty()) {
            folderSelected(selected.front());
        }
    });
    connect(folders_, &QListWidget::itemDoubleClicked, this, &FileDialog::folderEntered);
    name_->setFocus();
}

std::string FileDialog::nameField() const {
    return name_->text().toStdString();
}

void FileDialog::setNameField(const std::string& name) {
    name_->setText(fromUtf8(name));
}

void FileDialog::checkKind(int buttonId) {
    checkedButton_ = buttonId;
    relist(folder_, KindPattern(buttonId));
}

bool FileDialog::relist(const std::string& folder, const std::string& pattern) {
    const FolderListing listing = ListFolder(folder, pattern);
    if (!listing.ok) {
        platform::SetLastFileError(listing.dosError);
        return false;
    }
    folder_ = listing.folder;
    SetFileDialogFolder(folder_);
    directory_->setText(fromUtf8(folder_));
    const QSignalBlocker blockFiles(files_);
    const QSignalBlocker blockFolders(folders_);
    files_->clear();
    for (const std::string& file : listing.files) {
        files_->addItem(fromUtf8(file));
    }
    folders_->clear();
    for (const std::string& entry : listing.folders) {
        folders_->addItem(fromUtf8(entry));
    }
    setNameField(pattern);
    return true;
}

void FileDialog::listFromName(const std::string& typed) {
    const std::string full = ResolveName(typed, folder_);
    bool listedNow = false;
    if (EndsAsFolder(typed) || typed.empty() || isFolder(full)) {
        listedNow = relist(full, KindPattern(checkedButton_));
    } else {
        listedNow = relist(FolderOf(full), LastPart(full));
    }
    if (!listedNow) {
        failListing(platform::GetLastFileError());
    }
}

void FileDialog::failListing(platform::WORD dosError) {
    platform::SetLastFileError(dosError);
    ERROR_HANDLER(handle_, msg::kBadFileName, 0);
    relist(folder_, KindPattern(checkedButton_));
    name_->setFocus();
}

void FileDialog::pressAccept() {
    if (mode_ == FileDialogMode::Open) {
        openChosen();
    } else {
        saveChosen();
    }
}

void FileDialog::openChosen() {
    const std::string typed = CleanTypedName(nameField());
    const std::string full = FindWithoutCase(ResolveName(typed, folder_));
    if (typed.empty() || HasWildcards(typed) || EndsAsFolder(typed) || isFolder(full)) {
        listFromName(typed);
        return;
    }
    platform::OFSTRUCT of;
    const platform::HFILE file = platform::OpenFile(full.c_str(), of, platform::OF_READ);
    if (file == platform::HFILE_ERROR) {
        failListing(of.nErrCode);
        return;
    }
    const int kind = GETFILETYPE(file); // closes the file when it is not recognised
    if (kind == kKindUnknown) {
        ERROR_HANDLER(handle_, msg::kUnknownFileKind, 0);
        return;
    }
    platform::_lclose(file);
    if (!KindOffered(kind, typeMask_)) {
        // A kind the program did not ask for (a playlist in an editor) is
        // refused like an unknown one, and the dialog stays.
        ERROR_HANDLER(handle_, msg::kUnknownFileKind, 0);
        return;
    }
    checkedButton_ = KindButtonOfKind(kind);
    finish(kind, of.szPathName);
}

void FileDialog::saveChosen() {
    std::string typed = CleanTypedName(nameField());
    if (typed.empty()) {
        return;
    }
    if (HasWildcards(typed) || EndsAsFolder(typed) || isFolder(ResolveName(typed, folder_))) {
        listFromName(typed);
        return;
    }
    const KindButton* kind = FindKindButton(checkedButton_);
    if (kind == nullptr) {
        return; // the mask offers nothing to save as
    }
    // The name's extension follows the checked kind: another kind's extension
    // is replaced, so the file written always carries its own kind's name.
    const std::string named = NameForKind(typed, KindPattern(checkedButton_));
    if (named != typed) {
        typed = named;
        setNameField(typed);
    }
    const std::string full = ResolveName(typed, folder_);
    platform::OFSTRUCT of;
    if (platform::OpenFile(full.c_str(), of, platform::OF_PARSE) == platform::HFILE_ERROR) {
        ERROR_HANDLER(handle_, msg::kBadFileName, 0);
        name_->setFocus();
        return;
    }
    if (exists(full)) {
        if (isFolder(full)) {
            listFromName(typed);
            return;
        }
        const int answer = ERROR_HANDLER(handle_, msg::kReplaceFile, FileNameParam(full.c_str()));
        if (answer == IDCANCEL) {
            done(kCancelButtonId);
            return;
        }
        if (answer != IDYES) {
            name_->setFocus();
            name_->selectAll();
            return;
        }
    } else {
        // Proves the name can be written before the caller writes it.
        platform::OFSTRUCT probe;
        const platform::HFILE file =
            platform::OpenFile(full.c_str(), probe, platform::OF_CREATE | platform::OF_WRITE);
        if (file == platform::HFILE_ERROR) {
            ERROR_HANDLER(handle_, msg::kBadFileName, 0);
            name_->setFocus();
            return;
        }
        platform::_lclose(file);
        platform::OpenFile(full.c_str(), probe, platform::OF_DELETE);
    }
    finish(kind->savedKind, full);
}

void FileDialog::finish(int kind, const std::string& path) {
    chosenKind_ = kind;
    chosenPath_ = path;
    done(1);
}

void FileDialog::fileSelected(QListWidgetItem* item) {
    if (item != nullptr) {
        name_->setText(item->text());
    }
}

void FileDialog::folderSelected(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    std::string folder = EntryFolder(item->text().toStdString());
    if (folder != "/") {
        folder += "/";
    }
    setNameField(folder + KindPattern(checkedButton_));
}

void FileDialog::folderEntered(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    const std::string full = ResolveName(EntryFolder(item->text().toStdString()), folder_);
    if (!relist(full, KindPattern(checkedButton_))) {
        failListing(platform::GetLastFileError());
    }
}

namespace {

// Runs the dialog modally; the owner may close meanwhile and take the dialog
// with it, which counts as Cancel.
int runDialog(std::unique_ptr<FileDialog> dialog, int& lastKindButton, std::string& path) {
    if (!dialog->listed()) {
        return -1;
    }
    QPointer<FileDialog> guard(dialog.get());
    dialog->setWindowModality(dialog->parentWidget() != nullptr ? Qt::WindowModal
                                                                : Qt::ApplicationModal);
    dialog->exec();
    if (guard.isNull()) {
        (void)dialog.release(); // already deleted by its owner
        return -1;
    }
    if (dialog->chosenKind() < 0) {
        return -1;
    }
    lastKindButton = dialog->checkedKindButton();
    path = dialog->chosenPath();
    return dialog->chosenKind();
}

} // namespace

int GETOPENFILENAME(platform::HWND owner, platform::WORD typeMask, int& lastKindButton,
                    std::string& path) {
    return runDialog(
        std::make_unique<FileDialog>(FileDialogMode::Open, owner, typeMask, lastKindButton),
        lastKindButton, path);
}

int GETSAVEASFILENAME(platform::HWND owner, platform::WORD typeMask, int& lastKindButton,
                      std::string& path) {
    const std::string current = path;
    return runDialog(std::make_unique<FileDialog>(FileDialogMode::Save, owner, typeMask,
                                                  lastKindButton, current),
                     lastKindButton, path);
}

} // namespace support::ui
