// The main window and the theme dialog, in the offscreen platform. Message
// boxes are answered by the test as soon as they open.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/PreviewBox.h"
#include "app/StretchImage.h"
#include "app/frmThemes.h"
#include "app/modNiftyShit.h"
#include "app/start_options.h"
#include "codec/bitmap.h"
#include "common/numbers.h"
#include "support/synthetic_rom.h"
#include "support/temp_dir.h"
#include "support/offscreen_main.h"

namespace pelloran {
namespace {

using testing::BuiltRubyUsRom;
using testing::ExpectedBmp;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::ScopedWorkingDirectory;
using testing::SyntheticRom;
using testing::TempDir;
using testing::WriteFileBytes;

// What one message box showed, copied out while it is still open, because the tests look at it
// only after the box has been answered and closed.
struct SeenBox {
    std::string text;
    std::string title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    std::vector<QString> buttonTexts;  // of Yes, No and OK, those it has
};

// Answers every message box that opens: Yes to a question unless told No.
class BoxAnswerer {
public:
    // A modal box keeps its caller waiting in a nested event loop, so the test itself can't press
    // a button there. Timers still fire inside that loop, which is why a 2 ms timer polls for
    // boxes for as long as this object lives.
    BoxAnswerer() {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }
    // In order of opening. Nothing here empties it, not even a second start of the window, so a
    // test that counts the boxes of one step clears it first.
    std::vector<SeenBox> seen;
    // Read at the moment a box is answered, so a test may change it between two clicks. It has no
    // effect on a box without a Yes button.
    bool answerYes = true;
    std::function<void()> whileOpen;  // runs once, inside the first box's loop

private:
    void Answer() {
        // The cast gives null when no modal widget is open or when it is another kind of dialog.
        // The tick then does nothing and the next one looks again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        std::vector<QString> buttonTexts;
        // QMessageBox::button gives null for a standard button the box doesn't have, so the texts
        // keep the order Yes, No, OK with the absent ones left out.
        for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok}) {
            if (box->button(button) != nullptr) buttonTexts.push_back(box->button(button)->text());
        }
        // Recorded before the hook and the click below. Once the button is clicked, the box's own
        // loop ends and the caller may destroy it.
        seen.push_back({box->text().toStdString(), box->windowTitle().toStdString(), box->icon(),
                        box->standardButtons(), buttonTexts});
        // The exchange empties the member before the function runs, so it can't run a second time,
        // even if it lets the event loop turn and this timer fire again.
        if (whileOpen) std::exchange(whileOpen, nullptr)();
        // A box that offers Yes counts as a question and follows answerYes. Each other box is
        // expected to offer OK, which is the button pressed for it.
        if (box->standardButtons() & QMessageBox::Yes) {
            box->button(answerYes ? QMessageBox::Yes : QMessageBox::No)->click();
        } else {
            box->button(QMessageBox::Ok)->click();
        }
    }
    QTimer timer_;
};

// Only the texts, so that a test can compare the whole list at once. Several checks stream the
// front of this list as their failure message; gtest evaluates that part only when the check has
// failed, which is when the list has an entry.
std::vector<std::string> Texts(const std::vector<SeenBox>& boxes) {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    return texts;
}

// Fixture for tests of the real window in a folder of its own, which is also the working folder.
// SetUp lays out the files but opens no window, so that each test can first add files, write
// settings or choose a language, and then call Start. From there on it works through the widgets'
// object names, while the box answerer runs in the background.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / "program");
        // The ROM a plain Start finds in the working folder. Tests about a folder without ROMs
        // have to remove it first.
        BuiltRubyUsRom().rom.WriteTo(dir / "ruby.gba");
        // A database of the Ruby record alone keeps the start-up quiet.
        WriteFileBytes(dir / "pokeroms.ini",
                       "[AXVE]\r\nName=Ruby\r\nTrainerPics=&H1EC53C\r\nTrainerPals=&H1EC7D4\r\n"
                       "TrainerPicCount=83\r\nTrainerBackPics=&H1ECAE4\r\nTrainerBackPals=&H1ECAFC\r\n"
                       "TrainerBackPicCount=3\r\nMonsterPics=&H1E8354\r\nMonsterPals=&H1EA5B4\r\n"
                       "MonsterShinyPals=&H1EB374\r\nMonsterPicCount=440\r\nMonsterBackPics=&H1E97F4\r\n");
    }

    // Opens the window as a start of the program would and may be called again in the same test.
    // The new window is built completely before the assignment destroys the previous one, so
    // widget pointers and the reference from an earlier call are dead afterwards.
    Form1& Start(Language language = Language::English, QStringList arguments = {},
                 std::optional<bool> programFolderWritable = std::nullopt) {
        // The folders handed over here lie inside the test's own directory, which keeps the
        // settings and the home folder of whoever runs the tests out of play.
        Form1::Surroundings surroundings;
        surroundings.language = language;
        surroundings.arguments = arguments;
        surroundings.programFolder = QString::fromStdString(dir / "program");
        surroundings.programFolderWritable = programFolderWritable;
        // The user's configuration folder of this test alone.
        surroundings.userSettingsFolder = QString::fromStdString(dir / "config/pelloran");
        // This fixture only names the home folder and doesn't create it; DesktopStartTest does,
        // for the starts that open the ROM dialog.
        surroundings.homeFolder = QString::fromStdString(dir / "home");
        form = std::make_unique<Form1>(surroundings);
        return *form;
    }

    // Looks through the whole widget tree for an object name, whatever panel the widget sits in.
    // The type has to fit as well, so a base such as QWidget works for each control whose geometry
    // or visibility is all that matters. A name that isn't found is reported with the name itself.
    template <typename T>
    T* Find(const char* name) const {
        T* widget = form->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString BoxText(const char* name) const { return Find<QLineEdit>(name)->text(); }
    // Setting the text from code moves no focus and presses no key, so whatever the window does
    // when the user leaves a box doesn't happen here. Tests of that behaviour use real focus
    // changes and key clicks instead.
    void SetBox(const char* name, const QString& text) const { Find<QLineEdit>(name)->setText(text); }
    // Works on a control in a closed section too, since QAbstractButton::click needs the button
    // enabled but not visible. It returns only when the handler has finished, including the
    // message boxes it opened.
    void Click(const char* name) const { Find<QAbstractButton>(name)->click(); }
    // Headers and panels are placed in the bar's coordinates, frame included. Taking off the top
    // of the inner area makes the result independent of the frame's thickness: with a frame of 2
    // pixels, a header at y = 2 gives 0.
    int InsideTop(const char* name) const {
        auto* bar = Find<QFrame>("picBar");
        return Find<QWidget>(name)->y() - bar->contentsRect().top();
    }
    // The window on a ROM with free space, picture 5 exported into poke.bmp;
    // that file's bytes with the bytes at painted changed, as an editor
    // would paint a few pixels over.
    std::string StartOnAnEditedExport(std::initializer_list<std::size_t> painted) {
        // A copy, so that the padding stays out of the ROM the other tests build their
        // expectations from.
        auto rom = BuiltRubyUsRom().rom;
        // Adds 0x8000 bytes (32768) at the end, room for a picture whose compressed stream has
        // outgrown its old place.
        rom.PadTo(rom.bytes().size() + 0x8000);
        rom.WriteTo(dir / "free.gba");
        // The file has to be named, because ruby.gba lies in the same folder and would be listed
        // too.
        Start(Language::English, {"free.gba"});
        SetBox("txtImage", "5");
        Click("cmdExport");
        std::string bmp = ReadFileBytes(dir / "poke.bmp");
        for (const std::size_t at : painted) bmp[at] = static_cast<char>(0x3C);
        // The edited bytes are only returned; poke.bmp on disk still holds the plain export. When
        // a test later finds these bytes in poke.bmp, they can only have come back out of the ROM
        // through an import and a new export.
        return bmp;
    }
    std::string Settings() const { return ReadFileBytes(dir / "program/quorvel.ini"); }
    // To be called before Start, as the window takes its theme from the file while it starts.
    void WriteSettings(const std::string& bytes) const { WriteFileBytes(dir / "program/quorvel.ini", bytes); }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // window goes while its box answerer still runs, then the working folder guard, and the
    // directory they all use goes last.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    BoxAnswerer boxes;
    std::unique_ptr<Form1> form;
};

// --- Start-up ----------------------------------------------------------------

TEST_F(WindowTest, StartUpListsTheRomsAndSelectsThePokemonBank) {
    // One name for each rule of the list: either extension in any letter case counts, while
    // another extension and a hidden file don't. The expected order ignores case; plain byte order
    // would put C.GBA before b.gba.
    for (const char* name : {"b.gba", "A.agb", "notes.txt", ".hidden.gba", "C.GBA"}) {
        WriteFileBytes(dir / name, "x");
    }
    // A folder whose name ends like a ROM's must not be listed either.
    std::filesystem::create_directory(dir / "folder.gba");
    Start();
    auto* rom = Find<QComboBox>("txtRom");
    QStringList listed;
    for (int i = 0; i < rom->count(); ++i) listed << rom->itemText(i);
    EXPECT_EQ(listed, QStringList({"A.agb", "b.gba", "C.GBA", "ruby.gba"}));
    EXPECT_EQ(rom->currentText(), "A.agb");
    EXPECT_EQ(Find<QComboBox>("cboBank")->currentIndex(), 1);
    EXPECT_EQ(BoxText("txtBank"), "1");
    EXPECT_TRUE(form->isVisible());
    // The bank handler checked A.agb, which is no ROM it knows.
    EXPECT_EQ(Texts(boxes.seen), std::vector<std::string>{"Unsupported rom."});
}

