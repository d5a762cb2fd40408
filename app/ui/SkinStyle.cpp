/*
 * Carries a skin over to the toolkit's widgets in the places where they do not draw from the skin
 * themselves. A flag kept on the top-level window tells its children whether the desktop shows
 * through. A palette derived from the skin's panel fill, accent and dark flag colours the standard
 * controls. One shared proxy style removes the menu arrow from the tool buttons it is set on, and
 * a fixed table turns symbol names into text glyphs. The parts share no state and can be used in
 * any order.
 */
#include "app/ui/SkinStyle.h"

#include "app/model/skins/TerminalVisualSkin.h"

#include <QHash>
#include <QProxyStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace corvane::ui {

namespace {
// The one key for both the reader and the writer below. It names a dynamic property, so the flag
// lives on the window object and goes away with it.
constexpr const char* showsDesktopProperty = "corvaneShowsDesktop";
}

// Any widget can ask, however deeply nested, because the answer is taken from its top-level
// window. A null widget gives false.
bool windowShowsDesktop(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    // A window on which the flag was never set returns an invalid QVariant, which converts to
    // false.
    return window && window->property(showsDesktopProperty).toBool();
}

// Stores the flag on exactly the widget it is given, without climbing to the top.
// windowShowsDesktop looks only at the top-level window, so the caller has to pass that one.
void setWindowShowsDesktop(QWidget* window, bool shows)
{
    // An unchanged value causes no repaint. An unset flag already reads as false, so a first call
    // with false stores nothing.
    if (!window || window->property(showsDesktopProperty).toBool() == shows)
        return;
    window->setProperty(showsDesktopProperty, shows);
    // Setting a dynamic property does not repaint by itself. update() queues the paint for the
    // event loop, so several changes in one turn can share it.
    window->update();
}

// Starts from the colours the toolkit derives from the fill and then overrides single roles, so
// the constructor has to come before the setColor calls. A setColor without a group applies to the
// active, inactive and disabled states alike.
QPalette skinPalette(const TerminalVisualSkin& skin)
{
    QColor fill = qColor(skin.panelFill());
    // The palette is opaque even if the panel fill is translucent; otherwise its alpha would pass
    // into the button, window and field colours made from it.
    fill.setAlphaF(1);
    // The ink follows the skin's dark flag, not the brightness of the fill. The same flag picks
    // the field and tooltip colours, so text and background change together.
    const QColor ink = primaryTextColor(skin.isDarkColorScheme());
    // Bevels and shadows come from the panel fill, as the toolkit derives them from a window
    // colour; disabled texts are fainter than the rest. Fields and check boxes stand out from
    // the panel: lighter in a dark scheme (the toolkit draws their edges darker), white in a light one.
    QPalette palette(fill, fill);
    // lighter(140) multiplies the colour's HSV value by 1.4: a grey of 40 becomes 56. A pure black
    // fill stays black, as its value is 0.
    const QColor well = skin.isDarkColorScheme() ? fill.lighter(140) : QColor(Qt::white);
    palette.setColor(QPalette::Base, well);
    // Alternate rows take the panel fill, so in striped views they alternate with the field
    // colour.
    palette.setColor(QPalette::AlternateBase, fill);
    // These three roles cover text on windows, in fields and on buttons. Active and inactive get
    // the same ink, so text does not fade when the window loses focus.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, ink);
        palette.setColor(QPalette::Inactive, role, ink);
        palette.setColor(QPalette::Disabled, role, withAlpha(ink, 0.38));
    }
    // Between the full ink and the 0.38 of disabled text, so a hint in an empty field looks like
    // neither typed text nor a disabled field.
    palette.setColor(QPalette::PlaceholderText, withAlpha(ink, 0.55));
    palette.setColor(QPalette::Highlight, qColor(skin.accent()));
    // Tooltips take the skin too: the toolkit's pale yellow made the views' own secondary text
    // colours, which their tooltips inherit, unreadable.
    palette.setColor(QPalette::ToolTipBase, skin.isDarkColorScheme() ? fill.lighter(125) : QColor(Qt::white));
    // Uses the same ink as the panel, which fits because the tooltip base is also chosen by the
    // dark flag: a grey fill of 40 gives a base of 50, a light scheme gives white.
    palette.setColor(QPalette::ToolTipText, ink);
    return palette;
}

