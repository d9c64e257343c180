/*
 * Checks the PICL frame format and the document that reads and writes it: 16 magic bytes and a
 * 4-byte little-endian text length make a 20-byte header, and the JSON text follows it. Export
 * must write a whole frame in one write. Import reads the magic, then the length, then the text
 * into root, and leaves root as it was on any failure. Memory streams with write limits, piece
 * sizes and read counters let the tests see each call, and a subclass trims the text buffer in the
 * middle of a frame. The last test holds the in-place reader of get responses to the copying one.
 */
#include "picl/picl_frame.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "json/json_parser.h"
#include "memory_byte_stream.h"
#include "picl/picl_messages.h"
#include "picl/picl_protocol.h"
#include "picl_test_server.h"

namespace {

// Expected text for one subscription to component c, group g, property p: the GUID field joins
// group and property with a colon.
const char kOneRequest[] = R"({"PropertySubscribeRequests": [{"Component": "c","GUID": "g:p"}]})";

// The single frame a document exports, or "" when Export failed or wrote more than once.
std::string ExportedFrame(JSONImporterExporter& document) {
    MemoryByteStream stream;
    if (!document.Export(&stream)) return std::string();
    const std::vector<std::string> writes = stream.Writes();
    return writes.size() == 1 ? writes[0] : std::string();
}

// The text after the 20-byte header; anything shorter than a header, including the empty result of
// a failed export, gives a marker that no expectation matches.
std::string ExportedText(JSONImporterExporter& document) {
    const std::string frame = ExportedFrame(document);
    return frame.size() < 20 ? std::string("<no frame>") : frame.substr(20);
}

// A JSON object text of exactly the given length (at least 9).
std::string ObjectTextOfLength(size_t length) {
    const std::string head = R"({"a": ")";
    const std::string tail = "\"}";
    // head is 7 characters and tail 2, so the filler is length minus 9 x's: length 12 gives {"a":
    // "xxx"}.
    return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

}  // namespace

// The header's bytes as docs/protocol.md gives them, written out here rather than taken from the
// definition that every reader and writer shares.
TEST(PICLFrame, HeaderIsTheMagicThenTheLengthLittleEndian) {
    // The magic as the test writes it out; each case's four length bytes follow it.
    const std::string magic("\xB3\xEC\x09\x9A\x22\x92\x48\xFA\x83\xD0\x06\x84\x0B\xC9\x91\x02", 16);
    // Each length next to its bytes, lowest byte first: 0x01020304 is written 04 03 02 01, and the
    // largest text length, 4194304 (0x400000), is 00 00 40 00.
    const struct {
        uint32_t length;
        std::string bytes;
    } cases[] = {
        {0, std::string("\0\0\0\0", 4)},  {3, std::string("\x03\0\0\0", 4)},
        {0x01020304, "\x04\x03\x02\x01"}, {PICLMaxTextLength, std::string("\0\0\x40\0", 4)},
        {0xFFFFFFFF, "\xFF\xFF\xFF\xFF"},
    };
    for (const auto& c : cases) {
        const std::string header = PICLFrameHeader(c.length);
        EXPECT_EQ(header, magic + c.bytes) << c.length;
        ASSERT_EQ(header.size(), static_cast<size_t>(PICLFrameHeaderSize));
        EXPECT_TRUE(HasPICLFrameMagic(header.data()));
        // Reading the length back must undo the writing for every case, 0xFFFFFFFF included, so
        // the header itself puts no limit on the value.
        EXPECT_EQ(PICLFrameTextLength(header.data()), c.length);
    }
    // A whole frame is the header plus the text: "{}" gets length 2.
    EXPECT_EQ(PICLFrame("{}"), magic + std::string("\x02\0\0\0", 4) + "{}");
    std::string other = PICLFrameHeader(1);
    // Only the last magic byte changes: the magic check fails, while the length, which comes after
    // the magic, still reads 1.
    other[15] = '\x03';
    EXPECT_FALSE(HasPICLFrameMagic(other.data()));
    EXPECT_EQ(PICLFrameTextLength(other.data()), 1u);
}

TEST(PICLFrame, ExportsOneRequestAsOneFrameWithMagicAndLength) {
    JSONPICL document;
    document.AddPropertySubscribeRequest({"c", "g", "p"});
    EXPECT_EQ(ExportedFrame(document), FrameBytes(kOneRequest));
}

