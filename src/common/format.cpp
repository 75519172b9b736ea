/*
 * Pads text fields and writes a line one piece at a time, with its conversions read at run time.
 * Each argument follows its literal, and the last piece is only the closing literal, so there must
 * be one more piece than arguments.
 */
#include "common/format.h"

namespace disklens::formatting {

char* putTextField(char* next, Conversion conversion, std::string_view text)
{
    // Also keeps the subtraction below from wrapping; width 8 with "abc" leaves 5 spaces.
    if (conversion.width <= text.size())
        return copyText(next, text);
    const std::size_t padding = conversion.width - text.size();
    if (conversion.leftAlign)
        return putRepeated(copyText(next, text), ' ', padding);
    return copyText(putRepeated(next, ' ', padding), text);
}

void writePieceByPiece(Output& out, const char* format, std::span<const Piece> pieces,
                       std::span<const Argument> arguments, std::span<const std::size_t> textLengths)
{
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        writeText(out, literalOf(format, pieces[index]));
        const Conversion& conversion = pieces[index].conversion;
        const Argument& argument = arguments[index];
        // Text that fills its field needs no padding, so it can go out without reserving room for
        // its whole length.
        if (argument.kind == ArgumentKind::text && conversion.width <= textLengths[index]) {
            writeText(out, {textOf(argument), textLengths[index]});
            continue;
        }
        char* start = reserveOutput(out, roomFor(conversion, argument, textLengths[index]));
        commitOutput(out,
                     static_cast<std::size_t>(putArgument(start, conversion, argument, textLengths[index]) - start));
    }
    writeText(out, literalOf(format, pieces.back()));
}

}  // namespace disklens::formatting
