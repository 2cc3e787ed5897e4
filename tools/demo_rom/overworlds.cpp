/*
 * Draws people, creatures, trees and a sign in code and writes them into the ROM as tiles, frame
 * lists, infos, palettes and the tables that lead to them. The drawing functions fill a Drawing
 * with palette indices; OverworldBuilder stores its tiles at once but holds lists and sprites back
 * until Finish, which writes them and returns the infos' addresses in the order the sprites were
 * added. PutOverworlds lays everything out where the record says. MoveOverworlds copies those
 * tables to newly allocated room, so it needs PutOverworlds to have run on the same ROM first.
 */
#include "tools/demo_rom/overworlds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/demo_rom/artwork.h"

namespace pelloran::demo {
namespace {

constexpr std::uint32_t kGbaRomBase = 0x08000000;

// The colour indices of the overworld palettes.
enum Ink : std::uint8_t {
    // Must stay 0: new drawings are filled with it, and Outline finds the background by it. The
    // sixteen inks are all that a pixel of four bits can hold.
    kClear = 0,
    kLine,
    kSkin,
    kSkinShade,
    kHair,
    kHairDark,
    kShirt,
    kShirtDark,
    kTrousers,
    kTrousersDark,
    kShoes,
    kEye,
    kBody,
    kBodyDark,
    kBelly,
    kAccent
};

// A picture being drawn, one index per pixel.
struct Drawing {
    int width, height;
    std::vector<std::uint8_t> pixels;

    Drawing(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), kClear) {}

    // Drops pixels outside the picture, so shapes may reach over its edges.
    void Set(int x, int y, std::uint8_t ink) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<std::size_t>(y * width + x)] = ink;
    }
    // Outside the picture counts as background, so Outline can look at the neighbours of border
    // pixels without checks of its own.
    std::uint8_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return kClear;
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
    // Both corners belong to the box, so equal rows draw a line one pixel high.
    void Box(int x0, int y0, int x1, int y1, std::uint8_t ink) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) Set(x, y, ink);
        }
    }
    // Tests the middle of each pixel against the ellipse. The shade goes to the lower right, where
    // the two scaled distances add up to more than 0.55; pass the same ink twice for a flat shape.
    void Oval(double cx, double cy, double rx, double ry, std::uint8_t ink, std::uint8_t shade) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) Set(x, y, dx + dy > 0.55 ? shade : ink);
            }
        }
    }
    // A dark line around every shape, where it meets the background.
    void Outline() {
        // The lines go into a copy while the tests read the untouched picture; drawn in place, a
        // new line pixel would count as a shape and the line would spread.
        Drawing out = *this;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (At(x, y) != kClear) continue;
                // As kClear is 0, the four indices joined by OR are nonzero when at least one
                // neighbour is drawn. Diagonal neighbours do not count.
                const bool edge = (At(x - 1, y) | At(x + 1, y) | At(x, y - 1) | At(x, y + 1)) != kClear;
                if (edge) out.Set(x, y, kLine);
            }
        }
        *this = out;
    }
    std::vector<std::uint8_t> Tiles() const { return ToTiles(Sprite{height, pixels, width}); }
};

