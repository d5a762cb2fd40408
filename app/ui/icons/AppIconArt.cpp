/*
 * Paints the application's icons with QPainter. drawing() maps an asset name to a painting
 * function, or to nothing; appIconImage runs that function on a transparent image through a scaled
 * painter, so the functions can use fixed coordinates. appIcon, previewImage and
 * installAppIconHandler build on this, the last one putting the result on the windows. The
 * painting functions work from back to front, so the order of calls decides what covers what, and
 * pen and brush carry over from one call to the next.
 */
#include "app/ui/icons/AppIconArt.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <functional>

namespace corvane::ui {

namespace {

// Every icon is drawn on a 100 by 100 canvas scaled to the image.
using Draw = std::function<void(QPainter&)>;

// Has to come first in an icon: drawPath fills with the current brush as well as stroking, and
// only the fresh painter's empty brush keeps the gradient visible. The faint white pen stays set,
// so plain ellipses drawn next need it cleared.
void tile(QPainter& p, QColor top, QColor bottom)
{
    QLinearGradient g(0, 0, 0, 100);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainterPath path;
    path.addRoundedRect(QRectF(6, 6, 88, 88), 20, 20);
    p.fillPath(path, g);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawPath(path);
}

// Both highlights sit up and to the right, not mirrored, as if lit from one side. For the cat (y
// 52, dx 11, r 5) the eyes are at x 39 and 61, the highlights at 40.75 and 62.75. The brush is
// white afterwards.
void eyes(QPainter& p, double y, double dx, double r, QColor iris = QColor(30, 30, 36))
{
    p.setPen(Qt::NoPen);
    p.setBrush(iris);
    p.drawEllipse(QPointF(50 - dx, y), r, r);
    p.drawEllipse(QPointF(50 + dx, y), r, r);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(50 - dx + r * 0.35, y - r * 0.35), r * 0.3, r * 0.3);
    p.drawEllipse(QPointF(50 + dx + r * 0.35, y - r * 0.35), r * 0.3, r * 0.3);
}

// Also clears the pen, which cat and owl rely on: the ellipses they draw next would otherwise get
// the tile's pale outline.
void triangle(QPainter& p, QPointF a, QPointF b, QPointF c, QColor fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(QPolygonF({a, b, c}));
}

void terminal(QPainter& p)
{
    tile(p, QColor(44, 52, 72), QColor(14, 17, 26));
    QPainterPath screen;
    screen.addRoundedRect(QRectF(16, 22, 68, 54), 8, 8);
    p.fillPath(screen, QColor(8, 10, 16));
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.drawPath(screen);
    p.setPen(QPen(QColor(92, 230, 160), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(28, 38), QPointF(40, 49), QPointF(28, 60)}));
    p.drawLine(QPointF(46, 62), QPointF(66, 62));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 0 ? QColor(255, 95, 86) : i == 1 ? QColor(255, 189, 46) : QColor(39, 201, 63));
        p.drawEllipse(QPointF(24 + i * 7, 28), 2.2, 2.2);
    }
}

void cat(QPainter& p)
{
    tile(p, QColor(255, 206, 120), QColor(230, 140, 60));
    const QColor fur(96, 96, 110);
    triangle(p, {26, 44}, {30, 16}, {48, 34}, fur);
    triangle(p, {74, 44}, {70, 16}, {52, 34}, fur);
    triangle(p, {31, 38}, {32, 23}, {43, 33}, QColor(240, 170, 180));
    triangle(p, {69, 38}, {68, 23}, {57, 33}, QColor(240, 170, 180));
    p.setBrush(fur);
    p.drawEllipse(QPointF(50, 56), 28, 25);
    eyes(p, 52, 11, 5, QColor(150, 220, 90));
    triangle(p, {46, 61}, {54, 61}, {50, 66}, QColor(240, 150, 170));
    p.setPen(QPen(QColor(235, 235, 240), 1.4));
    // Mirrors the whiskers about x = 50. The outer ends are spaced 4.5 apart against 2.5 at the
    // inner ends, so they fan out: the first rises from y 64 to 60, the last stays level at 69.
    for (int side : {-1, 1})
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(50 + side * 10, 64 + i * 2.5), QPointF(50 + side * 28, 60 + i * 4.5));
}

void fox(QPainter& p)
{
    tile(p, QColor(140, 200, 130), QColor(60, 130, 80));
    const QColor orange(238, 120, 40);
    triangle(p, {22, 46}, {26, 14}, {46, 34}, orange);
    triangle(p, {78, 46}, {74, 14}, {54, 34}, orange);
    triangle(p, {28, 38}, {29, 22}, {40, 32}, QColor(60, 40, 30));
    triangle(p, {72, 38}, {71, 22}, {60, 32}, QColor(60, 40, 30));
    QPainterPath head;
    head.moveTo(20, 42);
    head.quadTo(50, 26, 80, 42);
    head.quadTo(78, 62, 50, 84);
    head.quadTo(22, 62, 20, 42);
    p.fillPath(head, orange);
    // The outline touches the chin at (50, 84) twice, which makes two separate lobes and leaves
    // the orange between them showing.
    QPainterPath cheeks;
    cheeks.moveTo(24, 54);
    cheeks.quadTo(40, 58, 50, 84);
    cheeks.quadTo(60, 58, 76, 54);
    cheeks.quadTo(64, 76, 50, 84);
    cheeks.quadTo(36, 76, 24, 54);
    p.fillPath(cheeks, QColor(250, 240, 228));
    eyes(p, 50, 12, 4.2);
    p.setBrush(QColor(30, 30, 36));
    p.drawEllipse(QPointF(50, 80), 4, 3);
}

