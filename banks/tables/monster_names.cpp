/*
 * Gives the pictures of the Pokemon bank their names and folder names, finds a picture by either,
 * and turns a name back into table bytes. ReadPictureNames follows the record's word to the table,
 * decodes its entries, lets PictureName fill in the pictures past them and hands the finished list
 * to PackFolderNames. The two lists run in parallel: an index into either is the picture number,
 * which Find relies on. EncodeNameEntry stands apart and works on text alone.
 */
#include "banks/tables/monster_names.h"

#include <algorithm>
#include <set>

#include "codec/game_text.h"
#include "common/text.h"

namespace pelloran {
namespace {

// The pictures past the names table that the games name themselves: the
// egg, then the Unown forms B to Z, ! and ?.
constexpr std::int32_t kEgg = 412;
// Form k is picture 413 + k: B is 413, Z 437, ! 438 and ? 439.
constexpr std::int32_t kFirstUnownForm = 413;
constexpr std::string_view kUnownForms = "BCDEFGHIJKLMNOPQRSTUVWXYZ!?";
constexpr std::int32_t kUnown = 201;
// The placeholders between the two generations, each named "?"; the
// decompilations keep old Unown pictures there.
constexpr std::int32_t kFirstPlaceholder = 252;
constexpr std::int32_t kPlaceholders = 25;

// The two signs are spelled out, as a Windows folder name cannot hold a ?.
std::string UnownFormFolder(std::size_t k) {
    if (kUnownForms[k] == '!') return "exclamation_mark";
    if (kUnownForms[k] == '?') return "question_mark";
    return std::string(1, static_cast<char>(kUnownForms[k] - 'A' + 'a'));
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool BankHasNames(std::string_view bank) { return bank == "1" || bank == "3" || bank == "4" || bank == "5"; }

// Names are tried before folders, and the lowest number wins when several pictures share a name;
// the later ones can still be reached by their numbered folders. For example unown\b matches no
// name, becomes UNOWN/B and so finds folder unown/b, picture 413.
std::optional<std::int32_t> PictureNames::Find(std::string_view text) const {
    std::string wanted = Utf8Upper(Trimmed(text));
    if (wanted.empty()) return std::nullopt;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (!names[n].empty() && Utf8Upper(names[n]) == wanted) return static_cast<std::int32_t>(n);
    }
    // A folder's path as Windows writes it.
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    for (std::size_t n = 0; n < folders.size(); ++n) {
        if (Utf8Upper(folders[n]) == wanted) return static_cast<std::int32_t>(n);
    }
    return std::nullopt;
}

std::optional<PictureNames> ReadPictureNames(const RomRecord& record, const RomBytes& rom) {
    if (record.monsternames <= 0) return std::nullopt;
    const std::optional<std::int32_t> table = FollowReference(rom, record.monsternames);
    if (!table) return std::nullopt;
    PictureNames names;
    names.table = *table;
    names.count = record.monsternamescount > 0 ? record.monsternamescount : kDefaultNameCount;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(names.count) * kNameEntryBytes);
    if (!rom.Read(*table, bytes)) return std::nullopt;
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < bytes.size(); at += kNameEntryBytes) {
        entries.push_back(GameTextToUtf8(std::span(bytes).subspan(at, kNameEntryBytes)));
    }
    // Every picture of the Pokemon bank, as far as its tables reach.
    const BankSelection bank = SelectFollowedBankTables(record, rom, "1").selection;
    // A record count below 0 becomes 0, which leaves both lists empty.
    const std::int32_t pictures = bank.refusal == 0 && bank.tables.PicCount > 0
                                      ? bank.tables.PicCount
                                      : std::max<std::int32_t>(record.monsterpiccount, 0);
    for (std::int32_t n = 0; n < pictures; ++n) names.names.push_back(PictureName(entries, n));
    names.folders = PackFolderNames(names.names);
    return names;
}