TEST_F(WindowTest, TheCommandLineBecomesTheRomBoxAsOneText) {
    // The arguments are joined with single spaces and the quotes inside them stay, so a name with
    // spaces typed without quoting still arrives whole. The list keeps its one entry, ruby.gba:
    // the text goes into the box without becoming an item.
    Start(Language::English, {"my", "\"odd\"", "rom.gba"});
    EXPECT_EQ(Find<QComboBox>("txtRom")->currentText(), "my \"odd\" rom.gba");
    EXPECT_EQ(Find<QComboBox>("txtRom")->count(), 1);
}

#ifndef _WIN32

// On Windows the dialog asks instead, as with --ask (DesktopStartTest).
TEST_F(WindowTest, NoRomFileEndsTheProgramWithoutWindowOrSettingsPosixOnly) {
    std::filesystem::remove(dir / "ruby.gba");
    // The extension has to be the end of the name, so this file doesn't count as a ROM and the
    // folder is empty for the program.
    WriteFileBytes(dir / "ruby.gba.txt", "x");
    Start();
    EXPECT_FALSE(form->Started());
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "No ROM files found.");
    EXPECT_EQ(boxes.seen[0].title, "Pelloran");
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
    // Closing normally writes the settings file. A window that never started must leave none
    // behind, even when it is closed.
    form->close();
    EXPECT_FALSE(FileExists(dir / "program/quorvel.ini"));
}

#endif

TEST_F(WindowTest, CaptionsComeInTheUsersLanguage) {
    struct Case {
        Language language;
        std::vector<QString> headers;
        QString bank0;
        QString exportCaption;
        QString undo, redo;
        QString bank6;
    } cases[] = {
        // clang-format off
        {Language::Spanish,
         {"&General", "&Gestion de puntos de localización", "&Importar mapa de bits", "&Parafernalia"},
         "Entrenadores", "Exportar", "Deshacer", "Rehacer", "Sprites del mapa"},
        {Language::Swedish, {"&Generellt", "&Pekarhantering", "&Importera från bitmapp", "&Diverse"}, "Tränare",
         "Exportera", "Ångra", "Gör om", "Kartfigurer"},
        {Language::English, {"&General", "&Pointer Management", "&Bitmap Import", "&Miscellaneous"}, "Trainers",
         "Export", "Undo", "Redo", "Overworlds"},
        // clang-format on
    };
    // Each pass replaces the window with one in the next language. The ampersands in the captions
    // are part of the expected text, as they mark the access keys.
    for (const auto& c : cases) {
        Start(c.language);
        for (int i = 0; i < 4; ++i) {
            // The temporary QString lives until the end of the full expression, so the pointer
            // from qPrintable is valid throughout the lookup.
            EXPECT_EQ(Find<QPushButton>(qPrintable(QString("cmdPanel%1").arg(i)))->text(), c.headers[i]);
        }
        EXPECT_EQ(Find<QComboBox>("cboBank")->itemText(0), c.bank0);
        EXPECT_EQ(Find<QComboBox>("cboBank")->itemText(6), c.bank6);
        EXPECT_EQ(Find<QPushButton>("cmdExport")->text(), c.exportCaption);
        EXPECT_EQ(Find<QPushButton>("cmdUndo")->text(), c.undo);
        EXPECT_EQ(Find<QPushButton>("cmdRedo")->text(), c.redo);
        // The window title and the first entry of the popup menu are the same in all three
        // languages.
        EXPECT_EQ(form->windowTitle(), "Pelloran");
        EXPECT_EQ(form->PopupMenu()->actions().at(0)->text(), "&Set theme...");
    }
    // A German system reads English: the rule maps every other language there.
    EXPECT_EQ(LanguageFromLocaleName("de_DE.UTF-8"), Language::English);
    // Only the language part of a locale name decides; the region after the underscore plays no
    // part.
    EXPECT_EQ(LanguageFromLocaleName("es_MX"), Language::Spanish);
}

// --- Starting from the desktop ------------------------------------------------

// Windows draws text with DirectWrite unless the user chose a platform, on
// the command line or in the environment; elsewhere Qt chooses.
TEST(StartOptionsTest, TheFontEngineIsDirectWriteOnWindowsUnlessAPlatformIsChosen) {
#ifdef _WIN32
    const std::optional<std::string> ours = "windows:fontengine=directwrite";
#else
    const std::optional<std::string> ours;
#endif
    using Args = std::vector<std::string>;
    // Both spellings of Qt's option, with a separate value and with an equals sign, count as the
    // user's choice, and so does the environment. The answer is then empty, meaning the program
    // sets nothing. Outside Windows the expected value is empty in all of these cases.
    const struct {
        Args arguments;
        bool inEnvironment;
        std::optional<std::string> platform;
    } cases[] = {
        {{}, false, ours},
        {{"ruby.gba"}, false, ours},
        {{"-platform", "windows:fontengine=freetype"}, false, std::nullopt},
        {{"-platform=offscreen"}, false, std::nullopt},
        {{"ruby.gba"}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultQtPlatform(c.arguments, c.inEnvironment), c.platform)
            << (c.arguments.empty() ? "(none)" : c.arguments.front()) << " " << c.inEnvironment;
    }
}

TEST(StartOptionsTest, OnlyLeadingOptionsAreTheProgramsOwn) {
#ifdef _WIN32
    constexpr bool kAsksAnyway = true;  // --ask is the default there
#else
    constexpr bool kAsksAnyway = false;
#endif
    using Args = std::vector<std::string>;
    // The ask column holds what the option alone asks for. The platform's default is added in the
    // check below, so the same table serves every system.
    struct Case {
        Args arguments;
        bool help, version, ask;
        Args rest;
    } cases[] = {
        {{}, false, false, false, {}},
        {{"--help"}, true, false, false, {}},
        {{"--version"}, false, true, false, {}},
        {{"--ask"}, false, false, true, {}},
        {{"--ask", "/roms/my rom.gba"}, false, false, true, {"/roms/my rom.gba"}},
        {{"my", "--ask", "--help"}, false, false, false, {"my", "--ask", "--help"}},
        {{"--ask", "-odd.gba", "--version"}, false, false, true, {"-odd.gba", "--version"}},
    };
    // Parsing stops at the first argument that is not one of the program's own options, and that
    // one and everything after it goes into rest. For --ask, -odd.gba, --version this means ask is
    // set, -odd.gba ends the options, and --version is kept as part of the ROM's name instead of
    // being obeyed.
    for (const auto& c : cases) {
        const StartOptions options = ParseStartOptions(c.arguments);
        const std::string what = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(options.help, c.help) << what;
        EXPECT_EQ(options.version, c.version) << what;
        EXPECT_EQ(options.askForRom, c.ask || kAsksAnyway) << what;
        EXPECT_EQ(options.rest, c.rest) << what;
    }
}

