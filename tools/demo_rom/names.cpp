/*
 * Makes up a name for an entry number and packs the names of the whole range into one table of
 * fixed-width entries. DemoName depends on the number alone, and DemoNamesTable asks it for one
 * name after another, so a single name and its table entry agree.
 */
#include "tools/demo_rom/names.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "codec/game_text.h"

namespace pelloran::demo {
namespace {

// Entry 0's ten characters and the end mark fill this exactly; a longer name would lose its end
// mark when the entry is resized.
constexpr int kEntryBytes = 11;
constexpr int kUnown = 201;
constexpr int kFirstPlaceholder = 252;
constexpr int kLastPlaceholder = 276;

// Two syllables make every other name; 20 × 21 of them are all different.
constexpr std::array<std::string_view, 20> kFirst = {"ZAP",  "MOSS", "BRIM", "KOL",  "VEX",  "PUD",  "TARN",
                                                     "QUIL", "SNO",  "FEN",  "GLOM", "RUK",  "WISP", "DRAB",
                                                     "NIB",  "OLM",  "JAX",  "HUSK", "LUMI", "YAV"};
constexpr std::array<std::string_view, 21> kSecond = {"PIK",  "LET", "ORA",  "BUN", "DRIL", "KIN",  "TOAD",
                                                      "WING", "MAW", "FANG", "NUT", "GORE", "LOP",  "SHEL",
                                                      "BEAK", "MUR", "TAIL", "ROO", "VINE", "CRAG", "ZUL"};

// A few names with the characters pack folder names treat on their own.
constexpr std::pair<int, std::string_view> kSpecial[] = {
    {25, "ZAPPIKIN"},  {29, "TUSKIN♀"}, {32, "TUSKIN♂"},   {83, "KAW'KAW"},
    {122, "DR. FIZZ"}, {250, "AM-UM"},  {kUnown, "UNOWN"},
};

}  // namespace

std::string DemoName(int n) {
    if (n == 0) return "??????????";
    if (n >= kFirstPlaceholder && n <= kLastPlaceholder) return "?";
    for (const auto& [number, name] : kSpecial) {
        if (number == n) return std::string(name);
    }
    // The first syllable changes with the number, the second after 20 of them: 45 gives kFirst[5]
    // and kSecond[2], "PUDORA". Pairs repeat only from 420 on, past kDemoNames.
    const auto count = static_cast<int>(kFirst.size());
    return std::string(kFirst[static_cast<std::size_t>(n % count)]) +
           std::string(kSecond[static_cast<std::size_t>(n / count % static_cast<int>(kSecond.size()))]);
}

std::vector<std::uint8_t> DemoNamesTable() {
    std::vector<std::uint8_t> table;
    for (int n = 0; n < kDemoNames; ++n) {
        // A name that cannot be converted becomes an entry of just the end mark and zeros, so
        // later entries keep their places.
        std::vector<std::uint8_t> entry = Utf8ToGameText(DemoName(n)).value_or(std::vector<std::uint8_t>{});
        entry.push_back(kGameTextEnd);
        entry.resize(kEntryBytes, 0);
        table.insert(table.end(), entry.begin(), entry.end());
    }
    return table;
}

}  // namespace pelloran::demo
