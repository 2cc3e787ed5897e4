/*
 * Writes a ROM image from a database record: picture and palette tables at the record's offsets,
 * the LZ77 headers they point to, and the words that hold the tables' addresses. ShapeOf picks
 * pointer counts and extras from the game code, and BuildReleaseRom lays the parts out. Stream
 * headers, look-alikes and the words without a place in the record go behind the last table, so
 * the end of the tables is worked out before the image is made. Builder hands out the space for
 * the headers and shares one among entries of equal length.
 */
#include "tests/support/release_rom.h"

#include <algorithm>
#include <vector>

namespace pelloran::testing {
namespace {

// Where the GBA maps the cartridge: file offset 0x1E8354 is stored in a table or word as
// 0x081E8354.
constexpr std::uint32_t kBase = 0x08000000;

class Builder {
public:
    Builder(SyntheticRom& rom, std::int32_t dataAt) : rom_(rom), next_(dataAt) {}

    // The address of an LZ77 header of this length (made once per length).
    std::uint32_t Stream(std::uint32_t length) {
        for (const auto& [l, at] : streams_) {
            if (l == length) return at;
        }
        const std::int32_t at = next_;
        next_ += 0x10;
        // Type byte 0x10, then the unpacked length in 24 bits, low byte first: 0x800 gives the
        // bytes 10 00 08 00.
        rom_.SetWord(at, 0x10u | length << 8);
        rom_.SetWord(at + 4, 0);
        const std::uint32_t address = static_cast<std::uint32_t>(at) + kBase;
        streams_.emplace_back(length, address);
        return address;
    }

    // field is the size the entry claims, while length gives the size in the stream's header; the
    // two can differ. The tag in the second half counts up from tagBase.
    void Pictures(std::int32_t table, int count, std::uint16_t field, std::uint32_t tagBase,
                  std::uint32_t (*length)(int n, std::uint16_t field)) {
        for (int n = 0; n < count; ++n) {
            rom_.SetEntry(table, n, Stream(length(n, field)));
            rom_.SetEntryFields(table, n, field, static_cast<std::uint16_t>(tagBase + static_cast<std::uint32_t>(n)));
        }
    }

    // Unlike picture entries, these keep the tag in the first half and zero in the second.
    void Palettes(std::int32_t table, int count, std::uint32_t tagBase, std::uint32_t (*length)(int n)) {
        for (int n = 0; n < count; ++n) {
            rom_.SetEntry(table, n, Stream(length(n)));
            rom_.SetEntryFields(table, n, static_cast<std::uint16_t>(tagBase + static_cast<std::uint32_t>(n)), 0);
        }
    }

