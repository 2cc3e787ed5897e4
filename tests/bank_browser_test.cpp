// The bank browser in the offscreen platform, driven by mouse and keyboard
// alone: the test acts inside the dialog while it is open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/Form1.h"
#include "app/PreviewBox.h"
#include "app/frmBank.h"
#include "common/numbers.h"
#include "support/database_file.h"
#include "support/offscreen_main.h"
#include "support/synthetic_rom.h"
#include "support/temp_dir.h"
#include "tools/demo_rom/demo_rom.h"

namespace pelloran {
namespace {

using testing::BuiltRubyUsRom;
using testing::ExpectedBmp;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::ScopedWorkingDirectory;
using testing::SyntheticRom;
using testing::TempDir;

// Acts on the first bank browser or message box that opens, from inside its
// event loop, and closes what is left open so that no test can hang.
class Driver {
public:
    // The driver has to exist before whatever opens the dialog is called, because that call
    // returns only when the dialog closes. From then on the dialog's own event loop delivers the
    // timer's ticks, and Poll acts from there. The lambda keeps this, so the driver must stay
    // where it was built while the timer runs.
    explicit Driver(std::function<void(frmBank&, QListWidget&)> inBrowser) : inBrowser_(std::move(inBrowser)) {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    std::vector<std::string> messages;
    int browsersOpened = 0;

private:
    // Each tick handles at most one window, the active modal one, and does nothing while there is
    // none or it is not yet visible. Windows that open one after another are therefore dealt with
    // on successive ticks.
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // The text is taken before the click, since the click closes the box and lets its
            // caller go on.
            messages.push_back(box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        } else if (auto* browser = qobject_cast<frmBank*>(modal)) {
            ++browsersOpened;
            auto* list = browser->findChild<QListWidget*>("lstBank");
            // The exchange empties inBrowser_ before the action runs, so the action is used for
            // one browser only. A later browser, or one met by a driver built with nullptr, is
            // just counted and rejected below.
            if (list != nullptr && inBrowser_) std::exchange(inBrowser_, nullptr)(*browser, *list);
            // An action that pressed Enter or Escape has closed the dialog already. Rejecting one
            // that is still visible lets the blocked call in the test return.
            if (browser->isVisible()) browser->reject();
        }
    }
    std::function<void(frmBank&, QListWidget&)> inBrowser_;
    QTimer timer_;
};

class BankBrowserTest : public ::testing::Test {
protected:
    // Writes every ROM and the database before a test builds its form. The four-letter codes given
    // to the small ROMs are matched by section names in pokeroms.ini; no section is added here for
    // ZZZZ, which is what makes unknown.gba unsupported.
    void SetUp() override {
        std::filesystem::create_directory(dir / "program");
        BuiltRubyUsRom().rom.WriteTo(dir / "ruby.gba");
        // Picture 5 points outside the file: the export refuses it.
        SyntheticRom broken = BuiltRubyUsRom().rom;
        // The entry is a GBA address, and cartridge space begins at 0x08000000, so 0x09000000
        // means file offset 0x1000000. That is the 1000000 in the tooltip expected by the marked
        // cell test. The ROM is a copy, so the shared one stays intact for other tests.
        broken.SetEntry(testing::RubyUsLayout::kMonsterPics, 5, 0x09000000u);
        broken.WriteTo(dir / "broken.gba");
        SyntheticRom(0x200, "ZZZZ").WriteTo(dir / "unknown.gba");
        SyntheticRom(0x200, "BPRE").WriteTo(dir / "fr.gba");
        // Trainer backs kept as plain tiles, five frames and four.
        SyntheticRom raw(0x200, "BPGE");
        const int heights[] = {320, 256};
        // The offsets 0x100 and 0x110 and the two heights have to agree with trainerbackrawpics,
        // trainerbackpals and trainerbackpiccount in the BPGE section below. A frame is 64 rows,
        // so 320 rows hold five frames and 256 hold four.
        rawBacks = raw.AddUncompressedBank(0x100, 0x110, heights, 90);
        raw.WriteTo(dir / "lg.gba");
        testing::DatabaseFile db = testing::WithRubyUs();
        // With -1 for the pictures and no raw offsets, this bank can only be refused. BPGE has the
        // same -1 but adds the raw entries, so its bank opens.
        db.AddSection("BPRE").Set("name", "Fire Red").Set("trainerbackpics", "-1");
        db.AddSection("BPGE")
            .Set("name", "Leaf Green")
            .Set("trainerbackpics", "-1")
            .Set("trainerbackrawpics", "&H100")
            .Set("trainerbackpals", "&H110")
            .Set("trainerbackpiccount", "2");
        db.WriteTo(dir / "pokeroms.ini");
    }