// Answers the ROM dialog as soon as it opens: picks a file, or cancels.
class RomDialogAnswerer {
public:
    // Has to exist before Start is called, because Start doesn't return while the dialog is open.
    // An empty pick means the dialog is cancelled. As with the box answerer, a timer does the work
    // from inside the dialog's own loop.
    explicit RomDialogAnswerer(std::optional<std::string> pick) : pick_(std::move(pick)) {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }
    // Goes up with each attempt to answer, not with each dialog. A value of 1 therefore also says
    // that the first accept or reject really closed it.
    int opened = 0;
    // Starts as true so that a test expecting Qt's own dialog can't pass when no dialog was ever
    // met.
    bool native = true;
    QString folder;
    QStringList filters;
    // Entries are appended, as with buttonTexts below, so a test that opens the dialog several
    // times uses a new answerer for each.
    QStringList listed;
    QString nameLabel;        // what the file name box is called
    QStringList buttonTexts;  // its buttons, sorted

private:
    void Answer() {
        // The wait below lets the timer fire again; one answer at a time, or
        // the waits nest without end.
        if (answering_) return;
        // A warning of the dialog's own (a file it could not find) would
        // wait for an answer for ever: close it, and the test fails.
        if (auto* warning = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the ROM dialog warned: " << warning->text().toStdString();
            warning->reject();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The object name singles out the program's ROM dialog; another file dialog would be left
        // alone.
        if (dialog == nullptr || !dialog->isVisible() || dialog->objectName() != "dlgOpenRom") return;
        // Set before the first wait, and reset on each way out from here on. If one path left it
        // set, no later tick would ever answer again.
        answering_ = true;
        ++opened;
        if (opened > 3) {  // accepted three times and still open: fail rather than wait for ever
            ADD_FAILURE() << "the ROM dialog did not take the file";
            dialog->reject();
            answering_ = false;
            return;
        }
        // The lookups below find their widgets only in the dialog Qt draws itself. A system dialog
        // has no such children, and the label and button texts would stay empty.
        native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        if (auto* label = dialog->findChild<QLabel*>("fileNameLabel")) nameLabel = label->text();
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox")) {
            for (QAbstractButton* button : buttons->buttons()) buttonTexts << button->text();
            // The order of the buttons depends on the platform's style, so the texts are sorted
            // here and the expected ones are sorted in the test.
            buttonTexts.sort();
        }
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        // What the dialog lists of the home folder, once it has read it.
        if (auto* model = dialog->findChild<QFileSystemModel*>()) {
            const QModelIndex home = model->index(folder);
            // QFileSystemModel reads a folder in the background and reports no rows until it has
            // finished. For a folder without matching files the wait runs its full 2 seconds and
            // the list stays empty.
            if (QTest::qWaitFor([&] { return model->rowCount(home) > 0; }, 2000)) {
                for (int row = 0; row < model->rowCount(home); ++row) {
                    listed << model->fileName(model->index(row, 0, home));
                }
            }
        }
        if (pick_) {
            // selectFile leaves the name box alone while it has the focus,
            // which the dialog gives it once it is active: take it away first.
            const QString pick = QString::fromStdString(*pick_);
            // Explicitly clearing the focus is what lets selectFile fill in the name; otherwise
            // accept would find the box without the file.
            if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
            dialog->selectFile(pick);
            // Accepting is held back until the dialog reports exactly this file. The pick must be
            // an absolute path, since that is the form selectedFiles returns.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->selectedFiles() == QStringList{pick}; }, 2000))
                << "selected: " << dialog->selectedFiles().join(", ").toStdString();
            // QFileDialog declares accept as protected, while it is public in QDialog. The call
            // through the base is still virtual, so the file dialog's own checks of the name do
            // run.
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
        answering_ = false;
    }
    bool answering_ = false;
    std::optional<std::string> pick_;
    QTimer timer_;
};

// Starts as a menu entry or a file manager would make them: the working folder holds nothing, and
// the ROM lies elsewhere with its database beside it. The ROM dialog, where one opens, is answered
// by a RomDialogAnswerer the test creates before Start.
class DesktopStartTest : public WindowTest {
protected:
    void SetUp() override {
        // The base has to run first, as it writes the two files that are moved below.
        WindowTest::SetUp();
        // An empty working folder, as the home folder of a menu start is;
        // the ROMs and their database in a folder of their own.
        for (const char* folder : {"empty", "home", "roms"}) std::filesystem::create_directory(dir / folder);
        std::filesystem::rename(dir / "ruby.gba", dir / "roms/ruby.gba");
        std::filesystem::rename(dir / "pokeroms.ini", dir / "roms/pokeroms.ini");
        // A second name for the ROM folder's list. It sorts before ruby.gba, so finding ruby.gba
        // selected shows that the chosen file won and not just the first entry.
        WriteFileBytes(dir / "roms/b.agb", "x");
        // The home folder gets one ROM in capital letters and one other file, to show what the
        // dialog's filter lets through.
        WriteFileBytes(dir / "home/OTHER.GBA", "x");
        WriteFileBytes(dir / "home/notes.txt", "x");
        std::filesystem::current_path(dir / "empty");
    }
    QStringList RomList() const {
        auto* rom = Find<QComboBox>("txtRom");
        QStringList listed;
        for (int i = 0; i < rom->count(); ++i) listed << rom->itemText(i);
        return listed;
    }
    // The state each successful start from outside has to reach: the ROM's folder is the working
    // folder, its files fill the list, and the ROM itself is selected. It ends with an export, so
    // a caller that uses it more than once must remove poke.bmp and clear the seen boxes in
    // between.
    void ExpectWorkingInTheRomFolder() const {
        ASSERT_TRUE(form->Started());
        // Canonical paths are compared because the temporary directory may be reached through a
        // symbolic link, which gives two spellings for one folder.
        EXPECT_EQ(QDir::current().canonicalPath(), QDir(QString::fromStdString(dir / "roms")).canonicalPath());
        EXPECT_EQ(Find<QComboBox>("txtRom")->currentText(), "ruby.gba");
        EXPECT_EQ(RomList(), QStringList({"b.agb", "ruby.gba"}));
        // The folder's own database: none in the working folder of the start
        // would have been complained about.
        EXPECT_TRUE(boxes.seen.empty()) << Texts(boxes.seen).front();
        // The export's file name is relative. Where poke.bmp turns up therefore shows which folder
        // the program really works in.
        Click("cmdExport");
        EXPECT_TRUE(FileExists(dir / "roms/poke.bmp"));
        EXPECT_FALSE(FileExists(dir / "empty/poke.bmp"));
    }
};

TEST_F(DesktopStartTest, TheDialogAsksForARomAndTheStartGoesOnInItsFolder) {
    RomDialogAnswerer dialog(dir / "roms/ruby.gba");
    Start(Language::English, {"--ask"});
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_FALSE(dialog.native);
    // The dialog opens in the home folder, not in the empty working folder.
    EXPECT_EQ(dialog.folder.toStdString(), dir / "home");
    ASSERT_EQ(dialog.filters.size(), 1);
    EXPECT_EQ(dialog.filters[0], "ROM files (*.gba *.agb)");
    EXPECT_EQ(dialog.listed, QStringList({"OTHER.GBA"}));  // any letter case, other files hidden
    ExpectWorkingInTheRomFolder();
}

TEST_F(DesktopStartTest, CancelEndsTheProgramWithoutAWordOrSettings) {
    RomDialogAnswerer dialog(std::nullopt);
    Start(Language::English, {"--ask"});
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_FALSE(form->Started());
    EXPECT_FALSE(form->isVisible());
    // Cancelling is the user's own decision, so unlike a folder without ROMs it brings up no
    // message box.
    EXPECT_TRUE(boxes.seen.empty());
    form->close();
    // Both places a settings file can go to are checked, because which of them is used depends on
    // whether the program's folder can be written.
    EXPECT_FALSE(FileExists(dir / "program/quorvel.ini"));
    EXPECT_FALSE(FileExists(dir / "config/pelloran/quorvel.ini"));
}

// Qt's own texts, built into the program, follow the string table's language.
TEST_F(DesktopStartTest, TheRomDialogSpeaksTheUsersLanguage) {
    struct Case {
        Language language;
        const char* nameLabel;
        QStringList buttons;
    } cases[] = {
        {Language::English, "File &name:", {"&Open", "Cancel"}},
        {Language::Spanish, "&Nombre de fichero:", {"&Abrir", "Cancelar"}},
        {Language::Swedish, "Fil&namn:", {"&\u00d6ppna", "Avbryt"}},
    };
    for (const auto& c : cases) {
        // A new answerer for each language, as its lists only grow. It cancels, because only the
        // texts matter here.
        RomDialogAnswerer dialog(std::nullopt);
        Start(c.language, {"--ask"});
        ASSERT_EQ(dialog.opened, 1);
        EXPECT_EQ(dialog.nameLabel, c.nameLabel);
        QStringList buttons = c.buttons;
        buttons.sort();
        EXPECT_EQ(dialog.buttonTexts, buttons);
    }
}

TEST_F(DesktopStartTest, ARomNamedWorksInItsFolderWithoutTheDialog) {
    struct Case {
        QStringList arguments;
        const char* workingFolder;
    } cases[] = {
        {{"--ask", QString::fromStdString(dir / "roms/ruby.gba")}, "empty"},
        {{QString::fromStdString(dir / "roms/ruby.gba")}, "empty"},
        {{"../roms/ruby.gba"}, "empty"},
        // The menu entry's file wins over the ROMs of the home folder.
        {{"--ask", QString::fromStdString(dir / "roms/ruby.gba")}, "home"},
    };
    // No case may open the dialog. If one did, the answerer would cancel it, and the start would
    // fail in the helper as well as in the count.
    for (const auto& c : cases) {
        // Set anew on each pass, since the start before it has moved the process into the ROM's
        // folder. The relative name in the third case only resolves from here.
        std::filesystem::current_path(dir / c.workingFolder);
        // The helper takes an existing poke.bmp as proof of its own export, so the one from the
        // pass before must go.
        std::filesystem::remove(dir / "roms/poke.bmp");
        boxes.seen.clear();
        RomDialogAnswerer dialog(std::nullopt);
        Start(Language::English, c.arguments);
        EXPECT_EQ(dialog.opened, 0);
        ExpectWorkingInTheRomFolder();
    }
}

#ifndef _WIN32

TEST_F(DesktopStartTest, AStartFromATerminalInARomFolderStaysWhereItIsPosixOnly) {
    std::filesystem::current_path(dir / "home");  // holds OTHER.GBA
    RomDialogAnswerer dialog(std::nullopt);
    const QString named = QString::fromStdString(dir / "roms/ruby.gba");
    Start(Language::English, {named});
    EXPECT_EQ(dialog.opened, 0);
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(QString::fromStdString(dir / "home")).canonicalPath());
    // The ROM box keeps the full path as it was given, while the list beside it still shows the
    // working folder's files. Compare the starts above, where the box ends up with the bare file
    // name.
    EXPECT_EQ(Find<QComboBox>("txtRom")->currentText(), named);
    EXPECT_EQ(RomList(), QStringList({"OTHER.GBA"}));

