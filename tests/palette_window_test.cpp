// The Colours window and the species window's palettes in the offscreen
// platform: a colour chosen in the colour dialog, Apply, undo, Revert, the
// shiny started from the normal colours, the question before an icon
// palette shared by many icons is written, and the species window's steps.
// The test acts inside each window while it is open, and answers what opens
// over it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/frmPalette.h"
#include "app/frmSpecies.h"
#include "banks/rom/rom_history.h"
#include "codec/colour_fit.h"
#include "codec/image_file.h"
#include "support/database_file.h"
#include "support/offscreen_main.h"
#include "support/synthetic_rom.h"
#include "support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"

namespace pelloran {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Acts on what opens: the colour dialog picks the colour asked for, a
// message box is answered from the answers given (Yes when none is left),
// and inside the first Colours or species window the test's steps run.
// Whatever is left open is closed, so that no test can hang.
class Driver {
public:
    Driver() {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    std::function<void(QDialog&)> inWindow;
    QColor pick;
    std::deque<bool> answers;
    std::vector<std::string> boxes;

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back(box->text().toStdString());
            bool yes = true;
            if (!answers.empty()) {
                yes = answers.front();
                answers.pop_front();
            }
            QAbstractButton* button = box->button(QMessageBox::Yes) != nullptr
                                          ? box->button(yes ? QMessageBox::Yes : QMessageBox::No)
                                          : box->button(QMessageBox::Ok);
            button->click();
        } else if (auto* colours = qobject_cast<QColorDialog*>(modal)) {
            if (colours->objectName() != "dlgColour") return colours->reject();
            colours->setCurrentColor(pick);
            colours->accept();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            if (dialog == acting_) return;
            acting_ = dialog;
            QTimer::singleShot(0, dialog, [this, dialog] {
                if (inWindow) std::exchange(inWindow, nullptr)(*dialog);
                // Closed without asking: the steps decided what is left unwritten.
                if (dialog->isVisible()) dialog->done(QDialog::Rejected);
                acting_ = nullptr;
            });
        }
    }
    QDialog* acting_ = nullptr;
    QTimer timer_;
};

template <typename T>
T* In(QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void Click(QWidget& window, const char* name) {
    if (auto* button = In<QAbstractButton>(window, name)) button->click();
}

class PaletteWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / "program");
        testing::SyntheticRom rom = testing::BuiltRubyUsRom().rom;
        rom.PadTo(rom.bytes().size() + 0x8000);
        rom.WriteTo(dir / "ruby.gba");
        testing::WithRubyUs().WriteTo(dir / "pokeroms.ini");
    }
    void Start(const QString& rom = "ruby.gba") {
        Form1::Surroundings surroundings;
        surroundings.language = Language::English;
        surroundings.arguments = QStringList{rom};
        surroundings.programFolder = QString::fromStdString(dir / "program");
        surroundings.userSettingsFolder = QString::fromStdString(dir / "config");
        form = std::make_unique<Form1>(surroundings);
        driver.boxes.clear();
    }
    void Choose(int bank, const QString& number) {
        auto* banks = In<QComboBox>(*form, "cboBank");
        banks->setCurrentIndex(bank);
        emit banks->activated(bank);
        In<QLineEdit>(*form, "txtImage")->setText(number);
    }
    std::size_t HistoryLength(const std::string& rom = "ruby.gba") {
        RomHistory history;
        ReadRomHistory(dir / rom, history);
        return history.changes.size();
    }
    // The colours of the picture the main window exported last.
    std::vector<std::uint32_t> Exported() {
        const std::optional<ImportImage> image = ReadImageFile(dir / "poke.bmp");
        return image ? image->palette : std::vector<std::uint32_t>{};
    }

    testing::TempDir dir;
    testing::ScopedWorkingDirectory cwd{dir.path()};
    Driver driver;
    std::unique_ptr<Form1> form;
};

