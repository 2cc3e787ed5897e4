#pragma once
// The bank browser: every picture of the current bank as a thumbnail, to
// find a picture by sight and export it.

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <functional>
#include <optional>

#include "banks/pictures/bank_pictures.h"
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

    // Files dragged over the browser: whether they are taken (drop false),
    // or taking them (drop true). None are taken when it is not set.
    std::function<bool(const QMimeData* data, bool drop)> takeDrop;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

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
