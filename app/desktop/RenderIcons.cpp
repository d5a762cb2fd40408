// Build tool: draws the application's icon as PNG files for the hicolor icon theme. The icon
// is painted into images only, so no display (nor Qt application object) is needed.
// render-icons OUTPUT_FOLDER SIZE... writes OUTPUT_FOLDER/<size>x<size>/apps/corvane.png.

#include "app/ui/icons/AppIconArt.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: render-icons OUTPUT_FOLDER SIZE...\n", stderr);
        return 2;
    }
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        bool number = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (!number || size < 1 || size > 4096) {
            std::fprintf(stderr, "render-icons: not an icon size: %s\n", argv[i]);
            return 2;
        }
        sizes.push_back(size);
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const int size : sizes) {
        const auto image = corvane::ui::appIconImage("AppIconDefaultPreview", size);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString file = folder + QStringLiteral("/corvane.png");
        if (!image || !QDir().mkpath(folder) || !image->save(file, "PNG")) {
            std::fprintf(stderr, "render-icons: could not write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