// A colour chosen shows at 15 bits in the row and the preview at once and
// is written only by Apply, as one change that Undo takes back; Revert
// gives back the ROM's colours; closing with colours not written asks.
TEST_F(PaletteWindowTest, ChosenColoursShowAtOnceAndApplyWritesThemAsOneChange) {
    Start();
    Choose(1, "25");
    const std::string before = ReadFileBytes(dir / "ruby.gba");
    driver.pick = QColor(0xFD, 0x03, 0x07);  // 5-bit 31, 0, 0
    const std::uint16_t red = 0x001F;
    // An index the picture's pixels use.
    const std::vector<std::uint8_t> indices = testing::TileIndices(testing::BuiltRubyUsRom().monsters[25].tiles, 64);
    const std::uint8_t used = *std::find_if(indices.begin(), indices.end(), [](std::uint8_t k) { return k != 0; });
    PaletteColours16 rom{}, chosen{}, reverted{};
    QRgb previewSeen = 0;
    bool writtenBeforeApply = true, stayedOpen = false;
    std::size_t historyAfterApply = 0;
    QString title;
    driver.inWindow = [&](QDialog& window) {
        title = window.windowTitle();
        auto* row = In<PaletteRow>(window, "palColours");
        rom = row->Colours();
        Click(window, ("palColoursSwatch" + std::to_string(used)).c_str());
        chosen = row->Colours();
        writtenBeforeApply = ReadFileBytes(dir / "ruby.gba") != before;
        // The preview draws the pixels of that index in the new colour.
        const QImage preview = In<QLabel>(window, "picColoursPreview")->pixmap().toImage();
        const auto at = std::find(indices.begin(), indices.end(), used) - indices.begin();
        previewSeen = preview.pixel(2 * static_cast<int>(at % 64), 2 * static_cast<int>(at / 64));
        Click(window, "cmdColoursApply");
        historyAfterApply = HistoryLength();
        // Edited again, then Revert: the ROM's colours, the new red among them.
        Click(window, "palColoursSwatch5");
        Click(window, "cmdColoursRevert");
        reverted = row->Colours();
        // Edited again and closed: the question, No stays open, Yes closes.
        Click(window, "palColoursSwatch6");
        driver.answers = {false, true};
        window.reject();
        stayedOpen = window.isVisible();
        window.reject();
    };
    Click(*form, "cmdColours");
    EXPECT_EQ(title, QString::fromUtf8("ruby.gba \u00b7 Pokémon 25 \u00b7 Colours"));
    PaletteColours16 want = rom;
    want[used] = red;
    EXPECT_EQ(chosen, want);
    EXPECT_EQ(previewSeen, ShownRgb(red));
    EXPECT_FALSE(writtenBeforeApply);
    EXPECT_EQ(historyAfterApply, 1u);
    EXPECT_EQ(reverted, want);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(driver.boxes.size(), 2u);
    EXPECT_EQ(driver.boxes[0], "The colours you changed are not written into the ROM yet. Leave them unwritten?");
    // The main window shows the new colours, and Undo takes them back.
    EXPECT_EQ(GbaColourOfRgb(Exported().at(used)), red);
    Click(*form, "cmdUndo");
    EXPECT_TRUE(ReadFileBytes(dir / "ruby.gba") == before);
}

