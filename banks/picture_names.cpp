// The Pokemon's names in the operations: a name typed where a picture
// number goes, the names read for showing, and a picture renamed.

#include "banks/picture_operations.h"
#include "common/folder_lock.h"
#include "common/numbers.h"
#include "common/text.h"

namespace pelloran {

// Replaces the text of the picture box itself, so callers must read Box::Image after this and not
// before. Identify calls it, which is how a typed name works in each operation that starts there.
// A name that is not found stays in the box, and PictureNumber then refuses it with its message.
void PictureOperations::NameToNumber(const RomRecord& record, const RomBytes& rom) {
    // A number is always a number, even where a Pokemon was renamed to one.
    const std::string text = port_.Text(Box::Image);
    if (ToNumber(text) || !BankHasNames(port_.Text(Box::Bank))) return;
    const std::optional<PictureNames> names = ReadPictureNames(record, rom);
    if (!names) return;
    if (const std::optional<std::int32_t> n = names->Find(text)) port_.SetText(Box::Image, std::to_string(*n));
}

// Looks the game up as Identify does, but shows no message and leaves the picture box alone. The
// file stays open in the caller's variable for the reads that follow; null covers both a ROM that
// did not open and an index below 1.
const RomRecord* PictureOperations::QuietRecord(RomFile& file) const {
    if (file.Open(port_.Text(Box::Rom)) != OpenStatus::Opened) return nullptr;
    const std::int16_t index = FindRomRecord(database_, ReadGameCode(file));
    return index < 1 ? nullptr : &database_.Record(index);
}

void PictureOperations::ResolvePictureName() {
    // A number needs no lookup, so the ROM is not even opened for it.
    if (ToNumber(port_.Text(Box::Image))) return;
    RomFile file;
    if (const RomRecord* record = QuietRecord(file)) NameToNumber(*record, RomBytes(file));
}

std::optional<PictureNames> PictureOperations::ReadNames(bool tell) {
    RomFile file;
    // Besides being silent, this path keeps a typed name in the box, where Identify below may turn
    // it into its number.
    if (!tell) {
        const RomRecord* record = QuietRecord(file);
        return record ? ReadPictureNames(*record, RomBytes(file)) : std::nullopt;
    }
    const Identified rom = Identify(&file);
    if (!rom.ok) return std::nullopt;
    std::optional<PictureNames> names = ReadPictureNames(*rom.record, RomBytes(file));
    if (!names) Show(msg::NoNamesTable, MessageStyle::OkExclamation, {DisplayText(port_.Text(Box::Rom))});
    return names;
}

bool PictureOperations::RenamePicture(std::int32_t n, const std::string& name) {
    const std::string romName = port_.Text(Box::Rom);
    // Taken before the ROM is read and held until the return, so the lock spans both the read and
    // the replacement.
    const FolderLock lock(romName);
    RomFile file;
    const Identified rom = Identify(&file);
    if (!rom.ok) return false;
    const std::optional<PictureNames> names = ReadPictureNames(*rom.record, RomBytes(file));
    if (!names) {
        Show(msg::NoNamesTable, MessageStyle::OkExclamation, {DisplayText(romName)});
        return false;
    }
    // With a count of 412, 0 to 411 pass; 412 would put the name over whatever follows the table.
    if (n < 0 || n >= names->count) {
        Show(msg::NamePastTable, MessageStyle::OkExclamation, {std::to_string(n), std::to_string(names->count)});
        return false;
    }
    const NameEntry entry = EncodeNameEntry(name);
    const std::string shown = DisplayText(name);
    switch (entry.problem) {
        case NameEntry::Problem::None: break;
        case NameEntry::Problem::Empty: Show(msg::NameEmpty, MessageStyle::OkExclamation); return false;
        case NameEntry::Problem::TooLong:
            Show(msg::NameTooLong, MessageStyle::OkExclamation,
                 {shown, std::to_string(entry.length), std::to_string(kLongestName)});
            return false;
        case NameEntry::Problem::Character:
            Show(msg::NameCharacterMissing, MessageStyle::OkExclamation, {shown, entry.character});
            return false;
    }
    ImportRom memory;
    if (!LoadImportRom(file, *rom.record, memory)) return false;
    // A full copy, taken before the edit, because ReplaceRom is given both states.
    const std::vector<std::uint8_t> before = memory.bytes;
    const auto at = static_cast<std::size_t>(names->table) + static_cast<std::size_t>(n) * kNameEntryBytes;
    std::copy(entry.bytes.begin(), entry.bytes.end(), memory.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return ReplaceRom(romName, before, memory, "rename " + std::to_string(n) + " " + name);
}

}  // namespace pelloran