void panda(QPainter& p)
{
    tile(p, QColor(160, 220, 170), QColor(70, 150, 100));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 34));
    p.drawEllipse(QPointF(28, 28), 11, 11);
    p.drawEllipse(QPointF(72, 28), 11, 11);
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(QPointF(50, 55), 32, 28);
    p.setBrush(QColor(30, 30, 34));
    // Moving the origin to the patch's centre before rotating turns the ellipse in place; save and
    // restore keep the turn from reaching later shapes.
    p.save();
    p.translate(37, 52);
    p.rotate(-25);
    p.drawEllipse(QPointF(0, 0), 8, 11);
    p.restore();
    p.save();
    p.translate(63, 52);
    p.rotate(25);
    p.drawEllipse(QPointF(0, 0), 8, 11);
    p.restore();
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(38, 51), 3, 3);
    p.drawEllipse(QPointF(62, 51), 3, 3);
    p.setBrush(QColor(30, 30, 34));
    p.drawEllipse(QPointF(50, 66), 5, 3.5);
    p.setPen(QPen(QColor(30, 30, 34), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so half
    // a turn starting at 180 degrees is the lower half of the ellipse. The two arcs meet at x 50
    // under the nose.
    p.drawArc(QRectF(43, 66, 7, 6), 180 * 16, 180 * 16);
    p.drawArc(QRectF(50, 66, 7, 6), 180 * 16, 180 * 16);
}

void owl(QPainter& p)
{
    tile(p, QColor(70, 80, 150), QColor(30, 30, 70));
    const QColor feathers(150, 105, 70);
    triangle(p, {24, 36}, {26, 14}, {42, 28}, feathers);
    triangle(p, {76, 36}, {74, 14}, {58, 28}, feathers);
    p.setBrush(feathers);
    p.drawEllipse(QPointF(50, 55), 30, 31);
    p.setBrush(QColor(225, 200, 160));
    p.drawEllipse(QPointF(50, 68), 18, 16);
    p.setBrush(QColor(245, 240, 225));
    p.drawEllipse(QPointF(37, 46), 12, 12);
    p.drawEllipse(QPointF(63, 46), 12, 12);
    p.setBrush(QColor(250, 190, 40));
    p.drawEllipse(QPointF(37, 46), 7, 7);
    p.drawEllipse(QPointF(63, 46), 7, 7);
    p.setBrush(QColor(20, 20, 24));
    p.drawEllipse(QPointF(37, 46), 3.6, 3.6);
    p.drawEllipse(QPointF(63, 46), 3.6, 3.6);
    triangle(p, {45, 55}, {55, 55}, {50, 64}, QColor(240, 160, 40));
}

void dog(QPainter& p)
{
    tile(p, QColor(120, 190, 240), QColor(40, 110, 190));
    const QColor fur(205, 160, 105);
    const QColor ear(125, 85, 55);
    p.setPen(Qt::NoPen);
    p.setBrush(ear);
    p.save();
    p.translate(25, 44);
    p.rotate(20);
    p.drawEllipse(QPointF(0, 0), 9, 20);
    p.restore();
    p.save();
    p.translate(75, 44);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 9, 20);
    p.restore();
    p.setBrush(fur);
    p.drawEllipse(QPointF(50, 52), 25, 27);
    p.setBrush(QColor(245, 232, 210));
    p.drawEllipse(QPointF(50, 66), 14, 12);
    eyes(p, 48, 10, 4.2);
    p.setBrush(QColor(30, 30, 36));
    p.drawEllipse(QPointF(50, 60), 5.5, 4);
    p.setBrush(QColor(240, 110, 120));
    p.drawEllipse(QPointF(50, 73), 4, 5);
}

// Names are matched exactly, case included. A new icon needs an entry here, and both appIconImage
// and appIcon then find it.
std::optional<Draw> drawing(std::string_view assetName)
{
    if (assetName == "AppIconDefaultPreview")
        return Draw(terminal);
    if (assetName == "AppIconCat")
        return Draw(cat);
    if (assetName == "AppIconFox")
        return Draw(fox);
    if (assetName == "AppIconPanda")
        return Draw(panda);
    if (assetName == "AppIconOwl")
        return Draw(owl);
    if (assetName == "AppIconDog")
        return Draw(dog);
    return std::nullopt;
}

} // namespace

std::optional<QImage> appIconImage(std::string_view assetName, int size)
{
    const auto draw = drawing(assetName);
    if (!draw)
        return std::nullopt;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its pixels uninitialised, and the tile does not cover the corners and margin.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    (*draw)(p);
    return image;
}

std::optional<QIcon> appIcon(std::string_view assetName)
{
    if (!drawing(assetName))
        return std::nullopt;
    QIcon icon;
    // Each size is painted afresh rather than scaled down from one image. The dereference relies
    // on the name check above, and QPixmap needs the application object to exist.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(*appIconImage(assetName, size)));
    return icon;
}

std::optional<QImage> previewImage(AppIconChoice choice, int size)
{
    return appIconImage(AppIconManager::assetName(choice), size);
}

void installAppIconHandler(AppIconLookup lookup)
{
    // The handler keeps its own copy of the function pointer and calls it unchecked, so lookup
    // must not be null. It goes by the asset name and ignores the choice.
    AppIconManager::setHandler([lookup](AppIconChoice, std::string_view assetName) {
        if (const auto icon = lookup(assetName))
            QApplication::setWindowIcon(*icon);
    });
}

} // namespace corvane::ui