// Shiny from normal copies the row, the shiny pictures show in it at once,
// Apply writes the one palette that changed; the steps move the window and
// the main window's number, asking first when colours are not written.
TEST_F(PaletteWindowTest, TheSpeciesWindowEditsBothPalettesAndSteps) {
    Start();
    Choose(1, "25");
    const std::string before = ReadFileBytes(dir / "ruby.gba");
    PaletteColours16 normal{}, shiny{};
    QString label, titleAfterStep, titleAfterRefusedStep;
    std::string description;
    QString numberAfterStep;
    bool shinyDrawnInNormal = false;
    // A palette file of four colours dropped on the shiny row.
    const PaletteColours16 four = {0x0001, 0x0002, 0x0003, 0x0004};
    WriteFileBytes(dir / "four.pal", "JASC-PAL\r\n0100\r\n4\r\n8 0 0\r\n16 0 0\r\n24 0 0\r\n32 0 0\r\n");
    PaletteColours16 shinyBefore{}, shinyDropped{};
    bool droppedWritten = true;
    driver.inWindow = [&](QDialog& window) {
        label = In<QLabel>(window, "lblColoursShiny")->text();
        auto* row = In<PaletteRow>(window, "palShiny");
        shinyBefore = row->Colours();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "four.pal"))});
        const QPoint at = row->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &drop);
        shinyDropped = row->Colours();
        droppedWritten = ReadFileBytes(dir / "ruby.gba") != before;
        Click(window, "cmdShinyFromNormal");
        normal = In<PaletteRow>(window, "palNormal")->Colours();
        shiny = In<PaletteRow>(window, "palShiny")->Colours();
        const auto cell = [&](const char* name) { return In<QLabel>(window, name)->pixmap().toImage(); };
        shinyDrawnInNormal = cell("picFrontShiny") == cell("picFrontNormal");
        Click(window, "cmdColoursApply");
        RomHistory history;
        ReadRomHistory(dir / "ruby.gba", history);
        if (!history.changes.empty()) description = history.changes.back().description;
        Click(window, "cmdSpeciesNext");
        titleAfterStep = window.windowTitle();
        numberAfterStep = In<QLineEdit>(*form, "txtImage")->text();
        // Not written yet: No keeps the window where it is.
        driver.pick = QColor(0, 0, 0xF8);
        Click(window, "palNormalSwatch2");
        driver.answers = {false};
        Click(window, "cmdSpeciesPrev");
        titleAfterRefusedStep = window.windowTitle();
        driver.answers = {true};
        window.reject();
    };
    Click(*form, "cmdSpecies");
    EXPECT_EQ(label, "Shiny");
    PaletteColours16 wantDropped = shinyBefore;
    std::copy_n(four.begin(), 4, wantDropped.begin());
    EXPECT_EQ(shinyDropped, wantDropped);
    EXPECT_FALSE(droppedWritten);
    EXPECT_EQ(shiny, normal);
    EXPECT_TRUE(shinyDrawnInNormal);
    EXPECT_EQ(description, "colours 25 (shiny)");
    EXPECT_EQ(HistoryLength(), 1u);
    EXPECT_EQ(titleAfterStep, QString::fromUtf8("ruby.gba \u00b7 Pokémon 26 \u00b7 01A"));
    EXPECT_EQ(numberAfterStep, "26");
    EXPECT_EQ(titleAfterRefusedStep, titleAfterStep);
    // Bank 3 now shows picture 25 in the normal colours.
    Choose(3, "25");
    Click(*form, "cmdExport");
    std::vector<std::uint32_t> seen = Exported();
    ASSERT_EQ(seen.size(), 16u);
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(GbaColourOfRgb(seen[k]), normal[k]) << k;
    Click(*form, "cmdUndo");
    EXPECT_TRUE(ReadFileBytes(dir / "ruby.gba") == before);
}

// An icon's palette is shared: Apply says how many icons use it first, and
// No writes nothing. Footprints have no palette: the button is off there.
TEST_F(PaletteWindowTest, AnIconPaletteTellsHowManyIconsShareItAndFootprintsHaveNone) {
    std::string error;
    ASSERT_TRUE(demo::WriteDemoRom(dir / "demo.gba", &error)) << error;
    WriteFileBytes(dir / "pokeroms.ini", ReadFileBytes(PELLORAN_SHIPPED_DATABASE));
    Start("demo.gba");
    Choose(5, "25");
    EXPECT_FALSE(In<QPushButton>(*form, "cmdColours")->isEnabled());
    Choose(4, "25");
    ASSERT_TRUE(In<QPushButton>(*form, "cmdColours")->isEnabled());
    const std::string before = ReadFileBytes(dir / "demo.gba");
    PaletteColours16 chosen{};
    bool unchangedAfterNo = false;
    driver.pick = QColor(0x08, 0x80, 0x10);
    driver.inWindow = [&](QDialog& window) {
        Click(window, "palColoursSwatch2");
        chosen = In<PaletteRow>(window, "palColours")->Colours();
        driver.answers = {false};
        Click(window, "cmdColoursApply");
        unchangedAfterNo = ReadFileBytes(dir / "demo.gba") == before;
        driver.answers = {true};
        Click(window, "cmdColoursApply");
    };
    Click(*form, "cmdColours");
    EXPECT_TRUE(unchangedAfterNo);
    ASSERT_GE(driver.boxes.size(), 2u);
    const std::string& question = driver.boxes[0];
    const std::string head = "These colours are the icon palette of ";
    ASSERT_EQ(question.substr(0, head.size()), head);
    EXPECT_GT(std::stoi(question.substr(head.size())), 1) << question;
    EXPECT_NE(question.find(" icons; all of them will show in the new colours. Write them?"), std::string::npos);
    // The main window shows the icon in the new colours.
    EXPECT_EQ(GbaColourOfRgb(Exported().at(2)), chosen[2]);
    EXPECT_EQ(HistoryLength("demo.gba"), 1u);
}

}  // namespace
}  // namespace pelloran

int main(int argc, char** argv) { return pelloran::testing::RunWindowTests(argc, argv); }
