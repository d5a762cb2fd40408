#pragma once

#include "Vorlith/terminal/TerminalProtocols.h"

#include <memory>

namespace vorlith {

// This folder's protocols (sixel, kitty keyboard and clipboard) as a terminal's
// TerminalProtocols: terminal.setProtocols(standardTerminalProtocols()). One stateless object
// shared by every terminal.
[[nodiscard]] std::shared_ptr<TerminalProtocols> standardTerminalProtocols();

} // namespace vorlith
