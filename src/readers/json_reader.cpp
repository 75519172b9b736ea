/*
 * Parses a JSON text in one forward pass into a flat vector of nodes and one string of decoded
 * text, then answers lookups over that vector. The JsonDocument constructor runs JsonParser, which
 * writes straight into the document and keeps the open arrays and objects on its own stack instead
 * of recursing. A node's end index is set once its value is complete, and lookups use it to hop
 * over nested content. The first error is kept, stops the parse loop and makes the constructor
 * discard what was built. A JsonValue is a document pointer and an index, so it must not outlive
 * its document.
 */
#include "readers/json_reader.h"

#include "common/utf8.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <tuple>

namespace disklens {

// Holds the cursor at_, which moves only forward, and the stack open_. Results go into the
// document, whose error_ doubles as the failure flag. Serves for one parse() call, as nothing
// resets the cursor or the stack.
class JsonParser {
public:
    JsonParser(JsonDocument& document, std::string_view text, JsonLimits limits)
        : document_(document), text_(text), limits_(limits)
    {}

    // Alternates between two states: a value is due, or one has just ended and a comma, a closing
    // bracket or the end of the text must follow. For [1,2], value() opens the array and asks for
    // another value, 1 is read, the comma asks for one more, 2 is read and the bracket closes the
    // array. A comma commits to a further value or name, so [1,] fails.
    void parse()
    {
        if (text_.size() > limits_.bytes)
            return fail("the text is longer than " + std::to_string(limits_.bytes) + " bytes");
        bool wantValue = true;
        while (error().empty()) {
            if (wantValue) {
                wantValue = value();
                continue;
            }
            skipSpace();
            // With nothing open the root is complete, so only whitespace may remain.
            if (open_.empty()) {
                if (at_ != text_.size())
                    fail("more follows the value");
                return;
            }
            if (at_ == text_.size())
                return fail("the text ends inside an array or object");
            const char next = text_[at_];
            Open& open = open_.back();
            if (next == ',') {
                ++at_;
                wantValue = !open.object || name();
            } else if (next == (open.object ? '}' : ']')) {
                ++at_;
                close();
            } else {
                fail(open.object ? "',' or '}' expected" : "',' or ']' expected");
            }
        }
    }

private:
    // An array or object whose closing bracket has not been read yet. The node is held by index
    // because nodes_ may move when it grows.
    struct Open {
        std::uint32_t node;
        bool object;
    };

    const std::string& error() const { return document_.error_; }

    // Keeps the first message, so that a later failure on the way out does not hide the cause. It
    // stops nothing by itself: callers return, and parse() sees the error at its next turn.
    void fail(const std::string& why)
    {
        if (document_.error_.empty())
            document_.error_ = "at byte " + std::to_string(at_) + ": " + why;
    }

    void skipSpace()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // Appends a node and counts it in the innermost open array or object. A container must
    // therefore be added before it is pushed on open_, or it would count itself instead of
    // counting in its parent.
    std::uint32_t add(JsonKind kind)
    {
        if (!open_.empty())
            ++document_.nodes_[open_.back().node].length;
        std::vector<JsonNode>& nodes = document_.nodes_;
        // With nodes of 24 bytes and the default 65536 values, a text of 2400 bytes may hold 100 +
        // 65536 nodes.
        const std::size_t most = text_.size() / sizeof(JsonNode) + limits_.values;
        if (nodes.size() == most) {
            fail("more than " + std::to_string(most) + " values");
            return 0;  // the document is dropped
        }
        // Growing by hand caps the requested capacity at the limit, which push_back's own growth
        // could overshoot. From an empty list the requests run 16, 48, 112.
        if (nodes.size() == nodes.capacity())
            nodes.reserve(std::min(most, 2 * nodes.size() + 16));  // never past what it may hold
        nodes.push_back({.kind = kind});
        return static_cast<std::uint32_t>(document_.nodes_.size() - 1);
    }

