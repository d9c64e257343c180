#pragma once

#include <cstdint>
#include <string>

// Replaces the backslash escapes of a quoted JSON string by the bytes they stand for; \uXXXX
// becomes UTF-8. An unknown escape is dropped together with its backslash.
void UnescapeJSONString(std::string& s);

// UTF-8 bytes of one code point; surrogate halves are encoded on their own, never paired.
std::string EncodeUTF8(uint32_t codePoint);

// Escapes quote, backslash and control bytes so that the text can stand between double quotes.
// Bytes from 0x80 up and the slash are left as they are.
std::string EscapeJSONString(const std::string& s);