    // Without the option an empty folder still ends the program.
    std::filesystem::current_path(dir / "empty");
    boxes.seen.clear();
    Start();
    EXPECT_EQ(dialog.opened, 0);
    EXPECT_FALSE(form->Started());
    ASSERT_FALSE(boxes.seen.empty());
    // Only the last box is checked, as this one ends the start and others may come before it.
    EXPECT_EQ(boxes.seen.back().text, "No ROM files found.");
}

#else

// Started from Explorer, or with a ROM dropped on the program, whatever the
// working folder holds: a ROM named works in its folder, and without one
// in the folder the dialog asks.
TEST_F(DesktopStartTest, ARomNamedWorksInItsFolderAndNoneAsksWindowsOnly) {
    std::filesystem::current_path(dir / "home");  // holds OTHER.GBA
    {
        // The inner block ends this answerer before the next one is created. Two of them alive at
        // once would both try to answer the same dialog, one by cancelling it.
        RomDialogAnswerer none(std::nullopt);  // would cancel a dialog
        Start(Language::English, {QString::fromStdString(dir / "roms/ruby.gba")});
        EXPECT_EQ(none.opened, 0);
        ExpectWorkingInTheRomFolder();
    }

    std::filesystem::current_path(dir / "empty");
    std::filesystem::remove(dir / "roms/poke.bmp");
    boxes.seen.clear();
    RomDialogAnswerer dialog(dir / "roms/ruby.gba");
    Start();
    EXPECT_EQ(dialog.opened, 1);
    ExpectWorkingInTheRomFolder();
}

#endif

TEST_F(WindowTest, TheThemeIsKeptWhereItCanBeWrittenAndReadFromThere) {
    // The same round trip for both places: start, change the theme, close, then start again and
    // read it back. The caller states whether the program's folder is writable, so the test needs
    // no folder with special permissions.
    struct Case {
        bool programFolderWritable;
        std::string keptIn, notIn;
    } cases[] = {
        {true, dir / "program/quorvel.ini", dir / "config/pelloran/quorvel.ini"},
        {false, dir / "config/pelloran/quorvel.ini", dir / "program/quorvel.ini"},
    };
    for (const auto& c : cases) {
        // Both places are emptied before each pass. In the second case the whole configuration
        // folder is missing, so writing the file there also has to create it.
        std::filesystem::remove_all(dir / "config");
        std::filesystem::remove(dir / "program/quorvel.ini");
        Start(Language::English, {}, c.programFolderWritable);
        EXPECT_EQ(form->SettingsFolderInUse().toStdString() + "/quorvel.ini", c.keptIn);
        form->mytheme = 30;  // as the theme dialog's OK sets it
        form->close();
        // The number is written with a space in front, where a minus sign would stand, so 30
        // becomes "Theme= 30". The second start below has to read that form back.
        EXPECT_EQ(ReadFileBytes(c.keptIn), "[Shared]\r\nTheme= 30\r\n");
        EXPECT_FALSE(FileExists(c.notIn));
        Start(Language::English, {}, c.programFolderWritable);
        EXPECT_EQ(form->mytheme, 30) << c.keptIn;
    }
}

TEST(SettingsPlaceTest, TheProgramsFolderServesOnlyWhenTheFileCanBeWrittenThere) {
    TempDir dir;
    std::filesystem::create_directory(dir / "plain");
    std::filesystem::create_directory(dir / "locked");
    WriteFileBytes(dir / "locked/quorvel.ini", "[Shared]\r\nTheme=20\r\n");
    // Replaces the file's permissions altogether, leaving it readable but writable for nobody.
    std::filesystem::permissions(dir / "locked/quorvel.ini", std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::group_read);
    std::filesystem::create_directory(dir / "folder");
    // A folder that bears the settings file's name: nothing can be written under that name
    // although the folder around it is fine.
    std::filesystem::create_directory(dir / "folder/quorvel.ini");
    WriteFileBytes(dir / "file", "x");
    struct Case {
        std::string folder;
        bool writable;
    } cases[] = {
        {dir / "plain", true},
        {dir / "missing", false},
        {dir / "locked", false},  // a read-only file, which the writer refuses even for root
        {dir / "folder", false},
        {dir / "file", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsWritableIn(QString::fromStdString(c.folder), "quorvel"), c.writable) << c.folder;
    }
    // A writable program folder is returned just as it was given. The path needn't exist, since
    // the second argument already carries the answer.
    EXPECT_EQ(SettingsFolder("/opt/pelloran/bin", true), "/opt/pelloran/bin");
#ifndef _WIN32
    // Windows has no such variable; QStandardPaths asks the system.
    testing::SetEnvironment("XDG_CONFIG_HOME", (dir / "config").c_str());
    EXPECT_EQ(SettingsFolder("/opt/pelloran/bin", false).toStdString(), dir / "config/pelloran");
    // The environment belongs to the whole test process, so the variable is removed before other
    // tests run.
    testing::UnsetEnvironment("XDG_CONFIG_HOME");
#endif
}

// The credits line shows whole, and a question's buttons are Qt's own texts
// in the same language as its question.
TEST_F(WindowTest, TheCreditsLineAndTheQuestionsInTheUsersLanguage) {
    struct Case {
        Language language;
        const char* hint;
        std::vector<QString> yesNo;
    } cases[] = {
        {Language::Spanish, "clic derecho para temas", {"&S\u00ed", "&No"}},
        {Language::Swedish, "h\u00f6gerklicka f\u00f6r teman", {"&Ja", "&Nej"}},
        {Language::English, "right-click for themes", {"&Yes", "&No"}},  // after the others: none left over
    };
    for (const auto& c : cases) {
        boxes.seen.clear();
        Start(c.language, {"ruby.gba"});
        auto* credits = Find<QLabel>("Label2");
        EXPECT_EQ(credits->text().toStdString(), std::string("Pelloran ") + PELLORAN_VERSION + " \u00b7 " + c.hint);
        // Compares the width of the text in the label's own font with the label's inner width; a
        // longer translation would be cut off.
        EXPECT_LE(credits->fontMetrics().horizontalAdvance(credits->text()), credits->contentsRect().width()) << c.hint;
        // With No the bank import stops at its question, so the ROM stays as it is and exactly one
        // box is seen.
        boxes.answerYes = false;
        Click("cmdImportBank");
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].buttonTexts, c.yesNo) << c.hint;
    }
}

// --- Side bar and size -------------------------------------------------------

TEST_F(WindowTest, HeadersStackThePanelsOfExpandedSections) {
    Start();
    // The tops of the four headers from top to bottom, read anew on each call.
    const auto tops = [this] {
        return std::vector<int>{InsideTop("cmdPanel0"), InsideTop("cmdPanel1"), InsideTop("cmdPanel2"),
                                InsideTop("cmdPanel3")};
    };
    // Sections 0 and 1 start open, 2 and 3 closed. A header is 25 high, so panel 0 begins at 25
    // and, being 169 high, puts header 1 at 194. Panel 1 begins at 219 and is 89 high, which gives
    // 308 for header 2. With its panel closed, header 3 follows directly at 333.
    EXPECT_EQ(tops(), (std::vector<int>{0, 194, 308, 333}));
    EXPECT_EQ(InsideTop("picPanel0"), 25);
    EXPECT_EQ(InsideTop("picPanel1"), 219);

    Click("cmdPanel0");
    // With panel 0 closed everything below moves up by its 169 pixels: 194 becomes 25, 308 becomes
    // 139 and 333 becomes 164.
    EXPECT_EQ(tops(), (std::vector<int>{0, 25, 139, 164}));
    EXPECT_EQ(InsideTop("picPanel1"), 50);
    EXPECT_FALSE(Find<QWidget>("picPanel0")->isVisible());
    Click("cmdPanel0");
    EXPECT_EQ(tops(), (std::vector<int>{0, 194, 308, 333}));

    Click("cmdPanel3");
    // The panel opens directly under its header: 333 + 25 = 358.
    EXPECT_EQ(InsideTop("picPanel3"), 358);
    EXPECT_TRUE(Find<QWidget>("picPanel3")->isVisible());
}

