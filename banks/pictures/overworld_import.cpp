// An import into an overworld sprite: the strip of frames the export wrote
// goes back frame by frame to where the sprite's list points. Only frames
// that changed are written. Frames are shared (one drawing in several slots
// of a list, one list for several sprites, a frame in another sprite's list),
// so a frame that any other entry also uses gets its new bytes in free space
// and only this sprite's slots point there, and a list another sprite uses is
// copied first: every other sprite then shows exactly what it showed before.

#include <algorithm>
#include <array>
#include <optional>

#include "banks/picture_operations.h"
#include "banks/tables/overworld_tables.h"
#include "codec/image_file.h"
#include "codec/tile_picture.h"
#include "common/little_endian.h"
#include "common/numbers.h"

namespace pelloran {
namespace {

using Colours = std::array<std::uint16_t, 16>;

// What the image gives the sprite: its pixels' indices and the palette's colours.
struct SpriteColours {
    std::vector<std::uint8_t> indices;
    Colours colours{};
};

// The image's pixels as indices of the sprite's palette. An indexed image
// (indices up to 15) keeps its indices, and with replace its first 16
// colours become the palette. Any other image is read by its colours: each
// takes the lowest index of the palette holding it, or, with replace, the
// background (transparent pixels and those of the palette's index 0, else
// of the top-left pixel) index 0 and the others indices from 1 in the order
// the image first uses them. Empty, with the refusal's text, when a colour
// is not in the palette, or there are more than 16.
std::optional<SpriteColours> ColoursForSprite(const ImportImage& image, const Colours& current, bool replace,
                                              const std::string& imageName, std::uint16_t tag, Language language,
                                              std::string& refusal) {
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    const auto width = static_cast<std::size_t>(std::max(image.width, 1));
    SpriteColours out{{}, current};
    if (image.indexed &&
        std::all_of(image.indices.begin(), image.indices.end(), [](std::uint8_t i) { return i <= 15; })) {
        out.indices = image.indices;
        if (replace) {
            for (std::size_t k = 0; k < 16 && k < image.palette.size(); ++k)
                out.colours[k] = GbaColourOf(image.palette[k]);
        }
        return out;
    }
    std::vector<std::uint16_t> colours(count);
    std::vector<bool> clear(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (image.indexed) {
            const std::uint8_t index = image.indices[i];
            if (index >= image.palette.size()) {
                refusal = Text(msg::ImageIndexPastTable, language,
                               {imageName, std::to_string(index), std::to_string(i % width), std::to_string(i / width),
                                std::to_string(image.palette.size())});
                return std::nullopt;
            }
            colours[i] = GbaColourOf(image.palette[index]);
            clear[i] = index < image.paletteAlpha.size() && image.paletteAlpha[index] == 0;
        } else {
            colours[i] = GbaColourOf(image.pixels[i]);
            clear[i] = !image.alpha.empty() && image.alpha[i] == 0;
        }
    }
    out.indices.assign(count, 0);
    if (!replace) {
        for (std::size_t i = 0; i < count; ++i) {
            if (clear[i]) continue;
            const auto found = std::find(current.begin(), current.end(), colours[i]);
            if (found == current.end()) {
                refusal = Text(msg::OverworldColourNotInPalette, language,
                               {imageName, std::to_string(i % width), std::to_string(i / width), ToHex(tag)});
                return std::nullopt;
            }
            out.indices[i] = static_cast<std::uint8_t>(found - current.begin());
        }
        return out;
    }
    bool background = false;
    for (std::size_t i = 0; i < count && !background; ++i) background = clear[i] || colours[i] == current[0];
    if (!background && count > 0) out.colours[0] = colours[0];
    std::vector<std::uint16_t> order;
    for (std::size_t i = 0; i < count; ++i) {
        if (clear[i] || colours[i] == out.colours[0]) continue;
        const auto found = std::find(order.begin(), order.end(), colours[i]);
        if (found == order.end()) order.push_back(colours[i]);
        out.indices[i] = static_cast<std::uint8_t>(std::min<std::size_t>(
            15, static_cast<std::size_t>(std::find(order.begin(), order.end(), colours[i]) - order.begin()) + 1));
    }
    if (order.size() > 15) {
        refusal = Text(msg::OverworldImageTooManyColours, language, {imageName, std::to_string(order.size() + 1)});
        return std::nullopt;
    }
    std::copy(order.begin(), order.end(), out.colours.begin() + 1);
    return out;
}

// Whether the image would change the palette: an indexed image's own colours
// differ from it, or another image has a colour it lacks.
bool ImageChangesPalette(const ImportImage& image, const Colours& current) {
    std::string ignored;
    if (image.indexed &&
        std::all_of(image.indices.begin(), image.indices.end(), [](std::uint8_t i) { return i <= 15; })) {
        for (std::size_t k = 0; k < 16 && k < image.palette.size(); ++k) {
            if (GbaColourOf(image.palette[k]) != current[k]) return true;
        }
        return false;
    }
    return !ColoursForSprite(image, current, false, "", 0, Language::English, ignored);
}

std::vector<std::uint8_t> Slice(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size)};
}

