#include "common/temporary_name.h"

#include <charconv>
#include <random>

namespace pelloran::temporary_name {
namespace {

constexpr std::string_view kRandomDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kRandomLength = 6;

}  // namespace

std::string Prefix(const std::string& fileName) {
    // Appended piece by piece: GCC 12 warns falsely about "." + string.
    std::string prefix(1, '.');
    prefix.append(fileName, 0, 200).append(".pelloran-");
    return prefix;
}

std::string Make(const std::string& prefix, std::uint32_t process) {
    // Seeded once: asking the system for entropy on every file costs more
    // than writing the file. The exclusive create keeps names unique
    // regardless, and the process id keeps a forked child's names apart from
    // its parent's.
    thread_local std::minstd_rand random(std::random_device{}());
    std::string suffix(kRandomLength, '0');
    for (char& c : suffix) c = kRandomDigits[random() % kRandomDigits.size()];
    std::string name = prefix;
    name.append(std::to_string(process)).append(1, '-').append(suffix);
    return name;
}

std::optional<std::uint32_t> MadeBy(std::string_view name, const std::string& prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = name.substr(prefix.size());
    std::uint32_t process = 0;
    const auto [end, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), process);
    const std::string_view random(end, static_cast<std::size_t>(rest.data() + rest.size() - end));
    if (parsed != std::errc() || process == 0 || random.size() != 1 + kRandomLength || random[0] != '-' ||
        random.find_first_not_of(kRandomDigits, 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return process;
}

}  // namespace pelloran::temporary_name
