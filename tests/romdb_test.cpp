/*
 * Tests for the ROM database: turning INI text into records numbered from 1, copying between
 * sections, the messages for broken lines, the fallback when no file can be read, lookup by code,
 * and the choice of which file to read. Parser tests pass text through one fixture, which collects
 * the loader's messages and trace lines so that a test can check what was reported as well as what
 * was stored. Larger groups of cases are tables that feed parameterized tests, so a new case is
 * usually one more row. File tests write real files into a temporary folder, and parts that depend
 * on the platform are split by _WIN32.
 */
#include "romdb/rom_database.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/file_system.h"
#include "romdb/database_path.h"
#include "romdb/trace.h"
#include "tests/support/database_file.h"
#include "tests/support/temp_dir.h"

namespace pelloran {

// Enough of a record to tell failures apart.
void PrintTo(const RomRecord& r, std::ostream* os) {
    *os << "{code=\"" << r.code << "\" name=\"" << r.name << "\" trainerpics=" << r.trainerpics
        << " monsterpiccount=" << r.monsterpiccount << " romtype=" << r.romtype << " ...}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::DatabaseFile;

// One message as the sink received it. The defaulted comparison covers text, style and title
// together, so a matcher on a list of these fails when one of the three differs.
struct Shown {
    std::string text;
    MessageStyle style;
    std::string title;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Shown. The style is cast because a scoped enum does not stream by itself.
void PrintTo(const Shown& m, std::ostream* os) {
    *os << "{\"" << m.text << "\", style " << static_cast<int>(m.style) << ", \"" << m.title << "\"}";
}

// Stands in for the user: it stores the message and answers at once, so a load that reports
// something runs to its end without waiting for input.
class RecordingSink : public MessageSink {
public:
    MessageAnswer ShowMessage(const std::string& text, MessageStyle style, const std::string& title) override {
        shown.push_back({text, style, title});
        // The answer is the same for both styles the tests expect, MessageStyle::Ok and
        // MessageStyle::OkExclamation.
        return MessageAnswer::Ok;
    }
    // In order of arrival. Nothing clears it within a test, so a test that loads several times
    // sees the messages of its earlier loads too.
    std::vector<Shown> shown;
};

// Every test sees the loader's messages and trace lines.
class RomDbTest : public ::testing::Test {
protected:
    // The watcher holds a pointer to this fixture. It gets a view of the line, so the text is
    // copied into a string that can be checked after the load is over.
    void SetUp() override {
        SetTraceWatcher([this](std::string_view line) { traces.emplace_back(line); });
    }
    // Has to run before the fixture is destroyed: the watcher would otherwise keep a pointer to a
    // dead object, and a trace line from the next test would be written through it.
    void TearDown() override { SetTraceWatcher(nullptr); }

    // Parses from memory, with no file involved. Messages of repeated calls gather in the same
    // sink.
    RomDatabase Parse(std::string_view text) { return ParseRomDatabase(text, sink); }

    RecordingSink sink;
    // Filled by the watcher that SetUp installs, in the order the lines were traced.
    std::vector<std::string> traces;
};

// Names a table row's test after its label.
struct {
    // Being a template, one object serves each table whose rows have a label. GoogleTest requires
    // the resulting names to be unique within a suite and made of letters, digits or underscores,
    // so labels have to be written like identifiers.
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.label;
    }
} const LabelOf;

// All other fields keep the values of a fresh RomRecord. Comparing with this therefore also shows
// that a section changed nothing but its code.
RomRecord WithCode(std::string code) {
    RomRecord r;
    r.code = std::move(code);
    return r;
}

// ---------------------------------------------------------------------------
// Key lines of one section and what the record ends up holding.

struct ValueCase {
    const char* label;
    std::vector<std::string> lines;  // after the header "[AXVE]"
    // Receives a record that already has its code, so an empty function states that the lines must
    // leave no mark on the record.
    std::function<void(RomRecord&)> expect;  // changes from a fresh AXVE record
};

class ValueTest : public RomDbTest, public ::testing::WithParamInterface<ValueCase> {};

// Compares the whole record, not just the field a row is about, so a value that lands in a wrong
// field or in two fields fails as well. The empty sink shows that ignored keys and odd values pass
// without a message.
TEST_P(ValueTest, StoresFieldAsExpected) {
    DatabaseFile file;
    DatabaseFile::Section& section = file.AddSection("AXVE");
    // Lines are added exactly as the table has them, so spacing, tabs and comments reach the
    // parser untouched.
    for (const std::string& line : GetParam().lines) section.Line(line);

    const RomDatabase db = Parse(file.Text());

    RomRecord expected = WithCode("AXVE");
    GetParam().expect(expected);
    ASSERT_EQ(db.RomCount(), 1);
    EXPECT_EQ(db.Record(1), expected);
    EXPECT_THAT(sink.shown, IsEmpty());
}

const ValueCase kValueCases[] = {
    {"HexWithMixedCaseKey", {"TrainerPics = &H1EC53C"}, [](RomRecord& r) { r.trainerpics = 0x1EC53C; }},
    {"Decimal", {"trainerpics = 2016572"}, [](RomRecord& r) { r.trainerpics = 0x1EC53C; }},
    {"TabBeforeEqualsIsPartOfKey", {"trainerpics\t= 5"}, [](RomRecord&) {}},
    {"ApostropheCutsWhenNoSemicolon", {"name = Farfetch'd"}, [](RomRecord& r) { r.name = "Farfetch"; }},
    {"SemicolonWinsOverApostrophe", {"name = Farfetch'd ; comment"}, [](RomRecord& r) { r.name = "Farfetch'd"; }},
    {"HalfRoundsDownToEven", {"monsterpiccount = 440.5"}, [](RomRecord& r) { r.monsterpiccount = 440; }},
    {"HalfRoundsUpToEven", {"monsterpiccount = 441.5"}, [](RomRecord& r) { r.monsterpiccount = 442; }},
    {"NegativeHalfToEven", {"homelevel = -2.5"}, [](RomRecord& r) { r.homelevel = -2; }},
    {"EmptyValueIsZero", {"trainerpics = 5", "trainerpics ="}, [](RomRecord& r) { r.trainerpics = 0; }},
    {"NonNumericIsZero", {"cries = 7", "cries = abc"}, [](RomRecord& r) { r.cries = 0; }},
    {"NumberPrefixIsRead", {"cries = 12abc"}, [](RomRecord& r) { r.cries = 12; }},
    {"ValueMayHoldEquals", {"name = a=b"}, [](RomRecord& r) { r.name = "a=b"; }},
    {"EmptyKeyIgnored", {"= 5"}, [](RomRecord&) {}},
    {"CommentOnlyLineSkipped", {"; Ruby", "   ", ""}, [](RomRecord&) {}},
    {"LaterValueWins", {"name = One", "name = Two"}, [](RomRecord& r) { r.name = "Two"; }},
    {"OnlySpacesTrimmed", {"  worldmap   =\t a b \t  "}, [](RomRecord& r) { r.worldmap = "\t a b \t"; }},
    {"NulIsOrdinary", {std::string("musiclist = a\0b", 15)},
     [](RomRecord& r) { r.musiclist = std::string("a\0b", 3); }},
    {"SixteenBitHexIsSigned", {"trainerpics = &HFFFF"}, [](RomRecord& r) { r.trainerpics = -1; }},
    {"ThirtyTwoBitHexIsSigned", {"spritebase = &HFFFFFFFF"}, [](RomRecord& r) { r.spritebase = -1; }},
    {"Int32Limits", {"cries = 2147483647", "maps = -2147483648"},
     [](RomRecord& r) { r.cries = 2147483647; r.maps = -2147483647 - 1; }},
    {"HalfToEvenStaysInRange", {"maps = -2147483648.5"}, [](RomRecord& r) { r.maps = -2147483647 - 1; }},
    {"Int16Limits", {"trainerbackpiccount = -32768", "monsterframes = 32767"},
     [](RomRecord& r) { r.trainerbackpiccount = -32768; r.monsterframes = 32767; }},
    {"SixteenBitValueInInt32", {"romtype = &HFFFF", "language = 32767.4"},
     [](RomRecord& r) { r.romtype = -1; r.language = 32767; }},
    {"UnknownKeyIgnored", {"colour = 5"}, [](RomRecord&) {}},
    {"RevisionAbsentByDefault", {"name = Ruby"}, [](RomRecord& r) { r.name = "Ruby"; }},
    {"RevisionZeroIsARevision", {"revision = 0"}, [](RomRecord& r) { r.revision = 0; }},
    {"RevisionHexAndRounded", {"Revision = &H1", "revision = 1.5"}, [](RomRecord& r) { r.revision = 2; }},
    {"RevisionHighestByte", {"revision = 255"}, [](RomRecord& r) { r.revision = 255; }},
    {"RevisionEmptyIsZero", {"revision ="}, [](RomRecord& r) { r.revision = 0; }},
};

// Full names come out like Values/ValueTest.StoresFieldAsExpected/Decimal, which is the form a
// test filter has to match.
INSTANTIATE_TEST_SUITE_P(Values, ValueTest, ::testing::ValuesIn(kValueCases),
                         LabelOf);

// Every numeric key reaches its own field.
TEST_F(RomDbTest, EveryKeyFillsItsField) {
    // The order is tied to the list of fields further down: position i here and position i there
    // must name the same field. The revision key is covered by the value table instead.
    const char* const keys[] = {
        "romtype", "language", "cries", "mapheaders", "maps", "maplabels", "monsternames", "monsterbasestats",
        "monsterdexdata", "trainerclasses", "trainerdata", "trainerpics", "trainerpals", "trainerpiccount",
        "trainerbackpics", "trainerbackpals", "trainerbackpiccount", "itemnames", "monsterpics", "monsterpals",
        "monstershinypals", "monsterpiccount", "monsterframes", "monsterbackpics", "homelevel", "spritebase",
        "spritecolors", "spritenormalset", "spritesmallset", "spritelargeset", "wildpokemon", "fontgfx",
        "fontwidths", "attacknamelist", "attacktable", "startposboy", "startposgirl", "trainerbackrawpics",
        "monstericons", "monstericonpalindices", "monstericonpals", "monstericonpalcount", "monsterfootprints",
        "monsterfootprintcount", "monstericonsref", "monstericonpalindicesref", "monstericonpalsref",
        "monsterfootprintsref", "monsternamescount", "overworlds", "overworldcount", "overworldsref", "overworldpals",
        "overworldpalcount", "overworldpalsref"};
    DatabaseFile file;
    DatabaseFile::Section& section = file.AddSection("AXVE");
    section.Set("name", "N").Set("worldmap", "W").Set("musiclist", "M");
    // Each key gets its own number, counting from 1, so two swapped fields cannot go unnoticed:
    // cries is third and gets 3, trainerpics is twelfth and gets 12. The numbers stay small enough
    // for the 16-bit fields.
    int value = 1;
    for (const char* key : keys) section.Set(key, std::to_string(value++));

    const RomDatabase db = Parse(file.Text());
    ASSERT_EQ(db.RomCount(), 1);
    const RomRecord& r = db.Record(1);
    // Same order as keys. A new numeric field needs an entry in both lists, at the same position.
    // The narrower fields widen to 32 bits here without loss.
    const std::vector<std::int32_t> numbers = {
        r.romtype, r.language, r.cries, r.mapheaders, r.maps, r.maplabels, r.monsternames, r.monsterbasestats,
        r.monsterdexdata, r.trainerclasses, r.trainerdata, r.trainerpics, r.trainerpals, r.trainerpiccount,
        r.trainerbackpics, r.trainerbackpals, r.trainerbackpiccount, r.itemnames, r.monsterpics, r.monsterpals,
        r.monstershinypals, r.monsterpiccount, r.monsterframes, r.monsterbackpics, r.homelevel, r.spritebase,
        r.spritecolors, r.spritenormalset, r.spritesmallset, r.spritelargeset, r.wildpokemon, r.fontgfx,
        r.fontwidths, r.attacknamelist, r.attacktable, r.startposboy, r.startposgirl, r.trainerbackrawpics,
        r.monstericons, r.monstericonpalindices, r.monstericonpals, r.monstericonpalcount, r.monsterfootprints,
        r.monsterfootprintcount, r.monstericonsref, r.monstericonpalindicesref, r.monstericonpalsref,
        r.monsterfootprintsref, r.monsternamescount, r.overworlds, r.overworldcount, r.overworldsref, r.overworldpals,
        r.overworldpalcount, r.overworldpalsref};
    // The loop runs over the fields, so a key added without its field here would be set but not
    // checked, and a field added without its key would read past the end of keys.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], static_cast<std::int32_t>(i + 1)) << keys[i];
    }
    EXPECT_EQ(r.name, "N");
    EXPECT_EQ(r.worldmap, "W");
    EXPECT_EQ(r.musiclist, "M");
}

// ---------------------------------------------------------------------------
// Section headers.

struct HeaderCase {
    // Without a line end; the test adds it.
    std::string line;
    std::string code;
};

class HeaderTest : public RomDbTest, public ::testing::WithParamInterface<HeaderCase> {};

// A header makes a record even when no key line follows it.
TEST_P(HeaderTest, GivesCode) {
    const RomDatabase db = Parse(GetParam().line + "\r\n");
    ASSERT_EQ(db.RomCount(), 1);
    EXPECT_EQ(db.Record(1).code, GetParam().code);
    EXPECT_THAT(sink.shown, IsEmpty());
}

// The code is the upper-cased text of up to four characters after the opening bracket, and the
// closing bracket is not treated specially: [AB] gives AB] and [] gives ]. A line that starts and
// ends with brackets is a header even if it holds an equal sign, as [a=b] shows. Upper-casing
// reaches beyond ASCII, turning byte E9 into C9. These rows have no labels, so their tests are
// numbered from 0.
INSTANTIATE_TEST_SUITE_P(Headers, HeaderTest,
                         ::testing::Values(HeaderCase{"[axve]", "AXVE"}, HeaderCase{"[AXVE Ruby US]", "AXVE"},
                                           HeaderCase{"[AB]", "AB]"}, HeaderCase{"[]", "]"},
                                           HeaderCase{"   [bpee]   ; Emerald", "BPEE"},
                                           HeaderCase{"[a=b]", "A=B]"},
                                           HeaderCase{"[\xE9xve]", "\xC9XVE"}));

// ---------------------------------------------------------------------------
// Lines that stop the loading: the message, and what stays loaded.

struct StopCase {
    const char* label;
    std::string text;
    // Quotes the offending line after its comment and outer spaces are gone, so "  broken ; note"
    // is reported as 'broken'.
    std::string message;
    // Includes the record of the section that holds the bad line, with the values set before that
    // line. Sections after it are missing.
    std::vector<RomRecord> kept;
};

class StopTest : public RomDbTest, public ::testing::WithParamInterface<StopCase> {};

// Exactly one message is expected: the load ends at the first bad line, so a second one further
// down would not be reported.
TEST_P(StopTest, ShowsMessageAndKeepsRecordsSoFar) {
    const RomDatabase db = Parse(GetParam().text);
    EXPECT_THAT(sink.shown, ElementsAre(Shown{GetParam().message, MessageStyle::Ok, "Pelloran"}));
    EXPECT_THAT(db.Records(), ::testing::ElementsAreArray(GetParam().kept));
}

// A record with just these two fields set, which is enough for most tests that need to tell
// sections apart.
RomRecord Named(std::string code, std::string name) {
    RomRecord r = WithCode(std::move(code));
    r.name = std::move(name);
    return r;
}

// Range is checked after rounding: 32767.5 goes to the even neighbour 32768, one past the 16-bit
// limit, and 2147483647.5 goes to 2147483648 in the same way. romtype refuses 40000 although it is
// compared as a 32-bit number elsewhere, so its limit is that of 16 bits. In the row shown as
// UTF-8, the single byte C9 comes out as the two bytes C3 89. A header followed by more text is no
// header, so it is held to the rule for key lines and fails for want of an equal sign.
const StopCase kStopCases[] = {
    {"HeaderWithTrailingText", "[AXVE] Ruby\r\n[BPEE]\r\n", "Expected equal sign in line '[AXVE] Ruby'.", {}},
    {"LoneBracket", "[\r\n", "Expected equal sign in line '['.", {}},
    {"MidSection", "[AXVE]\r\nname = Ruby\r\n  broken ; note\r\nname = Later\r\n[BPEE]\r\n",
     "Expected equal sign in line 'broken'.", {Named("AXVE", "Ruby")}},
    {"CountsEveryHeaderRead", "[AXVE]\r\n[BPEE]\r\nname = E\r\noops\r\n",
     "Expected equal sign in line 'oops'.", {WithCode("AXVE"), Named("BPEE", "E")}},
    {"LineShownAsUtf8", "[AXVE]\r\n\xC9t\xE9\r\n", "Expected equal sign in line '\xC3\x89t\xC3\xA9'.",
     {WithCode("AXVE")}},
    {"Int16TooLarge", "[AXVE]\r\nname = R\r\nmonsterpiccount = 32768\r\nname = Later\r\n",
     "Number out of range in line 'monsterpiccount = 32768'.", {Named("AXVE", "R")}},
    {"Int16RoundsOutOfRange", "[AXVE]\r\nhomelevel = 32767.5\r\n",
     "Number out of range in line 'homelevel = 32767.5'.", {WithCode("AXVE")}},
    {"Int16TooSmall", "[AXVE]\r\ntrainerbackpiccount = -32769 ; x\r\n",
     "Number out of range in line 'trainerbackpiccount = -32769'.", {WithCode("AXVE")}},
    {"SixteenBitValueInInt32TooLarge", "[AXVE]\r\nromtype = 40000\r\n",
     "Number out of range in line 'romtype = 40000'.", {WithCode("AXVE")}},
    {"Int32TooLarge", "[AXVE]\r\ntrainerpics = 2147483648\r\n",
     "Number out of range in line 'trainerpics = 2147483648'.", {WithCode("AXVE")}},
    {"Int32RoundsOutOfRange", "[AXVE]\r\ncries = 2147483647.5\r\n",
     "Number out of range in line 'cries = 2147483647.5'.", {WithCode("AXVE")}},
    {"HexBeyond32Bits", "[AXVE]\r\nmaps = &H100000000\r\n", "Number out of range in line 'maps = &H100000000'.",
     {WithCode("AXVE")}},
    {"DecimalOverflow", "[AXVE]\r\nmaps = 1e999\r\n", "Number out of range in line 'maps = 1e999'.",
     {WithCode("AXVE")}},
    // No ROM has such a revision byte; a record for it would never be found.
    {"RevisionBeyondAByte", "[AXVE]\r\nrevision = 256\r\n", "Number out of range in line 'revision = 256'.",
     {WithCode("AXVE")}},
    {"RevisionNegative", "[AXVE]\r\nrevision = -1\r\n", "Number out of range in line 'revision = -1'.",
     {WithCode("AXVE")}},
};

INSTANTIATE_TEST_SUITE_P(Stops, StopTest, ::testing::ValuesIn(kStopCases),
                         LabelOf);

// ---------------------------------------------------------------------------
// Files without any record, and lines before the first header.

class NoRecordTest : public RomDbTest, public ::testing::WithParamInterface<std::string> {};

// No record and no message is a valid outcome: a text without sections is not an error, and the
// built-in record is not put in its place. The lookup of an empty code must fail too, rather than
// match something in an empty list.
TEST_P(NoRecordTest, LoadsNothingSilently) {
    const RomDatabase db = Parse(GetParam());
    EXPECT_EQ(db.RomCount(), 0);
    EXPECT_EQ(db.FindRomIndex("AXVE"), -1);
    EXPECT_EQ(db.FindRomIndex(""), -1);
    EXPECT_THAT(sink.shown, IsEmpty());
}

// The last text has a number that would stop the load inside a section. Before the first header it
// is not evaluated, so it stays silent. A line that starts with an apostrophe counts as a comment
// as well.
INSTANTIATE_TEST_SUITE_P(Empty, NoRecordTest,
                         ::testing::Values("", "\r\n\r\n", "; Pokemon ROMs\r\n   \r\n", "' old style\r\n",
                                           "name = Orphan\r\ninherit = AXVE\r\nmonsterpiccount = 99999\r\n"));

// Comparing with a fresh record shows that the orphan name does not leak into the section that
// follows. The skipped lines still appear in the trace, without an "Unknown keyword" line.
TEST_F(RomDbTest, KeyLinesBeforeFirstHeaderAreTracedAndSkipped) {
    const RomDatabase db = Parse("name = Orphan\r\nmonsterpiccount = 99999\r\n[AXVE]\r\n");
    ASSERT_EQ(db.RomCount(), 1);
    EXPECT_EQ(db.Record(1), WithCode("AXVE"));
    EXPECT_THAT(traces, ElementsAre("Commencing...", "name = Orphan", "monsterpiccount = 99999",
                                    "Starting ROM code AXVE..."));
}

// ---------------------------------------------------------------------------
// Line ends.

class LineEndTest : public RomDbTest, public ::testing::WithParamInterface<std::string> {};

// The same two records have to come out whichever line end is used, with no stray carriage return
// left at the end of a name.
TEST_P(LineEndTest, SplitsLines) {
    const RomDatabase db = Parse(GetParam());
    EXPECT_THAT(db.Records(), ElementsAre(Named("AXVE", "Ruby"), Named("BPEE", "Emerald")));
    EXPECT_THAT(sink.shown, IsEmpty());
}

// CR LF, a lone CR and a lone LF each end a line, and one text may mix them. In the last text the
// extra ends just make blank lines, and the final line counts although nothing ends it.
INSTANTIATE_TEST_SUITE_P(Ends, LineEndTest,
                         ::testing::Values("[AXVE]\r\nname = Ruby\r\n[BPEE]\r\nname = Emerald\r\n",
                                           "[AXVE]\rname = Ruby\r[BPEE]\rname = Emerald\r",
                                           "[AXVE]\nname = Ruby\n[BPEE]\nname = Emerald\n",
                                           "[AXVE]\r\n\r\rname = Ruby\n\n[BPEE]\r\nname = Emerald"));

// A byte-order mark is no blank: a first line holding one and more is broken.
// Notepad starts a UTF-8 file with a byte-order mark; only there is it skipped.
TEST_F(RomDbTest, ByteOrderMarkAtTheStartIsSkipped) {
    // Were the mark kept, the line would not start with a bracket, and the load would stop there
    // for want of an equal sign.
    const RomDatabase db = Parse("\xEF\xBB\xBF[AXVE]\r\nname = Ruby\r\n");
    EXPECT_THAT(sink.shown, IsEmpty());
    EXPECT_THAT(db.Records(), ElementsAre(Named("AXVE", "Ruby")));
}

// The line is neither a header nor a key line, so the load stops with the first section kept. The
// three bytes are already valid UTF-8 and appear unchanged in the message, unlike the lone byte C9
// in the table of stops.
TEST_F(RomDbTest, ByteOrderMarkElsewhereIsOrdinaryText) {
    const RomDatabase db = Parse("[AXVE]\r\n\xEF\xBB\xBF[BPEE]\r\n");
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Expected equal sign in line '\xEF\xBB\xBF[BPEE]'.");
    EXPECT_THAT(db.Records(), ElementsAre(WithCode("AXVE")));
}

// ---------------------------------------------------------------------------
// Inheritance.

struct InheritCase {
    const char* label;
    std::string text;
    RomRecord last;  // the last section's record after loading
};

class InheritTest : public RomDbTest, public ::testing::WithParamInterface<InheritCase> {};

// Records are numbered from 1, so RomCount() is also the number of the last one. The assertion
// before it keeps the test from asking for record 0.
TEST_P(InheritTest, LastRecord) {
    const RomDatabase db = Parse(GetParam().text);
    ASSERT_GE(db.RomCount(), 1);
    EXPECT_EQ(db.Record(db.RomCount()), GetParam().last);
    EXPECT_THAT(sink.shown, IsEmpty());
}

// A missing revision is something other than revision 0, which is why it is optional and defaults
// to nullopt.
RomRecord Make(std::string code, std::string name, std::int32_t trainerpics,
               std::optional<std::uint8_t> revision = std::nullopt) {
    RomRecord r = Named(std::move(code), std::move(name));
    r.trainerpics = trainerpics;
    r.revision = revision;
    return r;
}

// Has to stay above the table that uses it: objects in one source file are initialized from top to
// bottom, and the rows build their texts from this string at that time.
const std::string kRuby = "[AXVE]\r\nname = Ruby\r\ntrainerpics = 7\r\n";

// inherit acts at the point where it stands, copying every field but the code. trainerpics = 1
// before it ends up as 7, and after it stays 1. The copy includes fields the source left unset, so
// a revision of 3 is lost when the source has none. Header codes are upper-cased but the value of
// inherit is not, so axve finds nothing. With two AXVE sections the first is the source, giving 7
// rather than 8. A section may also inherit from an earlier one with its own code.
const InheritCase kInheritCases[] = {
    {"InheritOverridesEarlierLines", kRuby + "[BPEE]\r\ntrainerpics = 1\r\ninherit = AXVE\r\n",
     Make("BPEE", "Ruby", 7)},
    {"LaterLinesOverrideInherited", kRuby + "[BPEE]\r\ninherit = AXVE\r\ntrainerpics = 1\r\n",
     Make("BPEE", "Ruby", 1)},
    {"ValueNotUpperCased", kRuby + "[BPEE]\r\ntrainerpics = 1\r\ninherit = axve\r\n", Make("BPEE", "", 1)},
    {"UnknownCodeChangesNothing", kRuby + "[BPEE]\r\ntrainerpics = 1\r\ninherit = ZZZZ\r\n", Make("BPEE", "", 1)},
    {"SelfChangesNothing", "[AXVE]\r\nname = R\r\ntrainerpics = 3\r\ninherit = AXVE\r\n", Make("AXVE", "R", 3)},
    {"FirstOfDuplicates",
     kRuby + "[AXVE]\r\nname = Second\r\ntrainerpics = 8\r\n[BPRE]\r\ninherit = AXVE\r\n",
     Make("BPRE", "Ruby", 7)},
    {"TextFieldsReplacedToo", kRuby + "[BPEE]\r\nname = Emerald\r\ninherit = AXVE\r\n", Make("BPEE", "Ruby", 7)},
    {"KeyCaseInsensitive", kRuby + "[BPEE]\r\nINHERIT = AXVE\r\n", Make("BPEE", "Ruby", 7)},
    // A later section's code counts only once it was read.
    {"OnlyEarlierSections", "[AXVE]\r\ninherit = BPEE\r\n[BPEE]\r\nname = E\r\n[AXVE]\r\n",
     WithCode("AXVE")},
    {"UncompressedTrainerBacksCopied",
     kRuby + "[BPRE]\r\ntrainerbackrawpics = &H239FA4\r\n[BPRE]\r\ninherit = BPRE\r\nname = copy\r\n",
     [] {
         // Built in a lambda called on the spot, because Make has no parameter for this field.
         RomRecord r = Make("BPRE", "copy", 0);
         r.trainerbackrawpics = 0x239FA4;
         return r;
     }()},
    {"RevisionCopied", "[AXVE]\r\nname = Ruby\r\ntrainerpics = 7\r\nrevision = 1\r\n[AXVE]\r\ninherit = AXVE\r\n",
     Make("AXVE", "Ruby", 7, 1)},
    {"RevisionOverriddenAfter",
     "[AXVE]\r\nname = Ruby\r\ntrainerpics = 7\r\nrevision = 1\r\n[AXVE]\r\ninherit = AXVE\r\nrevision = 2\r\n",
     Make("AXVE", "Ruby", 7, 2)},
    // A source for every revision makes the copy one too.
    {"AbsentRevisionCopied", kRuby + "[BPEE]\r\nrevision = 3\r\ninherit = AXVE\r\n", Make("BPEE", "Ruby", 7)},
};

INSTANTIATE_TEST_SUITE_P(Inherit, InheritTest, ::testing::ValuesIn(kInheritCases),
                         LabelOf);

// ---------------------------------------------------------------------------
// Progress lines.

TEST_F(RomDbTest, TracesEachLineAsBuilt) {
    // A key line is traced as rebuilt from its parts, not as typed: "  Name  =  Ruby  " becomes
    // "name = Ruby", with the key in lower case and outer spaces removed. A tab is not trimmed, so
    // it stays in the key and makes it unknown. The comment line leaves no trace.
    Parse("; header\r\n[axve Ruby]\r\n  Name  =  Ruby  \r\ntrainerpics\t= 5\r\n= 5\r\ninherit = AXVE\r\n");
    // The order matters: the line itself comes first, then the remark that its key is unknown.
    EXPECT_THAT(traces, ElementsAre("Commencing...", "Starting ROM code AXVE...", "name = Ruby",
                                    "trainerpics\t = 5", "Unknown keyword \"trainerpics\t\" in INI. Ignored.",
                                    " = 5", "Unknown keyword \"\" in INI. Ignored.", "inherit = AXVE"));
}

// ---------------------------------------------------------------------------
// Lookup.

TEST(FindRomIndexTest, FirstExactMatch) {
    // Built straight from a list, without parsing, which allows a lower-case code that a header
    // could not give.
    const RomDatabase db({WithCode("AXVE"), WithCode("BPEE"), WithCode("AXVE"), WithCode("axve")});
    struct Row {
        std::string code;
        std::int16_t number;
    };
    // The match is exact in case and length: AXV and "AXVE " with a trailing space both fail. The
    // duplicate AXVE in third place can be reached by its number but not by lookup.
    const Row rows[] = {{"AXVE", 1}, {"BPEE", 2}, {"axve", 4}, {"AXV", -1}, {"AXVE ", -1}, {"", -1}};
    for (const Row& row : rows) EXPECT_EQ(db.FindRomIndex(row.code), row.number) << '"' << row.code << '"';
    EXPECT_EQ(db.Record(3).code, "AXVE");
    EXPECT_EQ(RomDatabase().FindRomIndex("AXVE"), -1);
}

TEST(FindRomIndexTest, NumbersBeyondSixteenBitsAreNotFound) {
    // The lookup returns a 16-bit number, whose largest value is 32767. Index 32766 is record
    // 32767 and can still be returned; index 32767 is record 32768, which does not fit, so the
    // answer is -1 rather than a wrapped number.
    std::vector<RomRecord> records(32768, WithCode("AAAA"));
    records[32766].code = "LAST";  // record 32767
    records[32767].code = "OVER";  // record 32768
    const RomDatabase db(std::move(records));
    EXPECT_EQ(db.FindRomIndex("LAST"), 32767);
    EXPECT_EQ(db.FindRomIndex("OVER"), -1);
}

// ---------------------------------------------------------------------------
// Large inputs stay quick: a quadratic step would not finish here.

TEST_F(RomDbTest, LongLinesAndManyLines) {
    // One line of a little over a million characters, then 100000 headers, so both the handling of
    // a single line and the growth of the record list are put under load.
    const std::string longName(1 << 20, 'x');
    std::string text = "[AXVE]\r\nname = " + longName + "\r\n";
    for (int i = 0; i < 100000; ++i) text += "[BPEE]\r\n";
    const RomDatabase db = Parse(text);
    // The count itself goes beyond 16 bits; the limit on numbers applies to the lookup.
    ASSERT_EQ(db.RomCount(), 100001);
    EXPECT_EQ(db.Record(1).name, longName);
    EXPECT_EQ(db.FindRomIndex("BPEE"), 2);
}

// ---------------------------------------------------------------------------
// Reading from a file.

class RomDbFileTest : public RomDbTest {
protected:
    // Gives the full path as a string, in the same form the loader later repeats in its message
    // and as the source file.
    std::string Path(const std::string& name) const { return folder / name; }

