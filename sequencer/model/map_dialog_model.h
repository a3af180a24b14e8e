#pragma once
// The Tempo Map and Time Signature Map dialogs share template 900; a view
// tells the two apart by the wrapped map dialog's type.

#include "support/dialog_port.h"

namespace sequencer {

// The map dialogs as the dialog port runs them. The view works the model's
// Add, Edit and Delete buttons itself; OK and Cancel both just close.
template <class Map, int Id>
class MapDialogModel final : public support::DialogModel {
public:
    explicit MapDialogModel(Map& d) : dialog(d) {}
    int templateId() const override { return Id; }
    support::DialogCheck ok() override { return support::DialogCheck::Accepted; }
    Map& dialog;
};

} // namespace sequencer