// A section opened below the bar's lower edge grows the window by what its
// panel needs, at most to the screen's available height; closing one leaves
// the height alone. Run on the usual screen and on one too short for all four
// sections open.
TEST_F(WindowTest, OpeningASectionGrowsTheWindowJustEnoughToShowItsPanel) {
    Start();
    QApplication::processEvents();
    auto* bar = Find<QFrame>("picBar");
    const QRect available = form->screen()->availableGeometry();
    // Title bar and borders together. The screen limits the outer height, while height() counts
    // only the inside, so the two are converted with this.
    const int frameHeight = form->frameGeometry().height() - form->height();
    // Whole: inside the bar's inner area, the bar inside the window, and the
    // panel not cut off by its mask.
    const auto whole = [&](const char* name) {
        QWidget* control = Find<QWidget>(name);
        QWidget* panel = control->parentWidget();
        // Each rectangle is brought into the coordinates of the widget it is compared with, since
        // a control sits in a panel, and the panel in the bar.
        const QRect inBar(control->mapTo(bar, QPoint(0, 0)), control->size());
        const QRect inPanel(control->mapTo(panel, QPoint(0, 0)), control->size());
        return control->isVisible() && bar->contentsRect().contains(inBar) &&
               bar->geometry().bottom() < form->height() &&
               (panel->mask().isEmpty() || panel->mask().contains(inPanel));
    };
    const auto panel = [&](int i) { return Find<QWidget>(qPrintable(QString("picPanel%1").arg(i))); };
    const auto header = [&](int i) { return Find<QWidget>(qPrintable(QString("cmdPanel%1").arg(i))); };
    // The outer height the window would need with all four sections open: its frame, what lies
    // outside the bar, the bar's own frame, and then each header and panel. Whether the screen has
    // that much decides what the step that opens the last section must lead to.
    int allOpen = frameHeight + (form->height() - bar->height()) + (bar->height() - bar->contentsRect().height());
    for (int i = 0; i < 4; ++i)
        allOpen += Find<QWidget>(qPrintable(QString("cmdPanel%1").arg(i)))->height() + panel(i)->height();

    // Same leaves the height alone, JustEnough ends the bar exactly at its lowest content, and
    // Screen stops at the available height because the content needs more.
    enum class Height { Same, JustEnough, Screen };
    struct Step {
        const char* header;
        Height height;
        const char* control;       // a control of the section that must then show whole
        bool lowOnScreen = false;  // the window moved down first: its bottom must come up
    } steps[] = {
        {"cmdPanel3", Height::JustEnough, "cmdSpecies"},  // from the first size
        {"cmdPanel3", Height::Same, nullptr},             // closed
        {"cmdPanel3", Height::Same, "cmdSpecies"},        // fits now
        {"cmdPanel3", Height::Same, nullptr},
        {"cmdPanel2", Height::JustEnough, "cmdUndo"},  // taller than Miscellaneous, with Undo and Redo
        {"cmdPanel3", available.height() < allOpen ? Height::Screen : Height::JustEnough, nullptr, true},
        {"cmdPanel0", Height::Same, nullptr},
        {"cmdPanel0", Height::Same, "cmdDumpAll"},
    };
    // The steps form one sequence: each starts from the sections and the height the one before
    // left behind, so they can't be reordered or run singly.
    for (const auto& step : steps) {
        if (step.lowOnScreen) {
            // With its top 150 pixels down, the window can't simply grow at its lower edge, so it
            // also has to move up to stay on the screen.
            form->move(form->x(), available.top() + 150);
            QApplication::processEvents();
        }
        const int before = form->height();
        Click(step.header);
        QApplication::processEvents();
        EXPECT_EQ(form->frameGeometry().width(), 249) << step.header;
        switch (step.height) {
            case Height::Same: EXPECT_EQ(form->height(), before) << step.header; break;
            case Height::JustEnough: {
                EXPECT_GT(form->height(), before) << step.header;
                // The lowest of the headers and open panels, which may be a
                // header under the one opened, ends where the bar does.
                int lowest = 0;
                for (int i = 0; i < 4; ++i) {
                    lowest = std::max(lowest, header(i)->geometry().bottom());
                    if (panel(i)->isVisible()) lowest = std::max(lowest, panel(i)->geometry().bottom());
                }
                // Both values are the last pixel inside, in the bar's coordinates, so equal means
                // no gap and nothing cut off.
                EXPECT_EQ(lowest, bar->contentsRect().bottom()) << step.header;
                break;
            }
            case Height::Screen: EXPECT_EQ(form->frameGeometry().height(), available.height()) << step.header; break;
        }
        // Holds after each step, including the one that began low on the screen.
        EXPECT_TRUE(available.contains(form->frameGeometry())) << step.header;
        if (step.control != nullptr) {
            EXPECT_TRUE(whole(step.control)) << step.header << " " << step.control;
        }
        // Every header stays reachable while the screen has room for them.
        if (step.height != Height::Screen) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_LE(header(i)->geometry().bottom(), bar->contentsRect().bottom()) << step.header << " " << i;
            }
        }
    }
}

TEST_F(WindowTest, SizeRulesKeepTheWidthAndAMinimumHeight) {
    Start();
    const int frameWidth = form->frameGeometry().width() - form->width();
    // The cases ask for an inner size, but the rules hold for the outer one, so 500 inside is
    // expected as 500 plus this. A request of 100 is below the minimum and ends at an outer height
    // of 264.
    const int frameHeight = form->frameGeometry().height() - form->height();
    struct Case {
        int width, height;
        int outerWidth, outerHeight;
    } cases[] = {{100, 500, 249, 500 + frameHeight}, {400, 100, 249, 264}, {249, 700, 249, 700 + frameHeight}};
    for (const auto& c : cases) {
        form->resize(c.width, c.height);
        QApplication::processEvents();
        EXPECT_EQ(form->frameGeometry().width(), c.outerWidth);
        EXPECT_EQ(form->frameGeometry().height(), c.outerHeight);
        const int clientHeight = form->height();
        // These follow the inner height: the credits line sits 24 above the lower edge, the bar is
        // 40 shorter than the window, and the background reaches 32 beyond it.
        EXPECT_EQ(Find<QLabel>("Label2")->y(), clientHeight - 24);
        EXPECT_EQ(Find<QFrame>("picBar")->height(), clientHeight - 40);
        EXPECT_EQ(Find<QWidget>("imgBack")->geometry(), QRect(0, 0, form->width(), clientHeight + 32));
    }
    (void)frameWidth;
    form->showMinimized();
    form->resize(10, 10);
    QApplication::processEvents();  // nothing to check but that it holds
}

TEST_F(WindowTest, TheOuterWidthCountsTheFrameKnownAfterTheShow) {
    Start();
    QApplication::processEvents();
    EXPECT_EQ(form->frameGeometry().width(), 249);
}