    // GoogleTest makes a new fixture object for each test, so tests can reuse the same file name.
    // Within pelloran, testing means pelloran::testing, the project's helpers; GoogleTest's own
    // namespace is written ::testing.
    testing::TempDir folder;
};

// Goes the whole way from file to records and ties the Ruby section from the test helper to
// BuiltInRecord(): the picture and palette values of both must agree, so a change to one needs the
// same change in the other.
TEST_F(RomDbFileTest, LoadsCrLfFile) {
    DatabaseFile file;
    file.Preamble().Line("; Pokemon ROM database");
    testing::AddRubyUs(file).Line("monsterpiccount = 440 ; all of them");
    // inherit has to come before name. The other way round, the name copied from the Ruby section
    // would replace Emerald.
    file.AddSection("BPEE").Set("inherit", "AXVE").Set("name", "Emerald");
    file.WriteTo(Path("pokeroms.ini"));

    const RomDatabase db = LoadRomDatabase(Path("pokeroms.ini"), sink);

    EXPECT_THAT(sink.shown, IsEmpty());
    ASSERT_EQ(db.RomCount(), 2);
    const RomRecord built = BuiltInRecord();
    // Runs over both records. The second sets none of these fields itself, so the check also
    // proves that inherit brought them along.
    for (const RomRecord& r : db.Records()) {
        EXPECT_EQ(r.trainerpics, built.trainerpics);
        EXPECT_EQ(r.trainerpals, built.trainerpals);
        EXPECT_EQ(r.trainerpiccount, built.trainerpiccount);
        EXPECT_EQ(r.trainerbackpics, built.trainerbackpics);
        EXPECT_EQ(r.trainerbackpals, built.trainerbackpals);
        EXPECT_EQ(r.trainerbackpiccount, built.trainerbackpiccount);
        EXPECT_EQ(r.monsterpics, built.monsterpics);
        EXPECT_EQ(r.monsterpals, built.monsterpals);
        EXPECT_EQ(r.monstershinypals, built.monstershinypals);
        EXPECT_EQ(r.monsterpiccount, built.monsterpiccount);
        EXPECT_EQ(r.monsterbackpics, built.monsterbackpics);
    }
    EXPECT_EQ(db.Record(2).code, "BPEE");
    EXPECT_EQ(db.Record(2).name, "Emerald");
    EXPECT_EQ(db.FindRomIndex("BPEE"), 2);
    EXPECT_EQ(db.SourceFile(), Path("pokeroms.ini"));
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.front(), "Commencing...");
}

