#pragma once

#include <cstdint>
#include <string>

// The C library's base-10 unsigned conversion: leading white space skipped, one optional sign
// ("-" negates modulo 2^32 or 2^64), digits up to the first non-digit, the rest ignored.
// Throws std::invalid_argument ("invalid stoul argument" / "invalid stoull argument") when no
// digit was read and std::out_of_range ("stoul argument out of range" / "stoull argument out of
// range") when the digits exceed the type.
uint32_t ParseUnsigned32(const std::string& text);
uint64_t ParseUnsigned64(const std::string& text);
