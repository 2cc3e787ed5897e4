// Feeds arbitrary bytes to the database parser: it must neither crash nor
// leave a 16-bit value outside its range, and every record's code must be
// found at or before that record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "romdb/rom_database.h"

namespace {

class DiscardingSink : public pelloran::MessageSink {
public:
    pelloran::MessageAnswer ShowMessage(const std::string&, pelloran::MessageStyle, const std::string&) override {
        return pelloran::MessageAnswer::Ok;
    }
};

bool FitsSixteenBits(std::int32_t value) { return value >= -32768 && value <= 32767; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DiscardingSink sink;
    const pelloran::RomDatabase db =
        pelloran::ParseRomDatabase(std::string_view(reinterpret_cast<const char*>(data), size), sink);

    if (db.RomCount() < 0 || static_cast<std::size_t>(db.RomCount()) != db.Records().size()) std::abort();
    for (std::int32_t number = 1; number <= db.RomCount(); ++number) {
        const pelloran::RomRecord& record = db.Record(number);
        if (!FitsSixteenBits(record.romtype) || !FitsSixteenBits(record.language)) std::abort();
        if (record.code.size() > 4) std::abort();
        const std::int16_t found = db.FindRomIndex(record.code);
        if (number <= 32767 && (found < 1 || found > number)) std::abort();
        if (found >= 1 && db.Record(found).code != record.code) std::abort();
    }
    return 0;
}
