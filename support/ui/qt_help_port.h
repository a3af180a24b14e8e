#pragma once
// The host's help as the help viewer over the on-line manual (platform/help.h).
// GUI thread only.

#include "support/help_port.h"

namespace support::ui {

class QtHelpPort final : public HelpPort {
public:
    bool openHelp(std::string_view file, int context) override;
    void closeHelp() override;
};

} // namespace support::ui
