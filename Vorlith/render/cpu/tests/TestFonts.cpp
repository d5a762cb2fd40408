// The CPU path draws text: it uses the font layer's test fonts.
#include "Vorlith/render/fonts/tests/TestFonts.cpp"