    // The ROM is named relative to the working directory, which cwd has set to the temporary
    // folder. Calling Start again replaces the form, so widget pointers from an earlier call must
    // not be kept.
    Form1& Start(const QString& rom = "ruby.gba") {
        Form1::Surroundings surroundings;
        surroundings.language = Language::English;
        surroundings.arguments = QStringList{rom};
        surroundings.programFolder = QString::fromStdString(dir / "program");
        form = std::make_unique<Form1>(surroundings);
        return *form;
    }
    QLineEdit* Box(const char* name) const { return form->findChild<QLineEdit*>(name); }
    // Blocks until the browser or message box is closed, so a Driver must be alive when this is
    // called.
    void Browse() const { form->findChild<QPushButton*>("cmdBrowse")->click(); }
    std::string ExpectedExport(int n) const {
        const auto& p = BuiltRubyUsRom().monsters[static_cast<std::size_t>(n)];
        const auto bmp = ExpectedBmp(p.tiles, p.palette, 64);
        return std::string(bmp.begin(), bmp.end());
    }

    // The order of these members matters: cwd needs the path of dir, and because members are
    // destroyed in reverse, the working directory is given up before the folder itself goes.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    std::unique_ptr<Form1> form;
    std::vector<testing::PictureData> rawBacks;
};

// On the banks of names a caption names its picture; on the others it
// gives the number as the dump names it.
TEST_F(BankBrowserTest, CaptionsNameThePokemon) {
    std::string error;
    ASSERT_TRUE(demo::WriteDemoRom(dir / "demo.gba", &error)) << error;
    testing::DatabaseFile db;
    testing::AddRubyUs(db).Set("monsternames", "&H3DDBC");
    // Replaces the database written by SetUp, and so has to come before Start. This one adds the
    // offset of the name table.
    db.WriteTo(dir / "pokeroms.ini");
    Start("demo.gba");
    const std::pair<int, QString> banks[] = {{1, QString::fromUtf8("25 \u00b7 ZAPPIKIN")},
                                             {3, QString::fromUtf8("25 \u00b7 ZAPPIKIN")},
                                             {0, QString::fromUtf8("25 \u00b7 019")}};
    for (const auto& [bank, expected] : banks) {
        auto* chooser = form->findChild<QComboBox*>("cboBank");
        chooser->setCurrentIndex(bank);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
        // emits it to stand in for the user's choice.
        emit chooser->activated(bank);
        QString caption;
        // A new driver for each bank, because a driver spends its action on the first browser it
        // meets.
        Driver driver([&](frmBank&, QListWidget& list) { caption = list.item(25)->text(); });
        Browse();
        EXPECT_EQ(caption, expected) << bank;
    }
}

TEST_F(BankBrowserTest, KeyboardAloneFindsAPictureAndExportsIt) {
    Start();
    Box("txtImage")->setText("25");
    int startRow = -1, count = 0;
    QString first, at25, last;
    bool iconMode = false;
    int typedRow = -1;
    Driver driver([&](frmBank&, QListWidget& list) {
        startRow = list.currentRow();
        count = list.count();
        iconMode = list.viewMode() == QListView::IconMode;
        first = list.item(0)->text();
        at25 = list.item(25)->text();
        last = list.item(439)->text();
        QTest::keyClicks(&list, "37");
        typedRow = list.currentRow();
        QTest::keyClick(&list, Qt::Key_Return);
    });
    Browse();
    EXPECT_EQ(driver.browsersOpened, 1);
    EXPECT_TRUE(iconMode);
    EXPECT_EQ(count, 440);
    EXPECT_EQ(startRow, 25);
    EXPECT_EQ(first, QString::fromUtf8("0 \u00b7 000"));
    EXPECT_EQ(at25, QString::fromUtf8("25 \u00b7 019"));
    // The second number is the row in hexadecimal, three digits wide: 439 = 1 * 256 + 11 * 16 + 7,
    // hence 1B7, and 25 gives 019.
    EXPECT_EQ(last, QString::fromUtf8("439 \u00b7 1B7"));
    EXPECT_EQ(typedRow, 37);
    // Enter did what the Export button does with 37 in the number box.
    EXPECT_EQ(Box("txtImage")->text(), "37");
    EXPECT_EQ(Box("txtGFX")->text().toStdString(), ToHex(BuiltRubyUsRom().monsters[37].picOffset));
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), ExpectedExport(37));
    EXPECT_TRUE(driver.messages.empty());
}

