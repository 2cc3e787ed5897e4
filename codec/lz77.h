#pragma once
// The GBA BIOS LZ77 format (type byte 0x10): a lenient decoder that follows
// the ROM's data wherever it leads without ever touching memory outside its
// two buffers, and a compressor whose output the BIOS can decode.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelloran {

// Returns the variable's value, then adds step to it.
std::int32_t PostInc(std::int32_t& variable, std::int32_t step);

// Expands the stream at source[0] into destination. Never fails and never
// reads or writes outside the two spans: an access that would fall outside is
// dropped and decoding goes on. Returns the size announced by the header
// (0 when the source is shorter than 4 bytes or its fourth byte is 0x80 or more).
std::int32_t Lz77Uncompress(std::span<const std::uint8_t> source,
                            std::span<std::uint8_t> destination);

// Compresses data into a type 0x10 stream (header, then flag groups), as
// short as any such stream of the data can be. The output never uses a
// displacement of 1, so the BIOS routine that writes video memory 16 bits
// at a time decodes it too. data must be shorter than 16 MiB (the header's
// size field has 24 bits).
std::vector<std::uint8_t> Lz77Compress(std::span<const std::uint8_t> data);

// How many bytes of source the decoder consumes to produce the size its
// header announces (header included): the stream's length in the ROM. It
// depends on the source alone, and decoding just those bytes gives the same
// output as decoding the whole source. Bytes after the last block (unused
// flag bits, padding) are not counted. A header announcing size 0 gives 4.
// Empty when the source ends before the announced size is reached, or when
// the decoder takes its size as 0 for want of a header (shorter than 4
// bytes, fourth byte 0x80 or more). The type byte is not checked, as the
// decoder does not check it.
std::optional<std::int32_t> Lz77StreamLength(std::span<const std::uint8_t> source);

}  // namespace pelloran