    // Call this once everything inside the value has been added, since the end is the current node
    // count. For {"a":[1,2]} the object at 0 ends at 5, the name at 1 ends at 2 and the array at 2
    // ends at 5.
    void ended(std::uint32_t node) { document_.nodes_[node].end = static_cast<std::uint32_t>(document_.nodes_.size()); }

    // Reads one value; true when what follows is another value (the first of
    // an array just opened, or an object's first member's value).
    bool value()
    {
        skipSpace();
        if (at_ == text_.size()) {
            fail("a value expected");
            return false;
        }
        const char first = text_[at_];
        if (first == '{' || first == '[') {
            const bool object = first == '{';
            // Tested before the push, so a depth of 32 admits 32 containers inside each other and
            // refuses the 33rd.
            if (open_.size() == limits_.depth) {
                fail("nested deeper than " + std::to_string(limits_.depth));
                return false;
            }
            open_.push_back({add(object ? JsonKind::object : JsonKind::array), object});
            ++at_;
            skipSpace();
            // An empty container has to be closed here, because past this point a value or a
            // member name is required.
            if (at_ < text_.size() && text_[at_] == (object ? '}' : ']')) {
                ++at_;
                close();
                return false;
            }
            return !object || name();
        }
        if (first == '"') {
            string();
            return false;
        }
        if (first == '-' || (first >= '0' && first <= '9')) {
            number();
            return false;
        }
        for (const auto& [word, kind, isTrue] :
             {std::tuple{"true", JsonKind::boolean, true}, std::tuple{"false", JsonKind::boolean, false},
              std::tuple{"null", JsonKind::null, false}}) {
            // Only the prefix is compared. In truex the x is left for parse(), which refuses it as
            // neither a separator nor the end.
            if (text_.substr(at_).starts_with(word)) {
                const std::uint32_t node = add(kind);
                document_.nodes_[node].isTrue = isTrue;
                at_ += std::string_view(word).size();
                ended(node);
                return false;
            }
        }
        fail("a value expected");
        return false;
    }

    // An object's member name and its colon; true when its value follows.
    bool name()
    {
        skipSpace();
        if (at_ == text_.size() || text_[at_] != '"') {
            fail("a member name expected");
            return false;
        }
        // The name becomes a node of its own directly before its value, the pairing that member()
        // and refuseDoubledNames() rely on.
        string();
        skipSpace();
        if (at_ == text_.size() || text_[at_] != ':') {
            fail("':' expected");
            return false;
        }
        ++at_;
        // string() returns no result, so a failure inside it that still left a colon next shows
        // only in the error.
        return error().empty();
    }

    // The end is set before the names are checked, because refuseDoubledNames() walks up to it. An
    // object with two members has counted four nodes by now, which the halving turns into 2.
    void close()
    {
        const Open open = open_.back();
        open_.pop_back();
        ended(open.node);
        JsonNode& node = document_.nodes_[open.node];
        if (open.object) {
            node.length /= 2;  // names and values were counted alike
            refuseDoubledNames(open.node);
        }
    }

    void refuseDoubledNames(std::uint32_t object)
    {
        const JsonNode& node = document_.nodes_[object];
        if (node.length < 2)
            return;
        std::vector<std::string_view> names;
        names.reserve(node.length);
        for (std::uint32_t member = object + 1; member < node.end;) {
            const JsonNode& name = document_.nodes_[member];
            names.push_back(std::string_view(document_.strings_).substr(name.magnitude, name.length));
            // A name's end is the index of its value, and that value's end is the next name, so
            // nested content is skipped.
            member = document_.nodes_[name.end].end;
        }
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end())
            fail("an object names a member twice");
    }

    // Gives 16, a value no hex digit has, for another character or a position past the end, so
    // callers need no bounds check of their own.
    unsigned hexDigit(std::size_t at) const
    {
        if (at >= text_.size())
            return 16;
        const char digit = text_[at];
        if (digit >= '0' && digit <= '9')
            return static_cast<unsigned>(digit - '0');
        if (digit >= 'a' && digit <= 'f')
            return static_cast<unsigned>(digit - 'a' + 10);
        if (digit >= 'A' && digit <= 'F')
            return static_cast<unsigned>(digit - 'A' + 10);
        return 16;
    }

