/*
 * Forwards a command's risk analysis to one replaceable analyzer, held in a function-local static.
 */
#include "app/model/session/TerminalCommandRisk.h"

namespace corvane::TerminalCommandRiskAnalyzer {

namespace {
Analyzer& installed()
{
    static Analyzer analyzer;
    return analyzer;
}
} // namespace

void install(Analyzer analyzer) { installed() = std::move(analyzer); }

TerminalCommandRiskProfile analyze(std::string_view command)
{
    if (const auto& analyzer = installed())
        return analyzer(command);
    // Until install() supplies a non-empty analyzer, callers get a value-initialized profile.
    return {};
}

} // namespace corvane::TerminalCommandRiskAnalyzer
