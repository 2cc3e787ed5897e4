#include "tools/demo_rom/demo_rom.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "codec/lz77.h"
#include "common/safe_file.h"
#include "romdb/rom_database.h"
#include "tools/demo_rom/artwork.h"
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
        SetEntry(table, n, address, static_cast<std::uint32_t>(plainSize & 0xFFFF) | static_cast<std::uint32_t>(n) << 16);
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

std::size_t IconWord(const RomRecord& r, int table) {
    const std::int32_t ref = r.*kIconTableKeys[table].second;
    return static_cast<std::size_t>(ref > 0 ? ref : kDemoIconRefs[static_cast<std::size_t>(table)]);
}

// The palettes after the icon palettes in their table, for other sprites:
// the icon palettes at half their brightness.
Palette OtherSpritePalette(int k) {
    Palette p = IconPalette(k);
    for (std::uint16_t& colour : p) colour = static_cast<std::uint16_t>(colour >> 1 & 0x3DEF);
    return p;
}

// Where a block of uncompressed data fits in the zeros below the lowest
// table, above the last word of "code" (aligned to 4 KiB); none when the
// record leaves no room.
std::optional<std::size_t> FillerPlace(const RomRecord& r, std::size_t bytes) {
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    const auto table = [&](std::int32_t at) {
        if (at > 0) lowest = std::min<std::int64_t>(lowest, at);
    };
    std::int64_t wordsEnd = kDemoIconRefs.back() + 4;
    for (const TableInfo& info : kTableInfo) {
        table(r.*info.table);
        for (const std::size_t word : WordsOf(r, info)) wordsEnd = std::max<std::int64_t>(wordsEnd, word + 4);
    }
    table(r.trainerbackrawpics);
    for (int t = 0; t < 4; ++t) {
        table(r.*kIconTableKeys[t].first);
        wordsEnd = std::max<std::int64_t>(wordsEnd, static_cast<std::int64_t>(IconWord(r, t)) + 4);
    }
    const std::int64_t at = (lowest - static_cast<std::int64_t>(bytes)) & ~std::int64_t{0xFFF};
    if (at < wordsEnd) return std::nullopt;
    return static_cast<std::size_t>(at);
}

// The GBA addresses of the first icon, icon palette and footprint.
struct IconArt {
    std::uint32_t icons = 0, palettes = 0, footprints = 0;
};

// Puts the icons, the icon palettes and the footprints the record has tables
// for into the zeros below the tables (appended when they do not fit
// there): appended, the 440 KiB of icons would leave less than 1 MiB free
// in 4 MiB. Icons and footprints follow each other in their numbers' order.
IconArt PutIconArt(RomImage& rom, const RomRecord& r) {
    std::vector<std::uint8_t> art;
    const auto add = [&](const auto& bytes) { art.insert(art.end(), bytes.begin(), bytes.end()); };
    if (r.monstericons > 0) {
        for (int n = 0; n < r.monsterpiccount; ++n) add(ToTiles(MonsterIcon(n)));
    }
    const std::size_t palettes = art.size();
    if (r.monstericonpals > 0) {
        for (int k = 0; k < kDemoIconPaletteEntries; ++k) {
            add(PaletteBytes(k < kIconPalettes ? IconPalette(k) : OtherSpritePalette(k - kIconPalettes)));
        }
    }
    const std::size_t footprints = art.size();
    if (r.monsterfootprints > 0) {
        for (int n = 0; n < r.monsterfootprintcount; ++n) add(FootprintBytes(MonsterFootprint(n)));
    }
    if (art.empty()) return {};
    std::uint32_t base = 0;
    if (const std::optional<std::size_t> low = FillerPlace(r, art.size())) {
        rom.PutBytes(*low, art);
        base = kGbaRomBase + static_cast<std::uint32_t>(*low);
    } else {
        base = rom.AppendAsIs(art);
    }
    return {base, base + static_cast<std::uint32_t>(palettes), base + static_cast<std::uint32_t>(footprints)};
}

