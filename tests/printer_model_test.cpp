/*
 * Tests parsing of the JSON printer model: components holding groups holding typed properties,
 * each keyed by GUID. ParsePrinterModel normalizes values and rejects malformed text with a
 * problem starting "file:line: ". LoadPrinterModel reports a file it cannot read. OneGroupModel
 * and Property build test text with a fixed line layout, so each case's expected line can be
 * counted by hand. The shipped model is then loaded into PrinterState and checked: every watched
 * property is found by component, group and property GUID with the right group name, name and
 * kind, and the initial values describe a printer with no error raised.
 */
#include "simulator/printer_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/printer_state.h"

namespace {

// kPrinter and kController are passed to Find as component GUIDs, and the other constants here as
// group GUIDs. kPrinter and kError are the same text as the component and group GUIDs hardcoded in
// OneGroupModel.
const char kPrinter[] = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const char kController[] = "15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4";
const char kError[] = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const char kPrintOperations[] = "6883533A-B81A-40AD-8F1A-722A99A3AB41";
const char kGeneral[] = "99A61D40-20CE-41EA-A579-EB92C6ED94C6";
const char kSubstrate[] = "41B87577-BD88-48CE-BF21-BF5A6BFC9FE3";
const char kRibbon[] = "CC359C57-F0F2-44E3-9940-3F1BFF1685BC";
const char kPerformance[] = "68748D58-58EE-4E17-AC25-8C35B01AFE07";

// A model of one component, one group and the given property lines, each on a line of its
// own: line 1 opens, line 2 the component, line 3 the group, properties from line 4.
std::string OneGroupModel(const std::vector<std::string>& properties) {
    std::string text =
        "{\"Components\": [\n"
        "  {\"GUID\": \"B80EB2EA-4F49-423A-875C-8ACB1ACB9734\", \"Name\": \"Printer\", "
        "\"Groups\": [\n"
        "    {\"GUID\": \"2EBF9DEF-D51C-47FE-935E-5EDCC530B867\", \"Name\": \"Error\", "
        "\"Properties\": [\n";
    for (size_t at = 0; at < properties.size(); ++at) {
        text += "      " + properties[at] + (at + 1 < properties.size() ? ",\n" : "\n");
    }
    // Closes the property list, the group and its list, the component and the component list.
    return text + "    ]}\n  ]}\n]}\n";
}

// Writes the members in the order GUID, Name, Kind, Value with no escaping, so arguments must hold
// no quote or backslash.
std::string Property(const std::string& guid, const std::string& name, const std::string& kind,
                     const std::string& value) {
    // The value is always a JSON string, which is why the case with a bare number is written out
    // by hand.
    return "{\"GUID\": \"" + guid + "\", \"Name\": \"" + name + "\", \"Kind\": \"" + kind +
           "\", \"Value\": \"" + value + "\"}";
}

// Property GUIDs for built models. Reusing kGuidA within one group provokes the repeated-GUID
// error.
const char kGuidA[] = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
const char kGuidB[] = "583003D8-FD30-4A86-9CBB-D06C985CFB14";

}  // namespace

