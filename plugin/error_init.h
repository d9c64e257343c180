#pragma once

#include <cstdint>
#include <string>

// One printer-specific error record handed to the host, which shares this layout: keep the
// fields and their order. A text field holding the use-original marker tells the host to show
// its own text for that field.
struct ErrorInit {
    std::string title;
    std::string body;    // what happened
    std::string remedy;  // what to do
    std::string fourthText;
    std::string fifthText;
    std::string sixthText;
    uint8_t code = 0xFF;
    std::string guid;  // GUID of the error's state property
    std::string name;  // name of the error's state property
};
