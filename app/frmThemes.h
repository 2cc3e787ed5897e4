#pragma once
// The theme dialog: a list of the five themes, OK and Cancel. A new choice
// shows after the next start.

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

namespace pelloran {

class Form1;

class frmThemes : public QDialog {
    Q_OBJECT
public:
    explicit frmThemes(Form1& owner);

private:
    void OkClicked();

    Form1& owner_;
    QListWidget* lstTheme = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;
};

}  // namespace pelloran