// A person of 16 x 32: pose 0 standing, 1 and 2 a step with either foot;
// running (run) leans and swings the arms; look gives the hair and clothes.
Drawing Person(int look, int pose, bool run) {
    Drawing d(16, 32);
    // Running moves the head, hair and eyes one pixel to the right and one down; the body stays
    // where it is.
    const int lean = run ? 1 : 0;
    const int top = run ? 5 : 4;
    d.Oval(8 + lean, top + 5.0, 4.5, 5.0, kSkin, kSkinShade);                   // head
    // The hair is drawn over the head and ends at most at row top + 4, which leaves the eyes at
    // row top + 6 free.
    d.Box(4 + lean, top, 11 + lean, top + 2 + look % 3, kHair);                 // hair
    if (look % 2 == 1) d.Box(3 + lean, top + 2, 4 + lean, top + 8, kHairDark);  // long hair
    d.Set(6 + lean, top + 6, kEye);
    d.Set(10 + lean, top + 6, kEye);
    d.Box(4, 15, 11, 23, look % 4 == 2 ? kShirtDark : kShirt);  // body
    d.Box(4, 19, 11, 19, kShirtDark);
    // Pose 0 gives 0, pose 1 a positive swing and pose 2 a negative one, twice as far when
    // running: running pose 2 gives -2. One arm moves down by it and the other up.
    const int swing = pose == 0 ? 0 : (pose == 1 ? 1 : -1) * (run ? 2 : 1);
    d.Box(2, 16 + swing, 3, 22 + swing, kSkin);  // arms
    d.Box(12, 16 - swing, 13, 22 - swing, kSkin);
    // Only one leg is shortened at a time: a positive swing lifts this one, a negative swing the
    // other. In walking pose 1 this leg ends at row 28 with its shoe at 29, while the other shoe
    // stays at row 30. Row 31 is left for the outline.
    d.Box(5, 24, 7, 29 - std::max(swing, 0), kTrousers);  // legs
    d.Box(8, 24, 10, 29 + std::min(swing, 0), kTrousersDark);
    d.Box(5, 30 - std::max(swing, 0), 7, 30 - std::max(swing, 0), kShoes);
    d.Box(8, 30 + std::min(swing, 0), 10, 30 + std::min(swing, 0), kShoes);
    d.Outline();
    return d;
}

// A creature of size x size, bobbing by its frame.
Drawing Creature(int size, int look, int frame) {
    Drawing d(size, size);
    // Pixel sizes below are meant for a 16-pixel creature and grow with this.
    const double s = size / 16.0;
    // Rows count downwards, so frame 1 sinks and frame 2 rises by half as much: at size 64, 4
    // pixels down and 2 up.
    const double bob = frame == 1 ? s : (frame == 2 ? -s * 0.5 : 0);
    // look changes just the width, in four steps from 0.34 to 0.40 of the size.
    d.Oval(size / 2.0, size * 0.58 + bob, size * (0.34 + 0.02 * (look % 4)), size * 0.33, kBody, kBodyDark);
    d.Oval(size / 2.0, size * 0.66 + bob, size * 0.18, size * 0.16, kBelly, kBelly);
    for (const int side : {-1, 1}) {
        d.Oval(size / 2.0 + side * size * 0.25, size * 0.26 + bob, 1.5 * s, 2.5 * s, kAccent, kBodyDark);  // ears
        d.Oval(size / 2.0 + side * size * 0.13, size * 0.5 + bob, 0.8 * s, 1.0 * s, kEye, kEye);
    }
    d.Outline();
    return d;
}

// A young tree (16 x 16, the top half of its frame) or a grown one (16 x 32).
Drawing Tree(bool grown, int frame) {
    Drawing d(16, grown ? 32 : 16);
    const int ground = grown ? 30 : 14;
    d.Box(7, ground - (grown ? 10 : 5), 8, ground, kTrousersDark);
    // The frame matters to a grown tree only: its crown's half height goes from 6 to about 7.3
    // over frames 0 to 2, and fruit appears from frame 1.
    const double crown = grown ? 9.0 + frame : 4.0;
    d.Oval(8, ground - (grown ? 16 : 8) + 0.0, grown ? 6.5 : 3.5, crown / 1.5, kBody, kBodyDark);
    if (grown && frame > 0) d.Oval(6, ground - 17.0, 1.5, 1.5, kAccent, kAccent);  // fruit
    d.Outline();
    return d;
}

// A sign of 16 x 16.
Drawing Sign() {
    Drawing d(16, 16);
    d.Box(2, 2, 13, 9, kShirt);
    d.Box(3, 4, 12, 4, kLine);
    d.Box(3, 6, 10, 6, kLine);
    d.Box(7, 10, 8, 15, kTrousersDark);
    d.Outline();
    return d;
}

// Turns channels from 0 to 1 into the console's 15-bit colour, five bits each with red lowest. The
// skin colour (0.97, 0.8, 0.65) becomes 30, 25 and 20, which is 0x533E. Values out of range are
// clamped, so they cannot spill into the next channel.
std::uint16_t Gba(double r, double g, double b) {
    const auto five = [](double v) { return static_cast<std::uint16_t>(std::clamp(std::lround(v * 31), 0L, 31L)); };
    return static_cast<std::uint16_t>(five(r) | five(g) << 5 | five(b) << 10);
}