    std::int32_t End() const { return next_; }

private:
    SyntheticRom& rom_;
    std::int32_t next_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> streams_;
};

std::uint32_t Plain(int, std::uint16_t field) { return field; }
// Castform's four forms.
std::uint32_t FrontPicture(int n, std::uint16_t field) { return n == 385 ? 0x2000u : field; }
// The entry still says 0x800 while the header says 0x1000, two frames. Entry 385 has 0x2000, four
// frames, as in FrontPicture.
std::uint32_t TwoFrameFront(int n, std::uint16_t field) { return n == 385 ? 0x2000u : 2u * field; }
// Some trainer entries say 0x1000 and hold one frame.
std::uint32_t TrainerPicture(int n, std::uint16_t field) { return n % 7 == 3 ? field / 2 : field; }
std::uint32_t Palette(int n) { return n == 385 ? 0x80u : 0x20u; }
std::uint32_t TrainerPalette(int) { return 0x20u; }

}  // namespace

// Only the first three letters are compared, so the last one makes no difference to the shape.
// Other codes keep the defaults, 29 and 8 pointers with no extras.
ReleaseShape ShapeOf(const RomRecord& record) {
    ReleaseShape shape;
    shape.record = record;
    if (record.code.starts_with("BPE")) {
        shape.frontPointers = 42;
        shape.backPointers = 15;
        shape.headerWords = shape.twoFrameFronts = shape.oneFrameCopy = true;
    } else if (record.code.starts_with("BPR") || record.code.starts_with("BPG")) {
        shape.frontPointers = 28;
        shape.backPointers = 10;
        shape.headerWords = true;
    }
    return shape;
}

SyntheticRom BuildReleaseRom(const ReleaseShape& shape) {
    const RomRecord& r = shape.record;
    std::int32_t tablesEnd = 0x302000;  // past the one-frame copy
    for (const auto& [table, count] :
         {std::pair{r.monsterpics, int{r.monsterpiccount}}, {r.monsterbackpics, r.monsterpiccount},
          {r.monsterpals, r.monsterpiccount}, {r.monstershinypals, r.monsterpiccount},
          {r.trainerpics, r.trainerpiccount}, {r.trainerpals, r.trainerpiccount},
          {r.trainerbackpics, r.trainerbackpiccount}, {r.trainerbackrawpics, r.trainerbackpiccount},
          {r.trainerbackpals, r.trainerbackpiccount}}) {
        tablesEnd = std::max(tablesEnd, table + 8 * count);
    }
    // Rounds up to a multiple of 0x1000: Emerald's last table ends at 0x305D8C + 8 * 8 = 0x305DCC,
    // giving 0x306000. From there come the words, the stream headers at +0x1000 and the
    // look-alikes at +0x1800 and +0x1A00, within the 0x2000 bytes added below.
    const std::int32_t wordsAt = (tablesEnd + 0xFFF) & ~0xFFF;
    SyntheticRom rom(static_cast<std::size_t>(wordsAt) + 0x2000, r.code);
    std::vector<std::uint8_t>& bytes = rom.bytes();
    bytes[0xB2] = 0x96;
    for (std::size_t k = 0; k < 12; ++k) bytes[0xA0 + k] = static_cast<std::uint8_t>("SHAPED GAME "[k]);
    bytes[0xBC] = r.revision.value_or(0);

    Builder b(rom, wordsAt + 0x1000);
    const int monsters = r.monsterpiccount;
    b.Pictures(r.monsterpics, monsters, 0x800, 0, shape.twoFrameFronts ? TwoFrameFront : FrontPicture);
    b.Pictures(r.monsterbackpics, monsters, 0x800, 0, Plain);
    b.Palettes(r.monsterpals, monsters, 0, Palette);
    // Shiny palettes are tagged from 500, so entry 3 has 503 here and 3 in the normal table.
    b.Palettes(r.monstershinypals, monsters, 500, Palette);
    b.Pictures(r.trainerpics, r.trainerpiccount, 0x1000, 0, TrainerPicture);
    b.Palettes(r.trainerpals, r.trainerpiccount, 0, TrainerPalette);
    if (r.trainerbackpics > 0) b.Pictures(r.trainerbackpics, r.trainerbackpiccount, 0x2000, 0, Plain);
    if (r.trainerbackpics == -1 && r.trainerbackrawpics > 0) {
        // Plain tiles, shared by every entry; the player characters have five frames.
        const std::vector<std::uint8_t> tiles(0x2800, 0x11);
        const std::uint32_t address = static_cast<std::uint32_t>(rom.Append(tiles)) + kBase;
        // With two-frame fronts the players are entries 2 and 3, otherwise 0 and 1. They claim
        // 0x2800 bytes, five frames of 0x800; the rest claim 0x2000, four frames, of the same
        // tiles.
        const int firstPlayer = shape.twoFrameFronts ? 2 : 0;
        for (int n = 0; n < r.trainerbackpiccount; ++n) {
            const bool player = n == firstPlayer || n == firstPlayer + 1;
            rom.SetEntry(r.trainerbackrawpics, n, address);
            rom.SetEntryFields(r.trainerbackrawpics, n, player ? 0x2800 : 0x2000, static_cast<std::uint16_t>(n));
        }
    }
    b.Palettes(r.trainerbackpals, r.trainerbackpiccount, 0, TrainerPalette);
    // Battle animation look-alikes: the same shapes, tagged from 10000 on.
    b.Pictures(wordsAt + 0x1800, 44, 0x800, 10000, Plain);
    b.Palettes(wordsAt + 0x1A00, 58, 10100, TrainerPalette);

    // The game's words: the record's own, then the others far from them.
    std::int32_t extra = wordsAt;
    // words is the total: with a ref and words 42, one goes to ref and 41 to extra; without a ref
    // all 42 go to extra. extra moves on, so the next table's words follow. A table at 0 or -1
    // gets none.
    auto point = [&](std::int32_t table, std::int32_t ref, int words) {
        if (table <= 0) return;
        if (ref > 0) rom.SetWord(ref, static_cast<std::uint32_t>(table) + kBase);
        for (int k = ref > 0 ? 1 : 0; k < words; ++k, extra += 4) rom.SetWord(extra, static_cast<std::uint32_t>(table) + kBase);
    };
    point(r.monsterpics, r.monsterpicsref, shape.frontPointers);
    point(r.monsterbackpics, r.monsterbackpicsref, shape.backPointers);
    point(r.monsterpals, r.monsterpalsref, 3);
    point(r.monstershinypals, r.monstershinypalsref, 2);
    point(r.trainerpics, r.trainerpicsref, 4);
    point(r.trainerpals, r.trainerpalsref, 3);
    point(r.trainerbackpics, r.trainerbackpicsref, 1);
    point(r.trainerbackpals, r.trainerbackpalsref, 2);
    point(r.trainerbackrawpics, 0, 2);
    if (shape.headerWords) {
        // The order matters: front pictures at 0x128, back pictures at 0x12C, normal palettes at
        // 0x130, shiny ones at 0x134.
        const std::int32_t tables[] = {r.monsterpics, r.monsterbackpics, r.monsterpals, r.monstershinypals};
        for (int k = 0; k < 4; ++k) rom.SetWord(0x128 + 4 * k, static_cast<std::uint32_t>(tables[k]) + kBase);
    }
    if (shape.oneFrameCopy) {
        // Same count and entry fields as the record's front table, but with one-frame headers of
        // 0x800 and a single word pointing at it.
        b.Pictures(0x301418, monsters, 0x800, 0, FrontPicture);
        rom.SetWord(extra, 0x301418u + kBase);
        extra += 4;
    }
    return rom;
}

}  // namespace pelloran::testing
