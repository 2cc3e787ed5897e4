#pragma once
// The bank browser: every picture of the current bank as a thumbnail, to
// find a picture by sight and export it.

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <optional>

#include "banks/bank_pictures.h"
#include "common/strings.h"

namespace pelloran {

class frmBank : public QDialog {
    Q_OBJECT
public:
    // selected: the picture selected at the start (kept inside the bank).
    frmBank(const BankPictures& bank, const QString& bankName, int selected, Language language,
            QWidget* parent = nullptr);

    // The picture chosen with Enter or a double click; empty after Escape.
    std::optional<int> Chosen() const { return chosen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(int number);
    void TypeDigit(QChar digit);

    QListWidget* lstBank = nullptr;
    QLabel* lblHint = nullptr;
    QString typed_;
    QElapsedTimer sinceTyped_;
    std::optional<int> chosen_;
};

}  // namespace pelloran
