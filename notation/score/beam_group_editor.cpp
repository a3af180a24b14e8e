// The beam-group editor placement reports to.
#include "notation/score/placement.h"

namespace notation {
namespace {
BeamGroupEditor gNoGroups;
BeamGroupEditor* gEditor = &gNoGroups;
} // namespace

void SetBeamGroupEditor(BeamGroupEditor* editor) {
    gEditor = editor != nullptr ? editor : &gNoGroups;
}
BeamGroupEditor& CurrentBeamGroupEditor() {
    return *gEditor;
}

} // namespace notation