TEST_F(BankBrowserTest, TypedDigitsAndEscape) {
    Start();
    // Starting on the last row shows that its number is not taken as digits already typed: the
    // first 4 must select row 4.
    Box("txtImage")->setText("439");
    std::vector<int> rows;
    Driver driver([&](frmBank&, QListWidget& list) {
        rows.push_back(list.currentRow());
        QTest::keyClicks(&list, "4");  // a number of its own
        rows.push_back(list.currentRow());
        QTest::keyClicks(&list, "39");  // with the 4 before it: 439
        rows.push_back(list.currentRow());
        QTest::keyClicks(&list, "9");  // 4399 is past the end: 9 alone
        rows.push_back(list.currentRow());
        QTest::keyClick(&list, Qt::Key_Escape);
    });
    Browse();
    EXPECT_EQ(rows, (std::vector<int>{439, 4, 439, 9}));
    // Escape changed nothing and exported nothing.
    EXPECT_EQ(Box("txtImage")->text(), "439");
    // An export would have filled this box with the picture's offset, as the keyboard test shows,
    // so an empty box means none ran.
    EXPECT_EQ(Box("txtGFX")->text(), "");
    EXPECT_FALSE(FileExists(dir / "poke.bmp"));
    EXPECT_TRUE(driver.messages.empty());
}

TEST_F(BankBrowserTest, MouseAloneOpensFromThePreviewAndChoosesByDoubleClick) {
    Start();
    int selectedByClick = -1;
    Driver driver([&](frmBank&, QListWidget& list) {
        QApplication::processEvents();  // the grid is laid out once shown
        // The rectangle is in viewport coordinates, which is why the clicks go to list.viewport()
        // and not to the list.
        const QRect cell = list.visualItemRect(list.item(12));
        // A click selects; the double click after it chooses.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        selectedByClick = list.currentRow();
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    });
    QTest::mouseDClick(form->Preview(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(driver.browsersOpened, 1);
    EXPECT_EQ(selectedByClick, 12);
    EXPECT_EQ(Box("txtImage")->text(), "12");
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), ExpectedExport(12));
}

TEST_F(BankBrowserTest, ThumbnailsAreTheTopFrameOfTheExportInItsColours) {
    struct Case {
        QString rom;
        int bank;
        int picture;
        const testing::PictureData& data;
        int height;
    } cases[] = {
        {"ruby.gba", 1, 300, BuiltRubyUsRom().monsters[300], 64},
        {"ruby.gba", 2, 2, BuiltRubyUsRom().trainerBacks[2], 256},
        {"lg.gba", 2, 0, rawBacks[0], 320},
        {"lg.gba", 2, 1, rawBacks[1], 256},
    };
    for (const Case& c : cases) {
        Start(c.rom);
        form->BankList()->setCurrentIndex(c.bank);
        Box("txtBank")->setText(QString::number(c.bank));
        QImage thumbnail;
        Driver driver([&](frmBank&, QListWidget& list) {
            // The image is taken out while the dialog is open, as the list and its items belong to
            // the dialog.
            thumbnail = list.item(c.picture)->data(Qt::DecorationRole).value<QPixmap>().toImage();
            QTest::keyClick(&list, Qt::Key_Escape);
        });
        Browse();
        const auto bmp = ExpectedBmp(c.data.tiles, c.data.palette, c.height);
        const QImage exported = QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
        ASSERT_EQ(thumbnail.size(), QSize(64, 64)) << c.bank;
        int wrong = 0;
        // QImage gives the BMP's rows top first, so rows 0 to 63 of a picture 320 rows high are
        // its first frame. Differences are summed to give one failure per picture instead of up to
        // 4096.
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) wrong += thumbnail.pixel(x, y) != exported.pixel(x, y);
        }
        EXPECT_EQ(wrong, 0) << c.bank;
        // Export writes the whole picture, at its own height.
        Box("txtImage")->setText(QString::number(c.picture));
        form->findChild<QPushButton*>("cmdExport")->click();
        EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), std::string(bmp.begin(), bmp.end())) << c.bank;
    }
}

