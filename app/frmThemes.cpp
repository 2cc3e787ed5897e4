/*
 * Lets the user pick a theme and stores it in the owner's mytheme as ten times its place in the
 * list, counted from one. The constructor turns that number into a row and OkClicked turns the row
 * back into a number, so both depend on the order of kThemeNames. Cancel leaves mytheme as it was.
 */
#include "app/frmThemes.h"

#include <cmath>

#include "app/Form1.h"
#include "common/strings.h"

namespace pelloran {
namespace {

// In the order of the theme numbers 10, 20, 30, 40, 50.
constexpr const char* kThemeNames[] = {"Blue Wash", "Neko Mania", "'95 Sucks", "Bloody Garnet", "Chii"};

}  // namespace

frmThemes::frmThemes(Form1& owner) : QDialog(&owner), owner_(owner) {
    setObjectName("frmThemes");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(209, 161);
    setFont(owner.font());

    lstTheme = new QListWidget(this);
    lstTheme->setObjectName("lstTheme");
    lstTheme->setGeometry(8, 8, 193, 108);
    for (const char* name : kThemeNames) lstTheme->addItem(name);

    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setGeometry(8, 128, 73, 25);
    cmdOK = new QPushButton("&OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(128, 128, 73, 25);
    cmdOK->setDefault(true);  // Enter; Esc rejects, which is Cancel
    cmdOK->setAutoDefault(true);
    cmdCancel->setAutoDefault(false);

    // The entry of the current theme: 10-19 the first, and so on; numbers
    // with no entry select none.
    const int entry = static_cast<int>(std::floor(owner_.mytheme / 10.0)) - 1;
    // 25 gives 2 - 1, row 1; 0 gives -1 and 60 gives 5, past the last row, so both select nothing.
    lstTheme->setCurrentRow(entry >= 0 && entry < lstTheme->count() ? entry : -1);

    const Language language = owner_.UserLanguage();
    // The dialog's own texts fall back to English when the lookup finds none for the language.
    setWindowTitle(QString::fromStdString(LookupText(msg::ThemeDialogTitle, language).value_or("Select theme")));
    cmdCancel->setText(QString::fromStdString(LookupText(msg::ThemeCancel, language).value_or("&Cancel")));
    cmdOK->setText(QString::fromStdString(LookupText(msg::ThemeOk, language).value_or("&OK")));

    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOK, &QPushButton::clicked, this, [this] { OkClicked(); });
}

void frmThemes::OkClicked() {
    const QList<QListWidgetItem*> selected = lstTheme->selectedItems();
    const int index = selected.isEmpty() ? -1 : lstTheme->row(selected.first());
    // Row 2 gives 30; with no selection, -1 gives 0, the number for no listed theme.
    const auto chosen = static_cast<std::int16_t>((index + 1) * 10);
    // Must be compared before mytheme is overwritten below, or the restart message would never
    // appear.
    if (chosen != owner_.mytheme) {
        owner_.Port().ShowMessage(Text(msg::ThemeRestart, owner_.UserLanguage(), {kAppTitle}), MessageStyle::Ok,
                                  std::string(kAppTitle));
    }
    owner_.mytheme = chosen;
    accept();
}

}  // namespace pelloran
