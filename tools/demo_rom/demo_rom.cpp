#include "tools/demo_rom/demo_rom.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "codec/lz77.h"
#include "common/safe_file.h"
#include "romdb/rom_database.h"
#include "tools/demo_rom/artwork.h"
#include "tools/demo_rom/names.h"
#include "tools/demo_rom/overworlds.h"

namespace pelloran::demo {
namespace {

constexpr std::uint32_t kGbaRomBase = 0x08000000;
constexpr char kTitle[] = "PELLORANDEMO";  // 12 bytes at 0xA0

class RomImage {
public:
    // Zero up to the end of the tables, so that only the tail reads as free.
    explicit RomImage(std::size_t start) : bytes_(start, 0), end_(start) {}

    // Keeps [at, at + size) for a table the record puts there: what is
    // appended goes around it, and it does not count as free space.
    void Reserve(std::size_t at, std::size_t size) { reserved_.push_back({at, at + size}); }

    void Put(std::size_t at, std::uint8_t value) {
        Grow(at + 1);
        bytes_[at] = value;
    }
    void PutBytes(std::size_t at, const std::vector<std::uint8_t>& data) {
        Grow(at + data.size());
        std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // Stores a compressed block at the next 4-byte boundary; returns its
    // GBA address.
    std::uint32_t Append(const std::vector<std::uint8_t>& plain) { return AppendAsIs(Lz77Compress(plain)); }
    // The same, for data the game keeps uncompressed.
    std::uint32_t AppendAsIs(const std::vector<std::uint8_t>& data) {
        const std::size_t at = Allocate(data.size());
        std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        return kGbaRomBase + static_cast<std::uint32_t>(at);
    }

    // Entry n of a picture table: the data's address, the uncompressed size
    // and the entry's number, as the games keep them.
    void SetPictureEntry(std::int32_t table, int n, std::uint32_t address, std::size_t plainSize) {
        SetEntry(table, n, address,
                 static_cast<std::uint32_t>(plainSize & 0xFFFF) | static_cast<std::uint32_t>(n) << 16);
    }
    // Entry n of a palette table: the address, then the tag (the entry's
    // number plus tagBase) and 16 bits of 0.
    void SetPaletteEntry(std::int32_t table, int n, std::uint32_t address, int tagBase) {
        SetEntry(table, n, address, static_cast<std::uint32_t>(n + tagBase) & 0xFFFF);
    }

    void SetWord(std::size_t at, std::uint32_t value) {
        for (std::size_t k = 0; k < 4; ++k) Put(at + k, static_cast<std::uint8_t>(value >> (8 * k)));
    }

    // Room for bytes at the next 4-byte boundary past the reserved tables,
    // zero-filled; its offset. The padding and what is passed over read as
    // used.
    std::size_t Allocate(std::size_t bytes) {
        std::size_t at = Aligned(end_);
        for (bool moved = true; moved;) {
            moved = false;
            for (const Range& r : reserved_) {
                if (at < r.end && at + bytes > r.begin) {
                    at = Aligned(r.end);
                    moved = true;
                }
            }
        }
        Grow(at + bytes);
        ZeroOutsideReserved(end_, at + bytes);
        end_ = at + bytes;
        return at;
    }
    void Copy(std::size_t from, std::size_t to, std::size_t bytes) {
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), bytes,
                    bytes_.begin() + static_cast<std::ptrdiff_t>(to));
    }

    // Pads with free space: kDemoRomSize, or twice that as often as it
    // takes to leave at least 1 MiB free in one run.
    std::vector<std::uint8_t> Finish() {
        constexpr std::size_t kLeastFree = 1 << 20;
        std::size_t size = kDemoRomSize;
        while (size < bytes_.size() || FreeBytes(size) < kLeastFree) size *= 2;
        bytes_.resize(size, 0xFF);
        return std::move(bytes_);
    }

private:
    struct Range {
        std::size_t begin, end;
    };

