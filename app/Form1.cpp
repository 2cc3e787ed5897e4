#include "app/Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/PreviewBox.h"
#include "app/QtWindowPort.h"
#include "app/RaisedPanel.h"
#include "app/StretchImage.h"
#include "app/frmBank.h"
#include "app/frmPalette.h"
#include "app/frmThemes.h"
#include "app/modNiftyShit.h"
#include "app/qt_translations.h"
#include "app/start_options.h"
#include "banks/tables/bank_description.h"
#include "banks/tables/database_section.h"
#include "common/numbers.h"
#include "common/text.h"
#include "romdb/database_path.h"
#include "romdb/rom_database.h"

namespace pelloran {
namespace {

// The settings file (quorvel.ini), its section and the theme's key.
constexpr const char* kSettingsFile = "quorvel";
constexpr const char* kSettingsSection = "Shared";
constexpr const char* kThemeKey = "Theme";
constexpr int kMinimumOuterHeight = 264;  // 3960 twips
constexpr int kOuterWidth = 249;          // 3735 twips

// A theme bitmap by number; a number with no bitmap gives an empty picture.
QPixmap ThemeBitmap(int number) {
    QFile file(QString(":/themes/%1.bmp").arg(number));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QPixmap picture;
    picture.loadFromData(file.readAll(), "BMP");
    return picture;
}

}  // namespace

Form1::Form1(const Surroundings& surroundings)
    : language_(surroundings.language.value_or(LanguageFromLocaleName(QLocale::system().name().toStdString()))),
      programFolder_(surroundings.programFolder.value_or(ProgramFolder())) {
    // Qt's own texts too, before the first dialog can ask anything.
    UseQtTranslations(language_);
    CreateControls();
    port_ = std::make_unique<QtWindowPort>(*this);

    // The icons first: the ROM dialog shows them too.
    SetWindowIcons(this, "AAA", true);

    // Where to work. A start from a terminal in a ROM folder works there; a
    // ROM named from elsewhere (the desktop's "Open with", or a folder
    // without ROMs), or one chosen in the dialog, moves the whole start-up
    // into that ROM's folder, as if it had been started there.
    std::vector<std::string> given;
    for (const QString& argument : surroundings.arguments.value_or(QCoreApplication::arguments().mid(1))) {
        given.push_back(argument.toStdString());
    }
    const StartOptions options = ParseStartOptions(given);
    QStringList nameParts;
    for (const std::string& part : options.rest) nameParts << QString::fromStdString(part);
    QString commandLine = nameParts.join(' ');
    bool romGiven = false;
    if (options.askForRom || RomFileList().isEmpty()) {
        std::optional<QString> rom;
        if (!commandLine.isEmpty() && QFileInfo(commandLine).isFile()) {
            rom = commandLine;
        } else if (options.askForRom && RomFileList().isEmpty()) {
            rom = AskForRom(surroundings.homeFolder.value_or(QDir::homePath()));
            if (!rom) {
                // Cancel: the user wants nothing from us; nothing is saved.
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                return;
            }
        }
        if (rom) {
            const QFileInfo file(*rom);
            QDir::setCurrent(file.absolutePath());
            commandLine = file.fileName();
            romGiven = true;
        }
    }
    settingsFolder_ = SettingsFolder(
        programFolder_, surroundings.programFolderWritable.value_or(SettingsWritableIn(programFolder_, kSettingsFile)),
        surroundings.userSettingsFolder.value_or(UserSettingsFolder()));

    // The ROM database, its complaints shown as message boxes.
    database_ = LoadRomDatabase(DatabasePath(QCoreApplication::applicationDirPath().toStdString()), *port_);
    operations_ = std::make_unique<PictureOperations>(*port_, database_, language_);
    // A picture of too many colours is a question here, not a refusal.
    operations_->colourFitting = ColourFitting::Ask;
    operations_->overworldPalette = OverworldPaletteChoice::Ask;
    history_ = std::make_unique<HistoryOperations>(*port_, language_);

    // The theme, from the settings file.
    ApplyTheme();

    // Nothing to work on without a ROM file: say so and end, without
    // showing the window or touching the settings. A ROM named by the user
    // is worked on even when its name has another ending.
    const QStringList roms = RomFileList();
    if (roms.isEmpty() && !romGiven) {
        port_->ShowMessage(Text(msg::NoRomFiles, language_), MessageStyle::Ok, std::string(kAppTitle));
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    filRoms->addItems(roms);

    // Captions and bank names in the user's language.
    LocaliseCaptions();
    NameBanks();

    // The ROM box: the folder's ROMs, and the command line if any.
    txtRom->addItems(roms);
    if (romGiven && txtRom->findText(commandLine) >= 0) {
        txtRom->setCurrentIndex(txtRom->findText(commandLine));
    } else if (!commandLine.isEmpty()) {
        txtRom->setEditText(commandLine);
    } else {
        txtRom->setCurrentIndex(0);
    }

    // The side bar, its expanded sections stacked under their headers.
    LayoutPanels();

    // The Pokémon bank, whose selection runs the bank handler.
    cboBank->setCurrentIndex(1);
    BankClicked();

    // Events from here on.
    for (int i = 0; i < 4; ++i) {
        connect(cmdPanel[static_cast<std::size_t>(i)], &QPushButton::clicked, this, [this, i] { PanelClicked(i); });
    }
    connect(imgBack, &StretchImage::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint position) {
                BackgroundMouseDown(button, position);
            });
    connect(mnuRMBColors, &QAction::triggered, this, [this] { SetThemeClicked(); });
    connect(cboBank, &QComboBox::activated, this, [this] { Run([this] { BankClicked(); }); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { Run([this] { ExportClicked(); }); });
    connect(cmdExpPrev, &QPushButton::clicked, this, [this] { Run([this] { PreviousClicked(); }); });
    connect(cmdExpNext, &QPushButton::clicked, this, [this] { Run([this] { NextClicked(); }); });
    connect(cmdDumpAll, &QPushButton::clicked, this, [this] { Run([this] { DumpClicked(); }); });
    connect(cmdRepoint, &QPushButton::clicked, this, [this] { Run([this] { RepointClicked(); }); });
    connect(cmdImport, &QPushButton::clicked, this, [this] { Run([this] { ImportClicked(); }); });
    connect(cmdImportBank, &QPushButton::clicked, this, [this] { Run([this] { ImportBankClicked(); }); });
    connect(cmdUndo, &QPushButton::clicked, this, [this] { Run([this] { UndoClicked(); }); });
    connect(cmdRedo, &QPushButton::clicked, this, [this] { Run([this] { RedoClicked(); }); });
    // The window's keys, also while a text box has the focus: its own undo of
    // typing gives way to the ROM's.
    const auto shortcut = [this](const QKeySequence& keys, void (Form1::*clicked)()) {
        auto* key = new QShortcut(keys, this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, clicked] {
            if (cmdUndo->isEnabled()) Run([this, clicked] { (this->*clicked)(); });
        });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &Form1::UndoClicked);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &Form1::RedoClicked);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &Form1::RedoClicked);
    for (QLineEdit* box : findChildren<QLineEdit*>()) box->installEventFilter(this);
    connect(cmdUnown, &QPushButton::clicked, this, [this] { Run([this] { UnownClicked(); }); });
    connect(cmdFindTables, &QPushButton::clicked, this, [this] { Run([this] { FindTablesClicked(); }); });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { Run([this] { BrowseClicked(); }); });
    connect(cmdSpecies, &QPushButton::clicked, this, [this] { Run([this] { SpeciesClicked(); }); });
    connect(cmdColours, &QPushButton::clicked, this, [this] { Run([this] { ColoursClicked(); }); });
    connect(cboBank, &QComboBox::currentIndexChanged, this, [this] { EnableColours(); });
    EnableColours();
    connect(Picture1, &PreviewBox::DoubleClicked, this, [this] {
        if (Picture1->isEnabled()) Run([this] { BrowseClicked(); });
    });

    // Files dropped anywhere reach the window, not the box under the cursor
    // (which would take a file's name as text).
    setAcceptDrops(true);
    for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);

    started_ = true;
    show();
}