// The text serves both as the file's name and as a value in it, so the path has to be opened
// correctly and the value has to come back byte for byte. The sink is shared by all rounds, so a
// message in one round fails the later ones too.
TEST_F(RomDbFileTest, LoadsFilesNamedOutsideAscii) {
    for (const std::string& name : testing::kNamesOutsideAscii) {
        const std::string path = Path(name + ".ini");
        testing::WriteTextFile(path, "[AXVE]\r\nname = " + name + "\r\n");
        const RomDatabase db = LoadRomDatabase(path, sink);
        EXPECT_THAT(sink.shown, IsEmpty()) << name;
        EXPECT_THAT(db.Records(), ElementsAre(Named("AXVE", name)));
        EXPECT_EQ(db.SourceFile(), path);
    }
}

// Here the mark stands before a comment. If it were kept, cutting the comment would leave the mark
// behind as a broken line, and nothing would load.
TEST_F(RomDbFileTest, LoadsAFileSavedWithAByteOrderMark) {
    testing::WriteTextFile(Path("pokeroms.ini"), "\xEF\xBB\xBF; saved by Notepad\r\n[AXVE]\r\nname = Ruby\r\n");
    const RomDatabase db = LoadRomDatabase(Path("pokeroms.ini"), sink);
    EXPECT_THAT(sink.shown, IsEmpty());
    EXPECT_THAT(db.Records(), ElementsAre(Named("AXVE", "Ruby")));
}

