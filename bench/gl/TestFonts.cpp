// The benchmark's fonts: the packaged test fonts only, and plain copies made from them.
#include "Vorlith/render/fonts/tests/TestFonts.cpp"
