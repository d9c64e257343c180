/*
 * Holds the host's default title, body and remedy for each error GUID and builds what the screen
 * shows from them. ShownErrorTexts looks the defaults up, lets non-empty catalogue texts replace
 * the body and remedy, and then substitutes "{n}" placeholders in all three fields with the
 * state's parameters. The table has static storage, so FindDefaultErrorTexts can hand out pointers
 * into it that stay valid for the whole run.
 */
#include "session/default_error_texts.h"

// The entry count must match the declared size of 24; an initializer with more entries fails to
// compile.
const std::array<DefaultErrorTexts, 24> kDefaultErrorTexts = {{
    {"BE400C66-E0E3-4406-B56E-165A401C2BD9", "Clean the print head",
     "The print head has reached its cleaning interval. Printing can go on.",
     "Clean the print head as the user manual shows, then press OK."},
    {"DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "Clean the cutter",
     "The cutter has reached its cleaning interval. Printing can go on.",
     "Clean the cutter blades as the user manual shows, then press OK."},
    {"EA500E4D-7E87-417D-B64F-B9941EC65986", "Clean the wiper",
     "The wiper has reached its cleaning interval. Printing can go on.",
     "Clean the wiper as the user manual shows, then press OK."},
    {"AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7", "Storage full",
     "The printer's storage is almost full: new labels, fonts or graphics may not be saved.",
     "Delete labels, fonts or graphics that are no longer needed."},
    {"87B28400-0A44-4DF6-8228-77F1019F2061", "Print head too hot",
     "The print head is above its working temperature.",
     "Let the printer cool down; printing can resume once the print head is back in range."},
    {"FA48CF5E-F3D0-45C4-B952-05F5EC12283F", "Print head too cold",
     "The print head is below its working temperature.",
     "Move the printer to a warmer place and wait until the print head has warmed up."},
    {"9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "Cutter jammed",
     "The cutter cannot return to its home position.",
     "Open the printer, clear what blocks the cutter and close the printer again."},
    {"7B23E78A-53A8-402D-A2FC-44FA7DDFEE37", "Network settings error",
     "The wired network settings could not be applied.",
     "Check the network settings in the printer's settings menu."},
    {"A8091F42-2901-4D7F-A388-C57789844197", "Wireless settings error",
     "The wireless network settings could not be applied.",
     "Check the wireless network name, its password and its security settings."},
    {"EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "Print head door open",
     "The print head door was opened while printing.", "Close the print head door to continue."},
    {"D8004577-2FCF-4BDA-95D3-7388A87B3E95", "Media out", "The printer has run out of media.",
     "Load a new roll of media."},
    {"23677645-C253-4505-BBF6-ECA16C1688B7", "Media not found",
     "The printer could not find the leading edge of the media.",
     "Load the media between the guides again and close the printer."},
    {"A4217B36-0308-40C9-996A-285EC0E4459B", "Media jam", "The media is jammed in the printer.",
     "Open the printer, remove the jammed media and load it again."},
    {"0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB", "Media used up", "The media roll is used up.",
     "Replace the media roll."},
    {"418ECBFB-4DA0-490D-9520-D89F84108B47", "Media and ribbon do not match",
     "The loaded media asks for ribbon {1}; the ribbon in the printer is another one.",
     "Load ribbon {2}, or media that goes with the ribbon in the printer."},
    {"EEA84D76-8199-41C0-930F-231753C87BB2", "Ribbon used up", "The ribbon roll is used up.",
     "Replace the ribbon."},
    {"36CA9416-47B5-4485-8EA7-A88B6CF41C84", "Engage the wiper",
     "The loaded media needs the wiper, but the wiper is disengaged.", "Engage the wiper."},
    {"4A3E707F-2ABE-43CE-949D-B0F440919C69", "Disengage the wiper",
     "The loaded media does not use the wiper, but the wiper is engaged.", "Disengage the wiper."},
    {"F64CAD18-53C3-4659-95AC-A0AAFC0C117D", "Font import failed",
     "One or more fonts could not be imported.", "Check the font files and import them again."},
    {"EEAF2BDB-413D-4D3F-9070-EF6EEC286503", "Graphics import failed",
     "One or more graphics could not be imported.",
     "Check the graphic files and import them again."},
    {"6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", "Print job failed",
     "The print job failed; the printer was told to cancel it.",
     "Check the printer, then send the job again."},
    {"EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6", "Ribbon out", "The ribbon has run out or is stuck.",
     "Replace the ribbon and close the printer cover."},
    {"015C34D2-EE1F-460E-8769-DFED83794B47", "Script error",
     "A script on the printer stopped with an error.",
     "Press OK to clear the error, then check the script."},
    {"50555B97-E4F9-481E-BB22-2C92DE71EF3D", "Media and ribbon of one color",
     "The ribbon has the color of the media: the print would not show.",
     "Load a ribbon or media of another color."},
}};

// Linear scan that compares each entry's GUID exactly, so case matters; the first match wins.
const DefaultErrorTexts* FindDefaultErrorTexts(const std::string& guid) {
    for (const DefaultErrorTexts& texts : kDefaultErrorTexts) {
        if (guid == texts.guid) return &texts;
    }
    return nullptr;
}

std::string FillParameters(const std::string& text, const std::vector<std::string>& parameters) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '{' looks for a closing brace; for every other character close stays npos and the
        // character is copied.
        const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
        size_t number = 0;
        // A placeholder holds one or two characters between braces: close - i <= 3 admits "{1}"
        // and "{12}" but not "{123}", and close > i + 1 rejects "{}".
        bool digits = close != std::string::npos && close > i + 1 && close - i <= 3;
        // Every character between the braces must be a digit. A non-digit still adds to number,
        // but the value is then ignored because digits is false.
        for (size_t j = i + 1; digits && j < close; ++j) {
            digits = text[j] >= '0' && text[j] <= '9';
            number = number * 10 + static_cast<size_t>(text[j] - '0');
        }
        // Anything that is not a placeholder, including "{0}" and "{x}", is copied one character
        // at a time and stays literal.
        if (!digits || number == 0) {
            result += text[i];
            continue;
        }
        // The parameters are 1-based: "{2}" with parameters "A","B" gives "B"; with only "A" it
        // gives "?".
        result += number <= parameters.size() ? parameters[number - 1] : "?";
        // Jumps to the closing brace; the loop's ++i then moves past it.
        i = close;
    }
    return result;
}

ErrorTexts ShownErrorTexts(const std::string& guid, const std::string& name,
                           const std::string& catalogueBody, const std::string& catalogueRemedy,
                           const std::vector<std::string>& parameters) {
    ErrorTexts texts;
    // The name titles an error unknown to the table; a known error takes the table's title
    // instead.
    texts.title = name;
    if (const DefaultErrorTexts* own = FindDefaultErrorTexts(guid)) {
        texts.title = own->title;
        texts.body = own->body;
        texts.remedy = own->remedy;
    }
    // A catalogue text replaces only when it is non-empty, so an empty one keeps the default, or
    // leaves the field empty for an unknown error.
    if (!catalogueBody.empty()) texts.body = catalogueBody;
    if (!catalogueRemedy.empty()) texts.remedy = catalogueRemedy;
    // Parameters are filled after the sources are chosen, so placeholders in catalogue texts are
    // filled too.
    texts.title = FillParameters(texts.title, parameters);
    texts.body = FillParameters(texts.body, parameters);
    texts.remedy = FillParameters(texts.remedy, parameters);
    return texts;
}