// The missing-database message sends the user to a file that an installed
// program has: the copy installed with it.
#ifndef _WIN32

TEST(DatabaseDownloadPageTest, NamesTheInstalledDatabasePosixOnly) {
    // Checks just the two ends of the path, so the test holds for whatever prefix the program is
    // configured with.
    const std::string page(DatabaseDownloadPage());
    EXPECT_TRUE(page.starts_with("/")) << page;
    EXPECT_TRUE(page.ends_with("/share/pelloran/pokeroms.ini")) << page;
}

#else

// Nothing is installed there: the database comes in the zip the program came in.
TEST(DatabaseDownloadPageTest, NamesTheZipWindowsOnly) {
    // The part between the two ends is left open, so it can change without touching this test.
    const std::string page(DatabaseDownloadPage());
    EXPECT_TRUE(page.starts_with("pelloran-")) << page;
    EXPECT_TRUE(page.ends_with("-windows-x64.zip")) << page;
}

#endif

// An empty file still counts as read: the parser starts, as the trace shows, and the result is an
// empty database without the built-in record or a message.
TEST_F(RomDbFileTest, EmptyFileHoldsNoRecord) {
    testing::WriteTextFile(Path("pokeroms.ini"), "");
    const RomDatabase db = LoadRomDatabase(Path("pokeroms.ini"), sink);
    EXPECT_EQ(db.RomCount(), 0);
    EXPECT_THAT(sink.shown, IsEmpty());
    EXPECT_THAT(traces, ElementsAre("Commencing..."));
}