Form1::~Form1() = default;

WindowPort& Form1::Port() { return *port_; }

template <typename Handler>
void Form1::Run(Handler handler) {
    if (handlerRunning_) return;
    handlerRunning_ = true;
    handler();
    handlerRunning_ = false;
}

// --- Start-up steps -------------------------------------------------------

std::optional<QString> Form1::AskForRom(const QString& homeFolder) {
    // Qt's own dialog, so that it looks and behaves the same everywhere and
    // can be found by its name.
    QFileDialog dialog(nullptr, QString::fromStdString(Text(msg::OpenRomTitle, language_)), homeFolder,
                       QString::fromStdString(Text(msg::OpenRomFilter, language_)));
    dialog.setObjectName("dlgOpenRom");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowIcon(windowIcon());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

void Form1::ApplyTheme() {
    // Each step stands alone: one that fails leaves the rest to run.
    const std::string setting = ReadIniValue(kSettingsFile, kSettingsSection, kThemeKey, settingsFolder_);
    if (const auto number = ParseNumber(setting)) {
        if (const auto theme = RoundToWhole<std::int16_t>(*number)) mytheme = *theme;
    }
    if (mytheme == 0) mytheme = 10;

    imgBack->SetPicture(ThemeBitmap(mytheme));
    const QPixmap backdrop = ThemeBitmap(mytheme + 1);
    for (std::size_t i = 0; i < 4; ++i) {
        imgPanBack[i]->SetPicture(backdrop);
        imgPanBack[i]->setGeometry(picPanel[i]->contentsRect());
    }

    if (mytheme == 40) {
        for (QLabel* label : findChildren<QLabel*>()) {
            if (qobject_cast<StretchImage*>(label) != nullptr) continue;  // pictures, not labels
            QPalette colours = label->palette();
            colours.setColor(QPalette::WindowText, Qt::white);
            label->setPalette(colours);
        }
    }
}

QStringList Form1::RomFileList() const {
    QDir folder(QDir::currentPath());
    folder.setNameFilters({"*.gba", "*.agb"});
    folder.setFilter(QDir::Files);  // hidden and system files left out
    // Without QDir::CaseSensitive the patterns ignore letter case, and so
    // does the order below.
    QStringList names = folder.entryList();
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

void Form1::LocaliseCaptions() {
    // A caption that starts with "[" names its text: the four characters
    // after the bracket, read as a number.
    const auto localised = [this](const QString& caption) -> std::optional<QString> {
        if (!caption.startsWith('[')) return std::nullopt;
        const auto number = ParseNumber(caption.mid(1, 4).toStdString());
        if (!number) return std::nullopt;
        const auto id = RoundToWhole<std::int32_t>(*number);
        if (!id) return std::nullopt;
        const auto text = LookupText(*id, language_);
        if (!text) return std::nullopt;
        return QString::fromStdString(*text);
    };
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (const auto text = localised(button->text())) button->setText(*text);
    }
    for (QLabel* label : findChildren<QLabel*>()) {
        if (const auto text = localised(label->text())) label->setText(*text);
    }
    for (QAction* action : mnuRMB->actions()) {
        if (const auto text = localised(action->text())) action->setText(*text);
    }
}

void Form1::NameBanks() {
    const std::span<const BankDescription> banks = BankDescriptions();
    for (int i = 0; i < cboBank->count() && i < static_cast<int>(banks.size()); ++i) {
        if (const auto text = LookupText(banks[static_cast<std::size_t>(i)].name, language_)) {
            cboBank->setItemText(i, QString::fromStdString(*text));
        }
    }
}

// --- Side bar ---------------------------------------------------------------

void Form1::LayoutPanels() {
    const int inside = picBar->contentsRect().top();
    const int left = picBar->contentsRect().left();
    int top = 0;
    for (std::size_t i = 0; i < cmdPanel.size(); ++i) {
        cmdPanel[i]->move(left, inside + top);
        top += cmdPanel[i]->height();
        if (cmdPanel[i]->property("Tag").toString() == kExpanded) {
            picPanel[i]->setVisible(true);
            picPanel[i]->move(left, inside + top);
            top += picPanel[i]->height();
        } else {
            picPanel[i]->setVisible(false);
        }
    }
    ClipPanelsToBar();
}

void Form1::ClipPanelsToBar() {
    // Nothing in the bar scrolls: what reaches below its inner edge is cut
    // off there instead of covering the border.
    const int bottom = picBar->contentsRect().bottom() + 1;
    const auto clip = [bottom](QWidget* item) {
        const int visibleHeight = std::clamp(bottom - item->y(), 0, item->height());
        if (visibleHeight >= item->height()) {
            item->clearMask();
        } else {
            item->setMask(QRegion(0, 0, item->width(), visibleHeight));
        }
    };
    for (QPushButton* header : cmdPanel) clip(header);
    for (RaisedPanel* panel : picPanel) clip(panel);
}

void Form1::PanelClicked(int index) {
    QPushButton* header = cmdPanel[static_cast<std::size_t>(index)];
    const bool opening = header->property("Tag").toString().isEmpty();
    header->setProperty("Tag", opening ? kExpanded : "");
    LayoutPanels();
    // Closing leaves the height to the user.
    if (opening) ShowWholePanel();
}

void Form1::ShowWholePanel() {
    // A panel opened below the bar's lower edge would be cut off until the
    // user drags the window taller, and the headers under it with it: grow
    // the window by just what they need, as far as the screen allows, and
    // keep its bottom on the screen.
    int lowest = 0;
    for (std::size_t i = 0; i < cmdPanel.size(); ++i) {
        lowest = std::max(lowest, cmdPanel[i]->geometry().bottom());
        if (picPanel[i]->isVisibleTo(picBar)) lowest = std::max(lowest, picPanel[i]->geometry().bottom());
    }
    const int missing = lowest - picBar->contentsRect().bottom();
    if (missing <= 0 || screen() == nullptr) return;
    const QRect available = screen()->availableGeometry();
    const QMargins frame = isVisible() ? FrameMargins() : QMargins();
    const int frameHeight = frame.top() + frame.bottom();
    const int clientHeight = std::min(height() + missing, available.height() - frameHeight);
    if (clientHeight <= height()) return;
    const int outerBottom = frameGeometry().top() + clientHeight + frameHeight;
    if (outerBottom > available.bottom() + 1) {
        move(x(), std::max(available.top(), available.bottom() + 1 - clientHeight - frameHeight));
    }
    resize(width(), clientHeight);
}

void Form1::BackgroundMouseDown(Qt::MouseButton button, QPoint position) {
    if (button != Qt::RightButton) return;
    mnuRMB->popup(imgBack->mapToGlobal(position));
}

void Form1::SetThemeClicked() {
    frmThemes dialog(*this);
    dialog.exec();
}

// --- Size rules -------------------------------------------------------------

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplySizeRules();
}

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame is known only now, or even later: count it as soon as it is.
    ApplySizeRules();
    QTimer::singleShot(0, this, [this] { ApplySizeRules(); });
}

