// The caret's tests draw text: they use the font layer's test fonts.
#include "Vorlith/render/fonts/tests/TestFonts.cpp"
