#include "notation/score/model/symbol_entry.h"

#include "platform/le_bytes.h"

namespace notation {

using platform::LoadLE16;
using platform::LoadLE32;
using platform::LoadLES16;
using platform::StoreLE16;
using platform::StoreLE32;
using platform::StoreLES16;

SymbolEntry SymbolEntry::Load(const std::uint8_t* b) {
    SymbolEntry e;
    e.kind = LoadLES16(b);
    e.delta = LoadLE32(b + 2);
    e.dx = LoadLES16(b + 6);
    e.aux = LoadLE16(b + 8);
    e.y = LoadLES16(b + 10);
    e.boxTop = LoadLES16(b + 12);
    e.boxWidth = LoadLES16(b + 14);
    e.boxHeight = LoadLES16(b + 16);
    e.flags = LoadLE32(b + 18);
    e.line = static_cast<std::int8_t>(b[22]);
    e.spelling = b[23];
    e.duration = LoadLE16(b + 24);
    e.status = b[26];
    e.data1 = b[27];
    e.data2 = b[28];
    e.midiChannel = b[29];
    e.itemCount = LoadLE16(b + 30);
    e.drawLength = LoadLE16(b + 32);
    e.drawOffset = LoadLE16(b + 34);
    return e;
}

void SymbolEntry::Store(std::uint8_t* b) const {
    StoreLES16(b, kind);
    StoreLE32(b + 2, delta);
    StoreLES16(b + 6, dx);
    StoreLE16(b + 8, aux);
    StoreLES16(b + 10, y);
    StoreLES16(b + 12, boxTop);
    StoreLES16(b + 14, boxWidth);
    StoreLES16(b + 16, boxHeight);
    StoreLE32(b + 18, flags);
    b[22] = static_cast<std::uint8_t>(line);
    b[23] = spelling;
    StoreLE16(b + 24, duration);
    b[26] = status;
    b[27] = data1;
    b[28] = data2;
    b[29] = midiChannel;
    StoreLE16(b + 30, itemCount);
    StoreLE16(b + 32, drawLength);
    StoreLE16(b + 34, drawOffset);
}

} // namespace notation