    // The four hex digits of a \u escape that starts at `at`, or nothing.
    std::optional<std::uint32_t> escapedUnit(std::size_t at) const
    {
        if (at + 1 >= text_.size() || text_[at] != '\\' || text_[at + 1] != 'u')
            return std::nullopt;
        std::uint32_t unit = 0;
        for (std::size_t digit = 0; digit < 4; ++digit) {
            const unsigned value = hexDigit(at + 2 + digit);
            if (value == 16)
                return std::nullopt;
            // Each digit shifts in four bits: 00E9 builds up as 0, 0, 0xE, 0xE9.
            unit = unit << 4 | value;
        }
        return unit;
    }

    void putCodePoint(std::uint32_t codePoint) { appendUtf8(document_.strings_, codePoint); }

    // A backslash escape at `at_`, decoded; false when it is not one.
    bool escape()
    {
        if (at_ + 1 >= text_.size())
            return false;
        const char letter = text_[at_ + 1];
        constexpr std::string_view letters = "\"\\/bfnrt";
        constexpr std::string_view meanings = "\"\\/\b\f\n\r\t";
        // The two strings pair up by position: n is at index 5 of the letters, and the newline is
        // at index 5 of the meanings.
        if (const std::size_t which = letters.find(letter); which != std::string_view::npos && letter != 'u') {
            document_.strings_ += meanings[which];
            at_ += 2;
            return true;
        }
        const std::optional<std::uint32_t> unit = escapedUnit(at_);
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF))
            return false;  // not four hex digits, or a low surrogate alone
        if (*unit < 0xD800 || *unit > 0xDBFF) {
            putCodePoint(*unit);
            at_ += 6;
            return true;
        }
        // The low half must start right after the six bytes of the high one.
        const std::optional<std::uint32_t> low = escapedUnit(at_ + 6);
        if (!low || *low < 0xDC00 || *low > 0xDFFF)
            return false;  // a high surrogate without its low one
        // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is
        // 0x1F600.
        putCodePoint(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        at_ += 12;
        return true;
    }

    // Reads values and member names alike, with at_ on the opening quote. Plain ASCII is copied in
    // runs, and a quote, backslash, control byte or non-ASCII byte ends a run to be handled alone.
    // Start and length count decoded bytes, so "\n" has length 1.
    void string()
    {
        const std::uint32_t node = add(JsonKind::string);
        const std::size_t start = document_.strings_.size();
        ++at_;  // the opening quote
        while (true) {
            std::size_t run = at_;
            while (run < text_.size()) {
                const auto byte = static_cast<unsigned char>(text_[run]);
                if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80)
                    break;
                ++run;
            }
            document_.strings_.append(text_.substr(at_, run - at_));
            at_ = run;
            if (at_ == text_.size())
                return fail("the text ends inside a string");
            const auto byte = static_cast<unsigned char>(text_[at_]);
            if (byte == '"')
                break;
            if (byte == '\\') {
                if (!escape())
                    return fail("an escape that is not one");
            } else if (byte < 0x20) {
                return fail("a control byte inside a string");
            } else {
                const Utf8Sequence sequence = decodeUtf8(text_, at_);
                if (sequence.length == 0)
                    return fail("a string that is not UTF-8");
                document_.strings_.append(text_.substr(at_, sequence.length));
                at_ += sequence.length;
            }
        }
        ++at_;  // the closing quote
        JsonNode& string = document_.nodes_[node];
        string.magnitude = start;
        const std::size_t length = document_.strings_.size() - start;
        // The node's length has 32 bits, so a longer string is refused rather than cut short.
        if (length > std::numeric_limits<std::uint32_t>::max())
            return fail("a string too long");
        string.length = static_cast<std::uint32_t>(length);
        ended(node);
    }

    bool digitAt(std::size_t at) const { return at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; }

    // The digits of an integer part, their value if it fits in 64 bits.
    std::optional<std::uint64_t> integerPart()
    {
        // A leading zero ends the integer part at once. In 012 the 1 is left over, and parse()
        // refuses it.
        if (text_[at_] == '0') {
            ++at_;
            return 0;
        }
        std::uint64_t magnitude = 0;
        bool fits = true;
        for (; digitAt(at_); ++at_) {
            const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
            // Tests for overflow before multiplying. After 1844674407370955161 a digit 5 still
            // fits, giving the largest 64-bit value, while a 6 does not. Later digits are still
            // consumed, so that the cursor reaches the end of the number.
            fits = fits && magnitude <= (std::numeric_limits<std::uint64_t>::max() - digit) / 10;
            magnitude = fits ? magnitude * 10 + digit : 0;
        }
        return fits ? std::optional(magnitude) : std::nullopt;
    }

    // A fraction or an exponent after the integer part: whether there was
    // none, or nothing when one is malformed (the parser has then failed).
    std::optional<bool> wholeNumberEnds()
    {
        // This judges the notation, not the value: 1.0 and 1e3 are not whole.
        bool whole = true;
        if (at_ < text_.size() && text_[at_] == '.') {
            whole = false;
            if (!digitAt(++at_)) {
                fail("a digit expected after '.'");
                return std::nullopt;
            }
            while (digitAt(at_))
                ++at_;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            whole = false;
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (!digitAt(at_)) {
                fail("a digit expected in the exponent");
                return std::nullopt;
            }
            while (digitAt(at_))
                ++at_;
        }
        return whole;
    }

    // The power of ten of the first significant digit of the well-formed
    // number text_[start, at_) that is not zero: 2 for 123, -3 for 0.00123e0.
    std::int64_t decimalOrder(std::size_t start) const
    {
        std::size_t at = start + (text_[start] == '-' ? 1 : 0);
        // Starting at -1 makes the first nonzero digit order 0, so 123 passes through 0 and 1 to
        // 2.
        std::int64_t order = -1;
        while (digitAt(at))  // no leading zero but "0" itself
            order += text_[at++] == '0' && order == -1 ? 0 : 1;
        // Each zero after the point lowers the order by one: 0.00123 has two, which gives -3.
        if (order == -1 && at < at_ && text_[at] == '.')
            while (++at < at_ && text_[at] == '0')
                --order;
        while (at < at_ && text_[at] != 'e' && text_[at] != 'E')
            ++at;
        if (at == at_)
            return order;
        const bool negative = text_[++at] == '-';
        std::int64_t exponent = 0;
        // The cap at 2^40 keeps the multiplication by ten within 64 bits, however many digits the
        // exponent has.
        for (at += text_[at] == '-' || text_[at] == '+' ? 1 : 0; at < at_; ++at)
            exponent = std::min<std::int64_t>(exponent * 10 + (text_[at] - '0'), std::int64_t{1} << 40);
        return order + (negative ? -exponent : exponent);
    }

    // A number no double holds, as 1e9999: JSON leaves its range to the
    // reader, and most readers refuse it, so this one does. One too near 0
    // for a double, as 1e-400, is read as 0, as every reader does.
    bool fitsADouble(std::size_t start) const
    {
        double value = 0;
        const std::from_chars_result read = std::from_chars(text_.data() + start, text_.data() + at_, value);
        // from_chars reports too large and too small with the same code, so the decimal order
        // tells them apart: 1e9999 has order 9999 and is refused, 1e-400 has order -400 and
        // passes.
        return read.ec != std::errc::result_out_of_range || decimalOrder(start) < 0;
    }

    // Checks the grammar first and picks the kind last. A fraction, an exponent or an integer too
    // large to store ends up as JsonKind::number with magnitude 0, so its value cannot be read
    // back.
    void number()
    {
        const std::uint32_t node = add(JsonKind::integer);
        const std::size_t start = at_;
        const bool negative = text_[at_] == '-';
        if (negative)
            ++at_;
        if (!digitAt(at_))
            return fail("a digit expected");
        const std::optional<std::uint64_t> magnitude = integerPart();
        const std::optional<bool> whole = wholeNumberEnds();
        if (!whole)
            return;
        // An integer whose magnitude fits in 64 bits is far inside a double's range and skips the
        // conversion.
        if ((!*whole || !magnitude) && !fitsADouble(start))
            return fail("a number beyond the range of a double");
        JsonNode& number = document_.nodes_[node];
        // -2^63 is the lowest integer a signed 64-bit word holds.
        const bool integer = *whole && magnitude && (!negative || *magnitude <= std::uint64_t{1} << 63);
        number.kind = integer ? JsonKind::integer : JsonKind::number;
        number.magnitude = integer ? *magnitude : 0;
        // -0 loses its sign here, so unsignedInteger() reads it as 0.
        number.negative = integer && negative && *magnitude != 0;
        ended(node);
    }

    JsonDocument& document_;
    std::string_view text_;
    JsonLimits limits_;
    std::size_t at_ = 0;
    std::vector<Open> open_;
};