// Palette k: skin and outline alike in all, the clothes' and creatures'
// colours turning round the colour wheel with k.
Palette OverworldPalette(int k) {
    Palette p{};
    const auto hue = [&](double turn, double light) {
        // Each palette turns the hue by 0.137 of the wheel, and h is the position in its six
        // sectors. For the shirt of palette 1, 0.637 of a turn gives 3.82, in the sector where
        // blue leads.
        const double h = std::fmod(k * 0.137 + turn, 1.0) * 6.0;
        const double c = 0.8 * light, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
        double r = 0, g = 0, b = 0;
        if (h < 1) r = c, g = x;
        else if (h < 2) r = x, g = c;
        else if (h < 3) g = c, b = x;
        else if (h < 4) g = x, b = c;
        else if (h < 5) r = x, b = c;
        else r = c, b = x;
        // Added to all three channels, this keeps them between 0.52 and 1.32 times light: for
        // light 0.7, from about 0.36 to 0.92.
        const double m = light - c * 0.6;
        return Gba(r + m, g + m, b + m);
    };
    p[kClear] = Gba(0.45, 0.8, 0.55);
    p[kLine] = Gba(0.1, 0.08, 0.12);
    p[kSkin] = Gba(0.97, 0.8, 0.65);
    p[kSkinShade] = Gba(0.85, 0.62, 0.5);
    p[kHair] = hue(0.05, 0.45);
    p[kHairDark] = hue(0.05, 0.3);
    p[kShirt] = hue(0.5, 0.7);
    p[kShirtDark] = hue(0.5, 0.5);
    p[kTrousers] = hue(0.75, 0.45);
    p[kTrousersDark] = hue(0.75, 0.3);
    p[kShoes] = Gba(0.3, 0.2, 0.15);
    p[kEye] = Gba(0.05, 0.05, 0.1);
    p[kBody] = hue(0.3, 0.7);
    p[kBodyDark] = hue(0.3, 0.5);
    p[kBelly] = Gba(0.98, 0.95, 0.8);
    p[kAccent] = hue(0.9, 0.65);
    return p;
}

// Writes the lowest byte first, as the console reads words; the four bytes must already exist in
// the vector.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}
std::vector<std::uint8_t> Word(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    PutWord(bytes, 0, value);
    return bytes;
}

// The console sees the cartridge from kGbaRomBase on, so file offset 0x1000 becomes 0x08001000.
// Pointers stored in the ROM need this form, while the space's functions take plain offsets.
std::uint32_t Address(std::size_t offset) { return kGbaRomBase + static_cast<std::uint32_t>(offset); }

// A frame list entry: where the tiles are and how many bytes the entry says.
struct Frame {
    std::uint32_t address;
    std::uint16_t size;
};

struct SpriteLayout {
    int width, height;
    std::uint16_t tag;
    std::uint16_t sizeField;
    std::size_t list;  // index into the lists
};

// Builds sprites, lists and frames into the ROM's room as it goes.
class OverworldBuilder {
public:
    explicit OverworldBuilder(const DemoSpace& space) : space_(space) {}

    // Without a size the entry states the tiles' own length. The tiles are written right away, so
    // the returned frame can go into several lists.
    Frame Put(const std::vector<std::uint8_t>& tiles, std::size_t size = 0) {
        const std::size_t at = space_.allocate(tiles.size());
        space_.put(at, tiles);
        return {Address(at), static_cast<std::uint16_t>(size != 0 ? size : tiles.size())};
    }
    // Returns an index because the list has no address until Finish places it. Sprites that share
    // a list pass the same index.
    std::size_t List(std::vector<Frame> frames) {
        lists_.push_back(std::move(frames));
        return lists_.size() - 1;
    }
    // Nine slots of three drawings, as the games walk most sprites.
    std::size_t NineSlots(const Frame& a, const Frame& b, const Frame& c) { return List({a, b, c, a, a, b, b, c, c}); }
    // A sizeField of 0 stands for the bytes of one picture at four bits a pixel: 256 for 16 x 32.
    // The order of these calls decides the ids, since Finish keeps it.
    void Sprite(int width, int height, std::uint16_t tag, std::size_t list, std::uint16_t sizeField = 0) {
        sprites_.push_back(
            {width, height, tag, static_cast<std::uint16_t>(sizeField != 0 ? sizeField : width * height / 2), list});
    }
    std::size_t Sprites() const { return sprites_.size(); }

