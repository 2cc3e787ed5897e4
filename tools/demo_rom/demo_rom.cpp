#include "tools/demo_rom/demo_rom.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "codec/lz77.h"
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
    std::uint32_t Append(const std::vector<std::uint8_t>& plain) {
        const std::vector<std::uint8_t> packed = Lz77Compress(plain);
        bytes_.resize((bytes_.size() + 3) & ~std::size_t{3}, 0);
        const std::size_t at = bytes_.size();
        bytes_.insert(bytes_.end(), packed.begin(), packed.end());
        return kGbaRomBase + static_cast<std::uint32_t>(at);
    }

    // Entry n of a table: the data's address, then the uncompressed size and
    // the entry's number, as the games keep them.
    void SetEntry(std::int32_t table, int n, std::uint32_t address, std::size_t plainSize) {
        const std::size_t at = static_cast<std::size_t>(table) + 8 * static_cast<std::size_t>(n);
        const std::uint32_t extra = static_cast<std::uint32_t>(plainSize & 0xFFFF) | static_cast<std::uint32_t>(n) << 16;
        for (std::size_t k = 0; k < 4; ++k) {
            Put(at + k, static_cast<std::uint8_t>(address >> (8 * k)));
            Put(at + 4 + k, static_cast<std::uint8_t>(extra >> (8 * k)));
        }
    }

    std::vector<std::uint8_t> Finish() {
        if (bytes_.size() > kDemoRomSize) throw std::length_error("demo pictures do not fit the ROM");
        bytes_.resize(kDemoRomSize, 0xFF);
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

void WriteHeader(RomImage& rom, const std::string& code) {
    for (std::size_t k = 0; k < 12; ++k) rom.Put(0xA0 + k, static_cast<std::uint8_t>(kTitle[k]));
    for (std::size_t k = 0; k < 4; ++k) rom.Put(0xAC + k, static_cast<std::uint8_t>(code.at(k)));
    rom.Put(0xB0, '0');
    rom.Put(0xB1, '0');
    rom.Put(0xB2, 0x96);  // fixed value of every cartridge header
    rom.Put(0xBC, 0);     // revision
    // Header check byte over 0xA0-0xBC.
    int sum = 0;
    for (std::size_t at = 0xA0; at <= 0xBC; ++at) sum += at < 0xAC ? kTitle[at - 0xA0] : 0;
    for (std::size_t k = 0; k < 4; ++k) sum += static_cast<unsigned char>(code.at(k));
    sum += '0' + '0' + 0x96;
    rom.Put(0xBD, static_cast<std::uint8_t>(-(sum + 0x19)));
}

template <class Draw>
void FillPictures(RomImage& rom, std::int32_t table, int count, Draw draw) {
    for (int n = 0; n < count; ++n) {
        const std::vector<std::uint8_t> tiles = ToTiles(draw(n));
        rom.SetEntry(table, n, rom.Append(tiles), tiles.size());
    }
}

template <class Colours>
void FillPalettes(RomImage& rom, std::int32_t table, int count, Colours colours) {
    for (int n = 0; n < count; ++n) {
        const std::vector<std::uint8_t> palette = PaletteBytes(colours(n));
        rom.SetEntry(table, n, rom.Append(palette), palette.size());
    }
}

}  // namespace

std::vector<std::uint8_t> BuildDemoRom() {
    const RomRecord r = BuiltInRecord();
    const std::int32_t trainers = r.trainerpiccount;
    const std::int32_t monsters = r.monsterpiccount;
    const std::int32_t trainerBacks = r.trainerbackpiccount;
    const std::int32_t tableEnd = std::max({r.trainerpics + 8 * trainers, r.trainerpals + 8 * trainers,
                                            r.monsterpics + 8 * monsters, r.monsterpals + 8 * monsters,
                                            r.monstershinypals + 8 * monsters, r.monsterbackpics + 8 * monsters,
                                            r.trainerbackpics + 8 * trainerBacks, r.trainerbackpals + 8 * trainerBacks});
    RomImage rom(static_cast<std::size_t>(tableEnd));
    WriteHeader(rom, r.code);

    FillPictures(rom, r.trainerpics, trainers, TrainerFront);
    FillPalettes(rom, r.trainerpals, trainers, TrainerPalette);
    FillPictures(rom, r.monsterpics, monsters, MonsterFront);
    FillPalettes(rom, r.monsterpals, monsters, MonsterPalette);
    FillPictures(rom, r.monsterbackpics, monsters, MonsterBack);
    FillPalettes(rom, r.monstershinypals, monsters, MonsterShinyPalette);
    FillPictures(rom, r.trainerbackpics, trainerBacks, TrainerBack);
    FillPalettes(rom, r.trainerbackpals, trainerBacks, TrainerBackPalette);
    return rom.Finish();
}

bool WriteDemoRom(const std::string& path, std::string* error) {
    // Opened first, so that a bad path is told before any drawing.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const std::vector<std::uint8_t> bytes = BuildDemoRom();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (error) *error = std::strerror(written ? errno : writeErrno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace pelloran::demo
