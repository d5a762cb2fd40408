#include "app/ui/host/TerminalQFont.h"

#include <QStringList>

namespace corvane::ui {

QFont terminalQFont(const TerminalFont& font)
{
    QStringList families{QString::fromStdString(font.primary.family)};
    for (const FontFace& face : font.cascade) {
        const QString name = QString::fromStdString(face.fullName.empty() ? face.family : face.fullName);
        if (!name.isEmpty() && !families.contains(name))
            families.append(name);
    }
    QFont qfont;
    qfont.setFamilies(families);
    return qfont;
}

} // namespace corvane::ui
