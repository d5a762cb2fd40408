/*
 * Decides whether input bytes consist only of permitted automatic terminal replies, by size,
 * encoding and then one anchored regular expression.
 */
#include "runtime-core/protocol/TerminalRuntimeReplyPolicy.h"

#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/UnicodeText.h"

#include <string>

namespace corvane::TerminalRuntimeReplyPolicy {

namespace {

const IcuRegex& pattern()
{
    // ESC and BEL are spliced in as characters because raw string literals do not process escapes.
    // The final {1,16} repeats the whole group, so different kinds of reply may follow one
    // another.
    static const IcuRegex compiled([] {
        const std::u16string esc(1, u'\x1b'), bel(1, u'\x07');
        return u"^(?:" + esc + uR"(\[[0-9;?><]{0,80}[Rcnt]|)" + esc
               + uR"(\][0-9]{1,2};rgb:[0-9a-fA-F]{1,4}/[0-9a-fA-F]{1,4}/[0-9a-fA-F]{1,4}(?:)" + bel + u"|" + esc
               + uR"(\\)|)" + esc + uR"(_Gi=[0-9]{1,10};(?:OK|ENOTSUP))" + esc + uR"(\\){1,16}$)";
    }());
    return compiled;
}

} // namespace

bool allows(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > 1024)
        return false;
    return text::isValidUtf8(bytes) && pattern().matchesWhole(text::toUtf16(bytes));
}

} // namespace corvane::TerminalRuntimeReplyPolicy