// What the other sprites of the table hold: the frames of their lists, and
// whether one of them uses the imported sprite's list too; and how many
// sprites of the table have a palette tag.
struct OtherSprites {
    std::vector<FrameEntry> frames;
    bool shareList = false;
    std::int32_t withTag = 0;
};

OtherSprites ReadOtherSprites(const BankTables& tables, const RomBytes& rom, std::int64_t n, std::int32_t list,
                              std::uint16_t tag) {
    OtherSprites others;
    static const std::vector<std::int32_t> kNoStarts;
    const std::vector<std::int32_t>& starts = tables.FrameListStarts ? *tables.FrameListStarts : kNoStarts;
    for (std::int32_t m = 0; m < tables.PicCount; ++m) {
        const EntryRead id = ReadTableEntry(rom, tables.GfxTable, m, tables.EntrySize);
        if (id.status != EntryStatus::Ok) continue;
        const std::optional<GraphicsInfo> info = GraphicsInfoAt(rom, id.offset);
        if (!info) continue;
        if (info->paletteTag == tag) ++others.withTag;
        if (m == n) continue;
        const auto theirs = static_cast<std::int32_t>(info->frameList - kRomAddressBase);
        if (theirs == list) {
            others.shareList = true;
            continue;
        }
        const std::vector<FrameEntry> frames = ListFrames(rom, theirs, starts);
        others.frames.insert(others.frames.end(), frames.begin(), frames.end());
    }
    return others;
}

}  // namespace

