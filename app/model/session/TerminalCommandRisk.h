#pragma once

// The command block's risk comes from the shared command-risk analyzer.
#include "runtime-core/commands/TerminalCommandRiskAnalyzer.h"
