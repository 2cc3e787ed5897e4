// The species window in the offscreen platform: one Pokemon's pictures as
// the game shows them, and its folder exported and put back. The test acts
// inside the window while it is open, and answers what opens over it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/frmSpecies.h"
#include "codec/image_file.h"
#include "codec/jasc_palette.h"
#include "support/database_file.h"
#include "support/offscreen_main.h"
#include "support/synthetic_rom.h"
#include "support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"

namespace pelloran {
namespace {

using testing::BuiltRubyUsRom;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::ScopedWorkingDirectory;
using testing::PaletteColours;
using testing::TempDir;
using testing::TileIndices;
using testing::WriteFileBytes;

// A GBA colour as the export writes it, opaque.
QRgb Shown(std::uint16_t c) { return qRgb((c & 0x1F) << 3, ((c >> 5) & 0x1F) << 3, ((c >> 10) & 0x1F) << 3); }

// Where a cell's pixel (x, y) of its picture differs from index 0 meaning
// transparent and the others colours[index], at twice the size; empty when none.
std::string FirstDifference(const QImage& cell, int width, int height, const std::vector<std::uint8_t>& indices,
                            const std::function<QRgb(std::uint8_t)>& colour) {
    if (cell.size() != QSize(2 * width, 2 * height)) {
        return "size " + std::to_string(cell.width()) + "x" + std::to_string(cell.height());
    }
    for (int y = 0; y < 2 * height; ++y) {
        for (int x = 0; x < 2 * width; ++x) {
            const std::uint8_t index = indices[static_cast<std::size_t>((y / 2) * width + x / 2)];
            const QRgb seen = cell.pixel(x, y);
            const bool same = index == 0 ? qAlpha(seen) == 0 : seen == colour(index);
            if (!same) return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

struct SeenBox {
    std::string text;
    QMessageBox::Icon icon;
};

// Acts on what opens: inside the first species window it runs the test's
// steps, a folder dialog it hands to the test or cancels, a message box it
// answers; whatever is left open is closed, so that no test can hang. The
// steps run outside the timer's own call, which Qt never repeats while it
// runs: the timer goes on answering what the steps open.
class Driver {
public:
    Driver() {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    std::function<void(frmSpecies&)> inWindow;
    std::function<void(QFileDialog&)> inFolderDialog;
    std::vector<SeenBox> boxes;
    int windowsOpened = 0;

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back({box->text().toStdString(), box->icon()});
            box->button(box->button(QMessageBox::Yes) != nullptr ? QMessageBox::Yes : QMessageBox::Ok)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            ActOn(dialog, [this, dialog] {
                if (inFolderDialog) inFolderDialog(*dialog);
            });
        } else if (auto* window = qobject_cast<frmSpecies*>(modal)) {
            ActOn(window, [this, window] {
                ++windowsOpened;
                if (inWindow) std::exchange(inWindow, nullptr)(*window);
            });
        }
    }
    // Runs steps on the dialog once, then closes it if they left it open.
    void ActOn(QDialog* dialog, std::function<void()> steps) {
        if (std::find(acting_.begin(), acting_.end(), dialog) != acting_.end()) return;
        acting_.push_back(dialog);
        QTimer::singleShot(0, dialog, [this, dialog, steps = std::move(steps)] {
            steps();
            if (dialog->isVisible()) dialog->reject();
            acting_.erase(std::find(acting_.begin(), acting_.end(), dialog));
        });
    }
    std::vector<QDialog*> acting_;
    QTimer timer_;
};

QLabel* Cell(frmSpecies& window, const char* name) {
    auto* cell = window.findChild<QLabel*>(name);
    EXPECT_NE(cell, nullptr) << name;
    return cell;
}
QImage CellImage(frmSpecies& window, const char* name) {
    return Cell(window, name)->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}
void ClickIn(QWidget& window, const char* name) {
    auto* button = window.findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

class SpeciesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / "program");
        // Free space after the pictures, for pictures that grow.
        testing::SyntheticRom rom = ruby.rom;
        rom.PadTo(rom.bytes().size() + 0x8000);
        rom.WriteTo(dir / "ruby.gba");
        testing::WithRubyUs().WriteTo(dir / "pokeroms.ini");
    }

    Form1& Start(const QString& rom = "ruby.gba", Language language = Language::English) {
        Form1::Surroundings surroundings;
        surroundings.language = language;
        surroundings.arguments = QStringList{rom};
        surroundings.programFolder = QString::fromStdString(dir / "program");
        surroundings.userSettingsFolder = QString::fromStdString(dir / "config");
        form = std::make_unique<Form1>(surroundings);
        driver.boxes.clear();  // what the start-up said
        return *form;
    }
    // The demo ROM, whose record has icons and footprints too.
    void UseDemoRom() {
        std::string error;
        ASSERT_TRUE(demo::WriteDemoRom(dir / "demo.gba", &error)) << error;
        WriteFileBytes(dir / "pokeroms.ini", ReadFileBytes(PELLORAN_SHIPPED_DATABASE));
    }
    template <typename T>
    T* Find(const char* name) const {
        T* widget = form->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void OpenSpecies(const QString& number) {
        Find<QLineEdit>("txtImage")->setText(number);
        Find<QPushButton>("cmdSpecies")->click();
    }

    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    const testing::RubyUsRom& ruby = BuiltRubyUsRom();
    Driver driver;
    std::unique_ptr<Form1> form;
};

TEST_F(SpeciesWindowTest, TheButtonSitsBelowTheBankBrowserInTheUsersLanguage) {
    const std::pair<Language, QString> captions[] = {
        {Language::English, "Species..."}, {Language::Spanish, "Especie..."}, {Language::Swedish, "Art..."}};
    for (const auto& [language, caption] : captions) {
        Start("ruby.gba", language);
        auto* button = Find<QPushButton>("cmdSpecies");
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->geometry(), QRect(8, 104, 100, 25));  // Colours... beside it
        EXPECT_EQ(button->parentWidget(), Find<QWidget>("cmdBrowse")->parentWidget());
        EXPECT_GE(button->parentWidget()->height(), 104 + 25 + 8);
    }
}

// The normal pair above the shiny one: the front in its own colours and the
// back in the front's, then the front in the back's colours and the back in
// its own; each frame at twice its size, index 0 showing the background of
// the bank browser. The record lacks icons and footprints: their cells stay
// empty and say why.
TEST_F(SpeciesWindowTest, ThePicturesShowInTheNormalAndInTheShinyColours) {
    Start();
    const auto& front = ruby.monsters[25];
    const auto& back = ruby.monsterBacks[25];
    const struct {
        const char* cell;
        const testing::PictureData& indices;
        const testing::PictureData& colours;
    } cases[] = {
        {"picFrontNormal", front, front},
        {"picBackNormal", back, front},
        {"picFrontShiny", front, back},
        {"picBackShiny", back, back},
    };
    QString title;
    std::vector<std::string> differences, tooltips;
    QRgb backgroundSeen = 0;
    driver.inWindow = [&](frmSpecies& window) {
        title = window.windowTitle();
        for (const auto& c : cases) {
            const auto colours = PaletteColours(c.colours.palette);
            differences.push_back(FirstDifference(CellImage(window, c.cell), 64, 64, TileIndices(c.indices.tiles, 64),
                                                  [&](std::uint8_t k) { return Shown(colours[k]); }));
            tooltips.push_back(Cell(window, c.cell)->toolTip().toStdString());
        }
        for (const char* cell : {"picIcon", "picFootprint"})
            tooltips.push_back(Cell(window, cell)->toolTip().toStdString());
        // A transparent pixel as the window draws it.
        const std::vector<std::uint8_t> indices = TileIndices(front.tiles, 64);
        const auto transparent = std::find(indices.begin(), indices.end(), 0) - indices.begin();
        QLabel* cell = Cell(window, "picFrontNormal");
        auto* area = window.findChild<QWidget*>("picSpecies");
        const QPoint at =
            cell->mapTo(area, QPoint(2 * static_cast<int>(transparent % 64), 2 * static_cast<int>(transparent / 64)));
        backgroundSeen = area->grab().toImage().pixel(at);
    };
    OpenSpecies("25");
    ASSERT_EQ(driver.windowsOpened, 1);
    EXPECT_EQ(title, QString::fromUtf8("ruby.gba \u00b7 Pokémon 25 \u00b7 019"));
    for (std::size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(differences[k], "") << cases[k].cell;
    EXPECT_EQ(tooltips,
              (std::vector<std::string>{
                  "", "", "", "", "Icon pics location is not specified in INI (the key monstericons is missing).",
                  "Footprint pics location is not specified in INI (the key monsterfootprints is missing)."}));
    QListWidget browserList;
    EXPECT_EQ(backgroundSeen, browserList.palette().color(QPalette::Base).rgb());
    EXPECT_TRUE(driver.boxes.empty()) << driver.boxes.front().text;
}

// Cancel writes nothing; the folder proposed is species/<number> in the
// ROM's folder, and the icon's two frames and the footprint's print show
// as the files written hold them.
TEST_F(SpeciesWindowTest, ExportWritesTheFolderTheWindowShows) {
    UseDemoRom();
    Start("demo.gba");
    std::vector<QString> proposed;
    form->chooseSpeciesFolder = [&](FolderPurpose purpose, const QString& folder) -> std::optional<QString> {
        EXPECT_EQ(purpose, FolderPurpose::Export);
        proposed.push_back(folder);
        if (proposed.size() == 1) return std::nullopt;
        return folder;
    };
    bool writtenOnCancel = true;
    std::vector<std::string> differences, tooltips;
    driver.inWindow = [&](frmSpecies& window) {
        ClickIn(window, "cmdSpeciesExport");
        writtenOnCancel = FileExists(dir / "species");
        ClickIn(window, "cmdSpeciesExport");
        const struct {
            const char* cell;
            const char* file;
        } cells[] = {{"picIcon", "species/019/icon.png"}, {"picFootprint", "species/019/footprint.png"}};
        for (const auto& c : cells) {
            tooltips.push_back(Cell(window, c.cell)->toolTip().toStdString());
            const std::optional<ImportImage> file = ReadImageFile(dir / c.file);
            if (!file || !file->indexed) {
                differences.push_back(std::string(c.file) + " not read");
                continue;
            }
            differences.push_back(
                FirstDifference(CellImage(window, c.cell), file->width, file->height, file->indices,
                                [&](std::uint8_t k) { return Shown(GbaColourOf(file->palette[k])); }));
        }
    };
    OpenSpecies("25");
    ASSERT_EQ(driver.windowsOpened, 1);
    EXPECT_FALSE(writtenOnCancel);
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(QFileInfo(proposed[0]).absoluteFilePath(), QDir::current().absoluteFilePath("species/019"));
    for (const char* name : {"front.png", "back.png", "normal.pal", "shiny.pal", "icon.png", "footprint.png"}) {
        EXPECT_TRUE(FileExists(dir / ("species/019/" + std::string(name)))) << name;
    }
    EXPECT_EQ(differences, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(tooltips, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(driver.boxes.empty()) << driver.boxes.front().text;
}

// The export says in one message which files the record kept out; the
// folder, edited, goes back in: the window draws it afresh, the main window
// exports the picture again, and Ctrl+Z there gives the ROM back byte for byte.
TEST_F(SpeciesWindowTest, AnImportedFolderRedrawsThePicturesAndCtrlZTakesItBack) {
    Start();
    const std::string before = ReadFileBytes(dir / "ruby.gba");
    const QString mine = QString::fromStdString(dir / "mine");
    std::vector<FolderPurpose> asked;
    form->chooseSpeciesFolder = [&](FolderPurpose purpose, const QString&) -> std::optional<QString> {
        asked.push_back(purpose);
        return mine;
    };
    std::array<std::uint16_t, 16> shiny{};
    for (std::uint16_t k = 0; k < 16; ++k) shiny[k] = static_cast<std::uint16_t>(k << 5 | (31 - k) << 10 | 3);
    std::vector<std::uint8_t> drawn(64 * 64);
    for (std::size_t i = 0; i < drawn.size(); ++i) drawn[i] = static_cast<std::uint8_t>((i / 64 + i % 64) % 16);
    const auto normal = PaletteColours(ruby.monsters[25].palette);
    const auto inNormal = [&](std::uint8_t k) { return Shown(normal[k]); };
    const auto inShiny = [&](std::uint8_t k) { return Shown(shiny[k]); };
    std::size_t boxesAfterExport = 0;
    std::vector<std::string> differences;
    driver.inWindow = [&](frmSpecies& window) {
        ClickIn(window, "cmdSpeciesExport");
        boxesAfterExport = driver.boxes.size();
        WriteFileBytes(dir / "mine/shiny.pal", EncodeJascPalette(shiny));
        const std::vector<std::uint32_t> decoy(16,
                                               0x123456);  // a PNG's own colours, which the folder's .pal files replace
        const std::vector<std::uint8_t> png = EncodeIndexedPng(64, 64, 4, decoy, drawn, true);
        WriteFileBytes(dir / "mine/front.png", std::string(png.begin(), png.end()));
        WriteFileBytes(dir / "poke.bmp", "stale");
        ClickIn(window, "cmdSpeciesImport");
        const std::vector<std::uint8_t> backIndices = TileIndices(ruby.monsterBacks[25].tiles, 64);
        differences = {FirstDifference(CellImage(window, "picFrontNormal"), 64, 64, drawn, inNormal),
                       FirstDifference(CellImage(window, "picBackNormal"), 64, 64, backIndices, inNormal),
                       FirstDifference(CellImage(window, "picFrontShiny"), 64, 64, drawn, inShiny),
                       FirstDifference(CellImage(window, "picBackShiny"), 64, 64, backIndices, inShiny)};
    };
    OpenSpecies("25");
    ASSERT_EQ(driver.windowsOpened, 1);
    EXPECT_EQ(asked, (std::vector<FolderPurpose>{FolderPurpose::Export, FolderPurpose::Import}));
    ASSERT_EQ(boxesAfterExport, 1u);
    EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(driver.boxes[0].text.substr(0, driver.boxes[0].text.find('\n')),
              "icon.png not written: Icon pics location is not specified in INI (the key monstericons is missing).");
    EXPECT_NE(driver.boxes[0].text.find("\nfootprint.png not written: "), std::string::npos);
    EXPECT_EQ(driver.boxes.size(), 1u) << "the import said: " << driver.boxes.back().text;
    EXPECT_EQ(differences, (std::vector<std::string>{"", "", "", ""}));
    EXPECT_NE(ReadFileBytes(dir / "ruby.gba"), before);
    const auto exported = [&] {
        const std::optional<ImportImage> image = ReadImageFile(dir / "poke.bmp");
        return image ? image->indices : std::vector<std::uint8_t>{};
    };
    EXPECT_EQ(exported(), drawn) << "the main window shows the picture as the ROM now holds it";

    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* image = Find<QLineEdit>("txtImage");
    image->setFocus();
    QTest::keyClick(image, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(ReadFileBytes(dir / "ruby.gba") == before);
    EXPECT_EQ(exported(), TileIndices(ruby.monsters[25].tiles, 64));
    EXPECT_EQ(driver.boxes.size(), 1u) << driver.boxes.back().text;
}

// A folder dropped on the species window is imported as Import folder...
// imports it; a file dropped there is not taken.
TEST_F(SpeciesWindowTest, AFolderDroppedOnTheWindowIsImported) {
    Start();
    const std::string before = ReadFileBytes(dir / "ruby.gba");
    std::array<std::uint16_t, 16> shiny{};
    for (std::uint16_t k = 0; k < 16; ++k) shiny[k] = static_cast<std::uint16_t>(k << 5 | 7);
    std::filesystem::create_directory(dir / "dropped");
    WriteFileBytes(dir / "dropped/shiny.pal", EncodeJascPalette(shiny));
    const auto drop = [](QWidget& window, const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = window.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QApplication::sendEvent(&window, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QApplication::sendEvent(&window, &event);
        return event.isAccepted();
    };
    bool fileTaken = true, folderTaken = false;
    std::string afterFile;
    driver.inWindow = [&](frmSpecies& window) {
        fileTaken = drop(window, QString::fromStdString(dir / "dropped/shiny.pal"));
        afterFile = ReadFileBytes(dir / "ruby.gba");
        folderTaken = drop(window, QString::fromStdString(dir / "dropped"));
    };
    OpenSpecies("25");
    EXPECT_FALSE(fileTaken);
    EXPECT_TRUE(afterFile == before);
    EXPECT_TRUE(folderTaken);
    EXPECT_NE(ReadFileBytes(dir / "ruby.gba"), before);
}

// Qt's folder dialog: the default folder typed in where the ROM is, made by
// the export; once it exists, the dialog opens beside it and takes it as it
// is, for an export and for an import.
TEST_F(SpeciesWindowTest, TheFolderDialogOffersTheDefaultFolderAndTakesItNewOrNot) {
    Start();
    struct Seen {
        QString folder, name, title;
    };
    std::vector<Seen> seen;
    driver.inFolderDialog = [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "dlgSpeciesFolder");
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        seen.push_back({dialog.directory().absolutePath(), name != nullptr ? name->text() : "?", dialog.windowTitle()});
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) != QDialogButtonBox::AcceptRole) continue;
            EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
            button->click();
        }
    };
    bool backAgain = false;
    std::string romAfterImport;
    driver.inWindow = [&](frmSpecies& window) {
        ClickIn(window, "cmdSpeciesExport");
        std::filesystem::remove(dir / "species/019/back.png");
        ClickIn(window, "cmdSpeciesExport");
        backAgain = FileExists(dir / "species/019/back.png");
        ClickIn(window, "cmdSpeciesImport");
        romAfterImport = ReadFileBytes(dir / "ruby.gba");
    };
    const std::string before = ReadFileBytes(dir / "ruby.gba");
    OpenSpecies("25");
    ASSERT_EQ(driver.windowsOpened, 1);
    const QString here = QDir::currentPath();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].folder, here);
    EXPECT_EQ(seen[0].name, "species/019");
    EXPECT_EQ(seen[0].title, "Export folder");
    EXPECT_TRUE(FileExists(dir / "species/019/front.png"));
    EXPECT_TRUE(backAgain);
    for (std::size_t k : {1u, 2u}) {
        EXPECT_EQ(seen[k].folder, here + "/species") << k;
        EXPECT_EQ(seen[k].name, "019") << k;
    }
    EXPECT_EQ(seen[2].title, "Import folder");
    EXPECT_TRUE(romAfterImport == before) << "the folder as exported changes nothing";
    for (const SeenBox& box : driver.boxes) EXPECT_NE(box.icon, QMessageBox::Warning) << box.text;
}

TEST_F(SpeciesWindowTest, APictureTheWindowCannotShowIsRefusedInOneMessage) {
    testing::SyntheticRom(0x200, "ZZZZ").WriteTo(dir / "unknown.gba");
    const struct {
        const char* rom;
        const char* number;
        std::string message;
    } cases[] = {
        {"ruby.gba", "abc", "The picture number \"abc\" is not a number."},
        {"ruby.gba", "2.5", "The picture number \"2.5\" is not a number."},
        {"ruby.gba", "440", "Picture number 440 is not in this bank, which holds 440 pictures."},
        {"unknown.gba", "25", "Unsupported ROM."},
    };
    for (const auto& c : cases) {
        Start(c.rom);
        OpenSpecies(c.number);
        EXPECT_EQ(driver.windowsOpened, 0) << c.number;
        ASSERT_EQ(driver.boxes.size(), 1u) << c.number;
        EXPECT_EQ(driver.boxes[0].text, c.message);
    }
}

// Emerald keeps two frames in a front: the window shows the top one. This
// record has no back pictures: the back's cells and the front's shiny one,
// which takes the back's colours, stay empty and say why.
TEST_F(SpeciesWindowTest, AnEmeraldFrontShowsItsTopFrameAndAMissingBankEmptiesItsCells) {
    testing::SyntheticRom emerald(0x1000, "BPEE");
    const std::vector<testing::PictureData> tall = emerald.AddBank(0x100, 0x800, 4, 128, 50);
    emerald.WriteTo(dir / "emerald.gba");
    testing::WithRubyUsAndEmeraldFronts("&H100", "&H800", 4).WriteTo(dir / "pokeroms.ini");
    Start("emerald.gba");
    std::string difference;
    std::vector<std::string> tooltips;
    driver.inWindow = [&](frmSpecies& window) {
        const auto colours = PaletteColours(tall[2].palette);
        difference = FirstDifference(CellImage(window, "picFrontNormal"), 64, 64, TileIndices(tall[2].tiles, 128),
                                     [&](std::uint8_t k) { return Shown(colours[k]); });
        for (const char* cell : {"picFrontNormal", "picBackNormal", "picFrontShiny", "picBackShiny"}) {
            tooltips.push_back(Cell(window, cell)->toolTip().toStdString());
        }
    };
    OpenSpecies("2");
    ASSERT_EQ(driver.windowsOpened, 1);
    EXPECT_EQ(difference, "");
    const std::string noBacks = "Pokémon backpics location is not specified in INI.";
    EXPECT_EQ(tooltips, (std::vector<std::string>{"", noBacks, noBacks, noBacks}));
}

}  // namespace
}  // namespace pelloran

