#pragma once
// The two halves of the generator: the theme pictures and the icons.

#include <string>

namespace art {

// Write resources' themes/ and icons/ files under the given folder; false
// when a file could not be written.
bool MakeThemes(const std::string& themesFolder);
bool MakeIcons(const std::string& iconsFolder);

}  // namespace art