    // The people and creatures of ids from count on, as described in the header.
    void AddById(int id, int look) {
        // The id alone picks the kind, repeating every eight: 0 to 4 are people, 5 a small
        // creature, 6 a larger one and 7 a person that borrows a frame. look sets the appearance
        // and the palette tag.
        const int kind = id % 8;
        const auto tag = static_cast<std::uint16_t>(kDemoPeopleTag + look % kDemoPeoplePalettes);
        if (kind <= 4) {
            const Frame a = Put(Person(look, 0, false).Tiles()), b = Put(Person(look, 1, false).Tiles()),
                        c = Put(Person(look, 2, false).Tiles());
            lastPersonFrame_ = a;
            Sprite(16, 32, tag, NineSlots(a, b, c));
        } else if (kind == 5 || kind == 6) {
            const int size = kind == 5 ? 16 : 32;
            const Frame a = Put(Creature(size, look, 0).Tiles()), b = Put(Creature(size, look, 1).Tiles()),
                        c = Put(Creature(size, look, 2).Tiles());
            Sprite(size, size, tag, NineSlots(a, b, c));
        } else {
            // Its first frame is the person's before it.
            const Frame b = Put(Person(look, 1, false).Tiles()), c = Put(Person(look, 2, false).Tiles());
            Sprite(16, 32, tag, NineSlots(lastPersonFrame_, b, c));
        }
    }

    // The lists one after another, then the infos; the addresses of the infos.
    std::vector<std::uint32_t> Finish(std::uint32_t common) {
        // The lists' total size is needed first, because they share one block and the infos after
        // it hold their addresses.
        std::size_t bytes = 0;
        for (const auto& list : lists_) bytes += 8 * list.size();
        const std::size_t listsAt = space_.allocate(bytes);
        std::vector<std::uint8_t> lists(bytes, 0);
        std::vector<std::uint32_t> listAddress;
        std::size_t at = 0;
        for (const auto& list : lists_) {
            listAddress.push_back(Address(listsAt + at));
            for (const Frame& f : list) {
                PutWord(lists, at, f.address);
                // The size takes the lower half of the word; the upper half stays zero.
                PutWord(lists, at + 4, f.size);
                at += 8;
            }
        }
        space_.put(listsAt, lists);
        lists_.clear();
        const std::size_t infosAt = space_.allocate(36 * sprites_.size());
        std::vector<std::uint8_t> infos(36 * sprites_.size(), 0);
        std::vector<std::uint32_t> addresses;
        for (std::size_t k = 0; k < sprites_.size(); ++k) {
            const SpriteLayout& s = sprites_[k];
            const std::size_t i = 36 * k;
            // The low half of a word comes first in the file, so 0xFFFF lies at offset 0 and the
            // palette tag at offset 2. The word at offset 20 is not set below and stays zero.
            PutWord(infos, i, 0xFFFFu | std::uint32_t{s.tag} << 16);            // no tile tag; the palette tag
            PutWord(infos, i + 4, 0x1100u | std::uint32_t{s.sizeField} << 16);  // reflection tag, size
            PutWord(infos, i + 8, static_cast<std::uint32_t>(s.width) | static_cast<std::uint32_t>(s.height) << 16);
            PutWord(infos, i + 12, 0x0102);  // flags
            PutWord(infos, i + 16, common);  // oam
            PutWord(infos, i + 24, common);  // animations
            PutWord(infos, i + 28, listAddress[s.list]);
            PutWord(infos, i + 32, common);  // affine animations
            addresses.push_back(Address(infosAt + i));
        }
        space_.put(infosAt, infos);
        // Together with the clearing of the lists this leaves the builder empty, so indices from
        // List are no longer valid after Finish.
        sprites_.clear();
        return addresses;
    }

private:
    // Held by reference, so the space must outlive the builder.
    const DemoSpace& space_;
    std::vector<std::vector<Frame>> lists_;
    std::vector<SpriteLayout> sprites_;
    // Has address 0 until AddById draws a person of kind 0 to 4; kind 7 relies on such a call
    // before it in the same builder.
    Frame lastPersonFrame_{};
};

