#include "bench/picl_corpora.h"

#include <cstdint>
#include <cstdio>

namespace {

const char kComponent[] = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";

struct Group {
    const char* guid;
    const char* name;
};

const Group kGroups[] = {
    {"2EBF9DEF-D51C-47FE-935E-5EDCC530B867", "Error"},
    {"6883533A-B81A-40AD-8F1A-722A99A3AB41", "Print Operations"},
    {"99A61D40-20CE-41EA-A579-EB92C6ED94C6", "General"},
    {"41B87577-BD88-48CE-BF21-BF5A6BFC9FE3", "Substrate Printer Properties"},
    {"CC359C57-F0F2-44E3-9940-3F1BFF1685BC", "Ribbon Printer Properties"},
};

const char* const kNames[] = {"Door open",   "Label count",      "Cutter Error",
                              "Head Open",   "Printhead Temp",   "Ribbon remaining",
                              "Media width", "Firmware version", "Printhead Overtemp Error",
                              "Cut count",   "Media type",       "Serial number"};

// A small linear congruential generator: the same sequence everywhere.
struct Sequence {
    uint32_t state = 20261213u;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

std::string PropertyGuid(Sequence& random) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%04X%08X", random.Next(),
                  random.Next() & 0xFFFFu, random.Next() & 0xFFFFu, random.Next() & 0xFFFFu,
                  random.Next() & 0xFFFFu, random.Next());
    return text;
}

std::string Key(Sequence& random, const Group& group) {
    return std::string(group.guid) + ":" + PropertyGuid(random);
}

// One property entry as the server writes it (members in byte order, one blank after colons).
std::string Entry(Sequence& random) {
    const Group& group = kGroups[random.Next() % (sizeof kGroups / sizeof kGroups[0])];
    const char* name = kNames[random.Next() % (sizeof kNames / sizeof kNames[0])];
    std::string kind;
    std::string value;
    switch (random.Next() % 3) {
        case 0:
            kind = "Bool";
            value = random.Next() % 2 ? "True" : "False";
            break;
        case 1:
            kind = "UInt32";
            value = std::to_string(random.Next() % 100000);
            break;
        default:
            kind = "String";
            value = "Rev \\\"" + std::to_string(random.Next() % 100) + "\\\" 2.4.1";
            break;
    }
    return std::string("{\"Component\": \"") + kComponent + "\",\"GUID\": \"" + Key(random, group) +
           "\",\"GroupString\": \"" + group.name + "\",\"Kind\": \"" + kind +
           "\",\"NameString\": \"" + name + "\",\"Status\": \"Successful\",\"Value\": \"" + value +
           "\"}";
}

std::string Answer(Sequence& random, size_t entries) {
    std::string text = "{\"PropertyGetResponses\": [";
    for (size_t i = 0; i < entries; ++i) {
        if (i) text += ',';
        text += Entry(random);
    }
    return text + "]}";
}

PICLCorpus Corpus(std::string name, std::vector<std::string> texts) {
    PICLCorpus corpus;
    corpus.name = std::move(name);
    corpus.texts = std::move(texts);
    for (const std::string& text : corpus.texts) corpus.bytes += text.size();
    return corpus;
}

}  // namespace

std::vector<PICLCorpus> MakePICLCorpora() {
    Sequence random;
    std::vector<PICLCorpus> corpora;

    const std::string subscribe =
        std::string("{\"PropertySubscribeRequests\": [{\"Component\": \"") + kComponent +
        "\",\"GUID\": \"" + Key(random, kGroups[1]) + "\"}]}";
    corpora.push_back(Corpus("subscribe", {subscribe}));
    corpora.push_back(Corpus("answer", {Answer(random, 1)}));
    corpora.push_back(Corpus("answer40", {Answer(random, 40)}));

    std::vector<std::string> updates;
    for (int i = 0; i < 4000; ++i) updates.push_back(Answer(random, 1));
    corpora.push_back(Corpus("updates4000", std::move(updates)));
    return corpora;
}

std::string MakeDigitArray(size_t count) {
    std::string text;
    text.reserve(2 * count + 1);
    text += '[';
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += static_cast<char>('0' + i % 10);
    }
    text += ']';
    return text;
}
