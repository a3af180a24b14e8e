#include "notation/score/model/symbol_entry.h"

#include "formats/score_layout.h"
#include "platform/le_bytes.h"

namespace notation {

using platform::LoadLE16;
using platform::LoadLE32;
using platform::LoadLES16;
using platform::StoreLE16;
using platform::StoreLE32;
using platform::StoreLES16;
namespace layout = formats::score;

SymbolEntry SymbolEntry::Load(const std::uint8_t* b) {
    SymbolEntry e;
    e.kind = LoadLES16(b + layout::kSymbolKind);
    e.delta = LoadLE32(b + layout::kSymbolDelta);
    e.dx = LoadLES16(b + layout::kSymbolDx);
    e.aux = LoadLE16(b + layout::kSymbolAux);
    e.y = LoadLES16(b + layout::kSymbolY);
    e.boxTop = LoadLES16(b + layout::kSymbolBoxTop);
    e.boxWidth = LoadLES16(b + layout::kSymbolBoxWidth);
    e.boxHeight = LoadLES16(b + layout::kSymbolBoxHeight);
    e.flags = LoadLE32(b + layout::kSymbolFlags);
    e.line = static_cast<std::int8_t>(b[layout::kSymbolLine]);
    e.spelling = b[layout::kSymbolSpelling];
    e.duration = LoadLE16(b + layout::kSymbolDuration);
    e.status = b[layout::kSymbolStatus];
    e.data1 = b[layout::kSymbolData1];
    e.data2 = b[layout::kSymbolData2];
    e.midiChannel = b[layout::kSymbolChannel];
    e.itemCount = LoadLE16(b + layout::kSymbolItemCount);
    e.drawLength = LoadLE16(b + layout::kSymbolDrawLength);
    e.drawOffset = LoadLE16(b + layout::kSymbolDrawOffset);
    return e;
}

void SymbolEntry::Store(std::uint8_t* b) const {
    StoreLES16(b + layout::kSymbolKind, kind);
    StoreLE32(b + layout::kSymbolDelta, delta);
    StoreLES16(b + layout::kSymbolDx, dx);
    StoreLE16(b + layout::kSymbolAux, aux);
    StoreLES16(b + layout::kSymbolY, y);
    StoreLES16(b + layout::kSymbolBoxTop, boxTop);
    StoreLES16(b + layout::kSymbolBoxWidth, boxWidth);
    StoreLES16(b + layout::kSymbolBoxHeight, boxHeight);
    StoreLE32(b + layout::kSymbolFlags, flags);
    b[layout::kSymbolLine] = static_cast<std::uint8_t>(line);
    b[layout::kSymbolSpelling] = spelling;
    StoreLE16(b + layout::kSymbolDuration, duration);
    b[layout::kSymbolStatus] = status;
    b[layout::kSymbolData1] = data1;
    b[layout::kSymbolData2] = data2;
    b[layout::kSymbolChannel] = midiChannel;
    StoreLE16(b + layout::kSymbolItemCount, itemCount);
    StoreLE16(b + layout::kSymbolDrawLength, drawLength);
    StoreLE16(b + layout::kSymbolDrawOffset, drawOffset);
}

} // namespace notation
