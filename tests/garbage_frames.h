#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Frames that a misbehaving property server puts between its valid ones. A client that waits for
// no answer must drop every one of them without changing anything it knows (one that waits
// takes an entry with a failing status for its property as its answer, as it should): those
// that carry values carry a value other than the property's current one, so a client that took
// any of them in would show a value the printer does not hold.

// A printer property that garbage aims at.
struct GarbageTarget {
    std::string component;
    std::string groupGuid;
    std::string propertyGuid;
    std::string kind;        // "Bool", "UInt32", ...
    std::string wrongValue;  // a valid value of the kind, other than the current one
};

// One round of malformed frames, each complete so that the stream stays in step: random bytes,
// an empty text, JSON that does not parse, JSON whose top level is no object, messages whose
// members have the wrong JSON kinds, unknown GUIDs and kinds, values that do not parse, answers
// with a failing status, and deep nesting. seed varies the random bytes.
std::vector<std::string> GarbageFrames(const std::vector<GarbageTarget>& targets, uint32_t seed);

// A frame announcing one byte more than the longest text allowed, text included: a client must
// skip it whole. Its text is made of copies of a valid frame that would set every target to its
// wrong value, so a client that lost its place in the stream would show it.
std::string OversizeFrame(const std::vector<GarbageTarget>& targets);
