#include "json_parser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace fuzzing {
namespace {

// Walks a text for the parser, and tells a handler how far it has read.
class ReadingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    ReadingIterator(const char* at, const char** reached) : at_(at), reached_(reached) {}
    const char& operator*() const { return *at_; }
    ReadingIterator& operator++()
    {
        *reached_ = ++at_;
        return *this;
    }
    ReadingIterator operator++(int)
    {
        ReadingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const ReadingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    const char** reached_;
};

// The JSON Lines read as one array, "[" with every line end but the last a
// comma and the last "]": one parser for the whole listing, where a parser a
// line cost more than the lines' characters. The array holds only objects,
// one ending where each line ends, as many as there are lines: then each
// line is one object, as accepted on its own.
class LineObjects {
public:
    using json = nlohmann::json;

    LineObjects(std::string_view lines, const char* array, const char* const& reached)
        : lines_(lines), array_(array), reached_(reached)
    {}

    bool null() { return inObject(); }
    bool boolean(bool) { return inObject(); }
    bool number_integer(json::number_integer_t) { return inObject(); }
    bool number_unsigned(json::number_unsigned_t) { return inObject(); }
    bool number_float(json::number_float_t, const json::string_t&) { return inObject(); }
    bool string(json::string_t&) { return inObject(); }
    bool binary(json::binary_t&) { return inObject(); }
    bool key(json::string_t&) { return true; }
    bool start_object(std::size_t)
    {
        objects_ += depth_ == 1 ? 1 : 0;
        ++depth_;
        return depth_ >= 2;
    }
    bool end_object()
    {
        --depth_;
        return depth_ != 1 || endsALine();
    }
    bool start_array(std::size_t)
    {
        ++depth_;
        return depth_ != 2;
    }
    bool end_array()
    {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::size_t objects() const { return objects_; }

private:
    // Values of the array itself are the lines' objects, and nothing else.
    bool inObject() const { return depth_ >= 2; }
    // The last character read is a line's last: the array's next was a line end.
    bool endsALine() const
    {
        const std::size_t next = static_cast<std::size_t>(reached_ - array_);
        return next >= 1 && next <= lines_.size() && lines_[next - 1] == '\n';
    }

    std::string_view lines_;
    const char* array_;
    const char* const& reached_;
    std::size_t depth_ = 0;
    std::size_t objects_ = 0;
};

// True when every line of `json`, which ends with a line end, is one object.
bool everyLineAnObject(std::string_view json)
{
    std::string array(json.size() + 1, ',');
    array.front() = '[';
    std::replace_copy(json.begin(), json.end() - 1, array.begin() + 1, '\n', ',');
    array.back() = ']';
    const char* reached = array.data();
    LineObjects handler(json, array.data(), reached);
    const bool parsed = nlohmann::json::sax_parse(ReadingIterator(array.data(), &reached),
                                                  ReadingIterator(array.data() + array.size(), &reached), &handler);
    return parsed && handler.objects() == static_cast<std::size_t>(std::count(json.begin(), json.end(), '\n'));
}

std::string_view lastLineOf(std::string_view json)
{
    if (json.ends_with('\n'))
        json.remove_suffix(1);
    const std::size_t end = json.rfind('\n');
    return end == std::string_view::npos ? json : json.substr(end + 1);
}

}  // namespace

std::string lineTheParserRejects(std::string_view json)
{
    if (json.ends_with('\n') && everyLineAnObject(json))
        return {};
    // Line by line, to tell which.
    for (std::size_t start = 0; start < json.size();) {
        const std::size_t end = std::min(json.find('\n', start), json.size());
        const std::string_view line = json.substr(start, end - start);
        if (!nlohmann::json::accept(line))
            return std::string(line);
        start = end + 1;
    }
    return {};
}

const char* summaryCountDiffering(std::string_view json, std::span<const SummaryCount> counts)
{
    const nlohmann::json summary = nlohmann::json::parse(lastLineOf(json), nullptr, false);
    for (const SummaryCount& count : counts)
        if (!summary.is_object() || !summary.contains(count.name) || summary.at(count.name) != count.count)
            return count.name;
    return nullptr;
}

}  // namespace fuzzing