void Form1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window manager that draws its frame after the show moves the client
    // area into it; the outer width must then be counted again.
    if (isVisible() && FrameMargins() != sizeRulesFrame_) ApplySizeRules();
}

QMargins Form1::FrameMargins() const {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

void Form1::ApplySizeRules() {
    // A minimised window keeps its layout until it is restored.
    if (isMinimized() || height() <= 0) return;

    // The outer sizes are the frame's, as the platform reports it.
    const QMargins frame = isVisible() ? FrameMargins() : QMargins();
    sizeRulesFrame_ = frame;
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    if (!applyingSizeRules_) {
        applyingSizeRules_ = true;
        const int clientWidth = kOuterWidth - frameWidth;
        const int minimumClientHeight = kMinimumOuterHeight - frameHeight;
        // Tell the window manager too, so a drag cannot even try.
        if (minimumHeight() != minimumClientHeight) setMinimumHeight(minimumClientHeight);
        if (minimumWidth() != clientWidth || maximumWidth() != clientWidth) setFixedWidth(clientWidth);
        if (height() < minimumClientHeight || width() != clientWidth) {
            resize(clientWidth, std::max(height(), minimumClientHeight));
        }
        applyingSizeRules_ = false;
    }

    const int clientHeight = height();
    Label2->move(Label2->x(), clientHeight - 24);
    picBar->resize(picBar->width(), clientHeight - 40);
    imgBack->setGeometry(0, 0, width(), clientHeight + 32);
    ClipPanelsToBar();
}

// --- Closing ----------------------------------------------------------------

void Form1::closeEvent(QCloseEvent* event) {
    // The theme is written on every close; the close is never refused. A
    // dump that is running stops after its current picture.
    closing_ = true;
    if (!started_) {
        event->accept();  // ended for want of ROM files: nothing is saved
        return;
    }
    // A blank where a minus sign would stand, as the number is always written.
    std::string written = mytheme < 0 ? "" : " ";
    written.append(std::to_string(mytheme));
    // The user's own folder may not exist yet.
    QDir().mkpath(settingsFolder_);
    WriteIniValue(kSettingsFile, kSettingsSection, kThemeKey, written, settingsFolder_);
    event->accept();
}

// --- Picture operations -----------------------------------------------------

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeyCombination combination = key->keyCombination();
        if (combination == (Qt::CTRL | Qt::Key_Z) || combination == (Qt::CTRL | Qt::Key_Y) ||
            combination == (Qt::CTRL | Qt::SHIFT | Qt::Key_Z)) {
            event->ignore();
            return true;
        }
    }
    if (watched == txtImage && event->type() == QEvent::FocusOut) {
        // Leaving the box for another control checks the number; the window
        // losing the focus to a message box or a menu does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            Run([this] { operations_->ClampPictureNumber(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The one local file a drag carries, or none.
std::optional<QFileInfo> DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return std::nullopt;
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile()) return std::nullopt;
    return file;
}