// The four tables where the record puts them, and the words that point at them.
void WriteIconTables(RomImage& rom, const RomRecord& r, const IconArt& art) {
    const auto at = [&](int table) { return static_cast<std::size_t>(r.*kIconTableKeys[table].first); };
    if (r.monstericons > 0) {
        for (int n = 0; n < r.monsterpiccount; ++n) {
            rom.SetWord(at(kIconTable) + 4 * Count(n), art.icons + static_cast<std::uint32_t>(kIconBytes * Count(n)));
        }
    }
    if (r.monstericonpalindices > 0) {
        for (int n = 0; n < r.monsterpiccount; ++n) {
            rom.Put(at(kIndexTable) + Count(n), static_cast<std::uint8_t>(IconPaletteNumber(n)));
        }
    }
    if (r.monstericonpals > 0) {
        for (int k = 0; k < kDemoIconPaletteEntries; ++k) {
            rom.SetWord(at(kPaletteTable) + 8 * Count(k), art.palettes + 32 * static_cast<std::uint32_t>(k));
            rom.SetWord(at(kPaletteTable) + 8 * Count(k) + 4, kDemoIconPaletteTagBase + static_cast<std::uint32_t>(k));
        }
    }
    if (r.monsterfootprints > 0) {
        for (int n = 0; n < r.monsterfootprintcount; ++n) {
            rom.SetWord(at(kFootprintTable) + 4 * Count(n),
                        art.footprints + static_cast<std::uint32_t>(kFootprintBytes * Count(n)));
        }
    }
    for (int t = 0; t < 4; ++t) {
        if (r.*kIconTableKeys[t].first > 0) {
            rom.SetWord(IconWord(r, t), kGbaRomBase + static_cast<std::uint32_t>(at(t)));
        }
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
    if (r.monstericons > 0) {
        for (int k = 0; k < hack.extraMonsters; ++k) {
            extraIcons.push_back(rom.AppendAsIs(ToTiles(MonsterIcon(r.monsterpiccount + k))));
        }
    }
    for (std::size_t t = 0; t < 8; ++t) {
        const TableInfo& info = kTableInfo[t];
        const bool monster = t < 4;
        const int from = monster ? r.monsterpiccount : (t < 6 ? r.trainerpiccount : r.trainerbackpiccount);
        const int to = from + (monster ? hack.extraMonsters : (t < 6 ? hack.extraTrainers : 0));
        for (int n = from; n < to; ++n) {
            std::vector<std::uint8_t> plain;
            switch (t) {
                case 0: plain = ToTiles(MonsterFront(n)); break;
                case 1: plain = ToTiles(MonsterBack(n)); break;
                case 2: plain = PaletteBytes(MonsterPalette(n)); break;
                case 3: plain = PaletteBytes(MonsterShinyPalette(n)); break;
                case 4: plain = ToTiles(TrainerFront(n)); break;
                case 5: plain = PaletteBytes(TrainerPalette(n)); break;
                default: break;
            }
            extra[t].addresses.push_back(rom.Append(plain));
            extra[t].sizes.push_back(info.pictures ? plain.size() : 0);
        }
    }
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
                rom.SetPictureEntry(table, count + k, extra[t].addresses[static_cast<std::size_t>(k)], extra[t].sizes[static_cast<std::size_t>(k)]);
            } else {
                rom.SetPaletteEntry(table, count + k, extra[t].addresses[static_cast<std::size_t>(k)], info.tagBase);
            }
        }
        for (const std::size_t word : WordsOf(r, info)) rom.SetWord(word, kGbaRomBase + static_cast<std::uint32_t>(at));
        if (moved) (*moved)[t] = table;
    }
    // The icon tables after them, in their order; the new Pokemon get icons
    // and palette numbers.
    for (int t = 0; t < 4; ++t) {
        const std::int32_t old = r.*kIconTableKeys[t].first;
        if (old <= 0) continue;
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
        rom.SetWord(IconWord(r, t), kGbaRomBase + static_cast<std::uint32_t>(at));
        if (moved) (*moved)[8 + static_cast<std::size_t>(t)] = static_cast<std::int32_t>(at);
    }
}

// The overworld sprites' way into the ROM being built.
DemoSpace SpaceOf(RomImage& rom) {
    return {[&rom](std::size_t bytes) { return rom.Allocate(bytes); },
            [&rom](std::size_t at, const std::vector<std::uint8_t>& bytes) { rom.PutBytes(at, bytes); },
            [&rom](std::size_t from, std::size_t to, std::size_t bytes) { rom.Copy(from, to, bytes); }};
}

}  // namespace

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

    // Emerald's front pictures are two frames; the demo's second is the first again.
    const bool twoFrameFronts = r.code.starts_with("BPE");
    const auto front = [&](int n) {
        Sprite sprite = MonsterFront(n);
        if (twoFrameFronts) {
            sprite.indices.insert(sprite.indices.end(), sprite.indices.begin(), sprite.indices.end());
            sprite.height *= 2;
        }
        return sprite;
    };
    FillPictures(rom, r.trainerpics, trainers, TrainerFront);
    FillPalettes(rom, r.trainerpals, trainers, TrainerPalette);
    FillPictures(rom, r.monsterpics, monsters, front);
    FillPalettes(rom, r.monsterpals, monsters, MonsterPalette);
    FillPictures(rom, r.monsterbackpics, monsters, MonsterBack);
    FillPalettes(rom, r.monstershinypals, monsters, MonsterShinyPalette, 0, 500);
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
    const auto putForms = [&](std::int32_t table, int n, const Sprite& sprite, int forms) {
        const std::vector<std::uint8_t> tiles = ToTiles(WithForms(sprite, forms));
        rom.SetPictureEntry(table, n, rom.Append(tiles), tiles.size());
    };
    if (!twoFrameFronts && monsters > kCastform) {
        putForms(r.monsterpics, kCastform, MonsterFront(kCastform), 4);
        rom.SetPaletteEntry(r.monsterpals, kCastform, rom.Append(FormPalettes(MonsterPalette, kCastform, 4)), 0);
        rom.SetPaletteEntry(r.monstershinypals, kCastform,
                            rom.Append(FormPalettes(MonsterShinyPalette, kCastform, 4)), 500);
    }
    if ((r.code.starts_with("BPR") || r.code.starts_with("BPG")) && monsters > kDeoxys) {
        putForms(r.monsterpics, kDeoxys, MonsterFront(kDeoxys), 2);
        putForms(r.monsterbackpics, kDeoxys, MonsterBack(kDeoxys), 2);
    }
    for (const TableInfo& info : kTableInfo) {
        for (const std::size_t at : WordsOf(r, info)) rom.SetWord(at, kGbaRomBase + static_cast<std::uint32_t>(r.*info.table));
    }
    WriteIconTables(rom, r, PutIconArt(rom, r));
    PutOverworlds(r, SpaceOf(rom));
    if (hack.moveTables && !hack.like) MoveTables(rom, r, hack, moved);
    if (hack.moveTables && !hack.like) MoveOverworlds(r, hack.extraTrainers, SpaceOf(rom));
    return rom.Finish();
}

bool WriteDemoRom(const std::string& path, std::string* error, const DemoHack& hack) {
    return WriteFileSafely(path, BuildDemoRom(hack), error);
}

}  // namespace pelloran::demo
