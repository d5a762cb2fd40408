/*
 * Hands the process arguments to the runtime and returns its result.
 */
#include "daemon/TerminalRuntimeMain.h"

int main(int argc, char** argv) { return corvane::TerminalRuntimeMain::main(argc, argv); }