    static std::size_t Aligned(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

    // Bytes past the end of the data are free space until written.
    void Grow(std::size_t size) {
        if (bytes_.size() < size) bytes_.resize(size, 0xFF);
    }

    void ZeroOutsideReserved(std::size_t from, std::size_t to) {
        while (from < to) {
            std::size_t stop = to;
            bool inside = false;
            for (const Range& r : reserved_) {
                if (from >= r.begin && from < r.end) {
                    from = r.end;
                    inside = true;
                    break;
                }
                if (r.begin > from && r.begin < stop) stop = r.begin;
            }
            if (inside) continue;
            std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(stop), std::uint8_t{0});
            from = stop;
        }
    }

    // The longest run of bytes of a file of size bytes after the data that
    // no reserved table holds: what one import can use.
    std::size_t FreeBytes(std::size_t size) const {
        if (end_ >= size) return 0;
        std::vector<Range> taken = reserved_;
        std::sort(taken.begin(), taken.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
        std::size_t longest = 0, from = end_;
        for (const Range& r : taken) {
            if (r.end <= from) continue;
            if (r.begin > from) longest = std::max(longest, std::min(r.begin, size) - from);
            from = std::max(from, r.end);
        }
        return from < size ? std::max(longest, size - from) : longest;
    }

    void SetEntry(std::int32_t table, int n, std::uint32_t address, std::uint32_t extra) {
        const std::size_t at = static_cast<std::size_t>(table) + 8 * static_cast<std::size_t>(n);
        SetWord(at, address);
        SetWord(at + 4, extra);
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t end_;  // the end of the data appended so far
    std::vector<Range> reserved_;
};

void WriteHeader(RomImage& rom, const std::string& code, std::uint8_t revision) {
    for (std::size_t k = 0; k < 12; ++k) rom.Put(0xA0 + k, static_cast<std::uint8_t>(kTitle[k]));
    for (std::size_t k = 0; k < 4; ++k) rom.Put(0xAC + k, static_cast<std::uint8_t>(code.at(k)));
    rom.Put(0xB0, '0');
    rom.Put(0xB1, '0');
    rom.Put(0xB2, 0x96);  // fixed value of every cartridge header
    rom.Put(0xBC, revision);
    // Header check byte over 0xA0-0xBC.
    int sum = 0;
    for (std::size_t at = 0xA0; at <= 0xBC; ++at) sum += at < 0xAC ? kTitle[at - 0xA0] : 0;
    for (std::size_t k = 0; k < 4; ++k) sum += static_cast<unsigned char>(code.at(k));
    sum += '0' + '0' + 0x96 + revision;
    rom.Put(0xBD, static_cast<std::uint8_t>(-(sum + 0x19)));
}

template <class Draw>
void FillPictures(RomImage& rom, std::int32_t table, int count, Draw draw) {
    for (int n = 0; n < count; ++n) {
        const std::vector<std::uint8_t> tiles = ToTiles(draw(n));
        rom.SetPictureEntry(table, n, rom.Append(tiles), tiles.size());
    }
}

// Castform keeps its four forms in one stream of its front picture and one
// palette stream of 64 colours; Deoxys in Fire Red and Leaf Green its two
// forms in its front and its back. The export shows the last form.
constexpr int kCastform = 385;
constexpr int kDeoxys = 410;

// The sprite with forms - 1 more of itself below it, each in other colours.
Sprite WithForms(Sprite sprite, int forms) {
    const std::vector<std::uint8_t> first = sprite.indices;
    for (int form = 1; form < forms; ++form) {
        for (const std::uint8_t index : first) {
            const int recoloured = index == 0 ? 0 : (index - 1 + 3 * form) % 15 + 1;
            sprite.indices.push_back(static_cast<std::uint8_t>(recoloured));
        }
    }
    sprite.height *= forms;
    return sprite;
}

template <class Colours>
std::vector<std::uint8_t> FormPalettes(Colours colours, int number, int forms) {
    std::vector<std::uint8_t> bytes;
    for (int form = 0; form < forms; ++form) {
        const std::vector<std::uint8_t> one = PaletteBytes(colours(number + form));
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

template <class Colours>
void FillPalettes(RomImage& rom, std::int32_t table, int count, Colours colours, int from = 0, int tagBase = 0) {
    for (int n = from; n < count; ++n) {
        rom.SetPaletteEntry(table, n, rom.Append(PaletteBytes(colours(n))), tagBase);
    }
}

// One table of the game: where it is, what its entries are, and where the
// game's code keeps its address. The front picture table is loaded in more
// places than the back one, as in the games.
struct TableInfo {
    std::int32_t RomRecord::*table;
    std::int32_t RomRecord::*ref;
    bool pictures;
    int tagBase;
    int extraWords;  // further words holding the address, after the ref
};

constexpr TableInfo kTableInfo[8] = {
    {&RomRecord::monsterpics, &RomRecord::monsterpicsref, true, 0, 3},
    {&RomRecord::monsterbackpics, &RomRecord::monsterbackpicsref, true, 0, 1},
    {&RomRecord::monsterpals, &RomRecord::monsterpalsref, false, 0, 0},
    {&RomRecord::monstershinypals, &RomRecord::monstershinypalsref, false, 500, 0},
    {&RomRecord::trainerpics, &RomRecord::trainerpicsref, true, 0, 0},
    {&RomRecord::trainerpals, &RomRecord::trainerpalsref, false, 0, 0},
    {&RomRecord::trainerbackpics, &RomRecord::trainerbackpicsref, true, 0, 0},
    {&RomRecord::trainerbackpals, &RomRecord::trainerbackpalsref, false, 0, 0},
};

// The words of "code" for one table: the ref, then the extra ones 0x40 bytes
// apart; none for a table or a word the record does not give.
std::vector<std::size_t> WordsOf(const RomRecord& r, const TableInfo& info) {
    if (r.*info.table <= 0 || r.*info.ref <= 0) return {};
    std::vector<std::size_t> words{static_cast<std::size_t>(r.*info.ref)};
    for (int k = 1; k <= info.extraWords; ++k) words.push_back(static_cast<std::size_t>(r.*info.ref + 0x40 * k));
    return words;
}

// The tables of icons, icon palette numbers, icon palettes and footprints:
// where the record puts each, and the word of "code" that holds its address
// when the record gives one.
enum IconTable { kIconTable, kIndexTable, kPaletteTable, kFootprintTable };
constexpr std::pair<std::int32_t RomRecord::*, std::int32_t RomRecord::*> kIconTableKeys[4] = {
    {&RomRecord::monstericons, &RomRecord::monstericonsref},
    {&RomRecord::monstericonpalindices, &RomRecord::monstericonpalindicesref},
    {&RomRecord::monstericonpals, &RomRecord::monstericonpalsref},
    {&RomRecord::monsterfootprints, &RomRecord::monsterfootprintsref},
};
constexpr std::size_t kIconBytes = 0x400;
constexpr std::size_t kFootprintBytes = 32;

std::size_t Count(std::int32_t n) { return static_cast<std::size_t>(std::max(n, 0)); }

std::size_t IconTableBytes(const RomRecord& r, int table, int extraMonsters = 0) {
    const std::size_t monsters = Count(r.monsterpiccount + extraMonsters);
    switch (table) {
        case kIconTable: return 4 * monsters;
        case kIndexTable: return monsters;
        case kPaletteTable: return 8 * kDemoIconPaletteEntries;
        default: return 4 * Count(r.monsterfootprintcount);
    }
}

// The word of "code" that holds a table's address; none when the record gives none.
std::optional<std::size_t> IconWord(const RomRecord& r, int table) {
    const std::int32_t ref = r.*kIconTableKeys[table].second;
    if (ref <= 0) return std::nullopt;
    return static_cast<std::size_t>(ref);
}

// The palettes after the icon palettes in their table, for other sprites:
// the icon palettes at half their brightness.
Palette OtherSpritePalette(int k) {
    Palette p = IconPalette(k);
    for (std::uint16_t& colour : p) colour = static_cast<std::uint16_t>(colour >> 1 & 0x3DEF);
    return p;
}

// Where a block of data fits in the zeros below the lowest table, above the
// last word of "code" (aligned to 4 KiB); none when the record leaves no room.
std::optional<std::size_t> FillerPlace(const RomRecord& r, std::size_t bytes) {
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    const auto table = [&](std::int32_t at) {
        if (at > 0) lowest = std::min<std::int64_t>(lowest, at);
    };
    std::int64_t wordsEnd = 0x200;  // the header and its words
    for (const TableInfo& info : kTableInfo) {
        table(r.*info.table);
        for (const std::size_t word : WordsOf(r, info)) wordsEnd = std::max<std::int64_t>(wordsEnd, word + 4);
    }
    table(r.trainerbackrawpics);
    for (int t = 0; t < 4; ++t) {
        table(r.*kIconTableKeys[t].first);
        if (const std::optional<std::size_t> word = IconWord(r, t)) {
            wordsEnd = std::max<std::int64_t>(wordsEnd, static_cast<std::int64_t>(*word) + 4);
        }
    }
    const std::int64_t at = (lowest - static_cast<std::int64_t>(bytes)) & ~std::int64_t{0xFFF};
    if (at < wordsEnd) return std::nullopt;
    return static_cast<std::size_t>(at);
}

// The footprint the egg (412) shows.
constexpr int kEgg = 412;

// The Pokemon's graphics, gathered before they go into the ROM: each piece
// at its offset in the block, which the tables' entries point into.
class MonsterBlock {
public:
    std::size_t Add(const std::vector<std::uint8_t>& data) {
        const std::size_t at = (bytes.size() + 3) & ~std::size_t{3};
        bytes.resize(at, 0);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    template <std::size_t N>
    std::size_t Add(const std::array<std::uint8_t, N>& data) {
        return Add(std::vector<std::uint8_t>(data.begin(), data.end()));
    }
    std::vector<std::uint8_t> bytes;
};

struct PlacedPicture {
    std::size_t at = 0, plainSize = 0;
};

// The Pokemon's graphics, each one's together, and the icon palettes before
// them; their tables' entries pointed at them.
void PutMonsters(RomImage& rom, const RomRecord& r) {
    const auto monsters = Count(r.monsterpiccount);
    const bool twoFrameFronts = r.code.starts_with("BPE");
    const bool deoxysForms = r.code.starts_with("BPR") || r.code.starts_with("BPG");
    const auto front = [&](int n) {
        Sprite sprite = MonsterFront(n);
        // Emerald's front pictures are two frames; the demo's second is the first again.
        if (twoFrameFronts) {
            sprite.indices.insert(sprite.indices.end(), sprite.indices.begin(), sprite.indices.end());
            sprite.height *= 2;
        } else if (n == kCastform) {
            sprite = WithForms(sprite, 4);
        } else if (n == kDeoxys && deoxysForms) {
            sprite = WithForms(sprite, 2);
        }
        return ToTiles(sprite);
    };
    const auto palette = [&](auto colours, int n) {
        return Lz77Compress(!twoFrameFronts && n == kCastform ? FormPalettes(colours, n, 4) : PaletteBytes(colours(n)));
    };
    MonsterBlock block;
    std::vector<PlacedPicture> fronts(monsters), backs(monsters);
    std::vector<std::size_t> pals(monsters), shinies(monsters), icons(monsters), prints(monsters);
    std::vector<std::size_t> iconPalettes;
    if (r.monstericonpals > 0) {
        for (int k = 0; k < kDemoIconPaletteEntries; ++k) {
            iconPalettes.push_back(
                block.Add(PaletteBytes(k < kIconPalettes ? IconPalette(k) : OtherSpritePalette(k - kIconPalettes))));
        }
    }
    const auto putFront = [&](std::size_t n) {
        const std::vector<std::uint8_t> tiles = front(static_cast<int>(n));
        fronts[n] = {block.Add(Lz77Compress(tiles)), tiles.size()};
    };
    if (twoFrameFronts) {
        for (std::size_t n = 0; n < monsters; ++n) putFront(n);
    }
    for (std::size_t n = 0; n < monsters; ++n) {
        const int number = static_cast<int>(n);
        if (!twoFrameFronts) putFront(n);
        pals[n] = block.Add(palette(MonsterPalette, number));
        Sprite back = MonsterBack(number);
        if (number == kDeoxys && deoxysForms) back = WithForms(back, 2);
        const std::vector<std::uint8_t> backTiles = ToTiles(back);
        backs[n] = {block.Add(Lz77Compress(backTiles)), backTiles.size()};
        shinies[n] = block.Add(palette(MonsterShinyPalette, number));
        const auto icon = static_cast<std::size_t>(SharedIconOf(r.code, number));
        icons[n] = icon < n ? icons[icon] : block.Add(ToTiles(MonsterIcon(static_cast<int>(icon))));
        if (number < r.monsterfootprintcount) {
            const auto print = static_cast<std::size_t>(SharedFootprintOf(number));
            prints[n] =
                print < n ? prints[print] : block.Add(FootprintBytes(MonsterFootprint(static_cast<int>(print))));
        }
    }

    std::uint32_t base = 0;
    if (const std::optional<std::size_t> low = FillerPlace(r, block.bytes.size())) {
        rom.PutBytes(*low, block.bytes);
        base = kGbaRomBase + static_cast<std::uint32_t>(*low);
    } else {
        base = rom.AppendAsIs(block.bytes);
    }
    const auto address = [base](std::size_t at) { return base + static_cast<std::uint32_t>(at); };
    for (std::size_t n = 0; n < monsters; ++n) {
        const int number = static_cast<int>(n);
        rom.SetPictureEntry(r.monsterpics, number, address(fronts[n].at), fronts[n].plainSize);
        rom.SetPaletteEntry(r.monsterpals, number, address(pals[n]), 0);
        rom.SetPictureEntry(r.monsterbackpics, number, address(backs[n].at), backs[n].plainSize);
        rom.SetPaletteEntry(r.monstershinypals, number, address(shinies[n]), 500);
    }
    const auto at = [&](int table) { return static_cast<std::size_t>(r.*kIconTableKeys[table].first); };
    if (r.monstericons > 0) {
        for (std::size_t n = 0; n < monsters; ++n) rom.SetWord(at(kIconTable) + 4 * n, address(icons[n]));
    }
    if (r.monstericonpalindices > 0) {
        for (std::size_t n = 0; n < monsters; ++n) {
            const int shown = SharedIconOf(r.code, static_cast<int>(n));
            rom.Put(at(kIndexTable) + n, static_cast<std::uint8_t>(IconPaletteNumber(shown)));
        }
    }
    for (std::size_t k = 0; k < iconPalettes.size(); ++k) {
        rom.SetWord(at(kPaletteTable) + 8 * k, address(iconPalettes[k]));
        rom.SetWord(at(kPaletteTable) + 8 * k + 4, kDemoIconPaletteTagBase + static_cast<std::uint32_t>(k));
    }
    if (r.monsterfootprints > 0) {
        for (std::size_t n = 0; n < Count(r.monsterfootprintcount) && n < monsters; ++n) {
            rom.SetWord(at(kFootprintTable) + 4 * n, address(prints[n]));
        }
    }
    const bool headerWords = twoFrameFronts || r.code.starts_with("BPR") || r.code.starts_with("BPG");
    for (int t = 0; t < 4; ++t) {
        if (r.*kIconTableKeys[t].first <= 0) continue;
        const std::uint32_t table = kGbaRomBase + static_cast<std::uint32_t>(at(t));
        if (const std::optional<std::size_t> word = IconWord(r, t)) rom.SetWord(*word, table);
        // Those games keep the three icon tables' addresses in the header too.
        if (headerWords && t != kFootprintTable) rom.SetWord(0x138 + 4 * static_cast<std::size_t>(t), table);
    }
}

// Does what a tool that adds Pokemon and trainers does: draws the new
// pictures, copies every table to the free space with room for them, and
// rewrites the game's words to the new tables.
void MoveTables(RomImage& rom, const RomRecord& r, const DemoHack& hack, DemoTables* moved) {
    struct Extra {
        std::vector<std::uint32_t> addresses;
        std::vector<std::size_t> sizes;
    };
    std::array<Extra, 8> extra;
    std::vector<std::uint32_t> extraIcons;
    const auto add = [&](std::size_t t, std::vector<std::uint8_t> plain) {
        extra[t].addresses.push_back(rom.Append(plain));
        extra[t].sizes.push_back(kTableInfo[t].pictures ? plain.size() : 0);
    };
    // Each new Pokemon's graphics together, as the games keep them.
    for (int k = 0; k < hack.extraMonsters; ++k) {
        const int n = r.monsterpiccount + k;
        add(0, ToTiles(MonsterFront(n)));
        add(2, PaletteBytes(MonsterPalette(n)));
        add(1, ToTiles(MonsterBack(n)));
        add(3, PaletteBytes(MonsterShinyPalette(n)));
        if (r.monstericons > 0) extraIcons.push_back(rom.AppendAsIs(ToTiles(MonsterIcon(n))));
    }
    for (int k = 0; k < hack.extraTrainers; ++k) {
        add(4, ToTiles(TrainerFront(r.trainerpiccount + k)));
        add(5, PaletteBytes(TrainerPalette(r.trainerpiccount + k)));
    }
    // The footprint table away from the icon tables, which follow each other.
    const auto moveIconTable = [&](int t) {
        const std::int32_t old = r.*kIconTableKeys[t].first;
        if (old <= 0) return;
        const int added = t == kIconTable || t == kIndexTable ? hack.extraMonsters : 0;
        const std::size_t at = rom.Allocate(IconTableBytes(r, t, added));
        rom.Copy(static_cast<std::size_t>(old), at, IconTableBytes(r, t));
        for (int k = 0; k < added; ++k) {
            const std::size_t n = Count(r.monsterpiccount + k);
            if (t == kIconTable) rom.SetWord(at + 4 * n, extraIcons[Count(k)]);
            if (t == kIndexTable) {
                rom.Put(at + n, static_cast<std::uint8_t>(IconPaletteNumber(r.monsterpiccount + k)));
            }
        }
        if (const std::optional<std::size_t> word = IconWord(r, t)) {
            rom.SetWord(*word, kGbaRomBase + static_cast<std::uint32_t>(at));
        }
        if (moved) (*moved)[8 + static_cast<std::size_t>(t)] = static_cast<std::int32_t>(at);
    };
    moveIconTable(kFootprintTable);
    for (std::size_t t = 0; t < 8; ++t) {
        const TableInfo& info = kTableInfo[t];
        const std::int32_t old = r.*info.table;
        const int count = t < 4 ? r.monsterpiccount : (t < 6 ? r.trainerpiccount : r.trainerbackpiccount);
        const int added = static_cast<int>(extra[t].addresses.size());
        const std::size_t at = rom.Allocate(8 * static_cast<std::size_t>(count + added));
        rom.Copy(static_cast<std::size_t>(old), at, 8 * static_cast<std::size_t>(count));
        const auto table = static_cast<std::int32_t>(at);
        for (int k = 0; k < added; ++k) {
            if (info.pictures) {
                rom.SetPictureEntry(table, count + k, extra[t].addresses[static_cast<std::size_t>(k)],
                                    extra[t].sizes[static_cast<std::size_t>(k)]);
            } else {
                rom.SetPaletteEntry(table, count + k, extra[t].addresses[static_cast<std::size_t>(k)], info.tagBase);
            }
        }
        for (const std::size_t word : WordsOf(r, info)) rom.SetWord(word, kGbaRomBase + static_cast<std::uint32_t>(at));
        if (moved) (*moved)[t] = table;
    }
    // The three icon tables after them, in their order; the new Pokemon get
    // icons and palette numbers.
    for (const int t : {kIconTable, kIndexTable, kPaletteTable}) moveIconTable(t);
}

// The overworld sprites' way into the ROM being built.
DemoSpace SpaceOf(RomImage& rom) {
    return {[&rom](std::size_t bytes) { return rom.Allocate(bytes); },
            [&rom](std::size_t at, const std::vector<std::uint8_t>& bytes) { rom.PutBytes(at, bytes); },
            [&rom](std::size_t from, std::size_t to, std::size_t bytes) { rom.Copy(from, to, bytes); }};
}

}  // namespace

int SharedIconOf(const std::string& code, int n) {
    const bool placeholder = n >= kFirstPlaceholder && n < kFirstPlaceholder + kPlaceholders;
    if (code.starts_with("BPR") || code.starts_with("BPG")) return placeholder ? 0 : n;
    if (placeholder) return kFirstPlaceholder;
    return n == 1 ? 0 : n;
}

int SharedFootprintOf(int n) {
    if (n == 1 || n == kEgg) return 0;
    if (n >= kFirstPlaceholder && n < kFirstPlaceholder + kPlaceholders) return kFirstPlaceholder;
    return n;
}

std::vector<std::uint8_t> BuildDemoRom(const DemoHack& hack, DemoTables* moved) {
    const RomRecord r = hack.like.value_or(BuiltInRecord());
    const std::int32_t trainers = r.trainerpiccount;
    const std::int32_t monsters = r.monsterpiccount;
    const std::int32_t trainerBacks = r.trainerbackpiccount;
    const bool rawBacks = r.trainerbackpics == -1 && r.trainerbackrawpics > 0;
    const std::int32_t trainerBackTable = rawBacks ? r.trainerbackrawpics : r.trainerbackpics;
    const std::int32_t tableEnd =
        std::max({r.trainerpics + 8 * trainers, r.trainerpals + 8 * trainers, r.monsterpics + 8 * monsters,
                  r.monsterpals + 8 * monsters, r.monstershinypals + 8 * monsters, r.monsterbackpics + 8 * monsters,
                  trainerBackTable + 8 * trainerBacks, r.trainerbackpals + 8 * trainerBacks});
    RomImage rom(static_cast<std::size_t>(tableEnd));
    for (int t = 0; t < 4; ++t) {
        const std::int32_t at = r.*kIconTableKeys[t].first;
        if (at > 0) rom.Reserve(static_cast<std::size_t>(at), IconTableBytes(r, t));
    }
    for (const auto& [at, bytes] : OverworldTableRanges(r)) rom.Reserve(at, bytes);
    WriteHeader(rom, r.code, r.revision.value_or(0));

    const bool twoFrameFronts = r.code.starts_with("BPE");
    FillPictures(rom, r.trainerpics, trainers, TrainerFront);
    FillPalettes(rom, r.trainerpals, trainers, TrainerPalette);
    PutMonsters(rom, r);
    if (rawBacks) {
        // The player characters come first in Fire Red and Leaf Green, third
        // and fourth in Emerald; they have a fifth frame.
        const int firstPlayer = twoFrameFronts ? 2 : 0;
        for (int n = 0; n < trainerBacks; ++n) {
            const bool player = n == firstPlayer || n == firstPlayer + 1;
            const std::vector<std::uint8_t> tiles = ToTiles(TrainerBack(n, player ? 5 : 4));
            rom.SetPictureEntry(trainerBackTable, n, rom.AppendAsIs(tiles), tiles.size());
        }
    } else {
        FillPictures(rom, r.trainerbackpics, trainerBacks, [](int n) { return TrainerBack(n); });
    }
    FillPalettes(rom, r.trainerbackpals, trainerBacks, TrainerBackPalette);
    for (const TableInfo& info : kTableInfo) {
        for (const std::size_t at : WordsOf(r, info))
            rom.SetWord(at, kGbaRomBase + static_cast<std::uint32_t>(r.*info.table));
    }
    // The names, where the record's word of "code" points; Emerald, Fire Red
    // and Leaf Green hold the address in their header too.
    const std::vector<std::uint8_t> names = DemoNamesTable();
    const std::uint32_t namesAt = r.monsternames > 0 ? rom.AppendAsIs(names) : 0;
    if (namesAt != 0) rom.SetWord(static_cast<std::size_t>(r.monsternames), namesAt);
    if (namesAt != 0 && r.code.starts_with("BP")) rom.SetWord(0x144, namesAt);
    PutOverworlds(r, SpaceOf(rom));
    if (hack.moveTables && !hack.like) {
        MoveTables(rom, r, hack, moved);
        if (namesAt != 0) {
            const std::size_t at = rom.Allocate(names.size());
            rom.Copy(namesAt - kGbaRomBase, at, names.size());
            rom.SetWord(static_cast<std::size_t>(r.monsternames), kGbaRomBase + static_cast<std::uint32_t>(at));
        }
        MoveOverworlds(r, hack.extraTrainers, SpaceOf(rom));
    }
    return rom.Finish();
}

bool WriteDemoRom(const std::string& path, std::string* error, const DemoHack& hack) {
    return WriteFileSafely(path, BuildDemoRom(hack), error);
}

}  // namespace pelloran::demo
