#pragma once
// The help engine: the on-line manual's topics and the calls the programs make
// to show them.
//
// The manual is a folder of Markdown topics (docs/manual/*.md). A topic names
// the help contexts it answers in an HTML comment on its first line:
//
//     <!-- help: 10200 10210 -->
//
// A number is a context of the manual K3MANUAL.HLP; "FILE:N" is context N of
// another help file (K3_KELDA.HLP:1). README.md is the contents. A context no
// topic names opens the contents.
//
// The folder is the first that exists of: $SONAVEL_DOCS_DIR; the installation's
// share/doc/sonavel/manual (next to the program's bin/ folder, then under the
// prefix the build was configured with); the source tree's docs/manual.
//
// Threads: the program (GUI) thread only.

#include "platform/win_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kManualHelpFile = "K3MANUAL.HLP";
// Help on help: the topic that explains the viewer.
inline constexpr int kHelpOnHelpContext = 900;
inline constexpr std::string_view kContentsTopic = "README.md";

// The WinHelp commands the programs use.
inline constexpr UINT HELP_CONTEXT = 0x0001;    // data: the context number
inline constexpr UINT HELP_QUIT = 0x0002;       // closes the viewer
inline constexpr UINT HELP_CONTENTS = 0x0003;   // the contents (also HELP_INDEX)
inline constexpr UINT HELP_HELPONHELP = 0x0004; // help on help
inline constexpr UINT HELP_SETINDEX = 0x0005;   // data: the context Contents shows
inline constexpr UINT HELP_SETCONTENTS = 0x0005;

struct HelpTopic {
    std::string path;  // full path of the .md file
    std::string title; // the first "# " heading, else the file's name
    // The contexts it answers: (help file in capitals, number).
    std::vector<std::pair<std::string, int>> contexts;
};

// The contexts named on a topic's first line; empty when the line is not a
// help comment. A bare number belongs to K3MANUAL.HLP.
std::vector<std::pair<std::string, int>> ParseHelpContexts(std::string_view firstLine);
// The text of a topic as the viewer shows it: without its help comment.
std::string TopicBody(std::string_view text);

class HelpManual {
public:
    // Reads every *.md topic of `folder`; false when the folder cannot be read.
    bool load(const std::string& folder);
    const std::string& folder() const { return folder_; }
    const std::vector<HelpTopic>& topics() const { return topics_; }

    // The topic of a context in a help file ("" or any case of "K3MANUAL.HLP"
    // for the manual); nullptr when no topic names it.
    const HelpTopic* find(std::string_view helpFile, int context) const;
    // The topic a help call shows: the context's topic, else the contents.
    const HelpTopic* topicFor(std::string_view helpFile, int context) const;
    const HelpTopic* contents() const;
    // The topic of the file name `name` (e.g. "sequencer-files.md").
    const HelpTopic* byFile(std::string_view name) const;

private:
    std::string folder_;
    std::vector<HelpTopic> topics_;
};

// The manual folder found as described above; "" when none exists.
std::string FindManualFolder();

// ---- The viewer ------------------------------------------------------------------
// These need a QApplication. They load the manual on first use (or again when
// it was not found before) and show one viewer window shared by the program.

// Shows the topic of `context` in help file `file` ("" means help on help, as
// the sequencer asks for context 900). Returns false when no manual was found.
bool OpenHelp(std::string_view file, int context);
// Shows the contents (or the topic set with HELP_SETINDEX).
bool HelpContents();
// Shows the topic that explains the viewer (context 900).
bool HelpOnHelp();
// The old entry point, mapped onto the calls above. Returns TRUE on success.
BOOL WinHelp(HWND window, std::string_view file, UINT command, DWORD data);
// Closes the viewer, if one is open.
void CloseHelp();

} // namespace platform
