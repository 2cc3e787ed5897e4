#include "cli/console_port.h"

#include "codec/bitmap.h"
#include "codec/image_file.h"

namespace pelloran {

volatile std::sig_atomic_t ConsolePort::interrupted = 0;

ConsolePort::ConsolePort(std::ostream& err, bool progress) : err_(err), progress_(progress) {}

std::string ConsolePort::Text(Box box) const {
    const auto found = boxes_.find(box);
    return found == boxes_.end() ? std::string() : found->second;
}

void ConsolePort::SetText(Box box, const std::string& text) {
    boxes_[box] = text;
    set_.insert(box);
}

bool ConsolePort::LoadPreview(const std::string& path, std::span<const std::uint8_t> file) {
    // There is no preview on a console; checking that the bytes written read
    // as a bitmap (or a PNG, for a ".png" name) is what loading them would tell.
    return IsPngName(path) ? DecodeImage(file).has_value() : DecodeBmp(file).has_value();
}

void ConsolePort::ProcessEvents() {
    if (!progress_) return;
    err_ << '\r' << Text(Box::Bmp) << "\x1b[K" << std::flush;
    progressShown_ = true;
}

bool ConsolePort::Closing() const { return interrupted != 0; }

void ConsolePort::FinishProgress() {
    if (progressShown_) err_ << '\n';
    progressShown_ = false;
}

MessageAnswer ConsolePort::ShowMessage(const std::string& text, MessageStyle style, const std::string&) {
    FinishProgress();
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        plain.push_back(text[i]);
    }
    err_ << plain << '\n' << std::flush;
    return style == MessageStyle::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

}  // namespace pelloran
