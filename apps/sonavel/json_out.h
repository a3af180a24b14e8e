#pragma once
// JSON output pieces the dump commands share.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace sonavel_tool {

// Prints `s` as a JSON string, with every byte outside printable ASCII escaped
// as \u00XX (the old system's ANSI text read as Latin-1), so the output is
// always plain ASCII.
void PrintJsonString(std::FILE* out, const std::string& s);

// Prints the numbers separated by ", ", without brackets.
void PrintNumbers(std::FILE* out, std::span<const std::uint32_t> numbers);

} // namespace sonavel_tool
