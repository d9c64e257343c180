#pragma once

#include <string>
#include <vector>

// Message texts of the printer's property server, as the parser meets them, for measuring.
// Deterministic: the same texts on every run.
struct PICLCorpus {
    std::string name;
    std::vector<std::string> texts;  // parsed one after another
    size_t bytes = 0;                // total length of the texts
};

// A subscribe request for one property (~170 bytes), an answer with one property entry
// (~290 bytes), an answer with 40 entries (~10 KB) and 4,000 one-entry updates (~1 MB).
std::vector<PICLCorpus> MakePICLCorpora();

// One array of count one-digit integers, "[1,2,...]" (2 bytes per element).
std::string MakeDigitArray(size_t count);