// Also used for offsets: a negative value becomes 0 instead of a huge unsigned number.
std::size_t Count(std::int32_t n) { return static_cast<std::size_t>(std::max(n, 0)); }

// The words of the game that hold each table's address.
std::vector<std::size_t> IdWords(const RomRecord& r) {
    // No word is named by the record, so callers write no pointer.
    if (r.overworldsref <= 0) return {};
    return {static_cast<std::size_t>(r.overworldsref)};
}
std::vector<std::size_t> PaletteWords(const RomRecord& r) {
    if (r.overworldpalsref <= 0) return {};
    std::vector<std::size_t> words{static_cast<std::size_t>(r.overworldpalsref)};
    for (const std::int32_t step : kDemoPaletteWordSteps)
        words.push_back(static_cast<std::size_t>(r.overworldpalsref + step));
    return words;
}

void PutPaletteTable(const RomRecord& r, const DemoSpace& space, std::size_t table) {
    const std::size_t count = Count(r.overworldpalcount);
    if (count == 0) return;
    std::vector<std::uint8_t> colours;
    // Stores one palette fewer than there are entries, except that a single entry gets its own.
    // With a count of 3, palettes 0 and 1 are stored and the entries point at 0, 1 and 0.
    for (std::size_t k = 0; k + 1 < count || (count == 1 && k == 0); ++k) {
        const std::vector<std::uint8_t> one = PaletteBytes(OverworldPalette(static_cast<int>(k)));
        colours.insert(colours.end(), one.begin(), one.end());
    }
    const std::size_t at = space.allocate(colours.size());
    space.put(at, colours);
    std::vector<std::uint8_t> entries(8 * count, 0);
    for (std::size_t k = 0; k < count; ++k) {
        // The last entry's tag has the colours of the first.
        const std::size_t colour = k + 1 == count && count > 1 ? 0 : k;
        // A palette is 16 colours of two bytes, hence 32 bytes apart.
        PutWord(entries, 8 * k, Address(at + 32 * colour));
        PutWord(entries, 8 * k + 4, kDemoOverworldTagBase + static_cast<std::uint32_t>(k));
    }
    space.put(table, entries);
}

}  // namespace

// Each pair is a file offset and a length in bytes, not an end: 4 bytes for an id and 8 for a
// palette entry. A table without an offset or entries is left out.
std::vector<std::pair<std::size_t, std::size_t>> OverworldTableRanges(const RomRecord& r) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (r.overworlds > 0 && r.overworldcount > 0) ranges.emplace_back(Count(r.overworlds), 4 * Count(r.overworldcount));
    if (r.overworldpals > 0 && r.overworldpalcount > 0) {
        ranges.emplace_back(Count(r.overworldpals), 8 * Count(r.overworldpalcount));
    }
    return ranges;
}

