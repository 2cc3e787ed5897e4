// Feeds arbitrary bytes to the table finder as a ROM: it must not crash, every
// table it finds must lie inside the ROM, and its section must read back, as
// the only record of a database, with those very tables.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "banks/tables/table_finder.h"
#include "banks/tables/table_follow.h"
#include "romdb/rom_database.h"

namespace {

class DiscardingSink : public pelloran::MessageSink {
public:
    pelloran::MessageAnswer ShowMessage(const std::string&, pelloran::MessageStyle, const std::string&) override {
        return pelloran::MessageAnswer::Ok;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelloran;
    const std::span<const std::uint8_t> rom(data, size);
    const TableSearch search = FindTables(rom);
    if (search.status != TableSearch::Status::Found) return 0;

    DiscardingSink sink;
    const RomDatabase db = ParseRomDatabase(SectionText(search, "\r\n"), sink);
    if (db.RomCount() != 1 || db.Record(1).code != search.code) std::abort();
    const RomRecord& r = db.Record(1);
    const std::int32_t RomRecord::*fields[kTableRoles] = {
        &RomRecord::monsterpics, &RomRecord::monsterbackpics, &RomRecord::monsterpals, &RomRecord::monstershinypals,
        &RomRecord::trainerpics, &RomRecord::trainerpals,     &RomRecord::trainerbackpics, &RomRecord::trainerbackpals};
    for (std::size_t k = 0; k < kTableRoles; ++k) {
        const auto& t = search.tables[k];
        if (!t) continue;
        if (t->offset < 0 || t->count < 2 || std::int64_t{t->offset} + 8 * std::int64_t{t->count} > std::int64_t(size)) {
            std::abort();
        }
        if (r.*fields[k] != t->offset) std::abort();
    }
    for (const char* bank : {"0", "1", "2", "3"}) {
        (void)SelectFollowedBankTables(r, RomBytes(rom), bank);
    }
    return 0;
}
