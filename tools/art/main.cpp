// make_art <folder>: draws the program's theme pictures into <folder>/themes
// and its icons into <folder>/icons. Every run gives the same bytes.

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "art.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_art <output folder>   (normally: make_art resources)\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code error;
    for (const char* sub : {"themes", "icons"}) {
        std::filesystem::create_directories(root / sub, error);
        if (error) {
            std::fprintf(stderr, "make_art: cannot create %s: %s\n", (root / sub).string().c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    const bool themes = art::MakeThemes((root / "themes").string());
    const bool icons = art::MakeIcons((root / "icons").string());
    return themes && icons ? 0 : 1;
}