void PutOverworlds(const RomRecord& r, const DemoSpace& space) {
    if (r.overworlds <= 0 || r.overworldcount <= 0) return;
    // What the infos' other words point at: the demo has no animations.
    const std::size_t common = space.allocate(16);
    if (r.overworldpals > 0) PutPaletteTable(r, space, Count(r.overworldpals));

    OverworldBuilder b(space);
    const int count = r.overworldcount;
    // The player: walking and running, 18 slots of 6 drawings.
    std::vector<Frame> drawn;
    // Drawings 0 to 2 are the walking poses, 3 to 5 the same poses running: 4 is running pose 1.
    for (int pose = 0; pose < 6; ++pose) drawn.push_back(b.Put(Person(0, pose % 3, pose >= 3).Tiles()));
    // Slots 0 to 8 follow the pattern of NineSlots with the walking drawings, slots 9 to 17 with
    // the running ones.
    const std::size_t player =
        b.List({drawn[0], drawn[1], drawn[2], drawn[0], drawn[0], drawn[1], drawn[1], drawn[2], drawn[2], drawn[3],
                drawn[4], drawn[5], drawn[3], drawn[3], drawn[4], drawn[4], drawn[5], drawn[5]});
    // Three ids share the player's list and differ in palette tag. Sprites() is the next free id,
    // and checking it against the count keeps a short table from being overrun.
    for (int k = 0; k < 3 && b.Sprites() < Count(count); ++k) {
        b.Sprite(16, 32, static_cast<std::uint16_t>(kDemoPlayerTag + k), player, 512);
    }
    if (b.Sprites() < Count(count)) {
        std::vector<Frame> tree;
        // The young frames hold 128 bytes, half of what the 16 x 32 sprite takes, and their list
        // entries say so; the grown ones hold 256.
        for (int k = 0; k < 2; ++k) tree.push_back(b.Put(Tree(false, k).Tiles()));
        for (int k = 0; k < 3; ++k) tree.push_back(b.Put(Tree(true, k).Tiles()));
        b.Sprite(16, 32, kDemoPeopleTag, b.List(tree));
    }
    if (b.Sprites() < Count(count)) {
        // The frame's entry says 256 bytes: a second drawing follows its own.
        std::vector<std::uint8_t> tiles = Sign().Tiles();
        const std::vector<std::uint8_t> more = Creature(16, 3, 0).Tiles();
        tiles.insert(tiles.end(), more.begin(), more.end());
        b.Sprite(16, 16, kDemoPeopleTag + 1, b.List({b.Put(tiles, 256)}));
    }
    // Each pass adds two ids that share one list under different palettes, so it needs room for
    // both. With enough room these are ids 5 to 8.
    for (int pair = 0; pair < 2 && b.Sprites() + 1 < Count(count); ++pair) {
        const std::size_t list = b.List({b.Put(Creature(64, pair, 0).Tiles()), b.Put(Creature(64, pair, 1).Tiles()),
                                         b.Put(Creature(64, pair, 2).Tiles())});
        b.Sprite(64, 64, static_cast<std::uint16_t>(kDemoPeopleTag + 2), list);
        b.Sprite(64, 64, static_cast<std::uint16_t>(kDemoPeopleTag + 3), list);
    }
    // Fills the ids that are left, so the infos match the record's count exactly and the table
    // below has the length OverworldTableRanges gives.
    for (int id = static_cast<int>(b.Sprites()); id < count; ++id) b.AddById(id, id);
    const std::vector<std::uint32_t> infos = b.Finish(Address(common));
    std::vector<std::uint8_t> table(4 * infos.size());
    for (std::size_t k = 0; k < infos.size(); ++k) PutWord(table, 4 * k, infos[k]);
    space.put(Count(r.overworlds), table);
    for (const std::size_t word : IdWords(r)) space.put(word, Word(Address(Count(r.overworlds))));
    if (r.overworldpals > 0) {
        for (const std::size_t word : PaletteWords(r)) space.put(word, Word(Address(Count(r.overworldpals))));
    }
}

void MoveOverworlds(const RomRecord& r, int extra, const DemoSpace& space) {
    if (r.overworlds <= 0 || r.overworldcount <= 0) return;
    // The new people first, so that the tables follow each other.
    OverworldBuilder b(space);
    const std::size_t common = space.allocate(16);
    // 8 * k + 1 leaves 1 when divided by 8, so each addition is a person with frames of its own.
    // look goes on from the old count, as if the ids had simply continued.
    for (int k = 0; k < extra; ++k) b.AddById(8 * k + 1, r.overworldcount + k);
    const std::vector<std::uint32_t> infos = b.Finish(Address(common));
    const std::size_t ids = Count(r.overworldcount);
    const std::size_t table = space.allocate(4 * (ids + infos.size()));
    // Only the addresses are copied: the old infos, lists and tiles stay in place and serve both
    // tables. The new ids follow directly after.
    space.copy(Count(r.overworlds), table, 4 * ids);
    std::vector<std::uint8_t> added(4 * infos.size());
    for (std::size_t k = 0; k < infos.size(); ++k) PutWord(added, 4 * k, infos[k]);
    if (!added.empty()) space.put(table + 4 * ids, added);
    // Until these words are rewritten, they still lead to the old table.
    for (const std::size_t word : IdWords(r)) space.put(word, Word(Address(table)));
    if (r.overworldpals > 0 && r.overworldpalcount > 0) {
        // The palette table moves without growing, and its copied entries still point at the
        // colours already stored.
        const std::size_t palettes = space.allocate(8 * Count(r.overworldpalcount));
        space.copy(Count(r.overworldpals), palettes, 8 * Count(r.overworldpalcount));
        for (const std::size_t word : PaletteWords(r)) space.put(word, Word(Address(palettes)));
    }
}

}  // namespace pelloran::demo
