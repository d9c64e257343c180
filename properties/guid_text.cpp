/*
 * Decides by position alone: any length but 36 fails at once, and each index is either a dash slot
 * or must hold 0-9 or A-F.
 */
#include "properties/guid_text.h"

bool IsGuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (at == 8 || at == 13 || at == 18 || at == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}
