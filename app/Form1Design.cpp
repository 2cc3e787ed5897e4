// The main window's controls as they stand at design: kind, parent, position
// and size in pixels, caption and state. Captions in square brackets are
// replaced by the string table at start-up.

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include "app/Form1.h"
#include "app/PreviewBox.h"
#include "app/RaisedPanel.h"
#include "app/StretchImage.h"

namespace pelloran {
namespace {

// Builds the main window's controls from a table of design measures. CreateControls makes the
// backdrop, the bar, the hint label and the four headers with their panels one by one, then turns
// each row of kControls into a widget inside one of the panels and fills the form's member
// pointers by looking the widgets up by name. The window font is set first, since children inherit
// it and the hint label is measured with it. The backdrops are lowered at the end, under the
// controls that sit on them.
constexpr int kClientWidth = 241;
constexpr int kClientHeight = 402;
// The bar keeps 8 pixels free on both sides: 8 + 225 + 8 = 241, the client width.
constexpr int kBarLeft = 8, kBarTop = 8, kBarWidth = 225, kBarHeight = 361;
constexpr int kBarBorder = 2;
constexpr int kHeaderWidth = 221, kHeaderHeight = 25;
constexpr int kPanelWidth = 220;
// Indexed like the captions and start states below and like Design::panel, so a change of order
// must reach all of them. A height must clear the panel's last row: in panel 1 the button ends at
// 56 + 25 = 81, and 8 pixels of margin make 89.
constexpr std::array<int, 4> kPanelHeights = {169, 89, 153, 137};
constexpr std::array<const char*, 4> kHeaderCaptions = {
    "[1] General", "[2] Pointer Management", "[3] Bitmap Import", "[4] Miscellaneous"};
constexpr std::array<bool, 4> kExpandedAtStart = {true, true, false, false};

enum class Kind { Label, Text, Button, Combo, EditableCombo, FileList, Preview };

// The rows are filled by position, so a new field belongs at the end with a default, or the values
// of the existing rows shift.
struct Design {
    const char* name;
    Kind kind;
    // Index into picPanel, 0 to 3; x and y count from that panel's corner.
    int panel;
    int x, y, width, height;
    // Shown by labels, text boxes and buttons. A file list takes it as its tooltip, and the combo
    // boxes and the preview ignore it.
    const char* caption;
    bool enabled = true;
    bool visible = true;
};

// Rows of each panel from an 8-pixel margin.
const Design kControls[] = {
    {"Label6", Kind::Label, 0, 8, 12, 57, 14, "[10] ROM"},
    {"txtRom", Kind::EditableCombo, 0, 67, 8, 145, 21, ""},
    {"filRoms", Kind::FileList, 0, 8, 8, 57, 21, "*.gba;*.agb", true, false},
    {"Label5", Kind::Label, 0, 8, 40, 57, 14, "[11] Image"},
    {"cboBank", Kind::Combo, 0, 67, 36, 97, 21, ""},
    {"txtBank", Kind::Text, 0, 8, 36, 25, 21, "0", true, false},
    {"txtImage", Kind::Text, 0, 168, 36, 44, 21, "0"},
    {"cmdExpPrev", Kind::Button, 0, 8, 64, 25, 25, "3"},
    {"cmdExport", Kind::Button, 0, 33, 64, 82, 25, "[12] Export"},
    {"cmdExpNext", Kind::Button, 0, 115, 64, 25, 25, "4"},
    {"Picture1", Kind::Preview, 0, 144, 64, 68, 68, ""},
    {"txtBMP", Kind::Text, 0, 8, 96, 132, 21, "poke.bmp"},
    {"cmdDumpAll", Kind::Button, 0, 8, 128, 132, 25, "[13] Dump GFX Bank"},
    {"Label7", Kind::Label, 1, 8, 12, 70, 14, "[20] GFX"},
    {"txtGFX", Kind::Text, 1, 80, 8, 132, 21, ""},
    {"Label8", Kind::Label, 1, 8, 36, 70, 14, "[21] PAL"},
    {"txtPAL", Kind::Text, 1, 80, 32, 132, 21, ""},
    {"cmdRepoint", Kind::Button, 1, 8, 56, 204, 25, "[22] Apply Pointer Changes"},
    {"Label9", Kind::Label, 2, 8, 12, 70, 14, "[30] File name"},
    {"txtNewBMP", Kind::Text, 2, 80, 8, 132, 21, ""},
    {"Label10", Kind::Label, 2, 8, 36, 70, 14, "[31] GFX location"},
    {"txtNewGFX", Kind::Text, 2, 80, 32, 132, 21, ""},
    {"cmdImport", Kind::Button, 2, 8, 56, 204, 25, "[32] Import bitmap"},
    {"cmdImportBank", Kind::Button, 2, 8, 88, 204, 25, "[33] Import GFX Bank"},
    {"cmdUndo", Kind::Button, 2, 8, 120, 100, 25, "[230] Undo"},
    {"cmdRedo", Kind::Button, 2, 112, 120, 100, 25, "[231] Redo"},
    {"txtUnown", Kind::Text, 3, 8, 8, 33, 25, "A"},
    {"cmdUnown", Kind::Button, 3, 45, 8, 167, 25, "[40] ASCII to Unown"},
    {"cmdFindTables", Kind::Button, 3, 8, 40, 204, 25, "[41] Find tables"},
    {"cmdBrowse", Kind::Button, 3, 8, 72, 204, 25, "[42] Browse bank..."},
    {"cmdSpecies", Kind::Button, 3, 8, 104, 100, 25, "[257] Species..."},
    {"cmdColours", Kind::Button, 3, 112, 104, 100, 25, "[483] Colours..."},
};

// The design texts of the bank list, kept when the string table lacks one.
constexpr std::array<const char*, 7> kBankDesignNames = {"Trainers", "Pokémon",    "Trainer backs", "Pokémon backs",
                                                         "Icons",    "Footprints", "Overworlds"};

QFont DesignFont() {
    // The design font where the system has it, else the platform's own family
    // at the same size.
    QFont font = QGuiApplication::font();
    if (QFontDatabase::families().contains("Tahoma")) font.setFamily("Tahoma");
    // 8.25 points are 11 pixels at 96 dots per inch: 8.25 * 96 / 72.
    font.setPointSizeF(8.25);
    return font;
}

// A one-line label shows its whole text: in a font wider than the design's,
// the text gets smaller rather than cut off.
void FitTextInWidth(QLabel* label) {
    // From 8.25 points, nine steps of 0.25 reach this floor; a text still too wide there stays cut
    // off. The label needs its text, font and size before the call, since the loop measures all
    // three.
    constexpr double kSmallestPoints = 6.0;
    QFont font = label->font();
    while (QFontMetrics(font).horizontalAdvance(label->text()) > label->contentsRect().width() &&
           font.pointSizeF() - 0.25 >= kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    if (font != label->font()) label->setFont(font);
}

// The arrow buttons show a symbol-font glyph at design; without that font,
// plain triangles say the same.
void SetArrowCaption(QPushButton* button, const char* symbolFontGlyph, const QString& triangle) {
    // The digit passed in is an arrow only in Marlett; in another font the button would read 3 or
    // 4, hence the second text.
    if (QFontDatabase::families().contains("Marlett")) {
        QFont font("Marlett");
        font.setPointSize(12);
        button->setFont(font);
        button->setText(symbolFontGlyph);
    } else {
        QFont font = button->font();
        font.setPointSize(9);
        button->setFont(font);
        button->setText(triangle);
    }
}

}  // namespace

// Runs once, on a form whose language_ is already set, because the hint text is fetched in that
// language. Each widget gets a parent, so Qt deletes them all with the form.
void Form1::CreateControls() {
    setObjectName("Form1");
    setWindowTitle("Pelloran");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(DesignFont());
    resize(kClientWidth, kClientHeight);

    imgBack = new StretchImage(this);
    imgBack->setObjectName("imgBack");
    imgBack->setGeometry(0, 0, kClientWidth, kClientHeight);
    controls_.push_back(imgBack);

    picBar = new QFrame(this);
    picBar->setObjectName("picBar");
    picBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picBar->setLineWidth(kBarBorder);
    picBar->setGeometry(kBarLeft, kBarTop, kBarWidth, kBarHeight);
    // A plain child widget paints no background of its own, and imgBack would show through the
    // bar. The fill uses the Window colour, which is why the next lines put the Dark one in its
    // place.
    picBar->setAutoFillBackground(true);
    {
        QPalette colours = picBar->palette();
        colours.setColor(QPalette::Window, colours.color(QPalette::Dark));
        picBar->setPalette(colours);
    }
    controls_.push_back(picBar);

    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setText(QString("Pelloran %1 \u00b7 %2")
                        .arg(PELLORAN_VERSION, QString::fromStdString(Text(msg::ThemeHint, language_))));
    Label2->setGeometry(8, kClientHeight - 24, kBarWidth, 16);
    FitTextInWidth(Label2);
    controls_.push_back(Label2);

    for (int i = 0; i < 4; ++i) {
        const auto k = static_cast<std::size_t>(i);
        cmdPanel[k] = new QPushButton(kHeaderCaptions[k], picBar);
        cmdPanel[k]->setObjectName(QString("cmdPanel%1").arg(i));
        // Headers and panels all get the same corner: this loop settles their sizes, not how they
        // stack.
        cmdPanel[k]->setGeometry(kBarBorder, kBarBorder, kHeaderWidth, kHeaderHeight);
        cmdPanel[k]->setProperty("Tag", kExpandedAtStart[k] ? kExpanded : "");
        controls_.push_back(cmdPanel[k]);

        picPanel[k] = new RaisedPanel(i, picBar);
        picPanel[k]->setObjectName(QString("picPanel%1").arg(i));
        picPanel[k]->setGeometry(kBarBorder, kBarBorder, kPanelWidth, kPanelHeights[k]);
        controls_.push_back(picPanel[k]);

        imgPanBack[k] = new StretchImage(picPanel[k]);
        imgPanBack[k]->setObjectName(QString("imgPanBack%1").arg(i));
        imgPanBack[k]->setGeometry(0, 0, kPanelWidth, kPanelHeights[k]);
        controls_.push_back(imgPanBack[k]);
    }

    for (const Design& design : kControls) {
        QWidget* parent = picPanel[static_cast<std::size_t>(design.panel)];
        QWidget* control = nullptr;
        // A new Kind needs a case here: without one, control stays null and the calls after the
        // switch use it.
        switch (design.kind) {
            case Kind::Label: {
                auto* label = new QLabel(design.caption, parent);
                control = label;
                break;
            }
            case Kind::Text: {
                auto* text = new QLineEdit(design.caption, parent);
                control = text;
                break;
            }
            case Kind::Button:
                control = new QPushButton(design.caption, parent);
                break;
            case Kind::Combo:
                control = new QComboBox(parent);
                break;
            case Kind::EditableCombo: {
                auto* combo = new QComboBox(parent);
                combo->setEditable(true);
                // Enter in the box would otherwise add the typed text to the list.
                combo->setInsertPolicy(QComboBox::NoInsert);
                control = combo;
                break;
            }
            case Kind::FileList:
                control = new QListWidget(parent);
                control->setToolTip(design.caption);  // the pattern it lists
                break;
            case Kind::Preview:
                control = new PreviewBox(parent);
                break;
        }
        control->setObjectName(design.name);
        control->setGeometry(design.x, design.y, design.width, design.height);
        control->setEnabled(design.enabled);
        // The panels aren't shown yet, so true only lets a control appear with its panel, while
        // false keeps it hidden until it is shown explicitly.
        control->setVisible(design.visible);
        controls_.push_back(control);
    }

    // T comes from the member's own type, and findChild wants both name and type to match, so a
    // row's name and Kind, its member and its find line must change together. The assertion stops
    // a mismatch in debug builds only.
    const auto find = [this]<typename T>(T*& pointer, const char* name) {
        pointer = findChild<T*>(name);
        Q_ASSERT(pointer != nullptr);
    };
    find(Label5, "Label5");
    find(Label6, "Label6");
    find(Label7, "Label7");
    find(Label8, "Label8");
    find(Label9, "Label9");
    find(Label10, "Label10");
    find(txtRom, "txtRom");
    find(filRoms, "filRoms");
    find(cboBank, "cboBank");
    find(txtBank, "txtBank");
    find(txtImage, "txtImage");
    find(cmdExpPrev, "cmdExpPrev");
    find(cmdExport, "cmdExport");
    find(cmdExpNext, "cmdExpNext");
    find(Picture1, "Picture1");
    find(txtBMP, "txtBMP");
    find(cmdDumpAll, "cmdDumpAll");
    find(txtGFX, "txtGFX");
    find(txtPAL, "txtPAL");
    find(cmdRepoint, "cmdRepoint");
    find(txtNewBMP, "txtNewBMP");
    find(txtNewGFX, "txtNewGFX");
    find(cmdImport, "cmdImport");
    find(cmdImportBank, "cmdImportBank");
    find(cmdUndo, "cmdUndo");
    find(cmdRedo, "cmdRedo");
    find(txtUnown, "txtUnown");
    find(cmdUnown, "cmdUnown");
    find(cmdFindTables, "cmdFindTables");
    find(cmdBrowse, "cmdBrowse");
    find(cmdSpecies, "cmdSpecies");
    find(cmdColours, "cmdColours");

    // The order is the bank number: QtWindowPort::SelectedBank returns the list's index, so
    // Trainers is 0 and Overworlds 6. Adding the first entry moves the index from -1 to 0, which
    // sends the change signal.
    for (const char* name : kBankDesignNames) cboBank->addItem(QString::fromUtf8(name));
    SetArrowCaption(cmdExpPrev, "3", QString::fromUtf8("\u25C0"));
    SetArrowCaption(cmdExpNext, "4", QString::fromUtf8("\u25B6"));
    txtUnown->setAlignment(Qt::AlignCenter);
    txtUnown->setMaxLength(1);

    // Labels in the panels let the backdrop show through; the backdrop is
    // each panel's lowest control.
    for (StretchImage* backdrop : imgPanBack) backdrop->lower();
    imgBack->lower();

    // Owned by the form like the widgets, but kept out of controls_.
    mnuRMB = new QMenu("rmb", this);
    mnuRMB->setObjectName("mnuRMB");
    mnuRMBColors = mnuRMB->addAction("&Set theme...");
    mnuRMBColors->setObjectName("mnuRMBColors");
}

}  // namespace pelloran
