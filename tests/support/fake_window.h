/*
 * Stands in for the window in tests: it answers from public fields that a test sets beforehand and
 * leaves traces of the calls in fields that the test reads afterwards. Bank choices, pointer and
 * control changes and messages share one event list, so their order can be compared; box texts,
 * previews and frame sizes stay out of it. ProcessEvents only counts, and that count drives
 * Closing.
 */
#pragma once
// A window port that records everything the operations do to the window.

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "banks/window_port.h"
#include "codec/bitmap.h"
#include "codec/image_file.h"

namespace pelloran::testing {

struct ShownMessage {
    std::string text;
    MessageStyle style;
    std::string title;
};

class FakeWindow : public WindowPort {
public:
    FakeWindow() {
        boxes[Box::Image] = "0";
        boxes[Box::Bmp] = "poke.bmp";
        boxes[Box::Unown] = "A";
        boxes[Box::Bank] = "1";
    }

    // A box that was never filled reads as an empty string, and looking it up doesn't add it to
    // the map.
    std::string Text(Box box) const override {
        const auto found = boxes.find(box);
        return found == boxes.end() ? std::string() : found->second;
    }
    void SetText(Box box, const std::string& text) override { boxes[box] = text; }
    int SelectedBank() const override { return bank; }
    void SelectBank(int index) override {
        bank = index;
        events.push_back("select " + std::to_string(index));
    }
    // The path is noted even when the preview then fails. With previewWorks set, the bytes must
    // still decode in the format chosen by the name.
    bool LoadPreview(const std::string& path, std::span<const std::uint8_t> file) override {
        previews.push_back(path);
        return previewWorks && (IsPngName(path) ? DecodeImage(file).has_value() : DecodeBmp(file).has_value());
    }
    void SetPreviewFrame(int width, int height) override { previewFrame = {width, height}; }
    void SetBusyPointer(bool busy) override { events.push_back(busy ? "busy" : "default pointer"); }
    void SetControlsEnabled(bool enabled) override { events.push_back(enabled ? "enable" : "disable"); }
    void ProcessEvents() override { ++processed; }
    // With closeAfterEvents at 2 this is false until the second ProcessEvents and stays true from
    // then on; 0 keeps the window open.
    bool Closing() const override { return closeAfterEvents > 0 && processed >= closeAfterEvents; }
    MessageAnswer ShowMessage(const std::string& text, MessageStyle style, const std::string& title) override {
        messages.push_back({text, style, title});
        events.push_back("message");
        if (style != MessageStyle::YesNo) return MessageAnswer::Ok;
        return answerYes ? MessageAnswer::Yes : MessageAnswer::No;
    }

    // Message texts only, for short comparisons.
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages) texts.push_back(m.text);
        return texts;
    }

    std::map<Box, std::string> boxes;
    int bank = 1;
    bool answerYes = true;
    bool previewWorks = true;
    int closeAfterEvents = 0;  // > 0: Closing() turns true after that many ProcessEvents
    int processed = 0;
    std::vector<std::string> previews;
    std::pair<int, int> previewFrame{-1, -1};  // as the last export set it
    std::vector<std::string> events;
    std::vector<ShownMessage> messages;
};

}  // namespace pelloran::testing