namespace pelloran {
namespace {

// A name typed in the number box opens its Pokemon, whose name shows in the
// title and the name box; a rename there is written and shown. The pack
// buttons ask first, write every Pokemon's folder and put the pack back,
// saying what they did.
TEST_F(SpeciesWindowTest, TheNameBoxRenamesAndThePackButtonsWriteAndReadThePack) {
    UseDemoRom();
    Start("demo.gba");
    const QString pack = QString::fromStdString(dir / "pack");
    std::vector<FolderPurpose> asked;
    form->chooseSpeciesFolder = [&](FolderPurpose purpose, const QString&) -> std::optional<QString> {
        asked.push_back(purpose);
        return pack;
    };
    QString title, renamedTitle, nameBox;
    bool enabled = false;
    driver.inWindow = [&](frmSpecies& window) {
        title = window.windowTitle();
        auto* name = window.findChild<QLineEdit*>("txtSpeciesName");
        ASSERT_NE(name, nullptr);
        nameBox = name->text();
        enabled = name->isEnabled();
        name->setText("NEWMON");
        ClickIn(window, "cmdSpeciesRename");
        renamedTitle = window.windowTitle();
        ClickIn(window, "cmdPackExport");
        ClickIn(window, "cmdPackImport");
    };
    OpenSpecies("Zappikin");
    ASSERT_EQ(driver.windowsOpened, 1);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(title, QString::fromUtf8("demo.gba \u00b7 Pokémon 25 \u00b7 019 \u00b7 ZAPPIKIN"));
    EXPECT_EQ(nameBox, "ZAPPIKIN");
    EXPECT_EQ(renamedTitle, QString::fromUtf8("demo.gba \u00b7 Pokémon 25 \u00b7 019 \u00b7 NEWMON"));
    EXPECT_EQ(asked, (std::vector<FolderPurpose>{FolderPurpose::Export, FolderPurpose::Import}));
    EXPECT_TRUE(FileExists(dir / "pack/newmon/front.png"));
    EXPECT_TRUE(FileExists(dir / "pack/unown/shiny.pal"));
    std::vector<std::string> texts;
    for (const SeenBox& box : driver.boxes) texts.push_back(box.text);
    ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0].find("Write a folder for every Pokémon"), 0u) << texts[0];
    EXPECT_NE(texts[1].find(" files of 440 Pokémon were written"), std::string::npos) << texts[1];
    EXPECT_EQ(texts[2].find("Put every Pokémon folder in"), 0u) << texts[2];
    EXPECT_EQ(texts[3], "440 Pokémon went into the ROM; 0 bytes of it changed.");
}

}  // namespace
}  // namespace pelloran

int main(int argc, char** argv) { return pelloran::testing::RunWindowTests(argc, argv); }
