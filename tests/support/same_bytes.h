#pragma once
// Compares two byte strings and, when they differ, says where instead of
// printing them whole (ROM images are megabytes).

#include <gtest/gtest.h>

#include <string>

namespace pelloran::testing {

inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "bytes differ from offset 0x" << std::hex << at << " (sizes 0x"
                                         << actual.size() << " and 0x" << expected.size() << ")";
}

}  // namespace pelloran::testing
