/*
 * Names the constants by which ZIP records are recognised, measured and filled in, as plain values
 * without any parsing.
 */
#pragma once
// Record signatures and fixed sizes of the ZIP format.

#include <cstdint>
#include <string_view>

namespace pkzip::zip_format {

inline constexpr std::string_view kLocalMagic{"PK\x03\x04", 4};
inline constexpr std::string_view kCentralMagic{"PK\x01\x02", 4};
inline constexpr std::string_view kDescriptorMagic{"PK\x07\x08", 4};
inline constexpr std::string_view kEndMagic{"PK\x05\x06", 4};
inline constexpr std::string_view kEnd64LocatorMagic{"PK\x06\x07", 4};
inline constexpr std::string_view kEnd64Magic{"PK\x06\x06", 4};

// These sizes cover the fixed part of a record only; names, extra fields and comments add their
// own lengths.
inline constexpr std::uint64_t kLocalSize = 30;
inline constexpr std::uint64_t kCentralSize = 46;
inline constexpr std::uint64_t kEndSize = 22;
inline constexpr std::uint64_t kEnd64LocatorSize = 20;
inline constexpr std::uint64_t kEnd64Size = 56;
// 56 - 12 = 44: the 4-byte signature and the 8-byte size field itself are not counted.
inline constexpr std::uint64_t kEnd64RecordLength = kEnd64Size - 12;  // its own size field
// With the longest comment, the end record starts 22 + 65535 = 65557 bytes before the end of the
// file.
inline constexpr std::uint64_t kMaxComment = 0xFFFF;

inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
inline constexpr std::uint16_t kUnixOwnerExtraId = 0x7875;
inline constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
inline constexpr std::uint16_t kFlagEncrypted = 1 << 0;
inline constexpr std::uint16_t kFlagDataDescriptor = 1 << 3;
inline constexpr std::uint16_t kFlagUtf8Name = 1 << 11;
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr std::uint16_t kVersionStored = 10;
inline constexpr std::uint16_t kVersionDeflated = 20;
inline constexpr std::uint16_t kVersionZip64 = 45;

// The largest values that 16-bit and 32-bit fields can hold.
inline constexpr std::uint64_t kMax16 = 0xFFFF;
inline constexpr std::uint64_t kMax32 = 0xFFFFFFFF;

}  // namespace pkzip::zip_format