TEST_F(WindowTest, RightPressOnTheMarginOpensTheThemeMenu) {
    Start();
    QMenu* menu = form->PopupMenu();
    // First the presses that must not open the menu: the right button on two controls, then the
    // left button on the background. One check after them covers all three.
    QTest::mouseClick(Find<QWidget>("txtGFX"), Qt::RightButton);
    QTest::mousePress(Find<QWidget>("cmdExport"), Qt::RightButton);
    QWidget* background = Find<QWidget>("imgBack");
    QTest::mousePress(background, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(menu->isVisible());
    QTest::mousePress(background, Qt::RightButton, {}, QPoint(3, 3));
    // The press has already returned while the menu is open, so the menu must not run a loop of
    // its own; one that did would hold up the test here.
    EXPECT_TRUE(menu->isVisible());
    menu->close();
}

// --- Themes and the settings file --------------------------------------------

TEST_F(WindowTest, ThemeDialogSelectsTheEntryOfTheSettingAndSavesTheChoice) {
    // The list's rows stand for 10, 20, 30 and 40, and a setting selects the row of the ten it
    // falls in: 25 gives row 1, which is saved as 20. Since that differs from 25, the restart
    // message comes. "&H14" is hexadecimal for 20, so nothing changes and no box opens. Settings
    // outside the rows select nothing and are saved as 0.
    struct Case {
        const char* setting;
        int selectedRow;  // -1: none
        bool restartMessage;
        const char* saved;
    } cases[] = {
        {"5", -1, true, " 0"},   {"12.5", 0, true, " 10"},  {"25", 1, true, " 20"},
        {"40", 3, false, " 40"}, {"60", -1, true, " 0"},    {"&H14", 1, false, " 20"},
    };
    for (const auto& c : cases) {
        WriteSettings(std::string("[Shared]\r\nTheme=") + c.setting + "\r\n");
        boxes.seen.clear();
        Start();
        {
            // The dialog works on the window it is given, so its block ends before the window is
            // closed and the settings are written.
            frmThemes dialog(*form);
            auto* list = dialog.findChild<QListWidget*>("lstTheme");
            ASSERT_NE(list, nullptr);
            const auto selected = list->selectedItems();
            EXPECT_EQ(selected.isEmpty() ? -1 : list->row(selected.first()), c.selectedRow) << c.setting;
            dialog.findChild<QPushButton*>("cmdOK")->click();
        }
        EXPECT_EQ(boxes.seen.size(), c.restartMessage ? 1u : 0u) << c.setting;
        if (c.restartMessage && !boxes.seen.empty()) {
            EXPECT_EQ(boxes.seen[0].text, "New theme selected. Please restart Pelloran.");
        }
        form->close();
        EXPECT_EQ(Settings(), std::string("[Shared]\r\nTheme=") + c.saved + "\r\n") << c.setting;
    }
}

TEST_F(WindowTest, ThemesGivePicturesAndTheGarnetOneWhiteLabels) {
    // Besides plain values these cover a missing file, names in another letter case, spaces around
    // the equals sign, a number too big for 16 bits, and bytes that are no number. Where no usable
    // number is found the theme is 10. The last text has its length stated because it contains a
    // zero byte.
    struct Case {
        std::optional<std::string> settings;
        std::int16_t theme;
        bool background, backdrops, whiteLabels;
    } cases[] = {
        {std::nullopt, 10, true, true, false},
        {"[Shared]\r\nTheme=40\r\n", 40, true, true, true},
        {"[shared]\nTHEME = 25", 25, false, false, false},
        {"[Shared]\r\nTheme=11\r\n", 11, true, false, false},
        {"[Shared]\r\nTheme=99999\r\n", 10, true, true, false},
        {std::string("[Shared]\r\nTheme=\0\x01garbage", 24), 10, true, true, false},
    };
    for (const auto& c : cases) {
        // Removes what an earlier case left, so that the case without settings really starts
        // without the file.
        std::filesystem::remove(dir / "program/quorvel.ini");
        if (c.settings) WriteSettings(*c.settings);
        Start();
        EXPECT_EQ(form->mytheme, c.theme);
        EXPECT_EQ(Find<StretchImage>("imgBack")->HasPicture(), c.background) << c.theme;
        for (int i = 0; i < 4; ++i) {
            auto* backdrop = Find<StretchImage>(qPrintable(QString("imgPanBack%1").arg(i)));
            EXPECT_EQ(backdrop->HasPicture(), c.backdrops) << c.theme;
            // A backdrop has to cover its panel completely: it starts at the panel's corner and
            // has the panel's size.
            EXPECT_EQ(backdrop->geometry(), QRect(QPoint(0, 0), backdrop->parentWidget()->size()));
        }
        for (const char* label : {"Label6", "Label10", "Label2"}) {
            const QColor colour = Find<QLabel>(label)->palette().color(QPalette::WindowText);
            EXPECT_EQ(colour == Qt::white, c.whiteLabels) << c.theme << label;
        }
    }
}

TEST_F(WindowTest, AHugeSettingDoesNotStopTheStartUp) {
    // A value of 1048576 digits fits no number type, so the theme falls back to 10.
    WriteSettings("[Shared]\nTheme=" + std::string(1 << 20, '7'));
    Start();
    EXPECT_EQ(form->mytheme, 10);
    form->close();
    // The section line keeps its bare line feed; only the theme's own line is replaced.
    EXPECT_EQ(Settings().substr(0, 10), "[Shared]\nT");
    EXPECT_NE(Settings().find("Theme= 10"), std::string::npos);
}

// --- Picture operations through the controls ---------------------------------

TEST_F(WindowTest, ExportShowsTheOffsetsTheFileAndThePreview) {
    Start(Language::English, {"ruby.gba"});
    // Offsets, tiles and palette as the test ROM's builder recorded them, so the expectations
    // don't depend on the code under test.
    const auto& picture = BuiltRubyUsRom().monsters[25];
    SetBox("txtImage", "25");
    Click("cmdExport");
    EXPECT_EQ(BoxText("txtGFX").toStdString(), ToHex(picture.picOffset));
    EXPECT_EQ(BoxText("txtNewGFX").toStdString(), ToHex(picture.picOffset));
    EXPECT_EQ(BoxText("txtPAL").toStdString(), ToHex(picture.palOffset));
    const auto expected = ExpectedBmp(picture.tiles, picture.palette, 64);
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), std::string(expected.begin(), expected.end()));
    // grab also paints the widget's frame, so the points are shifted by the inner area's corner
    // before they are compared with the file's pixels.
    QImage shown = form->Preview()->grab().toImage();
    QImage file(QString::fromStdString(dir / "poke.bmp"));
    const QPoint inside = form->Preview()->contentsRect().topLeft();
    for (int y : {0, 31, 63}) {
        for (int x : {0, 20, 40, 63}) {
            EXPECT_EQ(shown.pixelColor(inside + QPoint(x, y)).rgb(), file.pixelColor(x, y).rgb()) << x << "," << y;
        }
    }
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(WindowTest, ArrowsStepAndTheRewrittenFileShowsAfresh) {
    Start(Language::English, {"ruby.gba"});
    SetBox("txtImage", "438");
    Click("cmdExpNext");
    EXPECT_EQ(BoxText("txtImage"), "439");
    Click("cmdExpNext");
    // The database gives 440 pictures, numbered from 0, so 439 is the last and a further step
    // stays there.
    EXPECT_EQ(BoxText("txtImage"), "439");  // clamped at the last picture
    const QImage last = form->Preview()->Image();
    Click("cmdExpPrev");
    EXPECT_EQ(BoxText("txtImage"), "438");
    // Both exports write the same poke.bmp. The picture can only differ if the preview reads the
    // file again instead of keeping what it once loaded under that name.
    EXPECT_NE(form->Preview()->Image(), last);
    const auto& picture = BuiltRubyUsRom().monsters[438];
    EXPECT_EQ(BoxText("txtGFX").toStdString(), ToHex(picture.picOffset));
}

TEST_F(WindowTest, LeavingThePictureNumberClampsIt) {
    Start(Language::English, {"ruby.gba"});
    auto* image = Find<QLineEdit>("txtImage");
    // Clamping happens when the box loses the focus, and focus events arrive only in an active
    // window, so the test waits for that before it types.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    image->setFocus(Qt::MouseFocusReason);
    image->setText("1000");
    QTest::keyClick(image, Qt::Key_Tab);
    EXPECT_EQ(image->text(), "439");
    // A click into another control does the same.
    image->setFocus(Qt::TabFocusReason);
    image->setText("500");
    QTest::mouseClick(Find<QLineEdit>("txtGFX"), Qt::LeftButton);
    EXPECT_EQ(image->text(), "439");
}

TEST_F(WindowTest, ChoosingABankWithTheKeyboardRunsTheBankHandler) {
    Start(Language::English, {"ruby.gba"});
    auto* bank = Find<QComboBox>("cboBank");
    SetBox("txtImage", "300");
    // The arrow key counts as a choice by the user, so the combo box emits activated by itself and
    // the bank handler runs.
    QTest::keyClick(bank, Qt::Key_Up);  // Pokémon -> Trainers
    EXPECT_EQ(BoxText("txtBank"), "0");
    // The trainer bank has 83 pictures, 0 to 82, so 300 is brought down to 82.
    EXPECT_EQ(BoxText("txtImage"), "82");  // clamped to the trainer bank
    QTest::keyClick(bank, Qt::Key_Down);
    EXPECT_EQ(BoxText("txtBank"), "1");
}

TEST_F(WindowTest, UnownSwitchesFromTheTrainerBank) {
    Start(Language::English, {"ruby.gba"});
    auto* bank = Find<QComboBox>("cboBank");
    bank->setCurrentIndex(0);
    // setCurrentIndex doesn't emit activated, which Qt keeps for choices made by the user. The
    // signal is sent by hand to run the bank handler.
    emit bank->activated(0);
    EXPECT_EQ(BoxText("txtBank"), "0");
    SetBox("txtUnown", "q");
    Click("cmdUnown");
    EXPECT_EQ(BoxText("txtUnown"), "Q");
    // The letter is accepted in lower case and shown as a capital. Picture 428 is far beyond the
    // trainer bank's last, 82, so the switch to the Pokemon bank has to come along with the
    // number.
    EXPECT_EQ(BoxText("txtImage"), "428");
    EXPECT_EQ(bank->currentIndex(), 1);
    EXPECT_EQ(BoxText("txtBank"), "1");
}

// --- Find tables ---------------------------------------------------------------

TEST_F(WindowTest, FindTablesSitsBetweenTheUnownControlsAndTheBankBrowser) {
    const std::pair<Language, QString> captions[] = {
        {Language::English, "Find tables"}, {Language::Spanish, "Buscar tablas"}, {Language::Swedish, "Hitta tabeller"}};
    for (const auto& [language, caption] : captions) {
        Start(language);
        EXPECT_EQ(Find<QPushButton>("cmdFindTables")->text(), caption);
        // Rows of the panel start 32 apart, at 8, 40 and 72. The letter box and its button share
        // the first and end where the full-width buttons do: 45 + 167 = 8 + 204 = 212.
        EXPECT_EQ(Find<QWidget>("cmdFindTables")->geometry(), QRect(8, 40, 204, 25));
        EXPECT_EQ(Find<QWidget>("cmdUnown")->geometry(), QRect(45, 8, 167, 25));
        EXPECT_EQ(Find<QWidget>("txtUnown")->geometry(), QRect(8, 8, 33, 25));
        EXPECT_EQ(Find<QWidget>("cmdBrowse")->geometry(), QRect(8, 72, 204, 25));
        EXPECT_EQ(Find<QWidget>("picPanel3")->height(), 137);
    }
}