// Parsing ends before the constructor does, so callers see either the complete document or the
// single null root beside the error.
JsonDocument::JsonDocument(std::string_view text, JsonLimits limits)
{
    JsonParser(*this, text, limits).parse();
    if (!ok()) {
        nodes_.clear();
        strings_.clear();
        nodes_.push_back({.end = 1});  // a root of null, so that a failed document reads as nothing
    }
}

const JsonNode& JsonValue::node() const
{
    return document_->nodes_[index_];
}

JsonKind JsonValue::kind() const
{
    return node().kind;
}

// Scans the names in text order, jumping over each value, so names inside nested objects are not
// matched. The cost grows with the number of members before the match.
std::optional<JsonValue> JsonValue::member(std::string_view name) const
{
    if (!isObject())
        return std::nullopt;
    const std::vector<JsonNode>& nodes = document_->nodes_;
    for (std::uint32_t member = index_ + 1; member < node().end; member = nodes[nodes[member].end].end)
        if (JsonValue(*document_, member).string() == name)
            return JsonValue(*document_, nodes[member].end);
    return std::nullopt;
}

std::vector<JsonValue> JsonValue::elements() const
{
    std::vector<JsonValue> elements;
    if (!isObject() && !isArray())
        return elements;
    // An object's length counts pairs, while the result lists names and values separately.
    elements.reserve(std::size_t{node().length} * (isObject() ? 2 : 1));
    for (std::uint32_t element = index_ + 1; element < node().end; element = document_->nodes_[element].end)
        elements.emplace_back(*document_, element);
    return elements;
}

// The view points into the document's decoded text and is not a copy.
std::optional<std::string_view> JsonValue::string() const
{
    if (kind() != JsonKind::string)
        return std::nullopt;
    return std::string_view(document_->strings_).substr(node().magnitude, node().length);
}

// A number written 1.0 gives nothing, as its kind is not integer.
std::optional<std::uint64_t> JsonValue::unsignedInteger() const
{
    if (kind() != JsonKind::integer || node().negative)
        return std::nullopt;
    return node().magnitude;
}

std::optional<std::int64_t> JsonValue::integer() const
{
    if (kind() != JsonKind::integer)
        return std::nullopt;
    const std::uint64_t magnitude = node().magnitude;
    // Magnitudes reach 2^64 - 1, so a positive one above 2^63 - 1 has no signed form and gives
    // nothing.
    if (!node().negative)
        return magnitude <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(magnitude))
                   : std::nullopt;
    // 2^63 has no positive signed counterpart to negate, so the lowest integer is returned
    // directly.
    return magnitude == std::uint64_t{1} << 63 ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude);
}

std::optional<bool> JsonValue::boolean() const
{
    if (kind() != JsonKind::boolean)
        return std::nullopt;
    return node().isTrue;
}

}  // namespace disklens