TEST_F(BankBrowserTest, RefusedRomOrBankGivesTheExportsMessageAndNoDialog) {
    struct Case {
        QString rom;
        int bank;
        std::string message;
    } cases[] = {
        {"unknown.gba", 1, "Unsupported ROM."},
        {"nowhere.gba", 1, "Unsupported ROM."},
        {"fr.gba", 2, "Fire Red and Leaf Green have uncompressed trainer backpics."},
    };
    for (const Case& c : cases) {
        // Built before Start because the form's start-up may already open a message box, which
        // would otherwise wait for a click for ever.
        Driver driver(nullptr);
        Start(c.rom);
        form->BankList()->setCurrentIndex(c.bank);
        Box("txtBank")->setText(QString::number(c.bank));
        driver.messages.clear();  // the start-up's own check of the ROM
        Browse();
        EXPECT_EQ(driver.browsersOpened, 0);
        EXPECT_EQ(driver.messages, std::vector<std::string>{c.message});
    }
}

TEST_F(BankBrowserTest, APictureTheExportRefusesIsAMarkedCellAndNoMessage) {
    Start("broken.gba");
    QString tip5, tip6;
    QImage mark, picture;
    std::vector<std::string> openRoms;
    Driver driver([&](frmBank&, QListWidget& list) {
        tip5 = list.item(5)->toolTip();
        tip6 = list.item(6)->toolTip();
        mark = list.item(5)->data(Qt::DecorationRole).value<QPixmap>().toImage();
        // The ROM was read when the dialog opened and is closed again
        // (Linux lists a process's open files).
#ifndef _WIN32
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            // The error_code overload is used because a descriptor listed a moment ago may be gone
            // when its link is read; such an entry is skipped instead of throwing.
            const auto target = std::filesystem::read_symlink(fd.path(), error);
            if (!error && target.filename() == "broken.gba") openRoms.push_back(target);
        }
#endif
        QTest::keyClick(&list, Qt::Key_Escape);
    });
    Browse();
    EXPECT_EQ(driver.browsersOpened, 1);
    EXPECT_TRUE(driver.messages.empty());
    EXPECT_EQ(tip5, "Picture 5 cannot be shown: The picture offset 1000000 lies outside the ROM file.");
    EXPECT_EQ(tip6, "");
    EXPECT_EQ(mark.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(mark.pixel(32, 5)), 0);  // empty but for the mark
    EXPECT_TRUE(openRoms.empty());
}

TEST_F(BankBrowserTest, TheGridReflowsWhenTheDialogIsResized) {
    Start();
    std::vector<int> perRow;
    Driver driver([&](frmBank& dialog, QListWidget& list) {
        // The widths go down and then up again, so the grid must reflow in both directions and not
        // just when it shrinks.
        for (const int width : {900, 300, 600}) {
            dialog.resize(width, 400);
            QApplication::processEvents();
            // Counts the items whose top edge is level with item 0, which is the length of the
            // first row. Item 0 counts itself, so n starts at 1.
            int n = 1;
            while (n < list.count() && list.visualItemRect(list.item(n)).top() == list.visualItemRect(list.item(0)).top()) ++n;
            perRow.push_back(n);
        }
        QTest::keyClick(&list, Qt::Key_Escape);
    });
    Browse();
    ASSERT_EQ(perRow.size(), 3u);
    // The results are in the order of the widths 900, 300, 600, so the expected order is perRow[0]
    // > perRow[2] > perRow[1].
    EXPECT_GT(perRow[0], perRow[2]);
    EXPECT_GT(perRow[2], perRow[1]);
    EXPECT_GE(perRow[1], 1);
}

}  // namespace
}  // namespace pelloran

// Widgets need a QApplication before they are built, so the program has its own main in place of
// the one gtest supplies.
int main(int argc, char** argv) { return pelloran::testing::RunWindowTests(argc, argv); }
