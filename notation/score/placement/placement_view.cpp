// What placement reports to when a score has no window or beam-group editor.
#include "notation/score/placement/placement.h"

namespace notation {

PlacementView& PlacementViewOf(const Score& score) {
    // Stateless, so one shared instance serves every score.
    static PlacementView noView;
    return score.placementView != nullptr ? *score.placementView : noView;
}

BeamGroupEditor& BeamGroupEditorOf(const Score& score) {
    static BeamGroupEditor noGroups;
    return score.beamGroupEditor != nullptr ? *score.beamGroupEditor : noGroups;
}

} // namespace notation