// The table wins over the fixed names: with more than 412 entries, picture 412 takes its own entry
// and not EGG. Past the table, 414 gives form 1 and so UNOWN C.
std::string PictureName(std::span<const std::string> entries, std::int32_t n) {
    if (n >= 0 && static_cast<std::size_t>(n) < entries.size()) return entries[static_cast<std::size_t>(n)];
    if (n == kEgg) return "EGG";
    const std::int32_t form = n - kFirstUnownForm;
    if (form >= 0 && static_cast<std::size_t>(form) < kUnownForms.size()) {
        return std::string("UNOWN ") + kUnownForms[static_cast<std::size_t>(form)];
    }
    return "";
}

std::string FolderOfName(std::string_view name) {
    std::string folder;
    bool apart = false;  // a run of other characters since the last letter or digit
    const auto put = [&](char c) {
        // The _ is written only once the next letter or digit arrives, so a run gives one and none
        // stands at either end: MR. MIME becomes mr_mime.
        if (apart && !folder.empty()) folder.push_back('_');
        apart = false;
        folder.push_back(c);
    };
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(name, i, c);
        // A byte that is no UTF-8 is some other character.
        if (length == 0) c = U'\uFFFD';
        // Moves on by at least one byte, or a bad byte would hold the loop forever.
        i += std::max<std::size_t>(length, 1);
        if (c >= U'A' && c <= U'Z') {
            put(static_cast<char>(c - U'A' + U'a'));
        } else if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
            put(static_cast<char>(c));
        } else if (c == U'\u2640' || c == U'\u2642') {
            apart = true;
            put(c == U'\u2640' ? 'f' : 'm');
        } else if (c != U'\'' && c != U'\u2019' && c != U'.') {
            apart = true;
        }
    }
    return folder;
}

std::vector<std::string> PackFolderNames(std::span<const std::string> names) {
    std::vector<std::string> folders;
    std::set<std::string> met;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto n = static_cast<std::int32_t>(i);
        const std::string& name = names[i];
        const std::int32_t form = n - kFirstUnownForm;
        const std::int32_t placeholder = n - kFirstPlaceholder;
        std::string folder;
        if (n == 0) {
            folder = "question_mark/circled";
        } else if (n == kUnown && name == "UNOWN") {
            // A picture 201 that a hack has renamed takes the folder of its new name.
            folder = "unown/a";
        } else if (form >= 0 && static_cast<std::size_t>(form) < kUnownForms.size()) {
            // Forms go by number alone, whatever name the table gives them.
            folder = "unown/" + UnownFormFolder(static_cast<std::size_t>(form));
        } else if (n == kEgg) {
            folder = "egg";
        } else if (placeholder >= 0 && placeholder < kPlaceholders && name == "?") {
            folder = "old_unown_" + std::string(1, static_cast<char>('b' + placeholder));
        } else {
            folder = FolderOfName(name);
            // A name without a letter or digit still needs a folder.
            if (folder.empty()) folder = std::to_string(n);
        }
        // The first picture keeps the plain folder; a second PIKACHU at 300 becomes pikachu_300.
        if (!met.insert(folder).second) {
            folder += '_';
            folder += std::to_string(n);
        }
        // Remembers the numbered folder too, so that a later PIKACHU 300 at 310 becomes
        // pikachu_300_310.
        met.insert(folder);
        folders.push_back(folder);
    }
    return folders;
}

// The length is counted before any test, so it is set even when there is a problem. A name that is
// too long and also holds an unknown character is reported as TooLong.
NameEntry EncodeNameEntry(std::string_view name) {
    NameEntry entry;
    for (std::size_t i = 0; i < name.size(); ++entry.length) {
        char32_t c = 0;
        i += std::max<std::size_t>(DecodeUtf8(name, i, c), 1);
    }
    std::optional<std::vector<std::uint8_t>> bytes;
    if (name.empty()) {
        entry.problem = NameEntry::Problem::Empty;
    } else if (entry.length > kLongestName) {
        entry.problem = NameEntry::Problem::TooLong;
    } else if (!(bytes = Utf8ToGameText(name, &entry.character))) {
        entry.problem = NameEntry::Problem::Character;
    } else {
        std::copy(bytes->begin(), bytes->end(), entry.bytes.begin());
        // Ten characters of one byte each leave the eleventh for the end mark; after a shorter
        // name the rest keeps its initial zeros.
        entry.bytes[bytes->size()] = kGameTextEnd;
    }
    return entry;
}

}  // namespace pelloran
