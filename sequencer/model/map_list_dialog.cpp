/*
 * Keeps the selection inside the list, and ends a map dialog on a page failure by releasing the
 * page, reporting and closing.
 */
#include "sequencer/model/map_list_dialog.h"

#include "support/error_handler.h"

#include <algorithm>

namespace sequencer {

void MapListDialog::Select(int line) {
    selection_ = lines_.empty() ? 0 : std::clamp(line, 0, static_cast<int>(lines_.size()) - 1);
}

bool MapListDialog::Fail() {
    song_.store().ReleasePage();
    support::ERROR_HANDLER(window_, song_.store().lastError(), 0);
    closed_ = true;
    return false;
}

} // namespace sequencer
