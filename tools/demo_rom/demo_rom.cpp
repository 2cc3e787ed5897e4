#include "tools/demo_rom/demo_rom.h"

#include <algorithm>
#include <stdexcept>

#include "codec/lz77.h"
#include "common/safe_file.h"
#include "romdb/rom_database.h"
#include "tools/demo_rom/artwork.h"

namespace pelloran::demo {
namespace {

constexpr std::uint32_t kGbaRomBase = 0x08000000;
constexpr char kTitle[] = "PELLORANDEMO";  // 12 bytes at 0xA0

class RomImage {
public:
    // Zero up to the end of the tables, so that only the tail reads as free.
    explicit RomImage(std::size_t start) : bytes_(start, 0) {}

    void Put(std::size_t at, std::uint8_t value) { bytes_.at(at) = value; }

    // Stores a compressed block at the next 4-byte boundary; returns its
    // GBA address.
    std::uint32_t Append(const std::vector<std::uint8_t>& plain) { return AppendAsIs(Lz77Compress(plain)); }
    // The same, for data the game keeps uncompressed.
    std::uint32_t AppendAsIs(const std::vector<std::uint8_t>& data) {
        bytes_.resize((bytes_.size() + 3) & ~std::size_t{3}, 0);
        const std::size_t at = bytes_.size();
        bytes_.insert(bytes_.end(), data.begin(), data.end());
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

    // Room for bytes at the next 4-byte boundary, zero-filled; its offset.
    std::size_t Allocate(std::size_t bytes) {
        bytes_.resize((bytes_.size() + 3) & ~std::size_t{3}, 0);
        const std::size_t at = bytes_.size();
        bytes_.resize(at + bytes, 0);
        return at;
    }
    void Copy(std::size_t from, std::size_t to, std::size_t bytes) {
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), bytes,
                    bytes_.begin() + static_cast<std::ptrdiff_t>(to));
    }

    // Pads with free space: kDemoRomSize, or twice that as often as it
    // takes to leave at least 1 MiB free.
    std::vector<std::uint8_t> Finish() {
        constexpr std::size_t kLeastFree = 1 << 20;
        std::size_t size = kDemoRomSize;
        while (bytes_.size() + kLeastFree > size) size *= 2;
        bytes_.resize(size, 0xFF);
        return std::move(bytes_);
    }

private:
    void SetEntry(std::int32_t table, int n, std::uint32_t address, std::uint32_t extra) {
        const std::size_t at = static_cast<std::size_t>(table) + 8 * static_cast<std::size_t>(n);
        SetWord(at, address);
        SetWord(at + 4, extra);
    }

    std::vector<std::uint8_t> bytes_;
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

// Does what a tool that adds Pokemon and trainers does: draws the new
// pictures, copies every table to the free space with room for them, and
// rewrites the game's words to the new tables.
void MoveTables(RomImage& rom, const RomRecord& r, const DemoHack& hack, DemoTables* moved) {
    struct Extra {
        std::vector<std::uint32_t> addresses;
        std::vector<std::size_t> sizes;
    };
    std::array<Extra, 8> extra;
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
    if (hack.moveTables && !hack.like) MoveTables(rom, r, hack, moved);
    return rom.Finish();
}

bool WriteDemoRom(const std::string& path, std::string* error, const DemoHack& hack) {
    return WriteFileSafely(path, BuildDemoRom(hack), error);
}

}  // namespace pelloran::demo
