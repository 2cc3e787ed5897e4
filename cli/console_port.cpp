#include "cli/console_port.h"

#include <algorithm>
#include <iterator>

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
    // There is no preview on a console. The bytes are the ones just encoded
    // and written, so decoding them again would tell nothing more than that
    // they are a bitmap (or a PNG, for a ".png" name) at all.
    constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (IsPngName(path)) {
        return file.size() > sizeof kPngSignature &&
               std::equal(std::begin(kPngSignature), std::end(kPngSignature), file.begin());
    }
    return file.size() > kBmpHeaderSize && file[0] == 'B' && file[1] == 'M';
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
