#include "driver/path_list.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace disklens {
namespace {

// The lines of a list as its pieces arrive: each line is held only as far
// as a path can go.
class LineReader {
public:
    LineReader(char separator, const std::function<void(const std::string& path)>& take)
        : separator_(separator), take_(take)
    {}

    // The bytes of one piece; a reading when they end the list early.
    std::optional<ListReading> take(const char* at, const char* end)
    {
        while (at < end) {
            const auto* ending =
                static_cast<const char*>(std::memchr(at, separator_, static_cast<std::size_t>(end - at)));
            if (auto fault = append(at, ending != nullptr ? ending : end))
                return fault;
            if (ending == nullptr)
                break;
            if (auto fault = endLine())
                return fault;
            at = ending + 1;
        }
        return std::nullopt;
    }

    // The end of the list, which needs no separator after its last path.
    std::optional<ListReading> finish() { return path_.empty() ? std::nullopt : endLine(); }

private:
    std::optional<ListReading> append(const char* from, const char* to)
    {
        const auto length = static_cast<std::size_t>(to - from);
        if (separator_ != '\0' && std::memchr(from, '\0', length) != nullptr)
            return ListReading{ListEnd::nulInLine, line_};
        // A CR that ends the line is no part of it, so a line may hold one byte more until its end.
        const std::size_t room = longestListedPath + (separator_ == '\n' ? 1 : 0) - path_.size();
        if (length > room)
            return ListReading{ListEnd::lineTooLong, line_};
        path_.append(from, to);
        return std::nullopt;
    }

    std::optional<ListReading> endLine()
    {
        if (separator_ == '\n' && path_.ends_with('\r'))
            path_.pop_back();  // a line end written on Windows
        if (path_.size() > longestListedPath)
            return ListReading{ListEnd::lineTooLong, line_};
        if (path_.empty()) {
            if (++emptyInARow_ == mostEmptyLines)
                return ListReading{ListEnd::emptyLines, line_ + 1 - mostEmptyLines};
        } else {
            emptyInARow_ = 0;
            take_(path_);
        }
        path_.clear();
        ++line_;
        return std::nullopt;
    }

    char separator_;
    const std::function<void(const std::string& path)>& take_;
    std::string path_;  // what a piece left unfinished
    std::size_t line_ = 1;
    std::size_t emptyInARow_ = 0;
};

}  // namespace

ListReading readPathList(std::FILE* list, char separator, const std::function<void(const std::string& path)>& take)
{
    std::array<char, 1 << 16> piece{};
    LineReader lines(separator, take);
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), list);
        if (auto fault = lines.take(piece.data(), piece.data() + got))
            return *fault;
        if (got < piece.size()) {
            if (std::ferror(list) != 0)
                return {ListEnd::readError, 0, errno != 0 ? errno : EIO};
            return lines.finish().value_or(ListReading{});
        }
    }
}

}  // namespace disklens
