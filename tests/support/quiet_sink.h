#pragma once
// A message sink for fixtures that load a database and don't care what it
// says: every message is answered OK and dropped.

#include "common/messages.h"

namespace pelloran::testing {

class QuietSink : public MessageSink {
public:
    MessageAnswer ShowMessage(const std::string&, MessageStyle, const std::string&) override {
        return MessageAnswer::Ok;
    }
};

}  // namespace pelloran::testing
