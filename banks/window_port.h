#pragma once
// What the picture operations need from the main window. The Qt window, the
// console program and the tests each implement it, so all of them run the
// very same operations.

#include <cstdint>
#include <span>
#include <string>

#include "common/messages.h"

namespace pelloran {

// The text boxes the operations read and write.
enum class Box {
    Rom,     // txtRom: ROM file name
    Bank,    // txtBank: hidden, the bank index as text
    Image,   // txtImage: picture number
    Bmp,     // txtBMP: name of the BMP file to write
    Gfx,     // txtGFX: picture offset
    NewGfx,  // txtNewGFX: picture offset, in the bitmap-import panel
    Pal,     // txtPAL: palette offset
    Unown,   // txtUnown: one character
    NewBmp,  // txtNewBMP: the image file to import, in the bitmap-import panel
};

class WindowPort : public MessageSink {
public:
    // Texts are UTF-8.
    virtual std::string Text(Box box) const = 0;
    virtual void SetText(Box box, const std::string& text) = 0;

    // The selected index of the bank list (cboBank).
    virtual int SelectedBank() const = 0;
    // Moves the bank list's selection without running any handler; the
    // operations run the bank handler themselves when they select a bank.
    virtual void SelectBank(int index) = 0;

    // Shows the picture file just written at path, whose bytes are file, in
    // the preview; false when it cannot be loaded. The bytes are handed over
    // so that nothing reads the file back.
    virtual bool LoadPreview(const std::string& path, std::span<const std::uint8_t> file) = 0;
    // The part of the next picture the preview shows: its first frame of
    // width x height pixels (a strip of frames side by side), or with 0 the
    // top square as wide as the picture (frames one above the other).
    virtual void SetPreviewFrame(int /*width*/, int /*height*/) {}

    virtual void SetBusyPointer(bool busy) = 0;
    // Every control of the main window, visible or not.
    virtual void SetControlsEnabled(bool enabled) = 0;
    // Lets the window handle the events that are waiting (repaint, moves).
    virtual void ProcessEvents() = 0;
    // True once the user has asked to close the window.
    virtual bool Closing() const = 0;
};

}  // namespace pelloran
