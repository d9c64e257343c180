/*
 * Renders a JSON tree as text by handing a StreamWriter to WalkJSON, which calls the writer's
 * Begin, End, Name, Element and Scalar hooks as it goes through the tree. The writer itself only
 * prints the punctuation and the scalars those calls stand for. The first flag passed with each
 * member or element decides whether a comma goes before it.
 */
#include "json/json_writer.h"

#include <cmath>
#include <iomanip>

#include "json/json_tree_walk.h"

namespace {

// The protocol's rendering: "," between members and elements, strings as stored.
class StreamWriter {
  public:
    explicit StreamWriter(std::ostream& out) : out_(out) {}

    void Scalar(const JSONValue& value) {
        switch (value.kind) {
            case JSONKind::Integer:
                out_ << value.integer;
                break;
            case JSONKind::Real:
                // For example, 0.5 prints as "0.50000000" and 1e20 is written out in full digits
                // rather than in exponent form.
                out_ << std::fixed << std::setprecision(8);
                // No JSON text stands for infinity or NaN; null keeps the output parseable.
                if (std::isfinite(value.real)) {
                    out_ << value.real;
                } else {
                    out_ << "null";
                }
                break;
            case JSONKind::Bool:
                out_ << (value.boolean ? "true" : "false");
                break;
            case JSONKind::String:
                out_ << '"' << value.string.str() << '"';
                break;
            // Null, and any kind not listed above, prints as null.
            default:
                out_ << "null";
        }
    }
    void BeginObject() { out_ << '{'; }
    void EndObject() { out_ << '}'; }
    void Name(const std::string& name, bool first) {
        if (!first) out_ << ',';
        out_ << '"' << name << "\": ";
    }
    void BeginArray() { out_ << '['; }
    void EndArray() { out_ << ']'; }
    void Element(bool first) {
        if (!first) out_ << ',';
    }

  private:
    std::ostream& out_;
};

}  // namespace

void WriteJSON(std::ostream& out, const JSONValue& value) {
    StreamWriter writer(out);
    WalkJSON(value, writer);
}

void WriteJSON(std::ostream& out, const JSONObject& object) {
    StreamWriter writer(out);
    WalkJSON(object, writer);
}
