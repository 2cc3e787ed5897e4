#pragma once
// A whole game as folders, one a Pokemon, named as the decompilations name
// them (pikachu/, nidoran_f/, unown/b/), and such a pack put back as one
// change. Built on a Pokemon's folder (species_folder.h).

#include <cstddef>
#include <string>
#include <vector>

#include "banks/folders/species_folder.h"

namespace pelloran {

struct PackResult {
    std::vector<std::string> files;    // written or read, each "<folder>/<pack folder>/<name>"
    std::vector<std::string> notes;    // an export: the files refused banks kept out, each once
    std::vector<std::string> skipped;  // an import: folders holding files that are no Pokemon of the ROM
    std::vector<std::string> refused;  // an import: "<pack folder>: <why>", in picture order
    std::size_t pokemon = 0;           // Pokemon written or put in
    ImportResult import;
};

// Writes every picture of the Pokemon bank of the ROM in txtRom as
// ExportSpecies does, into folder/<pack folder name>/; the Unown forms'
// palettes and footprint once, picture 201's, into folder/unown/. False
// after a message.
bool ExportPack(PictureOperations& operations, WindowPort& port, Language language, const std::string& folder,
                PackResult& result);

// Puts back every folder under folder (or under its graphics/pokemon/,
// a decompilation's top folder) whose path is a pack folder name of the
// ROM, as ImportSpecies would, all as one change; the files of unown/ go
// to every Unown form. Every folder is judged first: a refused one leaves
// the ROM as it was, after one message listing every refused folder, unless
// skipRefused, which puts the others in and lists the refused ones. False
// after a message when nothing went in.
bool ImportPack(PictureOperations& operations, WindowPort& port, Language language, const std::string& folder,
                bool skipRefused, PackResult& result);

}  // namespace pelloran
