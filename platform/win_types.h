#pragma once
// The handful of integer types and handle kinds that the suite's interfaces are
// written in. They keep the widths the suite's records and calls rely on.

#include <cstdint>

namespace platform {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;

// A window handle: 16 bits, never 0, unique among the suite's running programs.
using HWND = std::uint16_t;
// A memory block handle from GlobalAlloc; 0 is no block.
using HGLOBAL = std::uint32_t;
// An open file from OpenFile/_lopen; HFILE_ERROR on failure.
using HFILE = int;

using WPARAM = std::uint32_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr HFILE HFILE_ERROR = -1;
constexpr HWND HWND_BROADCAST = 0xFFFF;

constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>(v >> 16); }
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (DWORD{hi} << 16); }

} // namespace platform
