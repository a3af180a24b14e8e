// The view placement reports to: the patch dialog and repaints.
#include "notation/score/placement.h"

namespace notation {
namespace {
PlacementView gNoView;
PlacementView* gView = &gNoView;
} // namespace

void SetPlacementView(PlacementView* view) { gView = view != nullptr ? view : &gNoView; }
PlacementView& CurrentPlacementView() { return *gView; }

} // namespace notation