// Bool "true" is written back as "True" and "0042" as "42". The largest UInt64 is accepted
// unchanged. JSON escapes in strings are decoded. Member order does not matter: the String
// property lists Value first.
TEST(PrinterModel, ReadsEveryKindAndNormalizesValues) {
    const std::string text = OneGroupModel({
        Property(kGuidA, "Flag", "Bool", "true"),
        Property(kGuidB, "Count", "UInt32", "0042"),
        Property("CB6F9248-2A4A-4006-B317-BC17265ADC1A", "Big", "UInt64", "18446744073709551615"),
        "{\"Value\": \"a \\\"quoted\\\" \\u00e9\", \"Kind\": \"String\", \"Name\": \"Text\", "
        "\"GUID\": \"79D1573E-0B53-4C5B-9DC2-C9105D9C7FF5\"}",
    });
    // The file name is used only to prefix a problem message.
    const Result<PrinterModel> parsed = ParsePrinterModel(text, "m.json");
    // On failure, the problem text is printed to show why.
    ASSERT_TRUE(parsed) << parsed.Problem();
    const PrinterModel& model = parsed.Value();
    ASSERT_EQ(model.components.size(), 1u);
    const ModelComponent& component = model.components[0];
    EXPECT_EQ(component.guid, kPrinter);
    EXPECT_EQ(component.name, "Printer");
    ASSERT_EQ(component.groups.size(), 1u);
    const std::vector<ModelProperty>& properties = component.groups[0].properties;
    ASSERT_EQ(properties.size(), 4u);
    EXPECT_EQ(properties[0].kind, PropertyKind::Bool);
    EXPECT_EQ(properties[0].value, "True");
    EXPECT_EQ(properties[1].kind, PropertyKind::UInt32);
    EXPECT_EQ(properties[1].value, "42");
    EXPECT_EQ(properties[2].kind, PropertyKind::UInt64);
    EXPECT_EQ(properties[2].value, "18446744073709551615");
    EXPECT_EQ(properties[3].kind, PropertyKind::String);
    EXPECT_EQ(properties[3].value, "a \"quoted\" \xC3\xA9");
}