bool PictureOperations::ImportOverworld(ImportRom& rom, double n, const std::string& imageText,
                                        const std::string& imageName, const std::string& gfxText, ImportResult& done) {
    const std::span<const std::uint8_t> bytes(rom.bytes);
    const RomBytes romBytes(bytes);
    const std::optional<std::int64_t> index = WholeEntryIndex(bankTables, n);
    if (!index) {
        Show(msg::PictureNotImportable, MessageStyle::OkExclamation, {imageText});
        return false;
    }
    EntryRead list;
    Refusal refusal = store_.PictureEntry(bankTables, romBytes, n, imageText, list);
    PaletteEntry palette;
    if (!refusal) {
        palette = store_.ReadPaletteEntry(bankTables, romBytes, n, imageText);
        refusal = palette.refusal;
    }
    if (!refusal)
        refusal = store_.OffsetRefusal(romBytes.Size(), list.offset, palette.entry.offset, bankTables.Colours);
    if (refusal) {
        ShowText(std::move(*refusal), MessageStyle::OkExclamation);
        return false;
    }
    // The frames stay where the list says: no other place can be asked for.
    const OffsetBoxRead box = ReadOffsetBox(gfxText, OffsetBoxRule::WholeText);
    if (box.status != OffsetBoxRead::Status::Blank && !BoxNamesOffset(box, list.offset)) {
        Show(msg::RawGfxNotAllowed, MessageStyle::OkExclamation, {imageText, ToHex(list.offset), gfxText});
        return false;
    }

    std::vector<std::uint8_t>& oldTiles = importTiles_;
    oldTiles.assign(kTileBufferSize, 0);
    BmpPaletteEntries oldPalette{};
    const PictureTiles old = store_.ReadPicture(bankTables, romBytes, MemoryBlocks(bytes), n, imageText, list.offset,
                                                palette.entry.offset, oldTiles, oldPalette);
    if (old.refusal || !old.read) {
        ShowText(old.refusal.value_or(std::string()), MessageStyle::OkExclamation);
        return false;
    }
    Colours current{};
    for (std::size_t k = 0; k < 16; ++k) current[k] = GbaColourOf(oldPalette[k]);
    const std::optional<ImportImage> image = LoadImage(imageText, imageName, old.height, &old);
    if (!image) return false;

    const EntryRead id = ReadTableEntry(romBytes, bankTables.GfxTable, n, bankTables.EntrySize);
    const std::uint16_t tag = GraphicsInfoAt(romBytes, id.offset)->paletteTag;
    const OtherSprites others = ReadOtherSprites(bankTables, romBytes, *index, list.offset, tag);

    // The palette changes only when asked to; in the window the question
    // says how many sprites change with it (a bank import never asks).
    bool replace = overworldPalette == OverworldPaletteChoice::Replace;
    if (overworldPalette == OverworldPaletteChoice::Ask && refusedFile_.empty() &&
        ImageChangesPalette(*image, current)) {
        replace = port_.ShowMessage(
                      Text(msg::OverworldPaletteQuestion, language_, {ToHex(tag), std::to_string(others.withTag)}),
                      MessageStyle::YesNo, std::string(kAppTitle)) == MessageAnswer::Yes;
    }
    std::string why;
    const std::optional<SpriteColours> matched =
        ColoursForSprite(*image, current, replace, imageName, tag, language_, why);
    if (!matched) {
        ShowText(std::move(why), MessageStyle::OkExclamation);
        return false;
    }

    // The image's frames as the list keeps them.
    const std::vector<std::uint8_t> strip = IndicesToTiles(matched->indices, old.width, old.height, 4);
    const std::vector<std::uint8_t> frames =
        StripToFrames(strip, static_cast<std::size_t>(old.frames), old.frameWidth, old.height);
    static const std::vector<std::int32_t> kNoStarts;
    const std::vector<FrameEntry> slots =
        ListFrames(romBytes, list.offset, bankTables.FrameListStarts ? *bankTables.FrameListStarts : kNoStarts);
    const std::size_t frameBytes = static_cast<std::size_t>(old.frameWidth) * static_cast<std::size_t>(old.height) / 2;
    const auto shown = [&](const FrameEntry& f) { return std::min<std::size_t>(f.size, frameBytes); };
    const auto newBytes = [&](std::size_t k) { return Slice(frames, k * frameBytes, shown(slots[k])); };

    KnowEntryTargets(rom);
    const auto entryOfList = [&](std::int64_t position) {
        return std::any_of(slots.begin(), slots.end(), [&](const FrameEntry& f) { return f.position == position; });
    };
    // Whether anything but this list's slots uses the bytes [from, to).
    const auto usedElsewhere = [&](std::int64_t from, std::int64_t to) {
        if (others.shareList) return true;
        for (const FrameEntry& f : others.frames) {
            if (f.offset < to && from < std::int64_t{f.offset} + f.size) return true;
        }
        for (std::size_t k = 0; k < rom.entryPositions.size(); ++k) {
            const std::int64_t t = rom.entryTargets[k];
            if (t >= from && t < to && !entryOfList(rom.entryPositions[k])) return true;
        }
        return false;
    };

    std::vector<RomWrite> writes;
    // The list's addresses as they become, when any slot moves.
    std::vector<std::uint32_t> addresses;
    for (const FrameEntry& f : slots) addresses.push_back(Get32(bytes, static_cast<std::size_t>(f.position)));
    bool moved = false;
    std::vector<bool> grouped(slots.size(), false);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (grouped[k]) continue;
        // Every slot of this list that shows the same bytes of the ROM.
        std::vector<std::size_t> same;
        for (std::size_t j = k; j < slots.size(); ++j) {
            if (slots[j].offset == slots[k].offset && slots[j].size == slots[k].size) same.push_back(j);
        }
        for (const std::size_t j : same) grouped[j] = true;
        const auto at = static_cast<std::size_t>(slots[k].offset);
        const std::vector<std::uint8_t> before = Slice(bytes, at, shown(slots[k]));
        // The new drawings these slots get, each once, in slot order.
        std::vector<std::vector<std::uint8_t>> drawings;
        std::vector<std::size_t> drawingOf;
        for (const std::size_t j : same) {
            const std::vector<std::uint8_t> drawn = newBytes(j);
            const auto found = std::find(drawings.begin(), drawings.end(), drawn);
            drawingOf.push_back(static_cast<std::size_t>(found - drawings.begin()));
            if (found == drawings.end()) drawings.push_back(drawn);
        }
        if (drawings.size() == 1 && drawings[0] == before) continue;
        const std::int64_t end = std::int64_t{slots[k].offset} + slots[k].size;
        if (drawings.size() == 1 && !usedElsewhere(slots[k].offset, end)) {
            writes.push_back({slots[k].offset, drawings[0]});
            continue;
        }
        // Apart: each new drawing in free space, the frame's bytes past the
        // shown ones kept, and its slots pointed there.
        for (std::size_t d = 0; d < drawings.size(); ++d) {
            if (drawings[d] == before) continue;
            // A frame running past the end of the file keeps what the file holds of it.
            std::vector<std::uint8_t> frame = Slice(bytes, at, std::min<std::size_t>(slots[k].size, bytes.size() - at));
            std::copy(drawings[d].begin(), drawings[d].end(), frame.begin());
            const std::optional<std::int64_t> place = FreeSpace(rom, writes, static_cast<std::int64_t>(frame.size()));
            if (!place) {
                Show(msg::NoFreeSpace, MessageStyle::OkExclamation, {std::to_string(frame.size())});
                return false;
            }
            writes.push_back({*place, std::move(frame)});
            for (std::size_t s = 0; s < same.size(); ++s) {
                if (drawingOf[s] == d) addresses[same[s]] = *OffsetToRomAddress(static_cast<std::int32_t>(*place));
            }
            moved = true;
        }
    }

    done = ImportResult{list.offset, palette.entry.offset, true, 0};
    if (replace) {
        done.paletteTag = tag;
        done.paletteSharedBy = others.withTag;
        std::vector<std::uint8_t> colours(32);
        for (std::size_t k = 0; k < 16; ++k) {
            colours[2 * k] = static_cast<std::uint8_t>(matched->colours[k]);
            colours[2 * k + 1] = static_cast<std::uint8_t>(matched->colours[k] >> 8);
        }
        const std::int32_t at = palette.entry.offset;
        if (colours != Slice(bytes, static_cast<std::size_t>(at), 32)) {
            // Another tag's entry with the same colours keeps them.
            const std::int64_t own = *EntryPosition(bankTables.PalTable, palette.number);
            bool shared = false;
            for (std::size_t k = 0; k < rom.entryPositions.size() && !shared; ++k) {
                const std::int64_t t = rom.entryTargets[k];
                shared = rom.entryPositions[k] != own && t >= at && t < at + 32;
            }
            std::int64_t place = at;
            if (shared) {
                const std::optional<std::int64_t> free = FreeSpace(rom, writes, 32);
                if (!free) {
                    Show(msg::NoFreeSpace, MessageStyle::OkExclamation, {"32"});
                    return false;
                }
                place = *free;
                writes.push_back({own, Bytes32(*OffsetToRomAddress(static_cast<std::int32_t>(place)))});
                done.palOffset = static_cast<std::int32_t>(place);
            }
            writes.push_back({place, std::move(colours)});
        }
    }
    if (moved) {
        std::vector<std::uint8_t> entries = Slice(bytes, static_cast<std::size_t>(list.offset), 8 * slots.size());
        for (std::size_t k = 0; k < slots.size(); ++k) {
            const std::vector<std::uint8_t> word = Bytes32(addresses[k]);
            std::copy(word.begin(), word.end(), entries.begin() + static_cast<std::ptrdiff_t>(8 * k));
        }
        if (others.shareList) {
            // The list is copied last, so that free space (no frame) follows it.
            const std::optional<std::int64_t> place = FreeSpace(rom, writes, static_cast<std::int64_t>(entries.size()));
            if (!place) {
                Show(msg::NoFreeSpace, MessageStyle::OkExclamation, {std::to_string(entries.size())});
                return false;
            }
            writes.push_back({*place, std::move(entries)});
            writes.push_back(
                {std::int64_t{id.offset} + 28, Bytes32(*OffsetToRomAddress(static_cast<std::int32_t>(*place)))});
            done.picOffset = static_cast<std::int32_t>(*place);
        } else {
            writes.push_back({list.offset, std::move(entries)});
        }
    }
    done.changedBytes = ApplyWrites(rom, writes);
    done.unchanged = done.changedBytes == 0;
    return true;
}

}  // namespace pelloran
