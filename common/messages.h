#pragma once
// How parts of the program that own no window show a message box: they hand
// it to a sink that the window, the console or a test provides.

#include <string>
#include <string_view>

namespace pelloran {

// The application title, used for message boxes that name no title of their own.
inline constexpr std::string_view kAppTitle = "Pelloran";

enum class MessageStyle {
    Ok,              // OK button, no icon
    OkInformation,   // OK button, information icon
    OkExclamation,   // OK button, exclamation icon
    YesNo,           // Yes and No buttons, no icon
};

enum class MessageAnswer { Ok, Yes, No };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // text and title are UTF-8; line breaks inside text are CR LF.
    virtual MessageAnswer ShowMessage(const std::string& text, MessageStyle style,
                                      const std::string& title) = 0;
};

}  // namespace pelloran
