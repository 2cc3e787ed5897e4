#pragma once
// Qt's own texts (the buttons of message boxes, the file dialog) in the
// language of the string table. Their catalogues are built into the program,
// so every copy of it speaks the same language, wherever it is installed.

#include "common/strings.h"

namespace pelloran {

// Puts the catalogue of this language in place of any earlier one; English
// needs none. Needs the application object.
void UseQtTranslations(Language language);

}  // namespace pelloran
