#pragma once
// A Pokemon's whole set of pictures as one folder, laid out as the public
// decompilation projects keep one: front.png (anim_front.png where the
// fronts are two frames), back.png, normal.pal, shiny.pal, icon.png and
// footprint.png. Built on the banks' reading and writing alone: every
// picture is the one the export shows, and the import is one change of the
// ROM made by the banks' own import rules.

#include <cstdint>
#include <string>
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

// Writes the files of picture n into folder (made when missing) from the ROM
// in the window's ROM box. A bank the record refuses leaves its files out,
// with a note. False after a message when the ROM is refused, the folder
// cannot be made or a file cannot be written, or when no file was written.
bool ExportSpecies(PictureOperations& operations, WindowPort& port, Language language, std::int32_t n,
                   const std::string& folder, SpeciesResult& result);

// Puts back what folder holds of the files into picture n, as one change
// of the ROM, after judging every file; nothing at all after a refusal,
// whose message names the file. False after the message.
bool ImportSpecies(PictureOperations& operations, WindowPort& port, Language language, std::int32_t n,
                   const std::string& folder, SpeciesResult& result);

}  // namespace pelloran
