// The main window's own background, drawn without its children on the offscreen platform:
// the skin's opaque gradient while the window cannot show the desktop, else the glass
// backdrop alone (a veil in its material's colours: even at full glass opacity part of the
// desktop shows through) over a clear window.
#include "app/ui/SkinStyle.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "app/ui/window/ContentView.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

class ContentViewBackdrop : public WindowWorkspaceTest {
protected:
    // The background's colour in the middle of the view.
    static QColor background(ContentView& content)
    {
        QImage image(content.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        content.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    static bool near(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
               && std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
    }
};

} // namespace

TEST_F(ContentViewBackdrop, anOpaqueWindowKeepsTheGradientWhateverTheGlass)
{
    ContentView content({workspace(), *profiles, profiles, preferences});
    content.resize(1000, 600);
    preferences.glassMaterial.set(GlassMaterial::hudWindow);
    for (const bool glass : {true, false}) {
        preferences.glassEnabled.set(glass);
        EXPECT_EQ(background(content).alpha(), 255) << "glass " << glass;
    }
}

TEST_F(ContentViewBackdrop, aTranslucentWindowShowsTheGlassVeilInItsMaterialAtItsOpacityOrNothing)
{
    ContentView content({workspace(), *profiles, profiles, preferences});
    content.resize(1000, 600);
    content.setWindowTranslucent(true);
    const auto skin = preferences.skin();
    preferences.glassEnabled.set(true);
    preferences.glassOpacity.set(1.0);

    struct Case {
        GlassMaterial material;
        QColor colour;
    };
    for (const Case& c : {Case{GlassMaterial::hudWindow, QColor::fromRgbF(0.07f, 0.07f, 0.08f)},
                          Case{GlassMaterial::fullScreen, qColor(skin.terminalBackgroundColor())},
                          Case{GlassMaterial::menu, qColor(skin.panelFill())}}) {
        SCOPED_TRACE(std::string(toString(c.material)));
        preferences.glassMaterial.set(c.material);
        const QColor seen = background(content);
        QColor veil = c.colour;
        veil.setAlphaF(static_cast<float>(c.colour.alphaF() * glassVeilShare));
        EXPECT_TRUE(near(seen, veil)) << seen.name(QColor::HexArgb).toStdString() << " is not "
                                      << veil.name(QColor::HexArgb).toStdString();
    }

    preferences.glassMaterial.set(GlassMaterial::hudWindow);
    preferences.glassOpacity.set(0.5);
    EXPECT_NEAR(background(content).alpha(), 255 * 0.5 * glassVeilShare, 2) << "the glass opacity";
    preferences.glassEnabled.set(false);
    EXPECT_EQ(background(content).alpha(), 0) << "no glass: the desktop itself";

    content.setWindowTranslucent(false);
    EXPECT_EQ(background(content).alpha(), 255) << "opaque again without a compositor";
}