namespace {

// The application's style, drawing and sizing tool buttons as if they had no menu.
class MenuIndicatorlessStyle final : public QProxyStyle {
public:
    // Only the drawing changes: the button keeps its menu and still opens it. Other controls go to
    // the base implementation untouched.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        // The cast gives null for an option of another type, so both the control and the option
        // have to match before the copy is made.
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            control == CC_ToolButton && button) {
            // The option is const and belongs to the caller, so the bit is cleared on a copy that
            // lives until the base call returns.
            QStyleOptionToolButton plain(*button);
            // Only HasMenu is removed. The other feature bits, such as the one for a separate menu
            // part, stay as the button set them.
            plain.features &= ~QStyleOptionToolButton::HasMenu;
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    // Must treat the option as drawComplexControl does. If only the drawing dropped the arrow, a
    // style that reserves width for it would leave an empty strip in the button.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            type == CT_ToolButton && button) {
            QStyleOptionToolButton plain(*button);
            plain.features &= ~QStyleOptionToolButton::HasMenu;
            // The contents size is passed on unchanged; only the feature bit can make the result
            // differ from the default.
            return QProxyStyle::sizeFromContents(type, &plain, size, widget);
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

} // namespace

void hideMenuIndicator(QToolButton* button)
{
    // One for the process, never deleted: buttons may outlive any owner given to it.
    static auto* const style = new MenuIndicatorlessStyle;
    // setStyle does not take ownership, so many buttons can share the one instance and destroying
    // a button leaves it alone.
    button->setStyle(style);
}

// Looks up the whole name, case included, with no fallback to a shorter one: "folder.fill" and
// "folder" are separate entries with different glyphs. Several names may share a glyph, as "trash"
// and "xmark" do, so a glyph cannot be turned back into a name.
QString symbolGlyph(const QString& symbolName)
{
    // Built once, on the first call, and only read afterwards. Entries are inserted in order and a
    // repeated name replaces the earlier one: "exclamationmark.circle" ends as "!" and
    // "doc.on.doc" as U+2750. An edit to a repeated name therefore takes effect only in its last
    // entry.
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("\u21A7")},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("\u2234")},
        {QStringLiteral("clock"), QStringLiteral("\u25F7")},
        {QStringLiteral("star.slash"), QStringLiteral("\u2606")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("\u2263")},
        {QStringLiteral("checklist"), QStringLiteral("\u2630")},
        {QStringLiteral("checklist.unchecked"), QStringLiteral("\u2610")},
        {QStringLiteral("checklist.checked"), QStringLiteral("\u2611")},
        {QStringLiteral("scope"), QStringLiteral("\u2316")},
        {QStringLiteral("number"), QStringLiteral("#")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("\u2315")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("\u2315")},
        {QStringLiteral("tablecells"), QStringLiteral("\u25A6")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("\u24D8")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("?")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("\u26A0")},
        {QStringLiteral("person.crop.rectangle.stack"), QStringLiteral("\u2630")},
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("star.fill"), QStringLiteral("\u2605")},
        {QStringLiteral("star"), QStringLiteral("\u2606")},
        {QStringLiteral("terminal"), QStringLiteral(">_")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("\u22EF")},
        {QStringLiteral("plus.rectangle.on.rectangle"), QStringLiteral("\u229E")},
        {QStringLiteral("pencil"), QStringLiteral("\u270E")},
        {QStringLiteral("trash"), QStringLiteral("\u2715")},
        {QStringLiteral("chevron.down"), QStringLiteral("\u25BE")},
        {QStringLiteral("chevron.right"), QStringLiteral("\u25B8")},
        {QStringLiteral("eye.slash"), QStringLiteral("\u2298")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("\u2261")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("\u24D8")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("\u2714")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("\u2716")},
        {QStringLiteral("xmark"), QStringLiteral("\u2715")},
        {QStringLiteral("pin.fill"), QStringLiteral("\u25C9")},
        {QStringLiteral("pin.slash"), QStringLiteral("\u25CB")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left.rectangle"), QStringLiteral("\u21F2")},
        {QStringLiteral("link"), QStringLiteral("\u2197")},
        {QStringLiteral("folder"), QStringLiteral("\u25A4")},
        {QStringLiteral("bolt.fill"), QStringLiteral("\u03DF")},
        {QStringLiteral("record.circle"), QStringLiteral("\u25CE")},
        {QStringLiteral("arrow.up.arrow.down.square"), QStringLiteral("\u21C5")},
        {QStringLiteral("network"), QStringLiteral("\u2301")},
        {QStringLiteral("sidebar.left"), QStringLiteral("\u25E7")},
        {QStringLiteral("sidebar.right"), QStringLiteral("\u25E8")},
        {QStringLiteral("rectangle.stack.badge.plus"), QStringLiteral("\u229E")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("\u2315")},
        {QStringLiteral("server.rack"), QStringLiteral("\u2261")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("\u21C4")},
        {QStringLiteral("doc.richtext"), QStringLiteral("\u2263")},
        {QStringLiteral("gearshape"), QStringLiteral("\u2699")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2726")},
        {QStringLiteral("rectangle.on.rectangle.slash"), QStringLiteral("\u2750")},
        {QStringLiteral("square.split.2x1"), QStringLiteral("\u25EB")},
        {QStringLiteral("square.split.1x2"), QStringLiteral("\u229F")},
        {QStringLiteral("safari"), QStringLiteral("\u2197")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("\u274F")},
        {QStringLiteral("doc.text"), QStringLiteral("\u2263")},
        {QStringLiteral("xmark.octagon"), QStringLiteral("\u2297")},
        {QStringLiteral("xmark.circle"), QStringLiteral("\u2298")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("\u2716")},
        {QStringLiteral("info.circle"), QStringLiteral("\u24D8")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("\u2630")},
        {QStringLiteral("timer"), QStringLiteral("\u23F1")},
        {QStringLiteral("repeat"), QStringLiteral("\u21BA")},
        {QStringLiteral("text.alignleft"), QStringLiteral("\u2261")},
        {QStringLiteral("folder.fill"), QStringLiteral("\u25A0")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("\u229E")},
        {QStringLiteral("ellipsis"), QStringLiteral("\u22EF")},
        {QStringLiteral("play.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("stop.fill"), QStringLiteral("\u25A0")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("\u270E")},
        {QStringLiteral("touchid"), QStringLiteral("\u2609")},
        {QStringLiteral("lock.shield"), QStringLiteral("\u25A3")},
        {QStringLiteral("person.fill.checkmark"), QStringLiteral("\u2714")},
        {QStringLiteral("tray.and.arrow.up.fill"), QStringLiteral("\u21EA")},
        {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("\u21A7")},
        {QStringLiteral("chevron.up"), QStringLiteral("\u25B4")},
        {QStringLiteral("nosign"), QStringLiteral("\u2205")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("\u21BB")},
        {QStringLiteral("arrow.clockwise.circle.fill"), QStringLiteral("\u21BB")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("\u2750")},
        {QStringLiteral("text.page"), QStringLiteral("\u2263")},
        {QStringLiteral("text.badge.checkmark"), QStringLiteral("\u2611")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("\u21B3")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("\u2727")},
        {QStringLiteral("scroll"), QStringLiteral("\u00B6")},
        {QStringLiteral("exclamationmark.shield"), QStringLiteral("\u26A0")},
        {QStringLiteral("timer"), QStringLiteral("\u23F1")},
        {QStringLiteral("chevron.up"), QStringLiteral("\u25B4")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("\u21BA")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("\u2913")},
        {QStringLiteral("play.rectangle"), QStringLiteral("\u25B7")},
        {QStringLiteral("play.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("pin"), QStringLiteral("\u26B2")},
        {QStringLiteral("nosign"), QStringLiteral("\u2205")},
        {QStringLiteral("hammer"), QStringLiteral("\u2692")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("\u2713")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("\u2387")},
        {QStringLiteral("shippingbox"), QStringLiteral("\u25A3")},
        {QStringLiteral("cylinder"), QStringLiteral("\u25CD")},
        {QStringLiteral("gearshape.2"), QStringLiteral("\u2699")},
        {QStringLiteral("command"), QStringLiteral("\u276F")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("\u25A3")},
        {QStringLiteral("arrow.down"), QStringLiteral("\u2193")},
        {QStringLiteral("hourglass"), QStringLiteral("\u231B")},
        {QStringLiteral("circle.fill"), QStringLiteral("\u25CF")},
        {QStringLiteral("stopwatch"), QStringLiteral("\u23F1")},
        {QStringLiteral("cylinder.split.1x2"), QStringLiteral("\u25CD")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("\u25AD")},
        {QStringLiteral("photo"), QStringLiteral("\u25A8")},
        {QStringLiteral("arrow.up.forward.square"), QStringLiteral("\u2197")},
        {QStringLiteral("minus.magnifyingglass"), QStringLiteral("\u2212")},
        {QStringLiteral("plus.magnifyingglass"), QStringLiteral("+")},
        {QStringLiteral("questionmark.circle.fill"), QStringLiteral("?")},
        {QStringLiteral("circle.dotted"), QStringLiteral("\u25CC")},
        {QStringLiteral("terminal.fill"), QStringLiteral(">_")},
        {QStringLiteral("return"), QStringLiteral("\u23CE")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("\u21C5")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("\u2750")},
        {QStringLiteral("key"), QStringLiteral("\u26B7")},
        {QStringLiteral("tray.full"), QStringLiteral("\u2709")},
        {QStringLiteral("questionmark"), QStringLiteral("?")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("?")},
        {QStringLiteral("exclamationmark"), QStringLiteral("!")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("!")},
        {QStringLiteral("circle.fill"), QStringLiteral("\u25CF")},
        {QStringLiteral("circle"), QStringLiteral("\u25CB")},
        {QStringLiteral("lock.open.fill"), QStringLiteral("\u2295")},
    };
    // A name not in the table, the empty one included, gives an outlined square, so the caller
    // always has something to draw and the gap is visible on screen.
    return glyphs.value(symbolName, QStringLiteral("\u25A1"));
}

} // namespace corvane::ui
