#pragma once
// The demo ROM's names: made-up names of its own for its creatures, kept as
// the games keep theirs (11 bytes an entry in the games' characters), with
// entry 0 ten "?" and the placeholders between the generations "?".

#include <cstdint>
#include <string>
#include <vector>

namespace pelloran::demo {

inline constexpr int kDemoNames = 412;

// The name of entry n (0 to kDemoNames - 1), as UTF-8.
std::string DemoName(int n);

// The whole table, kDemoNames entries of 11 bytes.
std::vector<std::uint8_t> DemoNamesTable();

}  // namespace pelloran::demo
