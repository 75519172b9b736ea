#include "common/listing.h"

namespace disklens {

void print(Listing& listing, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    printList(listing.text, format, arguments);
    va_end(arguments);
}

void alarm(Listing& listing, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    printList(listing.diagnostics, format, arguments);
    va_end(arguments);
}

bool hasBodySize(Listing& listing, BodyWords words, const char* kind, std::size_t expected)
{
    if (words.size() == expected)
        return true;
    print(listing, "*** invalid %s record size %d %d***\n", kind, static_cast<int>(words.size()),
          static_cast<int>(expected));
    return false;
}

} // namespace disklens
