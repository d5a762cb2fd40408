// The GL tests look fonts up: they use the font layer's test fonts.
#include "Vorlith/render/fonts/tests/TestFonts.cpp"
