#pragma once

#include <cstdint>
#include <string>

// Frame of one PICL message: 16 magic bytes, the text length N as 4 little-endian bytes, then N
// bytes of JSON text without a terminating NUL. Every end that writes or reads frames (the
// client, the simulator, the tests' servers) encodes and decodes the header here.
constexpr unsigned char PICLFrameMagic[16] = {0xB3, 0xEC, 0x09, 0x9A, 0x22, 0x92, 0x48, 0xFA,
                                              0x83, 0xD0, 0x06, 0x84, 0x0B, 0xC9, 0x91, 0x02};
constexpr int PICLFrameHeaderSize = 20;
// Where the length stands in the header.
constexpr int PICLFrameLengthOffset = 16;
// The longest text a reader takes.
constexpr uint32_t PICLMaxTextLength = 4194304;

// The header announcing length bytes of text, appended to out.
void AppendPICLFrameHeader(std::string& out, uint32_t length);
// The same header on its own.
std::string PICLFrameHeader(uint32_t length);
// A whole frame: the header announcing the text's length, then the text.
std::string PICLFrame(const std::string& text);

// Whether the PICLFrameHeaderSize bytes at header begin with the magic.
bool HasPICLFrameMagic(const char* header);
// The text length announced by the PICLFrameHeaderSize bytes at header. A reader that takes a
// header a few bytes at a time keeps them until it has all of them and then asks this.
uint32_t PICLFrameTextLength(const char* header);
