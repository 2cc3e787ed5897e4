#pragma once
// The PNG half of image_file: reading and writing through libpng, kept apart
// so that only one file deals with its error handling.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "codec/image_file.h"

namespace pelloran::detail {

inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Images past this many pixels are refused before anything is allocated.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 24;

// bytes start with the PNG signature.
std::optional<ImportImage> DecodePng(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace pelloran::detail