TEST_F(WindowTest, FindTablesAddsTheSectionAndTheRomWorksAtOnce) {
    // A copy of the Ruby ROM under a game code the database doesn't have. Its tables are in the
    // same places, so the search has something to find and the result can be compared with Ruby's.
    SyntheticRom spanish = BuiltRubyUsRom().rom;
    spanish.SetGameCode("AXVS");
    // A GBA cartridge header has the fixed value 0x96 at this offset.
    spanish.bytes()[0xB2] = 0x96;
    spanish.WriteTo(dir / "spanish.gba");
    Start(Language::English, {"spanish.gba"});
    boxes.seen.clear();
    Click("cmdExport");
    EXPECT_EQ(Texts(boxes.seen), std::vector<std::string>{"Unsupported ROM."});

    boxes.seen.clear();
    Click("cmdFindTables");
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].title, "Find tables");
    EXPECT_NE(boxes.seen[0].text.find("[AXVS]"), std::string::npos) << boxes.seen[0].text;
    // The new section begins on a line of its own after what the file already held.
    EXPECT_NE(ReadFileBytes(dir / "pokeroms.ini").find("\r\n[AXVS]\r\n"), std::string::npos);

    boxes.seen.clear();
    SetBox("txtImage", "25");
    Click("cmdExport");
    // The same window now exports without a complaint, so the database was read again after the
    // section was added.
    EXPECT_EQ(Texts(boxes.seen), std::vector<std::string>{});
    EXPECT_EQ(BoxText("txtGFX"), QString::fromStdString(ToHex(BuiltRubyUsRom().monsters[25].picOffset)));
}

TEST_F(WindowTest, DumpLocksTheWindowShowsEachPictureAndRestoresIt) {
    Start(Language::English, {"ruby.gba"});
    auto* bank = Find<QComboBox>("cboBank");
    bank->setCurrentIndex(2);
    emit bank->activated(2);
    // A name of the user's own in the file box. The dump writes under other names and has to leave
    // this one as it was.
    SetBox("txtBMP", "mine.bmp");
    std::vector<bool> enabledDuring;
    Click("cmdDumpAll");
    ASSERT_EQ(Texts(boxes.seen).size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Vellik says...");
    for (const char* name : {"pics/tback-000.bmp", "pics/tback-001.bmp", "pics/tback-002.bmp"}) {
        EXPECT_TRUE(FileExists(dir / name)) << name;
    }
    EXPECT_EQ(BoxText("txtBMP"), "mine.bmp");
    // The number box stays on the last picture dumped, 2 of 0 to 2, and the preview shows that
    // one.
    EXPECT_EQ(BoxText("txtImage"), "2");
    EXPECT_EQ(form->Preview()->Image().height(), 256);
    EXPECT_TRUE(Find<QWidget>("cmdPanel2")->isEnabled());
    EXPECT_TRUE(Find<QWidget>("cmdExport")->isEnabled());
    // Null means that no busy cursor is left on Qt's stack of override cursors.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowTest, ClosingDuringADumpStopsItAndWritesTheSettings) {
    Start(Language::English, {"ruby.gba"});
    // Close as soon as the question is answered: the dump then stops before
    // its first picture... the close comes from the event loop it runs.
    boxes.whileOpen = [this] { QTimer::singleShot(0, form.get(), [this] { form->close(); }); };
    // Returns only when the dump has ended, so everything below sees the state after the close.
    Click("cmdDumpAll");
    EXPECT_TRUE(form->Closing());
    EXPECT_FALSE(FileExists(dir / "pics/pkmn-001.bmp"));
    EXPECT_NE(Settings().find("Theme= 10"), std::string::npos);
    // The controls are unlocked when a dump is broken off as well as when it runs to its end.
    EXPECT_TRUE(Find<QWidget>("cmdExport")->isEnabled());
}

TEST_F(WindowTest, RepointWritesTheEntriesAndShowsWhatTheyPointAt) {
    Start(Language::English, {"ruby.gba"});
    const auto& other = BuiltRubyUsRom().monsters[7];
    SetBox("txtImage", "3");
    SetBox("txtGFX", QString::fromStdString(ToHex(other.picOffset)));
    SetBox("txtPAL", QString::fromStdString(ToHex(other.palOffset)));
    // Points entry 3 at the data of picture 7. The export that follows must give picture 7's
    // bitmap although the number box still says 3.
    Click("cmdRepoint");
    EXPECT_TRUE(boxes.seen.empty()) << Texts(boxes.seen).front();
    const auto expected = ExpectedBmp(other.tiles, other.palette, 64);
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(BoxText("txtNewGFX").toStdString(), ToHex(other.picOffset));

    // A typo: one box, nothing written, the boxes as typed.
    const std::string romBefore = ReadFileBytes(dir / "ruby.gba");
    SetBox("txtGFX", "xyz");
    Click("cmdRepoint");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(BoxText("txtGFX"), "xyz");
    // The palette offset was valid, but one bad box stops the whole operation, so neither of the
    // two entries is written.
    EXPECT_EQ(BoxText("txtPAL").toStdString(), ToHex(other.palOffset));
    EXPECT_EQ(ReadFileBytes(dir / "ruby.gba"), romBefore);
}

TEST_F(WindowTest, ImportPutsTheEditedPictureBackAndShowsIt) {
    const std::string bmp = StartOnAnEditedExport({118u, 119u, 500u, 2000u});
    const QString oldGfx = BoxText("txtGFX");
    WriteFileBytes(dir / "edited.bmp", bmp);
    SetBox("txtNewBMP", "edited.bmp");
    Click("cmdImport");
    EXPECT_TRUE(boxes.seen.empty()) << Texts(boxes.seen).front();
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), bmp);  // the export that follows shows it
    EXPECT_NE(BoxText("txtGFX"), oldGfx);              // a bigger stream: moved to free space

    // A refusal says why in one box and changes nothing, boxes included.
    const std::string romBefore = ReadFileBytes(dir / "free.gba");
    SetBox("txtNewBMP", "missing.png");
    // Read after the successful import, so it is the picture's new place that the refused one must
    // leave standing.
    const QString gfx = BoxText("txtGFX");
    Click("cmdImport");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].title, "Pelloran");
    EXPECT_EQ(BoxText("txtGFX"), gfx);
    EXPECT_EQ(BoxText("txtNewBMP"), "missing.png");
    EXPECT_EQ(ReadFileBytes(dir / "free.gba"), romBefore);
}

// A file dropped as a file manager drops it, through Qt's own drag events;
// true when the window took it.
bool DropFile(QWidget* window, const QString& path, QPoint at) {
    QMimeData data;
    // File managers hand over a list of URLs rather than a plain path.
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Events may start out accepted. Ignoring each one before it is sent makes isAccepted report
    // only what the window decided.
    enter.ignore();
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.ignore();
    QApplication::sendEvent(window, &move);
    // Qt delivers no drop to a window that refused the drag, so a refusal at either earlier stage
    // ends it here as well.
    if (!enter.isAccepted() || !move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

// A picture dropped on the preview or the Bitmap Import section goes into
// its file box and opens the section, and is imported only by Import
// bitmap; dropped elsewhere, or anything but a picture or a ROM, is refused.
TEST_F(WindowTest, APictureDroppedIsImportedOnlyByImportBitmap) {
    const std::string bmp = StartOnAnEditedExport({118u, 119u, 500u});
    std::filesystem::create_directory(dir / "art");
    WriteFileBytes(dir / "art/Edited.BMP", bmp);
    WriteFileBytes(dir / "notes.txt", "hello");
    const std::string before = ReadFileBytes(dir / "free.gba");
    const QString edited = QString::fromStdString(dir / "art/Edited.BMP");

    // The centre of a control in the window's coordinates, which is how the drag events give their
    // position.
    const auto centre = [&](const char* name) {
        QWidget* widget = Find<QWidget>(name);
        return widget->mapTo(form.get(), widget->rect().center());
    };
    EXPECT_FALSE(DropFile(form.get(), edited, centre("txtGFX"))) << "not on Pointer Management";
    // The preview takes pictures, so here it is the kind of file that is refused and not the
    // place.
    EXPECT_FALSE(DropFile(form.get(), QString::fromStdString(dir / "notes.txt"), centre("Picture1")));
    EXPECT_EQ(BoxText("txtNewBMP"), "");
    EXPECT_TRUE(DropFile(form.get(), edited, centre("Picture1")));
    // A file below the working folder is shown by its relative path, with the letter case of its
    // name kept.
    EXPECT_EQ(BoxText("txtNewBMP"), "art/Edited.BMP");
    EXPECT_TRUE(Find<QWidget>("cmdImport")->isVisible()) << "the Bitmap Import section opens";
    EXPECT_EQ(ReadFileBytes(dir / "free.gba"), before) << "nothing imported yet";
    Click("cmdImport");
    EXPECT_TRUE(boxes.seen.empty()) << Texts(boxes.seen).front();
    EXPECT_NE(ReadFileBytes(dir / "free.gba"), before);
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), bmp);
}

