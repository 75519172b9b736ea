// A strict reader of one JSON text, for the reports the tool reads back: its
// own --check --json lines, which come from outside like any file. Every
// byte is checked (the grammar of RFC 8259, UTF-8 in strings, escapes,
// surrogate pairs, no duplicate names), nesting, size and the values held
// are bounded, and no call recurses: a hostile text costs at most its size
// in time, and in memory its size and the values allowed beyond its share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {

enum class JsonKind : std::uint8_t { null, boolean, integer, number, string, array, object };

struct JsonLimits {
    std::size_t depth = 32;                     // arrays and objects inside each other
    std::size_t bytes = std::size_t{16} << 20;  // of the text
    // Values held beyond the text's share (its size over a value's), so that
    // a text of tiny values ("[0,0,0,...") costs no more than its size and this.
    std::size_t values = std::size_t{1} << 16;
};

// One value, in a document's flat list in the order of the text: a value's
// elements (an object's names and values, one after the other) follow it.
struct JsonNode {
    JsonKind kind = JsonKind::null;
    bool isTrue = false;          // a boolean's value
    bool negative = false;        // an integer's sign
    std::uint32_t end = 0;        // the index past this value and everything inside it
    std::uint64_t magnitude = 0;  // an integer's absolute value; a string's start in the document's text
    std::uint32_t length = 0;     // a string's length; an array's elements, an object's members
};

class JsonDocument;

// A value of a document, valid while the document lives.
class JsonValue {
public:
    JsonValue(const JsonDocument& document, std::uint32_t index) : document_(&document), index_(index) {}

    JsonKind kind() const;
    bool isObject() const { return kind() == JsonKind::object; }
    bool isArray() const { return kind() == JsonKind::array; }
    // An object's member, or nothing.
    std::optional<JsonValue> member(std::string_view name) const;
    // An array's elements, or an object's members as name, value, name, ...
    std::vector<JsonValue> elements() const;
    // Nothing when the value is not of that kind (or, for a number, out of range).
    std::optional<std::string_view> string() const;
    std::optional<std::uint64_t> unsignedInteger() const;
    std::optional<std::int64_t> integer() const;
    std::optional<bool> boolean() const;

private:
    const JsonNode& node() const;

    const JsonDocument* document_;
    std::uint32_t index_;
};

class JsonDocument {
public:
    // Reads `text` whole; on failure, error() says where and why.
    explicit JsonDocument(std::string_view text, JsonLimits limits = {});

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    JsonValue root() const { return {*this, 0}; }

private:
    friend class JsonValue;
    friend class JsonParser;

    std::vector<JsonNode> nodes_;
    std::string strings_;  // every string's decoded bytes, one after the other
    std::string error_;
};

}  // namespace disklens
