#pragma once
// The clock-source choice (template 6, "Sync Setting"): radio buttons
// "&Internal" (601), "&External" (602) and "&Tape" (603), the last two shown
// only when the device can follow that source, with "&Ok", "&Cancel" and
// "&Help". GUI thread only.

#include "platform/win_types.h"
#include "support/ui/k3_controls.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace support::ui {

class SyncDialog : public K3Dialog {
    Q_OBJECT
public:
    SyncDialog(QWidget* owner, std::uint8_t current, platform::DWORD capabilities);
    // The source chosen with OK; nothing after Cancel or the close box.
    std::optional<std::uint8_t> chosen() const { return chosen_; }

private:
    std::optional<std::uint8_t> chosen_;
};

// SETSYNC: the chosen clock source (0x80, 0x81, 0x82), or `current` on Cancel.
std::uint8_t RunSyncDialog(QWidget* owner, std::uint8_t current, platform::DWORD capabilities,
                           const std::function<void()>& help = {});

} // namespace support::ui