// A ROM dropped from the working folder is chosen; one from another folder
// moves the window there only after Yes.
TEST_F(WindowTest, ARomDroppedIsChosenOrMovesTheWindowToItsFolderAfterYes) {
    BuiltRubyUsRom().rom.WriteTo(dir / "second.gba");
    std::filesystem::create_directory(dir / "other");
    BuiltRubyUsRom().rom.WriteTo(dir / "other/third.gba");
    // The other folder gets its own database, so that the ROM still works once the window has
    // moved there.
    WriteFileBytes(dir / "other/pokeroms.ini", ReadFileBytes(dir / "pokeroms.ini"));
    Start(Language::English, {"ruby.gba"});
    // A spot on Pointer Management, where a picture is refused; a ROM may be dropped there too.
    const QPoint anywhere = Find<QWidget>("txtGFX")->mapTo(form.get(), QPoint(2, 2));

    EXPECT_TRUE(DropFile(form.get(), QString::fromStdString(dir / "second.gba"), anywhere));
    EXPECT_EQ(Find<QComboBox>("txtRom")->currentText(), "second.gba");
    EXPECT_TRUE(boxes.seen.empty());

    const QString here = QDir::currentPath();
    boxes.answerYes = false;
    // The drop counts as accepted even though the question is answered with No. What No prevents
    // is the change of folder and ROM.
    EXPECT_TRUE(DropFile(form.get(), QString::fromStdString(dir / "other/third.gba"), anywhere));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_NE(boxes.seen[0].text.find("third.gba"), std::string::npos) << boxes.seen[0].text;
    EXPECT_EQ(QDir::currentPath(), here);
    EXPECT_EQ(Find<QComboBox>("txtRom")->currentText(), "second.gba");

    boxes.answerYes = true;
    EXPECT_TRUE(DropFile(form.get(), QString::fromStdString(dir / "other/third.gba"), anywhere));
    // Compared as QDir objects and not as strings, so that two spellings of the same folder count
    // as equal.
    EXPECT_EQ(QDir(QDir::currentPath()), QDir(QString::fromStdString(dir / "other")));
    EXPECT_EQ(Find<QComboBox>("txtRom")->currentText(), "third.gba");
    EXPECT_EQ(Find<QComboBox>("txtRom")->count(), 1) << "the other folder's ROMs";
    Click("cmdExport");
    EXPECT_TRUE(std::filesystem::exists(dir / "other/poke.bmp"));
}

TEST_F(WindowTest, ImportBankAsksPutsTheFolderBackAndShowsThePicture) {
    auto rom = BuiltRubyUsRom().rom;
    rom.PadTo(rom.bytes().size() + 0x8000);
    rom.WriteTo(dir / "free.gba");
    Start(Language::English, {"free.gba"});
    const QRect button = Find<QWidget>("cmdImportBank")->geometry();
    EXPECT_EQ(button, QRect(8, 88, 204, 25));
    EXPECT_EQ(Find<QWidget>("cmdImport")->geometry(), QRect(8, 56, 204, 25));
    EXPECT_EQ(Find<QPushButton>("cmdImportBank")->text(), "Import GFX Bank");
    // The button ends at 88 + 25 = 113, and 8 pixels of margin below it make 121.
    EXPECT_GE(Find<QWidget>("cmdImportBank")->parentWidget()->height(), 121);

    std::filesystem::create_directory(dir / "pics");
    SetBox("txtImage", "5");
    // The bank import finds its pictures by the names a dump gives them, so the export is written
    // under such a name, into the folder made just above.
    SetBox("txtBMP", "pics/pkmn-005.bmp");
    Click("cmdExport");
    std::string bmp = ReadFileBytes(dir / "pics/pkmn-005.bmp");
    for (std::size_t at : {118u, 119u, 500u, 2000u}) bmp[at] = static_cast<char>(0x3C);
    WriteFileBytes(dir / "pics/pkmn-005.bmp", bmp);
    // Back to the usual name. Otherwise the export after the import would go to the picture in the
    // folder, and poke.bmp would show nothing.
    SetBox("txtBMP", "poke.bmp");
    const std::string before = ReadFileBytes(dir / "free.gba");

    boxes.answerYes = false;
    Click("cmdImportBank");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir / "free.gba"), before);

    boxes.answerYes = true;
    boxes.seen.clear();
    Click("cmdImportBank");
    // A bank import that succeeds reports nothing beyond the question it began with.
    ASSERT_EQ(boxes.seen.size(), 1u);  // the question only
    EXPECT_NE(ReadFileBytes(dir / "free.gba"), before);
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), bmp);  // the export that follows shows it
}

TEST_F(WindowTest, UndoAndRedoByTheButtonsAndTheKeysShowThePictureAfresh) {
    auto rom = BuiltRubyUsRom().rom;
    rom.PadTo(rom.bytes().size() + 0x8000);
    rom.WriteTo(dir / "free.gba");
    Start(Language::English, {"free.gba"});
    // Side by side under the bank import, inside the Bitmap Import panel.
    EXPECT_EQ(Find<QWidget>("cmdUndo")->geometry(), QRect(8, 120, 100, 25));
    // The two buttons share the width of the full ones: 8 + 100, a gap of 4, then 112 + 100 = 212.
    EXPECT_EQ(Find<QWidget>("cmdRedo")->geometry(), QRect(112, 120, 100, 25));
    EXPECT_EQ(Find<QWidget>("cmdUndo")->parentWidget(), Find<QWidget>("cmdImportBank")->parentWidget());
    EXPECT_GE(Find<QWidget>("cmdUndo")->parentWidget()->height(), 120 + 25 + 8);
    EXPECT_EQ(Find<QPushButton>("cmdUndo")->text(), "Undo");
    EXPECT_EQ(Find<QPushButton>("cmdRedo")->text(), "Redo");

    SetBox("txtImage", "5");
    Click("cmdExport");
    const std::string exported = ReadFileBytes(dir / "poke.bmp");
    std::string edited = exported;
    for (std::size_t at : {118u, 119u, 500u, 2000u}) edited[at] = static_cast<char>(0x3C);
    WriteFileBytes(dir / "edited.bmp", edited);
    const std::string before = ReadFileBytes(dir / "free.gba");
    SetBox("txtNewBMP", "edited.bmp");
    Click("cmdImport");
    const std::string after = ReadFileBytes(dir / "free.gba");
    ASSERT_NE(after, before);

    // Each step replaces the ROM and exports the picture of the number box.
    form->activateWindow();
    // Keyboard shortcuts reach only an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* image = Find<QLineEdit>("txtImage");
    image->setFocus();
    // The last two members are references to the strings above, which outlive the steps. Each step
    // names the ROM and the exported picture it must lead to.
    struct Step {
        const char* how;
        std::function<void()> act;
        const std::string& rom;
        const std::string& picture;
    } steps[] = {
        {"cmdUndo", [&] { Click("cmdUndo"); }, before, exported},
        {"cmdRedo", [&] { Click("cmdRedo"); }, after, edited},
        {"Ctrl+Z in a text box", [&] { QTest::keyClick(image, Qt::Key_Z, Qt::ControlModifier); }, before, exported},
        {"Ctrl+Y", [&] { QTest::keyClick(image, Qt::Key_Y, Qt::ControlModifier); }, after, edited},
        {"Ctrl+Z on a button", [&] { QTest::keyClick(Find<QWidget>("cmdExport"), Qt::Key_Z, Qt::ControlModifier); },
         before, exported},
        {"Ctrl+Shift+Z", [&] { QTest::keyClick(image, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, after,
         edited},
    };
    // The steps take turns between undo and redo, so each works on the state the one before left.
    // After the last one the change is in place again and nothing remains to be redone.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.how);
        // A marker, so that a step which exports nothing can't pass on the file of the step
        // before.
        WriteFileBytes(dir / "poke.bmp", "stale");
        step.act();
        EXPECT_TRUE(boxes.seen.empty()) << Texts(boxes.seen).front();
        // Compared inside EXPECT_TRUE so that a failure doesn't print two whole ROMs.
        EXPECT_TRUE(ReadFileBytes(dir / "free.gba") == step.rom);
        EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), step.picture);
    }
    EXPECT_EQ(image->text(), "5");  // the box's own undo did not run

    // A refusal is one message box, and nothing is exported.
    WriteFileBytes(dir / "poke.bmp", "stale");
    // All undone changes have been redone by now, so this key press has nothing to act on and is
    // refused.
    QTest::keyClick(image, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "There is no undone change to \"free.gba\" to redo.");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(ReadFileBytes(dir / "poke.bmp"), "stale");
    EXPECT_TRUE(ReadFileBytes(dir / "free.gba") == after);
}

TEST_F(WindowTest, APngNameExportsAnIndexedPng) {
    Start(Language::English, {"ruby.gba"});
    // The extension alone chooses the format, in any letter case.
    SetBox("txtBMP", "poke.PNG");
    Click("cmdExport");
    EXPECT_TRUE(boxes.seen.empty());
    const QImage png(QString::fromStdString(dir / "poke.PNG"), "PNG");
    ASSERT_FALSE(png.isNull());
    // The picture keeps its 16-colour palette in the file and isn't turned into true colour, so it
    // can still be edited by palette index.
    EXPECT_EQ(png.format(), QImage::Format_Indexed8);
    EXPECT_EQ(png.colorCount(), 16);
    EXPECT_EQ(form->Preview()->Image().size(), QSize(64, 64));
}

TEST_F(WindowTest, RefusalsComeAsOneMessageBoxEach) {
    Start(Language::English, {"ruby.gba"});
    // Not a number, so the export stops before any picture is looked up.
    SetBox("txtImage", "abc");
    Click("cmdExport");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Pelloran");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
}

}  // namespace
}  // namespace pelloran

// Widgets need a QApplication before the first of them is created, so the tests start through the
// window runner instead of gtest's stock main. Its result is the exit code.
int main(int argc, char** argv) { return pelloran::testing::RunWindowTests(argc, argv); }
