#pragma once
// The on-line manual as a program reaches it through its host: a topic by its
// help file and context number, and the viewer closed when the program ends.
// The Qt host shows the help viewer (platform/help.h); a host without a window
// only keeps what was asked. Program thread only.

#include <string>
#include <string_view>
#include <vector>

namespace support {

class HelpPort {
public:
    virtual ~HelpPort() = default;
    // Shows the topic of `context` in help file `file` ("K3MANUAL.HLP",
    // "K3_KELDA.HLP"; "" for help on help). A context no topic names shows the
    // contents. false when no manual could be shown.
    virtual bool openHelp(std::string_view file, int context) = 0;
    // Closes the viewer, if one is open.
    virtual void closeHelp() = 0;
};

// No viewer: every request is kept, in order, and none is shown.
class NoHelpViewer final : public HelpPort {
public:
    struct Request {
        std::string file;
        int context = 0;
        friend bool operator==(const Request&, const Request&) = default;
    };
    bool openHelp(std::string_view file, int context) override {
        asked.push_back(Request{std::string(file), context});
        return false;
    }
    void closeHelp() override { ++closes; }

    std::vector<Request> asked;
    int closes = 0;
};

} // namespace support