// A file that could be opened but is broken keeps what was read so far. The built-in record is for
// files that cannot be read at all.
TEST_F(RomDbFileTest, BrokenLineInFileStops) {
    testing::WriteTextFile(Path("pokeroms.ini"), "[AXVE]\r\nname = Ruby\r\nbroken\r\n[BPEE]\r\n");
    const RomDatabase db = LoadRomDatabase(Path("pokeroms.ini"), sink);
    EXPECT_THAT(sink.shown, ElementsAre(Shown{"Expected equal sign in line 'broken'.", MessageStyle::Ok, "Pelloran"}));
    EXPECT_THAT(db.Records(), ElementsAre(Named("AXVE", "Ruby")));
}

// Whatever keeps the path from being read as a file, the built-in record is used.
struct UnreadableCase {
    const char* label;
    // Prepares the path the loader will be given. On false the test is skipped, not failed.
    std::function<bool(const std::string& path)> make;  // false: cannot be set up here
};

// GoogleTest prints the parameter of a test; without this it would fall back to the raw bytes of
// the struct.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.label; }

class UnreadableTest : public RomDbFileTest, public ::testing::WithParamInterface<UnreadableCase> {};

// The four causes must look the same from outside: one message with the path as it was passed,
// record 1 from BuiltInRecord(), and no source file. The empty trace shows that parsing never
// began, since a parse starts with "Commencing...".
TEST_P(UnreadableTest, UsesBuiltInRecord) {
    const std::string path = Path("pokeroms.ini");
    // Has to come before the load: GTEST_SKIP leaves the test function at once, so nothing is
    // checked against a case that was not set up.
    if (!GetParam().make(path)) GTEST_SKIP() << "cannot set up this case here";

    const RomDatabase db = LoadRomDatabase(path, sink);

    EXPECT_THAT(sink.shown, ElementsAre(Shown{path + " not found. Download it from " +
                                                  std::string(DatabaseDownloadPage()) +
                                                  "\r\n\r\nUsing built-in Ruby (US) data...",
                                              MessageStyle::OkExclamation, "Pelloran"}));
    ASSERT_EQ(db.RomCount(), 1);
    EXPECT_EQ(db.Record(1), BuiltInRecord());
    EXPECT_EQ(db.FindRomIndex("AXVE"), 1);
    EXPECT_EQ(db.SourceFile(), "");  // nothing was read
    EXPECT_THAT(traces, IsEmpty());
}

