// The species window as a place to work: the Pokemon's two palettes edited
// where its pictures show them, and steps to the Pokemon before and after.

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <cstdint>
#include <vector>

#include "app/frmSpecies.h"
#include "banks/palette_operations.h"
#include "common/text.h"

namespace pelloran {

// Builds the two colour rows and the buttons beneath them, and carries out what the buttons ask.
// The rows hold a working copy: an edit only redraws the pictures, and the colours in front_ and
// back_ stay the measure of what was changed. Apply writes the palettes that differ, draws anew
// and emits Imported; Revert only draws anew. Stepping and closing both pass through
// MayLeaveColours first, told by ColoursEdited whether something would be lost. These controls
// must exist before the other methods run, as those read the rows without a null check.
void frmSpecies::AddColourControls(QLayout* layout) {
    const auto text = [this](int id) { return QString::fromStdString(Text(id, language_)); };
    auto* rows = new QGridLayout;
    const auto row = [&](PaletteRow*& palette, const char* name, const char* labelName, int id, int at) {
        auto* label = new QLabel(text(id), this);
        label->setObjectName(labelName);
        palette = new PaletteRow(name, port_, language_, this);
        rows->addWidget(label, at, 0);
        rows->addWidget(palette, at, 1, Qt::AlignLeft);
        connect(palette, &PaletteRow::Edited, this, [this] { DrawPictures(); });
    };
    row(palNormal, "palNormal", "lblColoursNormal", msg::NormalColoursLabel, 0);
    row(palShiny, "palShiny", "lblColoursShiny", msg::ShinyColoursLabel, 1);

    const auto button = [&](QPushButton*& control, const char* name, const QString& caption) {
        control = new QPushButton(caption, this);
        control->setObjectName(name);
        control->setAutoDefault(false);
    };
    button(cmdSpeciesPrev, "cmdSpeciesPrev", QString::fromUtf8("\u25C0"));
    button(cmdSpeciesNext, "cmdSpeciesNext", QString::fromUtf8("\u25B6"));
    button(cmdShinyFromNormal, "cmdShinyFromNormal", text(msg::ShinyFromNormalButton));
    button(cmdColoursApply, "cmdColoursApply", text(msg::ColoursApplyButton));
    button(cmdColoursRevert, "cmdColoursRevert", text(msg::ColoursRevertButton));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* control : {cmdSpeciesPrev, cmdSpeciesNext}) {
        control->setFixedWidth(32);
        buttons->addWidget(control);
    }
    buttons->addStretch(1);
    for (QPushButton* control : {cmdShinyFromNormal, cmdColoursApply, cmdColoursRevert}) buttons->addWidget(control);
    rows->addLayout(buttons, 2, 0, 1, 2);
    static_cast<QBoxLayout*>(layout)->addLayout(rows);

    connect(cmdShinyFromNormal, &QPushButton::clicked, this, [this] {
        palShiny->SetColours(palNormal->Colours());
        DrawPictures();
    });
    connect(cmdColoursApply, &QPushButton::clicked, this, [this] { ApplyColours(); });
    connect(cmdColoursRevert, &QPushButton::clicked, this, [this] { Draw(); });
    connect(cmdSpeciesPrev, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(cmdSpeciesNext, &QPushButton::clicked, this, [this] { Step(1); });
}

// A row counts only when its picture was read: without front_ or back_ there are no colours to
// compare with, so that palette is never reported as edited.
bool frmSpecies::ColoursEdited() const {
    return (front_ && palNormal->Colours() != front_->colours) || (back_ && palShiny->Colours() != back_->colours);
}

void frmSpecies::ApplyColours() {
    // Both palettes, as one change that one undo takes back.
    std::vector<PaletteChange> changes;
    std::string names;
    if (front_ && palNormal->Colours() != front_->colours) {
        changes.push_back({"1", number_, palNormal->Colours()});
        names = "normal";
    }
    if (back_ && palShiny->Colours() != back_->colours) {
        changes.push_back({"3", number_, palShiny->Colours()});
        names += names.empty() ? "shiny" : ", shiny";
    }
    // With nothing changed there is no write, no undo step and no Imported.
    if (changes.empty()) return;
    // For number 25 with both palettes changed the description is "colours 25 (normal, shiny)". A
    // failed write returns before Draw, so the edited colours stay in the rows.
    if (!WritePalettes(operations_, changes, "colours " + std::to_string(number_) + " (" + names + ")")) return;
    Draw();
    emit Imported();
}

void frmSpecies::Step(int by) {
    // Reckoned in 64 bits, so that a step up from INT32_MAX is refused instead of overflowing; a
    // step down from 0 gives -1 and is refused too.
    const std::int64_t next = std::int64_t{number_} + by;
    if (next < 0 || next > INT32_MAX) return;
    // Only to a Pokemon the bank has.
    std::string why;
    bool past = false;
    // Only a number past the bank stops the step. A picture that cannot be read for another reason
    // is still stepped to.
    if (!operations_.ReadShownPicture("1", static_cast<std::int32_t>(next), why, &past) && past) return;
    // Asked after the checks above, so a step that cannot happen raises no question, and before
    // number_ changes, so a refusal leaves everything as it was.
    if (!MayLeaveColours(port_, language_, ColoursEdited())) return;
    number_ = static_cast<std::int32_t>(next);
    ShowTitle();
    Draw();
    emit Stepped(number_);
}

// Qt sends both Escape and the closing of a dialog's window through reject, so this one check
// covers both.
void frmSpecies::reject() {
    if (MayLeaveColours(port_, language_, ColoursEdited())) QDialog::reject();
}

}  // namespace pelloran
