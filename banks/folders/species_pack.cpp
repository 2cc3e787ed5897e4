/*
 * Writes the pictures of a whole ROM out as a tree of folders and puts such a tree back. Both
 * directions take the folder names from ReadNames, where the index in the list is the picture
 * number, and hand each folder to the functions for a single Pokemon. The export goes picture by
 * picture and stops at the first failure. The import first gathers the changes and refusals of the
 * whole tree, then makes a single ImportChanges call with the picture number as the group.
 */
#include "banks/folders/species_pack.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "common/file_system.h"
#include "common/text.h"

namespace pelloran {
namespace {

// The decompilations keep the Unown forms' palettes and footprint once, in
// unown/ itself.
constexpr std::string_view kUnownFolder = "unown";
constexpr std::string_view kUnownA = "unown/a";

bool SharedByUnownForms(std::string_view name) {
    return name == "normal.pal" || name == "shiny.pal" || name == "footprint.png";
}

// The slash matters: "unown/b" is a form, while "unown" alone is the shared folder and does not
// match.
bool IsUnownForm(const std::string& packFolder) { return packFolder.starts_with("unown/"); }

// An empty folder or one already ending in "/" gets no further slash, so "pack" and "pack/" both
// give "pack/unown" for the name "unown".
std::string Joined(const std::string& folder, std::string_view name) {
    return folder.empty() || folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

// The folders under top that hold files, as paths under it with "/" between.
std::optional<std::set<std::string>> FoldersWithFiles(const std::string& top) {
    std::set<std::string> folders;
    std::error_code error;
    const std::filesystem::path root = PathFromUtf8(PathFromBoxText(top));
    std::filesystem::recursive_directory_iterator entry(root, error);
    // A failing increment sets error and ends the loop, so one folder that cannot be read makes
    // the whole answer nullopt rather than a list with gaps.
    for (; !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        std::error_code kind;
        if (!entry->is_regular_file(kind)) continue;
        const std::filesystem::path parent = entry->path().parent_path().lexically_relative(root);
        // A file directly in top has the parent "." and adds nothing. The file unown/b/icon.png
        // enters "unown/b" but not "unown", which is listed only when it holds a file itself.
        const std::string relative = parent == std::filesystem::path(".") ? std::string() : Utf8FromPath(parent);
        if (!relative.empty()) folders.insert(PathFromBoxText(relative));
    }
    if (error) return std::nullopt;
    return folders;
}

bool HoldsSpeciesFile(const std::string& folder) {
    return std::any_of(std::begin(kSpeciesFiles), std::end(kSpeciesFiles), [&](const char* name) {
        return KindOf(PathFromBoxText(Joined(folder, name))) == PathKind::File;
    });
}

}  // namespace

bool ExportPack(PictureOperations& operations, WindowPort& port, Language language, const std::string& folder,
                PackResult& result) {
    const std::optional<PictureNames> names = operations.ReadNames();
    if (!names) return false;
    const std::string shared = Joined(folder, kUnownFolder);
    for (std::size_t n = 0; n < names->folders.size(); ++n) {
        const std::string& packFolder = names->folders[n];
        FilePlaces places;
        if (IsUnownForm(packFolder)) {
            // Picture 201's go to unown/, the other forms' nowhere.
            places = [&, first = packFolder == kUnownA](std::string_view name) -> std::optional<std::string> {
                if (!SharedByUnownForms(name)) return std::nullopt;
                return first ? shared : std::string();
            };
        }
        SpeciesResult one;
        const bool written = ExportSpecies(operations, port, language, static_cast<std::int32_t>(n),
                                           Joined(folder, packFolder), one, places);
        for (const std::string& note : one.notes) {
            if (std::find(result.notes.begin(), result.notes.end(), note) == result.notes.end()) {
                result.notes.push_back(note);
            }
        }
        // Added before the check below, so that files written for a picture that then failed are
        // still reported.
        result.files.insert(result.files.end(), one.files.begin(), one.files.end());
        if (!written) return false;
        ++result.pokemon;
    }
    return true;
}

// Works in three steps: list the folders that hold files, turn each one that matches a picture
// into changes or a refusal, then apply the changes together. The lists in result may already be
// partly filled when it returns false.
bool ImportPack(PictureOperations& operations, WindowPort& port, Language language, const std::string& folder,
                bool skipRefused, PackResult& result) {
    const auto show = [&](const std::string& text) {
        port.ShowMessage(text, MessageStyle::OkExclamation, std::string(kAppTitle));
    };
    const std::optional<PictureNames> names = operations.ReadNames();
    if (!names) return false;
    const std::string decompilation = Joined(folder, "graphics/pokemon");
    const std::string top = KindOf(PathFromBoxText(decompilation)) == PathKind::Folder ? decompilation : folder;
    const std::optional<std::set<std::string>> present = FoldersWithFiles(top);
    if (!present) {
        show(Text(msg::BankImportFolderNotRead, language, {DisplayText(top)}));
        return false;
    }

    const std::string shared = Joined(top, kUnownFolder);
    const bool sharedFiles = present->contains(std::string(kUnownFolder));
    const FilePlaces unownPlaces = [&](std::string_view name) -> std::optional<std::string> {
        if (SharedByUnownForms(name)) return shared;
        return std::nullopt;
    };
    std::vector<PictureChange> changes;
    std::map<int, std::vector<std::string>> files;  // by picture
    std::vector<std::pair<int, std::string>> refused;
    // Folders accounted for; what is left of present at the end is reported as skipped. The shared
    // Unown folder is no picture's own, so it is entered from the start.
    std::set<std::string> taken{std::string(kUnownFolder)};
    for (std::size_t i = 0; i < names->folders.size(); ++i) {
        const auto n = static_cast<int>(i);
        const std::string& packFolder = names->folders[i];
        const std::string path = Joined(top, packFolder);
        // With files in unown/, a form is handled even when it has no folder of its own, because
        // the shared palettes and footprint apply to it too.
        const bool unown = IsUnownForm(packFolder) && sharedFiles;
        if (!present->contains(packFolder) && !unown) continue;
        // Entered before the check below, which reports the folder itself; otherwise the loop over
        // present would list it a second time.
        taken.insert(packFolder);
        if (!unown && !HoldsSpeciesFile(path)) {
            result.skipped.push_back(packFolder);
            continue;
        }
        std::string refusal;
        // The group is the picture number, so the outcome for each group can be traced back to its
        // folder through names->folders.
        std::optional<SpeciesChanges> made =
            SpeciesFolderChanges(operations, language, n, path, refusal, unown ? unownPlaces : FilePlaces{}, n);
        if (!made) {
            refused.emplace_back(n, refusal);
            continue;
        }
        changes.insert(changes.end(), made->changes.begin(), made->changes.end());
        // Kept by picture until the import has told which groups went in; only their files are
        // reported.
        files[n] = std::move(made->files);
    }
    for (const std::string& other : *present) {
        if (!taken.contains(other)) result.skipped.push_back(other);
    }
    std::sort(result.skipped.begin(), result.skipped.end());
    if (changes.empty() && refused.empty()) {
        show(Text(msg::PackEmpty, language, {DisplayText(folder)}));
        return false;
    }

    // The folders refused already count, so that nothing goes in unless skipRefused.
    GroupedChange grouped;
    grouped.skipRefused = skipRefused;
    grouped.refused = std::move(refused);
    // A function rather than a text, since the number of Pokemon that go in is not settled yet.
    // For 3 from "pack" it gives "import-pack pack (3 Pokémon)".
    grouped.description = [&](std::size_t in) {
        return "import-pack " + folder + " (" + std::to_string(in) + " Pok\u00e9mon)";
    };
    // With no changes the call is left out, and the refusals gathered above come back unchanged
    // from grouped.
    const bool imported = !changes.empty() && operations.ImportChanges(changes, "", &result.import, &grouped);
    refused = std::move(grouped.refused);
    // Puts the refusals in picture order for the message; the stable sort keeps several for one
    // picture in the order they came.
    std::stable_sort(refused.begin(), refused.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string list;
    for (const auto& [n, why] : refused) {
        result.refused.push_back(names->folders[static_cast<std::size_t>(n)] + ": " + why);
        list += (list.empty() ? "" : "\n") + result.refused.back();
    }
    // Without skipRefused any refusal ends here. With it, this is reached only when nothing went
    // in; if something did, the refused folders are listed below and the import counts as done.
    if (!refused.empty() && (!skipRefused || !imported)) {
        show(Text(skipRefused ? msg::PackRefusedLeftOut : msg::PackRefused, language, {list}));
        return false;
    }
    if (!imported) return false;
    if (!refused.empty()) show(Text(msg::PackRefusedLeftOut, language, {list}));
    for (const int n : grouped.groupsIn) {
        for (const std::string& file : files[n]) {
            // The Unown forms read the same files from unown/, so each path is listed once however
            // many forms used it.
            if (std::find(result.files.begin(), result.files.end(), file) == result.files.end()) {
                result.files.push_back(file);
            }
        }
    }
    result.pokemon = grouped.groupsIn.size();
    return true;
}

}  // namespace pelloran