// Missing leaves the path alone, while the others create something there that cannot be read as a
// file. For the FIFO, a plain blocking open would wait for a writer that does not come, so a
// loader that tried it would hang here instead of failing.
const UnreadableCase kUnreadableCases[] = {
    {"Missing", [](const std::string&) { return true; }},
    {"Directory", [](const std::string& path) { return std::filesystem::create_directory(PathFromUtf8(path)); }},
#ifndef _WIN32
    {"FifoPosixOnly", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
    {"NoPermissionPosixOnly",
     [](const std::string& path) {
         // Written before the mode is changed, since the file could not be opened for writing
         // afterwards.
         testing::WriteTextFile(path, "[AXVE]\r\n");
         // Root can read the file in spite of mode 0, so the case is given up when the tests run
         // as root.
         return ::chmod(path.c_str(), 0) == 0 && ::geteuid() != 0;
     }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableTest, ::testing::ValuesIn(kUnreadableCases),
                         LabelOf);

// Pins the values the program works with when no database can be read, including the fields that
// are left at zero or empty.
TEST(BuiltInRecordTest, HoldsRubyUsValues) {
    const RomRecord r = BuiltInRecord();
    EXPECT_EQ(r.code, "AXVE");
    EXPECT_EQ(r.name, "Ruby (failsave)");
    EXPECT_EQ(r.worldmap, "hoennmap.bmp");
    EXPECT_EQ(r.homelevel, 9);
    EXPECT_EQ(r.cries, 0x452580);
    EXPECT_EQ(r.trainerdata, 0x1F0525);
    EXPECT_EQ(r.wildpokemon, 0x39D454);
    EXPECT_EQ(r.monsterframes, 0);
    EXPECT_EQ(r.fontgfx, 0);
    EXPECT_EQ(r.startposgirl, 0);
    EXPECT_EQ(r.musiclist, "");
    // The revision is set to 0, not absent: an empty optional would not compare equal to 0.
    EXPECT_EQ(r.revision, 0);
}

// ---------------------------------------------------------------------------
// Which file is read.

class DatabasePathTest : public ::testing::Test {
protected:
    // Lays out two places side by side under the temporary folder: a working folder and an
    // installed program with its bin and share folders. No database file exists yet; each test
    // adds the ones it needs.
    void SetUp() override {
        // The real path of the folder, as the installed copy is shown.
        root = Utf8FromPath(std::filesystem::canonical(PathFromUtf8(dir.path())));
        std::replace(root.begin(), root.end(), '\\', '/');  // Windows' separators, as the tests write them
        for (const char* folder : {"/work", "/prefix/bin", "/prefix/share/pelloran"}) {
            std::filesystem::create_directories(PathFromUtf8(root + folder));
        }
    }
    // The contents do not matter, because these tests check which path is chosen and do not load
    // it. Needs root, so it can be called once SetUp has run.
    void Installed() { testing::WriteTextFile(root + "/prefix/share/pelloran/pokeroms.ini", "[AXVE]\r\n"); }
    // The user's own copy, which takes precedence over an installed one.
    void Own() { testing::WriteTextFile(root + "/work/pokeroms.ini", "[AXVE]\r\n"); }

    testing::TempDir dir;
    // The resolved path of dir with forward slashes and no slash at the end, so the tests append
    // parts that start with one.
    std::string root;
};

#ifndef _WIN32

TEST_F(DatabasePathTest, OwnFileFirstThenInstalledCopyThenTheMissingNamePosixOnly) {
    // The user's file is looked up by its bare name, so the result depends on the current folder.
    // Being a named local, this lasts through all the checks and is gone before the fixture's
    // folder is.
    const testing::ScopedWorkingDirectory cwd(root + "/work");
    const std::string installed = root + "/prefix/share/pelloran/pokeroms.ini";

    EXPECT_EQ(DatabasePath(root + "/prefix/bin"), "pokeroms.ini");  // neither: the loader says it is missing
    Installed();
    EXPECT_EQ(DatabasePath(root + "/prefix/bin"), installed);
    // A slash at the end of the program's folder must not change which folder counts as its
    // parent.
    EXPECT_EQ(DatabasePath(root + "/prefix/bin/"), installed);
    EXPECT_EQ(DatabasePath(""), "pokeroms.ini");                 // no folder known: no installed copy
    // The parent of this folder is root, which has no share/pelloran below it, so the bare name
    // comes back although an installed copy exists elsewhere.
    EXPECT_EQ(DatabasePath(root + "/work"), "pokeroms.ini");     // not an installed program
    EXPECT_EQ(DatabasePath(root + "/nowhere/bin"), "pokeroms.ini");
    // The installed copy is still there, so the next check shows that the order of preference
    // decides, not which file happens to exist.
    Own();
    EXPECT_EQ(DatabasePath(root + "/prefix/bin"), "pokeroms.ini");
}

#else

// The steps match the POSIX test, but the second place is the program's own folder instead of the
// share folder next to it.
TEST_F(DatabasePathTest, OwnFileFirstThenTheCopyBesideTheProgramThenTheMissingNameWindowsOnly) {
    const testing::ScopedWorkingDirectory cwd(root + "/work");
    EXPECT_EQ(DatabasePath(root + "/prefix/bin"), "pokeroms.ini");
    Installed();  // where Linux looks, which Windows does not
    EXPECT_EQ(DatabasePath(root + "/prefix/bin"), "pokeroms.ini");
    testing::WriteTextFile(root + "/prefix/bin/pokeroms.ini", "[AXVE]\r\n");
    std::string beside = root + "/prefix/bin/pokeroms.ini";
    // The result is expected with backslashes throughout, while root holds forward slashes, so the
    // expected path is converted first.
    std::replace(beside.begin(), beside.end(), '/', '\\');
    EXPECT_EQ(DatabasePath(root + "/prefix/bin"), beside);
    EXPECT_EQ(DatabasePath(root + "/prefix/bin/"), beside);
    EXPECT_EQ(DatabasePath(""), "pokeroms.ini");
    EXPECT_EQ(DatabasePath(root + "/nowhere/bin"), "pokeroms.ini");
    Own();
    EXPECT_EQ(DatabasePath(root + "/prefix/bin"), "pokeroms.ini");
}

#endif

// A folder or unreadable file of that name is still the user's: the loader
// reports it instead of the installed copy being used behind their back.
TEST_F(DatabasePathTest, AnythingNamedPokeromsIniInTheWorkingFolderWins) {
    const testing::ScopedWorkingDirectory cwd(root + "/work");
    Installed();
    // With Installed() this fills the second place for both platforms, so the test needs no split
    // and an installed copy is there to be passed over.
    testing::WriteTextFile(root + "/prefix/bin/pokeroms.ini", "[AXVE]\r\n");  // where Windows looks
    // A folder instead of a file: that something has this name is enough to choose it, whether or
    // not it can be read. Given such a path, the loader shows its message and uses the built-in
    // record.
    std::filesystem::create_directory(PathFromUtf8(root + "/work/pokeroms.ini"));
    EXPECT_EQ(DatabasePath(root + "/prefix/bin"), "pokeroms.ini");
}

// The prefix is the real parent of the program's folder, even when that
// folder is reached through a link.
#ifndef _WIN32

TEST_F(DatabasePathTest, InstalledCopyFoundThroughALinkedFolderPosixOnly) {
    const testing::ScopedWorkingDirectory cwd(root + "/work");
    Installed();
    // Taken as text, the parent of linked-bin is root, where no share/pelloran exists. The copy
    // can be found just by following the link to prefix/bin and going up from there.
    std::filesystem::create_directory_symlink(root + "/prefix/bin", root + "/linked-bin");
    EXPECT_EQ(DatabasePath(root + "/linked-bin"), root + "/prefix/share/pelloran/pokeroms.ini");
}

#endif

TEST(ExecutableDirTest, IsTheFolderOfThisProgram) {
    const std::string folder = ExecutableDir();
    // With an empty folder the checks below would look for the program in the root of the file
    // system, so the test ends here instead.
    ASSERT_FALSE(folder.empty());
#ifdef _WIN32
    EXPECT_TRUE(testing::FileExists(folder + "/romdb_test.exe"));
#else
    // Depends on the name of the test program; renaming that build target means changing it here
    // and in the Windows branch.
    EXPECT_TRUE(testing::FileExists(folder + "/romdb_test"));
#endif
}

}  // namespace
}  // namespace pelloran