TEST(PICLFrame, SubscribeListFollowsCallOrderAndIsReplacedByTheQueueForm) {
    JSONPICL document;
    document.AddPropertySubscribeRequest({"c1", "g1", "p1"});
    // Empty group and property still make an entry, with a GUID of just the colon.
    document.AddPropertySubscribeRequest({"c2", "", ""});
    EXPECT_EQ(ExportedText(document),
              R"({"PropertySubscribeRequests": [{"Component": "c1","GUID": "g1:p1"},)"
              R"({"Component": "c2","GUID": ":"}]})");

    auto queue = std::make_unique<std::deque<PropertySubscribeRequest>>();
    queue->push_back({"a", "b", "c"});
    queue->push_back({"d", "e", "f"});
    // The queue form replaces the two entries added one by one rather than appending to them.
    document.AddPropertySubscribeRequests(std::move(queue));
    EXPECT_EQ(ExportedText(document),
              R"({"PropertySubscribeRequests": [{"Component": "a","GUID": "b:c"},)"
              R"({"Component": "d","GUID": "e:f"}]})");

    // An empty queue still exports the member, as an empty list.
    document.AddPropertySubscribeRequests(std::make_unique<std::deque<PropertySubscribeRequest>>());
    EXPECT_EQ(ExportedText(document), R"({"PropertySubscribeRequests": []})");

    // After Clear nothing remains, not even the member, so the frame carries "{}".
    document.Clear();
    EXPECT_EQ(ExportedFrame(document), FrameBytes("{}"));
}

TEST(PICLFrame, ExportReportsAShortWriteAndANullStream) {
    JSONPICL document;
    document.AddPropertySubscribeRequest({"c", "g", "p"});
    MemoryByteStream stream;
    // With at most 10 bytes accepted, not even the 20-byte header goes through, and Export reports
    // failure.
    stream.SetWriteLimit(10);
    EXPECT_FALSE(document.Export(&stream));
    EXPECT_EQ(stream.Writes().size(), 1u);  // no retry
    EXPECT_FALSE(document.Export(nullptr));
}

