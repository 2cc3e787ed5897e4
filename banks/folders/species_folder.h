#pragma once
// A Pokemon's whole set of pictures as one folder, laid out as the public
// decompilation projects keep one: front.png (anim_front.png where the
// fronts are two frames), back.png, normal.pal, shiny.pal, icon.png and
// footprint.png. Built on the banks' reading and writing alone: every
// picture is the one the export shows, and the import is one change of the
// ROM made by the banks' own import rules.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banks/picture_operations.h"

namespace pelloran {

// The files of a folder, in the order they are written and read.
inline constexpr const char* kSpeciesFiles[] = {"anim_front.png", "front.png", "back.png",     "normal.pal",
                                                "shiny.pal",      "icon.png",  "footprint.png"};

// The folder a Pokemon's files go to when none is given: species/ and the
// number as a dump names it ("species/019").
std::string DefaultSpeciesFolder(std::int32_t picture);

struct SpeciesResult {
    std::vector<std::string> files;  // written or read, each "<folder>/<name>"
    std::vector<std::string> notes;  // the files a refused bank kept from being written, and why
    ImportResult import;             // for an import: what changed
};

// Where a file of a folder lies when not in the folder itself (the files a
// pack keeps once for the Unown forms); empty for "in the folder", and for
// an export "" for "not written".
using FilePlaces = std::function<std::optional<std::string>(std::string_view name)>;

// Writes the files of picture n into folder (made when missing) from the ROM
// in the window's ROM box. A bank the record refuses leaves its files out,
// with a note. False after a message when the ROM is refused, the folder
// cannot be made or a file cannot be written, or when no file was written.
bool ExportSpecies(PictureOperations& operations, WindowPort& port, Language language, std::int32_t n,
                   const std::string& folder, SpeciesResult& result, const FilePlaces& places = {});

// Puts back what folder holds of the files into picture n, as one change
// of the ROM, after judging every file; nothing at all after a refusal,
// whose message names the file. False after the message.
bool ImportSpecies(PictureOperations& operations, WindowPort& port, Language language, std::int32_t n,
                   const std::string& folder, SpeciesResult& result);

// The changes that put back what folder holds into picture n (each in
// group), the files they read ("<folder>/<name>", in the export's order)
// and their names for a history entry; empty with the refusal's text when
// a palette file is no palette or the folder holds none of the files.
struct SpeciesChanges {
    std::vector<PictureChange> changes;
    std::vector<std::string> files;
    std::string names;
};
std::optional<SpeciesChanges> SpeciesFolderChanges(PictureOperations& operations, Language language, std::int32_t n,
                                                   const std::string& folder, std::string& refusal,
                                                   const FilePlaces& places = {}, int group = 0);

}  // namespace pelloran
