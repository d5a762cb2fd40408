/*
 * Builds a one-line text form of a Line: a size header, then each fragment in brackets.
 */
#include "Vorlith/parser/Line.h"

namespace vorlith {

std::string Line::debugDescription() const
{
    if (fragments.empty()) {
        return "[]";
    }
    std::string out = std::to_string(fragments.size()) + "/" + std::to_string(length) + ": ";
    for (const LineFragment& fragment : fragments) {
        out += '[';
        // A fragment without text still shows up, as an empty pair of brackets.
        if (fragment.text) {
            out += *fragment.text == "\n" ? std::string("\\n") : *fragment.text;
        }
        out += ']';
    }
    return out;
}

} // namespace vorlith
