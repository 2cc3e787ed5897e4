#pragma once
// Colours edited where the user sees them: a palette as a row of 16
// swatches, and the window that edits the palette of the picture in the
// main window's boxes, its preview drawn again with every change.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "banks/picture_operations.h"
#include "banks/window_port.h"
#include "common/strings.h"

namespace pelloran {

using PaletteColours16 = std::array<std::uint16_t, 16>;

// A GBA colour as the export writes it (channels 0, 8, ..., 248).
QRgb ShownRgb(std::uint16_t colour);

// A palette as 16 swatches, index 0 marked as the background. A click on a
// swatch opens a colour dialog (dlgColour) on its colour; the colour chosen
// is taken to 15 bits at once. A palette file (.pal) dropped on the row
// replaces its colours (a file of fewer keeps the rest). Either is only
// shown until the owner writes it.
class PaletteRow : public QWidget {
    Q_OBJECT
public:
    PaletteRow(const QString& name, WindowPort& port, Language language, QWidget* parent = nullptr);

    const PaletteColours16& Colours() const { return colours_; }
    void SetColours(const PaletteColours16& colours);

signals:
    // A colour chosen or a palette file dropped.
    void Edited();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Choose(std::size_t k);
    void Paint();

    std::array<QToolButton*, 16> swatches_{};
    PaletteColours16 colours_{};
    WindowPort& port_;
    Language language_;
};

// Whether colours not written yet may be left so: asks when edited.
bool MayLeaveColours(WindowPort& port, Language language, bool edited);

// The Colours window of one picture: its palette (palColours; for an icon
// the icon palette it shares with others), its preview (picColoursPreview)
// in the colours shown, Apply (cmdColoursApply) writing them as one change of
// the ROM and Revert (cmdColoursRevert) taking back what the ROM holds.
class frmPalette : public QDialog {
    Q_OBJECT
public:
    // bank: "0" to "4"; number: the picture, read from the ROM of the port's ROM box.
    frmPalette(PictureOperations& operations, WindowPort& port, Language language, std::string bank,
               std::int32_t number, QWidget* parent = nullptr);

    // Closing with colours not written asks first.
    void reject() override;

signals:
    // Apply wrote the colours: the main window shows what the ROM holds now.
    void Applied();

private:
    void Apply();
    void Revert();
    void DrawPreview();

    PaletteRow* palColours = nullptr;
    QLabel* picColoursPreview = nullptr;
    QPushButton* cmdColoursApply = nullptr;
    QPushButton* cmdColoursRevert = nullptr;

    PictureOperations& operations_;
    WindowPort& port_;
    Language language_;
    std::string bank_;
    std::int32_t number_;
    std::optional<ShownPicture> picture_;
    PaletteColours16 written_{};  // what the ROM holds
};

}  // namespace pelloran