TEST(PICLFrame, ImportAcceptsOrRefusesFrames) {
    const std::string object = R"({"k": [1,"two"]})";
    const auto objectLength = static_cast<uint32_t>(object.size());
    const std::string tooLong(32, 'y');
    struct Case {
        const char* name;
        std::string bytes;
        bool imported;
        // Read counts follow the frame's parts: 1 is the magic alone, 2 adds the length, 3 adds
        // the text, so a length over the limit stops after two.
        int readCalls;  // -1: not checked
    };
    const std::vector<Case> cases = {
        {"object", FrameBytes(object), true, 3},
        {"wrong magic accepted", FrameBytes(object, objectLength, false), true, 3},
        {"text in pieces", FrameBytes(object), true, -1},
        {"empty text", FrameBytes(""), false, 3},
        {"length above the limit, text not read", FrameBytes(tooLong, 4194305), false, 2},
        {"text ends early", FrameBytes(object, objectLength + 5), false, -1},
        {"header ends early", FrameBytes(object).substr(0, 10), false, 1},
        {"length ends early", FrameBytes(object).substr(0, 18), false, 2},
        {"nothing at all", std::string(), false, 1},
        {"array text", FrameBytes("[1,2]"), false, 3},
        {"scalar text", FrameBytes("42"), false, 3},
        {"text that does not parse", FrameBytes(R"({"a": 1,})"), false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the "text in pieces" case gets 3 as the stream's second argument; every other case
        // gets 0.
        MemoryByteStream stream(c.bytes, std::string(c.name) == "text in pieces" ? 3 : 0);
        JSONImporterExporter document;
        // A member that exists before Import: a good frame replaces root whole, and a refused one
        // leaves it as it was, which the check after Import tells apart.
        document.root["old"] = JSONValue(int64_t{7});
        EXPECT_EQ(document.Import(&stream), c.imported);
        if (c.readCalls >= 0) {
            EXPECT_EQ(stream.ReadCalls(), c.readCalls);
        }
        EXPECT_EQ(MessageText(document.root), c.imported ? object : R"({"old": 7})");
    }
}

TEST(PICLFrame, ImportReadsTheLongestTextAllowed) {
    // 4194304 is the largest length accepted; one more, 4194305, is refused in the case table
    // above.
    const std::string text = ObjectTextOfLength(4194304);
    MemoryByteStream stream(FrameBytes(text));
    JSONImporterExporter document;
    ASSERT_TRUE(document.Import(&stream));
    const JSONValue* member = nullptr;
    ASSERT_TRUE(document.root.Find("a", &member));
    // The member holds the whole text except the 9 characters of head and tail.
    EXPECT_EQ(member->string.size(), 4194304u - 9u);
    // Import stopped exactly at the frame's end: the text plus its 20-byte header.
    EXPECT_EQ(stream.Position(), text.size() + 20);
}

// Import keeps its text buffer from frame to frame, and a reader about to wait may ask for it
// back at any time, in the middle of a frame's text too: the frame being read keeps it.
TEST(PICLFrame, ATrimWhileAFrameIsReadWaitsForTheFrame) {
    // Reads a frame in pieces and, before each read of the text, does what the client does
    // when the printer pauses.
    class PausingStream : public MemoryByteStream {
      public:
        PausingStream(std::string bytes, JSONImporterExporter& document)
            : MemoryByteStream(std::move(bytes), 7), document_(document) {}
        int Read(char* buffer, int count) override {
            // From the third call on, each read first asks the document to give its buffer back,
            // as the client does before it waits.
            if (++reads_ > 2) document_.TrimTextBuffer(0);
            return MemoryByteStream::Read(buffer, count);
        }

      private:
        JSONImporterExporter& document_;
        int reads_ = 0;
    };

    JSONImporterExporter document;
    const std::string big = ObjectTextOfLength(100000);
    const std::string small = R"({"k": "v"})";
    // Small and big texts alternate, so the buffer kept between frames must both grow and be given
    // back while a frame is still being read.
    for (const std::string& text : {small, big, small, big}) {
        PausingStream stream(FrameBytes(text), document);
        ASSERT_TRUE(document.Import(&stream));
        EXPECT_EQ(MessageText(document.root).size(), text.size());
        document.TrimTextBuffer(0);  // between frames it goes
    }
}

TEST(PICLFrame, TheLongFormsOfExportAndImportAreTheBaseOnes) {
    JSONPICL sender;
    sender.AddPropertySubscribeRequest({"c", "g", "p"});
    MemoryByteStream wire;
    ASSERT_TRUE(sender.Export(&wire));
    // The sender's single write is replayed as the receiver's input.
    MemoryByteStream replay(wire.Writes()[0]);
    JSONPICL receiver;
    ASSERT_TRUE(receiver.Import(&replay));
    EXPECT_EQ(MessageText(receiver.root), kOneRequest);
}

// The client reads update entries in place; what it reads must be exactly what the copying
// reader gives, entry for entry, including which malformed entries are skipped.
TEST(PICLFrame, InPlaceAnswerReaderAgreesWithTheCopyingOne) {
    const std::string text = R"({"PropertyGetResponses": [
        {"Component": "C","GUID": "G:P","GroupString": "Gn","Kind": "Bool","NameString": "N",
         "Status": "Successful","Value": "True"},
        {"Component": "C","GUID": "G:P:Q","Status": "Successful","Value": ""},
        {"Component": "C","GUID": ":P","Status": "Property Not Found"},
        {"Component": "C","GUID": "GP","Status": "Successful","Value": "x"},
        {"Component": "C","GUID": "G:P","Status": "Successful"},
        {"GUID": "G:P","Status": "Successful","Value": "x"},
        {"Component": "C","GUID": "G:P","Status": "Successful","Value": 1},
        {"Component": "C","GUID": "G:P","Status": "Successful","Value": "v","Kind": true},
        {"Component": 5,"GUID": "G:P","Status": "Successful","Value": "v"},
        "not an entry",
        {"Component": "C2","GUID": "G2:","Status": "Failed","Value": "kept","NameString": "n"}
    ]})";
    JSONValue parsed;
    {
        // ParseJSONText is called with JSONLock held, and the lock covers the parse alone.
        std::lock_guard<VorelMutex> hold(JSONLock);
        parsed = ParseJSONText(text.c_str());
    }
    ASSERT_EQ(parsed.kind, JSONKind::Object);
    const std::vector<ComponentPropertyResponse> copied = ReadPropertyGetResponses(parsed.object);
    const std::vector<PropertyResponseView> views = ReadPropertyGetResponseViews(parsed.object);
    // Only four of the eleven entries pass the rules the two readers share, and both readers must
    // drop the same ones.
    ASSERT_EQ(copied.size(), 4u);
    ASSERT_EQ(views.size(), copied.size());
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(i);
        // Copy turns the view into the type the copying reader fills, so the fields compare one to
        // one.
        const PropertyGetResponse view = views[i].Copy();
        const PropertyGetResponse& want = copied[i].Response;
        EXPECT_EQ(*views[i].Component, copied[i].Component);
        EXPECT_EQ(view.GroupGuid, want.GroupGuid);
        EXPECT_EQ(view.PropertyGuid, want.PropertyGuid);
        EXPECT_EQ(view.GroupName, want.GroupName);
        EXPECT_EQ(view.PropertyName, want.PropertyName);
        EXPECT_EQ(view.Status, want.Status);
        EXPECT_EQ(view.Value, want.Value);
        EXPECT_EQ(view.Kind, want.Kind);
    }
    // A GUID with two colons splits at the first one: the property keeps everything after it.
    EXPECT_EQ(copied[1].Response.PropertyGuid, "P:Q");
}
