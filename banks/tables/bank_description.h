#pragma once
// What each bank is, in one table that every path reads: the size and depth
// of its pictures, how an entry of its table is laid out and where the
// pixels live, where the colours come from, and the database keys of its
// tables. A new kind of picture is a new row here, not a new branch in each
// operation.

#include <cstdint>
#include <span>
#include <string_view>

#include "romdb/rom_database.h"

namespace pelloran {

// Where a bank's pixels live, which also fixes its entries' layout.
enum class PictureStorage {
    Compressed,    // LZ77 data; entries {address, size, tag}
    Uncompressed,  // plain tiles of the size the entry gives; entries {address, size, tag}
    Fixed,         // plain tiles of the bank's one size; entries {address}
    Frames,        // frames of plain tiles that a graphics info lists, each
                   // picture as wide and tall as its info says; entries {address of the info}
};

// Where a picture's colours come from.
enum class ColourSource {
    OwnPalette,     // its own entry of the palette table: a compressed palette
    SharedPalette,  // its byte of an index table names one of a few shared
                    // palettes of 32 plain bytes (entries {address, tag, 0})
    TwoColours,     // none in the ROM: a white ground and a black print
    TaggedPalette,  // the first entry of the palette table ({address, tag, 0})
                    // with the picture's palette tag: 16 plain colours
};

struct BankDescription {
    std::string_view number;      // the bank's text: "0" to "6"
    std::string_view dumpPrefix;  // "pics\pkmn-": folder and start of a dump's file names
    std::int16_t width;
    std::int16_t height;  // rows of a picture, unless the record or its entries say otherwise
    std::int16_t bitsPerPixel;
    std::int32_t entrySize;  // bytes of one entry of the picture table
    PictureStorage storage;
    std::uint32_t fixedSize;  // bytes of a picture kept at a fixed size
    ColourSource colours;
    // The record's keys: the picture table, the palette table (none for two
    // colours), the index table of shared palettes, each with the word of
    // the game's code that holds its address; and the number of pictures.
    std::int32_t RomRecord::*gfx;
    std::int32_t RomRecord::*gfxRef;
    std::int32_t RomRecord::*pal;
    std::int32_t RomRecord::*palRef;
    std::int32_t RomRecord::*palIndex;
    std::int32_t RomRecord::*palIndexRef;
    std::int32_t (*count)(const RomRecord&);
    // The refusal of a record that lacks the bank's tables.
    int missing;
    // The bank's name in the bank list.
    int name;
};

// The seven banks, in the order of the bank list.
std::span<const BankDescription> BankDescriptions();

// The bank whose text is bank ("0" to "6"); null for any other text.
const BankDescription* DescribeBank(std::string_view bank);

// The first of the bank's keys that the record leaves out (0), by its name;
// empty when the record has them all. The picture count counts as a key.
std::string_view MissingBankKey(const BankDescription& bank, const RomRecord& record);

// The pictures' geometry comes from their entries rather than the bank's row.
constexpr bool SizedByEntries(PictureStorage storage) { return storage == PictureStorage::Frames; }

// The shared palettes a record has for a bank that uses them: its count, or 3 when absent.
std::int32_t SharedPaletteCount(const RomRecord& record);

}  // namespace pelloran
