#include "banks/folders/species_folder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "codec/colour_fit.h"
#include "codec/image_file.h"
#include "codec/jasc_palette.h"
#include "common/file_system.h"
#include "common/safe_file.h"
#include "common/text.h"

namespace pelloran {
namespace {

using Colours = std::array<std::uint16_t, 16>;

constexpr int kFrameRows = 64;

// A 5-bit channel as the decompilations' files write it.
std::uint32_t Channel(std::uint32_t v) { return v * 255 / 31; }

// 0x00RRGGBB of each colour, as the PNGs carry them.
std::vector<std::uint32_t> PngColours(const Colours& colours, std::size_t count = 16) {
    std::vector<std::uint32_t> rgb;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint16_t c = colours[k];
        rgb.push_back(Channel(c & 0x1F) << 16 | Channel((c >> 5) & 0x1F) << 8 | Channel((c >> 10) & 0x1F));
    }
    return rgb;
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder and the ones it lies in, made where missing.
bool MakeFolders(const std::string& folder) {
    for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
        MakeFolder(folder.substr(0, at));
    }
    return MakeFolder(folder) && KindOf(folder) == PathKind::Folder;
}

// The top rows of a picture.
std::vector<std::uint8_t> TopRows(const ShownPicture& picture, int rows) {
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(rows);
    return {picture.indices.begin(), picture.indices.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The colours of a palette file over the current ones (a file of fewer than
// 16 keeps the rest).
Colours Over(const Colours& current, const std::vector<std::uint16_t>& file) {
    Colours colours = current;
    for (std::size_t k = 0; k < file.size() && k < colours.size(); ++k) colours[k] = file[k];
    return colours;
}

// The pictures' rows to the bank's height: a single frame into a bank of
// two fills both, two frames into a bank of one give the top one.
std::vector<std::uint8_t> ToHeight(const std::vector<std::uint8_t>& indices, int rows, int height) {
    const std::size_t frame = 64 * static_cast<std::size_t>(kFrameRows);
    if (rows == height) return indices;
    std::vector<std::uint8_t> out;
    for (int k = 0; k < height / kFrameRows; ++k) {
        out.insert(out.end(), indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(frame));
    }
    return out;
}

// What a front or back image of the folder becomes: its indices as they
// are where it is indexed (the decompilations build the picture from the
// indices and the palette file, never from the PNG's own palette), else its
// colours found in the palette the folder's pictures are drawn in. The
// palette put in is colours.
struct FolderImage {
    std::string path;
    std::optional<std::vector<std::uint16_t>> ownPalette;  // an indexed image's, for a front without normal.pal
};

std::optional<MatchedImage> MatchFolderImage(PictureOperations& operations, const std::string& path, Language language,
                                             int height, const Colours& drawnIn, const Colours& colours,
                                             std::string& why) {
    const std::optional<ImportImage> image = ReadImageFile(PathFromBoxText(path));
    const std::size_t pixels = image ? static_cast<std::size_t>(std::max(image->width, 0)) *
                                           static_cast<std::size_t>(std::max(image->height, 0))
                                     : 0;
    if (!image || (image->indexed ? image->indices.size() : image->pixels.size()) != pixels) {
        why = Text(msg::ImageNotRead, language, {DisplayText(path)});
        return std::nullopt;
    }
    if (image->width != 64 || (image->height != kFrameRows && image->height != 2 * kFrameRows) ||
        (height != kFrameRows && height != 2 * kFrameRows && image->height != height)) {
        why = Text(
            msg::ImageWrongSize, language,
            {DisplayText(path), std::to_string(image->width), std::to_string(image->height), std::to_string(height)});
        return std::nullopt;
    }
    MatchedImage matched;
    matched.colours = colours;
    matched.asGiven = true;
    const bool byIndex = image->indexed && std::all_of(image->indices.begin(), image->indices.end(),
                                                       [](std::uint8_t i) { return i <= 15; });
    if (byIndex) {
        matched.indices = image->indices;
    } else {
        matched.indices.resize(pixels);
        std::vector<std::uint32_t> rgb(pixels);
        std::vector<PixelRole> roles(pixels, PixelRole::Subject);
        std::optional<std::size_t> outside;  // the first pixel of a colour the palette lacks
        for (std::size_t i = 0; i < pixels; ++i) {
            const bool indexed = image->indexed;
            const std::uint8_t index = indexed ? image->indices[i] : 0;
            if (indexed && index >= image->palette.size()) {
                why = Text(msg::ImageIndexPastTable, language,
                           {DisplayText(path), std::to_string(index), std::to_string(i % 64), std::to_string(i / 64),
                            std::to_string(image->palette.size())});
                return std::nullopt;
            }
            const bool transparent = indexed ? index < image->paletteAlpha.size() && image->paletteAlpha[index] == 0
                                             : !image->alpha.empty() && image->alpha[i] == 0;
            if (transparent) {
                roles[i] = PixelRole::Hidden;
                continue;
            }
            rgb[i] = indexed ? image->palette[index] : image->pixels[i];
            const std::uint16_t c = GbaColourOf(rgb[i]);
            if (c == drawnIn[0]) roles[i] = PixelRole::Background;
            const auto found = std::find(drawnIn.begin(), drawnIn.end(), c);
            if (found == drawnIn.end()) {
                if (!outside) outside = i;
                continue;
            }
            matched.indices[i] = static_cast<std::uint8_t>(found - drawnIn.begin());
        }
        if (outside) {
            // With a fit, each colour the palette lacks takes its nearest there.
            std::set<std::uint16_t> distinct;
            bool hidden = false;
            for (std::size_t i = 0; i < pixels; ++i) {
                hidden = hidden || roles[i] == PixelRole::Hidden;
                if (roles[i] != PixelRole::Hidden) distinct.insert(GbaColourOf(rgb[i]));
            }
            const std::size_t count = distinct.size() + (hidden && !distinct.contains(drawnIn[0]) ? 1 : 0);
            const PaletteFit fit = NearestInPalette(rgb, roles, drawnIn);
            if (!operations.AcceptFit(path, count, fit.largestChange)) {
                why = Text(
                    msg::ImageColourNotInPaletteFile, language,
                    {DisplayText(path), std::to_string(*outside % 64), std::to_string(*outside / 64), "normal.pal"});
                return std::nullopt;
            }
            matched.indices = fit.indices;
        }
    }
    matched.indices = ToHeight(matched.indices, image->height, height);
    return matched;
}

// The colours of an indexed image's own table, where it has one.
std::optional<std::vector<std::uint16_t>> OwnPalette(const std::string& path) {
    const std::optional<ImportImage> image = ReadImageFile(PathFromBoxText(path));
    if (!image || !image->indexed) return std::nullopt;
    std::vector<std::uint16_t> colours;
    for (std::size_t k = 0; k < 16 && k < image->palette.size(); ++k) colours.push_back(GbaColourOf(image->palette[k]));
    return colours;
}

}  // namespace

std::string DefaultSpeciesFolder(std::int32_t picture) { return "species/" + DumpFileName("", picture, ""); }

bool ExportSpecies(PictureOperations& operations, WindowPort& port, Language language, std::int32_t n,
                   const std::string& folder, SpeciesResult& result, const FilePlaces& places) {
    const auto show = [&](int id, std::initializer_list<std::string_view> args) {
        port.ShowMessage(Text(id, language, args), MessageStyle::OkExclamation, std::string(kAppTitle));
    };
    if (!operations.RomKnown()) return false;
    std::string whyFront, whyBack, whyIcon, whyFoot;
    bool frontPast = false, footPast = false, past = false;
    const std::optional<ShownPicture> front = operations.ReadShownPicture("1", n, whyFront, &frontPast);
    const std::optional<ShownPicture> back = operations.ReadShownPicture("3", n, whyBack, &past);
    const std::optional<ShownPicture> icon = operations.ReadShownPicture("4", n, whyIcon, &past);
    const std::optional<ShownPicture> foot = operations.ReadShownPicture("5", n, whyFoot, &footPast);
    if (frontPast) {
        // A number past the Pokemon's pictures has no files at all.
        port.ShowMessage(whyFront, MessageStyle::OkExclamation, std::string(kAppTitle));
        return false;
    }
    if (!MakeFolders(folder)) {
        show(msg::FolderNotMade, {DisplayText(folder)});
        return false;
    }

    // The front, the back and the icon on a transparent background, the
    // fronts and the back in the normal palette's colours.
    const Colours normal = front ? front->colours : back ? back->colours : Colours{};
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    const auto png = [&](const std::string& name, const ShownPicture& picture, int rows, const Colours& colours) {
        files.emplace_back(name,
                           EncodeIndexedPng(picture.width, rows, 4, PngColours(colours), TopRows(picture, rows), true));
    };
    const auto pal = [&](const std::string& name, const Colours& colours) {
        const std::string text = EncodeJascPalette(colours);
        files.emplace_back(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    const auto note = [&](const std::string& names, const std::string& why) {
        result.notes.push_back(Text(msg::SpeciesFilesNotWritten, language, {names, why}));
    };
    if (front) {
        if (front->height > kFrameRows) png("anim_front.png", *front, front->height, normal);
        png("front.png", *front, kFrameRows, normal);
    } else {
        note("front.png, normal.pal", whyFront);
    }
    if (back) {
        png("back.png", *back, back->height, normal);
    } else {
        note("back.png, shiny.pal", whyBack);
    }
    if (front) pal("normal.pal", front->colours);
    if (back) pal("shiny.pal", back->colours);
    if (icon) {
        png("icon.png", *icon, icon->height, icon->colours);
    } else {
        note("icon.png", whyIcon);
    }
    if (foot) {
        files.emplace_back("footprint.png",
                           EncodeIndexedPng(foot->width, foot->height, 1,
                                            std::vector<std::uint32_t>{0xFFFFFF, 0x000000}, foot->indices));
    } else if (!footPast) {
        // A number past the footprints (the Unown forms) has none, and that is no fault.
        note("footprint.png", whyFoot);
    }
    for (const auto& [name, bytes] : files) {
        const std::optional<std::string> other = places ? places(name) : std::nullopt;
        if (other && other->empty()) continue;
        if (other && !MakeFolders(*other)) {
            show(msg::FolderNotMade, {DisplayText(*other)});
            return false;
        }
        const std::string path = Joined(other.value_or(folder), name);
        if (bytes.empty() || !WriteFileSafely(PathFromBoxText(path), bytes)) {
            show(msg::FileNotWritten, {DisplayText(path)});
            return false;
        }
        result.files.push_back(path);
    }
    return !result.files.empty();
}

std::optional<SpeciesChanges> SpeciesFolderChanges(PictureOperations& operations, Language language, std::int32_t n,
                                                   const std::string& folder, std::string& refusal,
                                                   const FilePlaces& places, int group) {
    // Where each file is looked for: in the folder, unless places says another one.
    const auto pathOf = [&](const char* name) {
        const std::optional<std::string> other = places ? places(name) : std::nullopt;
        return Joined(other.value_or(folder), name);
    };
    const auto present = [&](const char* name) { return KindOf(PathFromBoxText(pathOf(name))) == PathKind::File; };

    // What the ROM holds: the fronts' height, and the normal colours a
    // true-colour back is drawn in when the folder has no normal.pal.
    std::string why;
    const std::optional<ShownPicture> front = operations.ReadShownPicture("1", n, why);
    const int frontHeight = front ? front->height : kFrameRows;
    // The fronts' file of the bank's own kind first; the other one fits too
    // (a two-frame front gives its top frame, a single frame fills both).
    std::string frontFile;
    const bool twoFrames = frontHeight > kFrameRows;
    for (const char* name :
         twoFrames ? std::array{"anim_front.png", "front.png"} : std::array{"front.png", "anim_front.png"}) {
        if (frontFile.empty() && present(name)) frontFile = name;
    }

    // The palette files first: a file that is no palette refuses the whole folder.
    std::optional<std::vector<std::uint16_t>> normal, shiny;
    for (const auto& [name, colours] :
         {std::pair<const char*, std::optional<std::vector<std::uint16_t>>*>{"normal.pal", &normal},
          {"shiny.pal", &shiny}}) {
        if (!present(name)) continue;
        std::string error;
        const std::optional<JascPalette> file = ReadJascPaletteFile(PathFromBoxText(pathOf(name)), &error);
        if (!file) {
            refusal = Text(msg::NotAJascPalette, language, {DisplayText(pathOf(name)), error});
            return std::nullopt;
        }
        *colours = file->colours;
    }
    if (!normal && !frontFile.empty()) normal = OwnPalette(pathOf(frontFile.c_str()));

    SpeciesChanges made;
    std::vector<std::string> read;
    std::vector<PictureChange>& changes = made.changes;
    const Colours frontNow = front ? front->colours : Colours{};
    if (!frontFile.empty() || present("normal.pal")) {
        const std::string path = pathOf(frontFile.empty() ? "normal.pal" : frontFile.c_str());
        const std::optional<std::vector<std::uint16_t>> colours = normal;
        changes.push_back(
            {"1", n, path,
             [&operations, path, colours, language, image = !frontFile.empty()](
                 const Colours& current, int height, std::string& refused) -> std::optional<MatchedImage> {
                 const Colours put = colours ? Over(current, *colours) : current;
                 if (!image) return MatchedImage{{}, put, true, true};
                 return MatchFolderImage(operations, path, language, height, put, put, refused);
             },
             group});
    }
    if (!frontFile.empty()) read.push_back(frontFile);
    if (present("back.png") || present("shiny.pal")) {
        const bool image = present("back.png");
        const std::string path = pathOf(image ? "back.png" : "shiny.pal");
        const Colours drawnIn = normal ? Over(frontNow, *normal) : frontNow;
        changes.push_back(
            {"3", n, path,
             [&operations, path, shiny, drawnIn, language, image](const Colours& current, int height,
                                                                  std::string& refused) -> std::optional<MatchedImage> {
                 const Colours put = shiny ? Over(current, *shiny) : current;
                 if (!image) return MatchedImage{{}, put, true, true};
                 return MatchFolderImage(operations, path, language, height, drawnIn, put, refused);
             },
             group});
        if (image) read.push_back("back.png");
    }
    if (present("normal.pal")) read.push_back("normal.pal");
    if (present("shiny.pal")) read.push_back("shiny.pal");
    for (const auto& [name, bank] : {std::pair<const char*, const char*>{"icon.png", "4"}, {"footprint.png", "5"}}) {
        if (!present(name)) continue;
        // A footprint shared by the Unown forms goes to those that have one.
        bool past = false;
        if (places && places(name) && !operations.ReadShownPicture(bank, n, why, &past) && past) continue;
        changes.push_back({bank, n, pathOf(name), {}, group});
        read.push_back(name);
    }
    if (changes.empty()) {
        refusal = Text(msg::SpeciesFolderEmpty, language, {DisplayText(folder)});
        return std::nullopt;
    }
    // In the order the export writes them.
    for (const char* name : kSpeciesFiles) {
        if (std::find(read.begin(), read.end(), name) != read.end()) made.files.push_back(pathOf(name));
    }
    for (const std::string& name : read) made.names += (made.names.empty() ? "" : ", ") + name;
    return made;
}

bool ImportSpecies(PictureOperations& operations, WindowPort& port, Language language, std::int32_t n,
                   const std::string& folder, SpeciesResult& result) {
    if (!operations.RomKnown()) return false;
    std::string refusal;
    const std::optional<SpeciesChanges> made = SpeciesFolderChanges(operations, language, n, folder, refusal);
    if (!made) {
        port.ShowMessage(refusal, MessageStyle::OkExclamation, std::string(kAppTitle));
        return false;
    }
    const std::string description = "import-species " + std::to_string(n) + " " + folder + " (" + made->names + ")";
    if (!operations.ImportChanges(made->changes, description, &result.import)) return false;
    result.files = made->files;
    return true;
}

}  // namespace pelloran