bool EndsWithAny(const QString& name, std::initializer_list<const char*> endings) {
    for (const char* ending : endings) {
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) return true;
    }
    return false;
}

}  // namespace

Form1::Dropped Form1::WhatIsDropped(const QMimeData* carried, QPoint at, bool anywhere) const {
    const std::optional<QFileInfo> file = DroppedFile(carried);
    if (!file || !isEnabled()) return Dropped::Nothing;
    if (EndsWithAny(file->fileName(), {".gba", ".agb"})) return Dropped::Rom;
    if (!EndsWithAny(file->fileName(), {".bmp", ".png"})) return Dropped::Nothing;
    // A picture only where it goes: the preview, or the Bitmap Import section.
    if (anywhere) return Dropped::Picture;
    constexpr std::size_t kImportSection = 2;
    for (const QWidget* target :
         {static_cast<const QWidget*>(Picture1), static_cast<const QWidget*>(cmdPanel[kImportSection]),
          static_cast<const QWidget*>(picPanel[kImportSection])}) {
        if (target->isVisible() && QRect(target->mapTo(this, QPoint(0, 0)), target->size()).contains(at)) {
            return Dropped::Picture;
        }
    }
    return Dropped::Nothing;
}

bool Form1::TakeDrop(const QMimeData* carried, QPoint at, bool anywhere) {
    const Dropped kind = WhatIsDropped(carried, at, anywhere);
    if (kind == Dropped::Nothing) return false;
    const QFileInfo file = *DroppedFile(carried);
    if (kind == Dropped::Picture) {
        // As a typed name: nothing is imported until Import bitmap.
        txtNewBMP->setText(QDir::current().relativeFilePath(file.absoluteFilePath()));
        constexpr int kImportSection = 2;
        if (cmdPanel[kImportSection]->property("Tag").toString() != kExpanded) PanelClicked(kImportSection);
        return true;
    }
    if (QDir(file.absolutePath()) == QDir::current()) {
        txtRom->setEditText(file.fileName());
        if (const int item = txtRom->findText(file.fileName()); item >= 0) txtRom->setCurrentIndex(item);
        Run([this] { BankClicked(); });
        return true;
    }
    const std::string question =
        Text(msg::WorkInRomFolder, language_,
             {file.fileName().toStdString(), QDir::toNativeSeparators(file.absolutePath()).toStdString()});
    if (port_->ShowMessage(question, MessageStyle::YesNo, std::string(kAppTitle)) != MessageAnswer::Yes) return true;
    WorkInFolderOf(file);
    return true;
}

