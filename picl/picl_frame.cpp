/*
 * Encodes and decodes the PICL frame header: the magic bytes followed by the text length as four
 * little-endian bytes.
 */
#include "picl/picl_frame.h"

#include <cstring>

void AppendPICLFrameHeader(std::string& out, uint32_t length) {
    out.append(reinterpret_cast<const char*>(PICLFrameMagic), sizeof(PICLFrameMagic));
    // Lowest byte first: a length of 258 gives the bytes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
}

std::string PICLFrameHeader(uint32_t length) {
    std::string header;
    AppendPICLFrameHeader(header, length);
    return header;
}

std::string PICLFrame(const std::string& text) {
    std::string frame;
    frame.reserve(PICLFrameHeaderSize + text.size());
    // The size is cast to 32 bits, so callers keep texts below that; Export does so with its
    // INT_MAX check.
    AppendPICLFrameHeader(frame, static_cast<uint32_t>(text.size()));
    return frame.append(text);
}

bool HasPICLFrameMagic(const char* header) {
    return std::memcmp(header, PICLFrameMagic, sizeof(PICLFrameMagic)) == 0;
}

uint32_t PICLFrameTextLength(const char* header) {
    const auto byte = [header](int at) {
        return uint32_t{static_cast<unsigned char>(header[PICLFrameLengthOffset + at])};
    };
    // Assembles the bytes lowest first, the reverse of AppendPICLFrameHeader. Each byte is read as
    // unsigned, so a byte of 0x80 or more does not sign-extend into the higher bits.
    return byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
}