// Each case must fail with a problem that starts "bad.json:<line>: " and contains its message.
// Lines count from 1, one per newline in the text. Structural errors name where the offending
// value starts: an empty Components array is reported on the line of its '['. A repeated member is
// reported where it appears the second time.
TEST(PrinterModel, RejectsMalformedModelsNamingFileAndLine) {
    const std::string good = Property(kGuidA, "Flag", "Bool", "False");
    struct Case {
        // Names the case in SCOPED_TRACE output.
        const char* label;
        std::string text;
        // The line the problem must name, counting from 1.
        int line;
        // A substring the problem must contain. Full messages are not compared.
        const char* message;
    } cases[] = {
        {"missing comma", "{\"Components\": [\n{\"GUID\": \"x\"\n\"Name\": 1}]}", 3,
         "JSON syntax error: expected ',' or '}'"},
        {"trailing comma", "{\"Components\": [\n1,\n]}", 3, "JSON syntax error"},
        {"leading comma", "{\"Components\": [,\n1]}", 1, "JSON syntax error"},
        {"apostrophes", "{'Components': []}", 1, "JSON syntax error"},
        {"word with trailing letters", "{\"Components\": truex}", 1, "JSON syntax error"},
        {"unclosed", "{\"Components\": [\n", 2, "unexpected end of text"},
        {"line break in a string", "{\"Components\": [\"a\nb\"]}", 1, "control character"},
        {"repeated member", "{\"Components\": [],\n\"Components\": []}", 2, "appears twice"},
        {"empty text", "", 1, "JSON syntax error"},
        {"root not an object", "[\n]", 1, "must be a JSON object"},
        {"no components member", "{\n}", 1, "lacks the member \"Components\""},
        {"components not an array", "{\n\"Components\": {}}", 2, "must be an array"},
        {"no components", "{\"Components\": [\n]}", 1, "has no components"},
        {"unknown model member", "{\"Components\": [],\n\"Extra\": 1}", 2,
         "unknown member \"Extra\""},
        {"unknown property member",
         OneGroupModel({good,
                        "{\"GUID\": \"583003D8-FD30-4A86-9CBB-D06C985CFB14\", "
                        "\"Name\": \"B\", \"Kind\": \"Bool\", \"Value\": \"True\", "
                        "\"Vaule\": \"x\"}"}),
         5, "unknown member \"Vaule\""},
        {"lower-case GUID",
         OneGroupModel(
             {good, Property("583003d8-fd30-4a86-9cbb-d06c985cfb14", "B", "Bool", "True")}),
         5, "is not a GUID"},
        {"GUID without dashes",
         OneGroupModel({Property("583003D8FD304A869CBBD06C985CFB14", "B", "Bool", "True")}), 4,
         "is not a GUID"},
        {"missing name",
         OneGroupModel({good,
                        "{\"GUID\": \"583003D8-FD30-4A86-9CBB-D06C985CFB14\", "
                        "\"Kind\": \"Bool\", \"Value\": \"True\"}"}),
         5, "lacks the member \"Name\""},
        {"empty name", OneGroupModel({Property(kGuidB, "", "Bool", "True")}), 4,
         "has an empty name"},
        {"slash in name", OneGroupModel({Property(kGuidB, "A/B", "Bool", "True")}), 4,
         "contains '/'"},
        {"unknown kind", OneGroupModel({good, Property(kGuidB, "B", "Boolean", "True")}), 5,
         "kind \"Boolean\" is not one of"},
        {"bad Bool value", OneGroupModel({Property(kGuidB, "B", "Bool", "yes")}), 4,
         "\"yes\" is neither True nor False"},
        {"UInt32 overflow", OneGroupModel({Property(kGuidB, "B", "UInt32", "4294967296")}), 4,
         "larger than 4294967295"},
        {"UInt64 overflow",
         OneGroupModel({Property(kGuidB, "B", "UInt64", "18446744073709551616")}), 4,
         "larger than"},
        {"negative UInt32", OneGroupModel({Property(kGuidB, "B", "UInt32", "-1")}), 4,
         "not an unsigned decimal number"},
        {"empty UInt64", OneGroupModel({Property(kGuidB, "B", "UInt64", "")}), 4, "not a number"},
        {"value as a JSON number",
         OneGroupModel({"{\"GUID\": \"583003D8-FD30-4A86-9CBB-D06C985CFB14\", \"Name\": \"B\", "
                        "\"Kind\": \"UInt32\", \"Value\": 300}"}),
         4, "\"Value\" must be a text"},
        {"repeated property GUID", OneGroupModel({good, Property(kGuidA, "Other", "Bool", "True")}),
         5, "property GUID 33A0B25B-1660-4F29-9AF3-40B70CE291B2 appears twice"},
        {"repeated property name", OneGroupModel({good, Property(kGuidB, "Flag", "Bool", "True")}),
         5, "property name \"Flag\" appears twice"},
        {"repeated group name",
         "{\"Components\": [{\"GUID\": \"B80EB2EA-4F49-423A-875C-8ACB1ACB9734\", \"Name\": \"P\", "
         "\"Groups\": [\n"
         "{\"GUID\": \"2EBF9DEF-D51C-47FE-935E-5EDCC530B867\", \"Name\": \"G\", \"Properties\": "
         "[]},\n"
         "{\"GUID\": \"6883533A-B81A-40AD-8F1A-722A99A3AB41\", \"Name\": \"G\", \"Properties\": "
         "[]}]}]}",
         3, "group name \"G\" appears twice"},
        {"repeated component GUID",
         "{\"Components\": [\n"
         "{\"GUID\": \"B80EB2EA-4F49-423A-875C-8ACB1ACB9734\", \"Name\": \"P\", \"Groups\": []},\n"
         "{\"GUID\": \"B80EB2EA-4F49-423A-875C-8ACB1ACB9734\", \"Name\": \"Q\", \"Groups\": []}]}",
         3, "component GUID B80EB2EA-4F49-423A-875C-8ACB1ACB9734 appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Any file name works; it only has to show up as the prefix.
        const Result<PrinterModel> model = ParsePrinterModel(c.text, "bad.json");
        EXPECT_FALSE(model);
        const std::string& error = model.Problem();
        // rfind at position 0 tests for a prefix: it returns 0 only when the problem starts with
        // "bad.json:<line>: ".
        EXPECT_EQ(error.rfind("bad.json:" + std::to_string(c.line) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// A property GUID is rejected only when repeated within one group. Here groups G and H of one
// component each hold kGuidA under the same name X.
TEST(PrinterModel, AllowsOnePropertyGuidInTwoGroups) {
    // The protocol keys a property by group and property GUID together.
    const std::string text =
        "{\"Components\": [{\"GUID\": \"B80EB2EA-4F49-423A-875C-8ACB1ACB9734\", \"Name\": \"P\", "
        "\"Groups\": [\n"
        "{\"GUID\": \"2EBF9DEF-D51C-47FE-935E-5EDCC530B867\", \"Name\": \"G\", \"Properties\": [" +
        Property(kGuidA, "X", "Bool", "False") +
        "]},\n"
        "{\"GUID\": \"6883533A-B81A-40AD-8F1A-722A99A3AB41\", \"Name\": \"H\", \"Properties\": [" +
        Property(kGuidA, "X", "Bool", "False") + "]}]}]}";
    // Groups G and H also differ in GUID, so only the shared property GUID is under test.
    const Result<PrinterModel> model = ParsePrinterModel(text, "m.json");
    EXPECT_TRUE(model) << model.Problem();
}

// A file that cannot be opened gives a problem with the path and the system's reason but no line
// number.
TEST(PrinterModel, ReportsAFileThatCannotBeRead) {
    const Result<PrinterModel> model = LoadPrinterModel("/nonexistent/printer.json");
    EXPECT_FALSE(model);
    EXPECT_EQ(model.Problem(), "/nonexistent/printer.json: No such file or directory");
}

// VOREL_SOURCE_DIR is a compile-time definition naming the source tree, so this reads the model
// file that ships, not a built one.
TEST(ShippedPrinterModel, HoldsEveryWatchedPropertyWithItsKind) {
    const Result<PrinterModel> model =
        LoadPrinterModel(VOREL_SOURCE_DIR "/simulator/models/printer.json");
    ASSERT_TRUE(model) << model.Problem();
    // PrinterState indexes the model's properties. Find turns three GUIDs into an index, and
    // Identity and Value read by that index.
    PrinterState state(model.Value());

    // One property the detectors watch, given by component GUID, group GUID and property GUID,
    // with the group name and kind it must have.
    struct Watched {
        const char* component;
        const char* groupGuid;
        const char* groupName;
        const char* guid;
        const char* name;  // empty where the detectors give none
        // The kind the model must declare. A Bool where a UInt32 is expected fails here even if
        // the GUIDs match.
        PropertyKind kind;
    } watched[] = {
        {kController, kPerformance, "Performance", "AB780BE6-274B-4E55-895C-8C30BCF43426",
         "Storage Limited Warning", PropertyKind::Bool},
        {kController, kError, "Error", "ACA6291B-7566-44D1-92CA-B809984B9933", "ScriptError",
         PropertyKind::Bool},
        {kPrinter, kError, "Error", "583003D8-FD30-4A86-9CBB-D06C985CFB14",
         "Printhead Overtemp Error", PropertyKind::Bool},
        {kPrinter, kError, "Error", "CB6F9248-2A4A-4006-B317-BC17265ADC1A",
         "Printhead Undertemp Error", PropertyKind::Bool},
        {kPrinter, kError, "Error", "79D1573E-0B53-4C5B-9DC2-C9105D9C7FF5", "Cutter Error",
         PropertyKind::Bool},
        {kPrinter, kError, "Error", "4FAA3405-3991-4F8D-9111-7072F19692C2", "Ribbon Stall Error",
         PropertyKind::Bool},
        {kPrinter, kError, "Error", "33A0B25B-1660-4F29-9AF3-40B70CE291B2", "Printhead Open Error",
         PropertyKind::Bool},
        {kPrinter, kError, "Error", "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", "Print Job Error",
         PropertyKind::Bool},
        {kPrinter, kError, "Error", "23875C75-355B-4721-8A20-B07082314A67", "Substrate Out Error",
         PropertyKind::Bool},
        {kPrinter, kError, "Error", "D5515D06-35F3-4D47-A2D0-9906876671D3",
         "Error Finding Leading Edge", PropertyKind::Bool},
        {kPrinter, kError, "Error", "781C3720-7250-405B-BFB0-8D2BF64F86F9", "Substrate Stall Error",
         PropertyKind::Bool},
        {kPrinter, kError, "Error", "64D690D0-57CD-4F4A-90FC-E3F32C0AEF41", "", PropertyKind::Bool},
        {kPrinter, kPrintOperations, "Print Operations", "384575EE-548C-4BD7-9F3C-32100870E609",
         "Cancel Printing", PropertyKind::Bool},
        {kPrinter, kPrintOperations, "Print Operations", "7956C493-9B90-46E6-ABC8-DFFA2EA2C03C",
         "PrintJobEndOfSide1", PropertyKind::Bool},
        {kPrinter, kPrintOperations, "Print Operations", "7D632802-A1AE-4885-9B77-9482255740FA", "",
         PropertyKind::Bool},
        {kPrinter, kGeneral, "General", "D175057E-4CE6-450D-B5F3-5A8BB2952985", "WiperOpen",
         PropertyKind::Bool},
        {kPrinter, kGeneral, "General", "8AF3864D-CD14-42EA-8782-F796BAE36AB1", "",
         PropertyKind::UInt64},
        {kPrinter, kGeneral, "General", "1796F48A-7ACF-4B37-838B-A88D31EDFE6E", "",
         PropertyKind::UInt32},
        {kPrinter, kGeneral, "General", "890AF444-4F6B-44E9-B3F6-EA0239DE6317", "",
         PropertyKind::UInt32},
        {kPrinter, kGeneral, "General", "FB9F3848-4871-49F8-8216-CA2D8CEE5E61",
         "Printhead Maintenance reminder interval", PropertyKind::UInt32},
        {kPrinter, kGeneral, "General", "12A3A54D-B7F1-4A53-85ED-E89181556CEB",
         "Cutter Maintenance reminder interval", PropertyKind::UInt32},
        {kPrinter, kGeneral, "General", "55DF21E3-8481-429E-8745-BA080285110E",
         "Wiper Maintenance reminder interval", PropertyKind::UInt32},
        {kPrinter, kSubstrate, "Substrate Printer Properties",
         "1AB35077-D002-403D-899B-C59CFF7D111E", "", PropertyKind::Bool},
        {kPrinter, kSubstrate, "Substrate Printer Properties",
         "47A1EBED-A810-428D-826C-0462C3E16C79", "Substrate Remaining", PropertyKind::UInt32},
        {kPrinter, kSubstrate, "Substrate Printer Properties",
         "BD6B3CFC-32D3-4420-8F06-BBE114DB13A5", "Substrate Label Ribbon", PropertyKind::UInt32},
        {kPrinter, kSubstrate, "Substrate Printer Properties",
         "FE3AF96A-ADC3-4832-AA5C-C4510AFCBD87", "MediaMismatch", PropertyKind::Bool},
        {kPrinter, kSubstrate, "Substrate Printer Properties",
         "64D5F9B9-B239-458D-B8B7-20E2979E3E18", "Substrate Label Color", PropertyKind::UInt32},
        {kPrinter, kRibbon, "Ribbon Printer Properties", "4769F73D-2362-4351-A163-BFA12DB61FAA",
         "Ribbon Remaining (mils)", PropertyKind::UInt32},
        {kPrinter, kRibbon, "Ribbon Printer Properties", "44AB42C3-3804-4D41-805A-F7D59E3C9982",
         "Ribbon Color", PropertyKind::UInt32},
    };
    for (const Watched& w : watched) {
        // Every failure inside the loop names the GUID of the entry being checked.
        SCOPED_TRACE(w.guid);
        size_t index = 0;
        // ASSERT ends the test at the first property not found, since Identity would otherwise be
        // read at an index Find did not set.
        ASSERT_TRUE(state.Find(w.component, w.groupGuid, w.guid, &index));
        const SimulatedProperty& property = state.Identity(index);
        EXPECT_EQ(property.groupName, w.groupName);
        // An empty name means only the GUIDs, group name and kind are checked.
        if (w.name[0] != '\0') {
            EXPECT_EQ(property.name, w.name);
        }
        EXPECT_EQ(property.kind, w.kind);
    }
}

TEST(ShippedPrinterModel, StartsAsAHealthyIdlePrinter) {
    const Result<PrinterModel> model =
        LoadPrinterModel(VOREL_SOURCE_DIR "/simulator/models/printer.json");
    ASSERT_TRUE(model) << model.Problem();
    PrinterState state(model.Value());
    // Looks a property up by its three GUIDs and returns its value text. A failed lookup is
    // reported, but the test goes on.
    const auto value = [&state](const char* component, const char* group, const char* guid) {
        size_t index = 0;
        EXPECT_TRUE(state.Find(component, group, guid, &index)) << guid;
        return state.Value(index);
    };
    // No error flag raised, in either component.
    for (size_t index = 0; index < state.Count(); ++index) {
        if (state.Identity(index).groupGuid == kError) {
            EXPECT_EQ(state.Value(index), "False") << state.Identity(index).Path();
        }
    }
    // Values are compared as text: Bools as "True" or "False", numbers in plain decimal.
    EXPECT_EQ(value(kController, kPerformance, "AB780BE6-274B-4E55-895C-8C30BCF43426"), "False");
    EXPECT_EQ(value(kPrinter, kPrintOperations, "384575EE-548C-4BD7-9F3C-32100870E609"), "False");
    // Wiper engaged as the substrate asks.
    EXPECT_EQ(value(kPrinter, kGeneral, "D175057E-4CE6-450D-B5F3-5A8BB2952985"), "False");
    EXPECT_EQ(value(kPrinter, kSubstrate, "1AB35077-D002-403D-899B-C59CFF7D111E"), "True");
    // Counters at zero, divisor and intervals as the printer ships them.
    EXPECT_EQ(value(kPrinter, kGeneral, "8AF3864D-CD14-42EA-8782-F796BAE36AB1"), "0");
    EXPECT_EQ(value(kPrinter, kGeneral, "1796F48A-7ACF-4B37-838B-A88D31EDFE6E"), "0");
    EXPECT_EQ(value(kPrinter, kGeneral, "890AF444-4F6B-44E9-B3F6-EA0239DE6317"), "300");
    EXPECT_EQ(value(kPrinter, kGeneral, "FB9F3848-4871-49F8-8216-CA2D8CEE5E61"), "3500");
    EXPECT_EQ(value(kPrinter, kGeneral, "12A3A54D-B7F1-4A53-85ED-E89181556CEB"), "1200");
    EXPECT_EQ(value(kPrinter, kGeneral, "55DF21E3-8481-429E-8745-BA080285110E"), "7500");
    // Supplies left, and media and ribbon of different colours.
    EXPECT_NE(value(kPrinter, kSubstrate, "47A1EBED-A810-428D-826C-0462C3E16C79"), "0");
    EXPECT_NE(value(kPrinter, kRibbon, "4769F73D-2362-4351-A163-BFA12DB61FAA"), "0");
    // Compares the two colour values as text, so they only need to differ.
    EXPECT_NE(value(kPrinter, kSubstrate, "64D5F9B9-B239-458D-B8B7-20E2979E3E18"),
              value(kPrinter, kRibbon, "44AB42C3-3804-4D41-805A-F7D59E3C9982"));
    // The property named MediaMismatch in the watched list must start False.
    EXPECT_EQ(value(kPrinter, kSubstrate, "FE3AF96A-ADC3-4832-AA5C-C4510AFCBD87"), "False");
}