void Form1::WorkInFolderOf(const QFileInfo& rom) {
    // As a start with the ROM named: its folder's ROMs, pics/ and
    // pokeroms.ini from now on.
    QDir::setCurrent(rom.absolutePath());
    database_ = LoadRomDatabase(DatabasePath(QCoreApplication::applicationDirPath().toStdString()), *port_);
    const QStringList roms = RomFileList();
    filRoms->clear();
    filRoms->addItems(roms);
    txtRom->clear();
    txtRom->addItems(roms);
    const int at = txtRom->findText(rom.fileName());
    if (at >= 0) {
        txtRom->setCurrentIndex(at);
    } else {
        txtRom->setEditText(rom.fileName());
    }
    Run([this] { BankClicked(); });
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (WhatIsDropped(event->mimeData(), event->position().toPoint()) != Dropped::Nothing) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
    // Over a place that does not take it, the cursor says so.
    if (WhatIsDropped(event->mimeData(), event->position().toPoint()) != Dropped::Nothing) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void Form1::dropEvent(QDropEvent* event) {
    if (TakeDrop(event->mimeData(), event->position().toPoint())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void Form1::BankClicked() { operations_->BankSelected(); }
void Form1::ExportClicked() { operations_->PictureExport(); }
void Form1::PreviousClicked() { operations_->ExportPrevious(); }
void Form1::NextClicked() { operations_->ExportNext(); }
void Form1::DumpClicked() { operations_->DumpBank(); }
void Form1::RepointClicked() { operations_->Repoint(); }
void Form1::UnownClicked() { operations_->UnownShortcut(); }

void Form1::FindTablesClicked() {
    // The database is read again at once, from the working folder's file
    // that now holds the section, so the ROM works without a restart.
    FindTablesAndAddSection(*port_, database_, language_, [this] {
        database_ = LoadRomDatabase(DatabasePath(QCoreApplication::applicationDirPath().toStdString()), *port_);
    });
}

void Form1::BrowseClicked() {
    // The ROM is read now and the dialog keeps nothing of it open; a refused
    // ROM or bank has had the export's message, and there is nothing to show.
    const std::optional<BankPictures> bank = operations_->ReadBankPictures();
    if (!bank) return;
    int selected = 0;
    if (const auto n = ToNumber(txtImage->text().toStdString())) {
        selected = RoundToWhole<int>(std::clamp(*n, -1.0, 1e9)).value_or(0);
    }
    frmBank dialog(*bank, cboBank->currentText(), selected, language_, this);
    // Files dropped on the browser go where they would on the window; the
    // browser then closes, as the window shows what became of them.
    dialog.takeDrop = [this, &dialog](const QMimeData* carried, bool drop) {
        if (!drop) return WhatIsDropped(carried, {}, true) != Dropped::Nothing;
        if (!TakeDrop(carried, {}, true)) return false;
        dialog.reject();
        return true;
    };
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen()) return;
    txtImage->setText(QString::number(*dialog.Chosen()));
    ExportClicked();
}

void Form1::SpeciesClicked() {
    // The number as the console's species command takes it: digits alone,
    // or a name that stands for them.
    operations_->ResolvePictureName();
    const std::string text = txtImage->text().trimmed().toStdString();
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        port_->ShowMessage(Text(msg::PictureNumberNotNumber, language_, {DisplayText(text)}),
                           MessageStyle::OkExclamation, std::string(kAppTitle));
        return;
    }
    const std::int32_t n = std::stoi(text);
    if (!operations_->RomKnown()) return;
    // A number past the Pokemon's pictures has none to show.
    std::string why;
    bool past = false;
    if (!operations_->ReadShownPicture("1", n, why, &past) && past) {
        port_->ShowMessage(why, MessageStyle::OkExclamation, std::string(kAppTitle));
        return;
    }
    frmSpecies dialog(*operations_, *port_, language_, n, chooseSpeciesFolder, this);
    // As after an import: the preview and the boxes show what the ROM holds
    // now, when they show one of the Pokemon's banks.
    connect(&dialog, &frmSpecies::Imported, this, [this] {
        if (const int bank = cboBank->currentIndex(); bank == 1 || bank == 3 || bank == 4 || bank == 5) {
            operations_->PictureExport();
        }
    });
    // The number box follows the window's steps, as the arrows step it.
    connect(&dialog, &frmSpecies::Stepped, this, [this](std::int32_t number) {
        txtImage->setText(QString::number(number));
        if (const int bank = cboBank->currentIndex(); bank == 1 || bank >= 3) operations_->PictureExport();
    });
    dialog.exec();
}

void Form1::ImportClicked() {
    // The boxes and the preview then show what the ROM holds now; a refusal
    // has said why and changed nothing, so nothing is exported.
    if (operations_->ImportBitmap()) operations_->PictureExport();
}

void Form1::ImportBankClicked() {
    // The folder a dump writes into; the preview then shows the picture of
    // the number box as the ROM holds it now.
    if (operations_->ImportBank("pics")) operations_->PictureExport();
}

void Form1::UndoClicked() {
    // As after an import: the preview shows what the ROM holds now.
    if (history_->Undo().status == HistoryStep::Status::Done) operations_->PictureExport();
}

void Form1::RedoClicked() {
    if (history_->Redo().status == HistoryStep::Status::Done) operations_->PictureExport();
}

void Form1::SetControlsEnabled(bool enabled) {
    for (QWidget* control : controls_) control->setEnabled(enabled);
    mnuRMBColors->setEnabled(enabled);
    if (enabled) EnableColours();
}

namespace {

// A bank whose pictures have a palette of their own, or one of the shared
// palettes of icons, has colours to edit; footprints and overworld sprites
// (whose palettes go with their tags) have none here.
bool HasEditableColours(int bank) {
    const BankDescription* description = DescribeBank(std::to_string(bank));
    return description != nullptr &&
           (description->colours == ColourSource::OwnPalette || description->colours == ColourSource::SharedPalette);
}

}  // namespace

void Form1::EnableColours() { cmdColours->setEnabled(HasEditableColours(cboBank->currentIndex())); }

void Form1::ColoursClicked() {
    const int bank = cboBank->currentIndex();
    if (!HasEditableColours(bank)) return;
    // The number as the export reads it, kept inside the bank.
    const std::optional<double> n = ToNumber(txtImage->text().toStdString());
    const std::optional<int> whole = n ? RoundToWhole<int>(*n) : std::nullopt;
    if (!operations_->RomKnown()) return;
    std::string why;
    if (!whole || !operations_->ReadShownPicture(std::to_string(bank), *whole, why)) {
        port_->ShowMessage(
            why.empty() ? Text(msg::PictureNumberNotNumber, language_, {DisplayText(txtImage->text().toStdString())})
                        : why,
            MessageStyle::OkExclamation, std::string(kAppTitle));
        return;
    }
    frmPalette dialog(*operations_, *port_, language_, std::to_string(bank), *whole, this);
    connect(&dialog, &frmPalette::Applied, this, [this] { operations_->PictureExport(); });
    dialog.exec();
}

QLineEdit* Form1::LineEdit(Box box) const {
    switch (box) {
        case Box::Bank: return txtBank;
        case Box::Image: return txtImage;
        case Box::Bmp: return txtBMP;
        case Box::Gfx: return txtGFX;
        case Box::NewGfx: return txtNewGFX;
        case Box::NewBmp: return txtNewBMP;
        case Box::Pal: return txtPAL;
        case Box::Unown: return txtUnown;
        case Box::Rom: break;  // a combo box, read on its own
    }
    return nullptr;
}

}  // namespace pelloran
