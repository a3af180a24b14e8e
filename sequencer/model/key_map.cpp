/*
 * Keeps the key-signature map in the song's key chain: AppendKey encodes an entry and appends it,
 * and KeyReader decodes entries back in chain order.
 */
#include "sequencer/model/key_map.h"

namespace sequencer {

bool AppendKey(Song& song, const KeyEntry& entry) {
    std::uint8_t record[kKeyEntrySize];
    EncodeKey(record, entry);
    return AppendRecord(song.store(), song.keyMap, kKeyLayout, record);
}

KeyReader::KeyReader(Song& song) : walker_(song.store(), song.keyMap, kKeyLayout) {}

bool KeyReader::Next(KeyEntry& entry) {
    const std::uint8_t* record = walker_.Next();
    if (record == nullptr) {
        return false;
    }
    entry = DecodeKey(record);
    return true;
}

} // namespace sequencer
