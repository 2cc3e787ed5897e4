#pragma once
// Replacing a ROM file all at once now lives with the other safe file writers;
// this header stays so that code including it keeps building.

#include "common/safe_file.h"
