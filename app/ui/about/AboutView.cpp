/*
 * Builds the About panel once, then recolours it and swaps its icon as the preferences change. The
 * constructor lays out the labels under one content widget, applies the present skin and icon
 * directly, and connects the same two methods to later changes. Both methods write to labels, so
 * the labels must exist before the first call. Colours go out three ways, as palettes, as a style
 * sheet and inside the link's HTML, and a new colour has to reach each of them that shows it.
 */
#include "app/ui/about/AboutView.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/icons/AppIconArt.h"
#include "runtime-core/protocol/AppVersion.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

AboutView::AboutView(TerminalPreferences& preferences, QWidget* parent)
    : QScrollArea(parent), content_(new QWidget), icon_(new QLabel)
{
    setObjectName(QStringLiteral("aboutView"));
    content_->setObjectName(QStringLiteral("aboutContent"));
    setFixedSize(contentWidth, contentHeight);
    setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so long text wraps and the fixed view scrolls only
    // vertically.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    icon_->setObjectName(QStringLiteral("appIcon"));
    icon_->setFixedSize(iconSize, iconSize);
    icon_->setAlignment(Qt::AlignCenter);
    header->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* info = new QVBoxLayout;
    info->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    auto* name = new QLabel(text("app.name"));
    name->setObjectName(QStringLiteral("name"));
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    nameRow->addWidget(name, 0, Qt::AlignBaseline);
    version_ = new QLabel(QString::fromUtf8(AppVersion::displayValue.data(), AppVersion::displayValue.size()));
    version_->setObjectName(QStringLiteral("version"));
    // Digits of equal width: the fixed-pitch system font at caption size.
    QFont versionFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The size comes from the label's own font, as the system's fixed font may have another: 10
    // points give 8.5.
    versionFont.setPointSizeF(version_->font().pointSizeF() * 0.85);
    version_->setFont(versionFont);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Set after the interaction flags, because those can change a label's focus policy themselves.
    version_->setFocusPolicy(Qt::NoFocus);
    nameRow->addWidget(version_, 0, Qt::AlignBaseline);
    nameRow->addStretch(1);
    info->addLayout(nameRow);

    auto* summary = new QLabel(text("settings.about.summary"));
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    info->addWidget(summary);

    link_ = new QLabel;
    link_->setObjectName(QStringLiteral("homepage"));
    link_->setOpenExternalLinks(true);
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    link_->setFocusPolicy(Qt::NoFocus);
    link_->setProperty("symbolName", QStringLiteral("link"));
    info->addWidget(link_);
    header->addLayout(info, 1);
    // Adding the header to the content's layout gives the labels in it their parent, and with it
    // their owner.
    column->addLayout(header);

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    column->addStretch(1);

    setWidget(content_);
    applySkin(preferences.skin());
    // The connection is kept as a member, so it ends with the view whose pointer the callback
    // captures.
    skinChanges_ = preferences.skin.changes().connect([this](const TerminalVisualSkin& skin) { applySkin(skin); });
    showIcon(preferences.appIcon());
    iconChanges_ = preferences.appIcon.changes().connect([this](const AppIconChoice& choice) { showIcon(choice); });
}

void AboutView::showIcon(AppIconChoice choice)
{
    const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
    // Drawn in device pixels: a ratio of 1.5 asks for 192, and the ratio set on the pixmap below
    // brings it back to 128 on screen.
    auto image = appIconImage(AppIconManager::assetName(choice), static_cast<int>(iconSize * ratio));
    if (!image)
        image = appIconImage(AppIconManager::assetName(AppIconChoice::defaultTerminal),
                             static_cast<int>(iconSize * ratio));
    // With no default image either, the icon already shown and its property stay.
    if (!image)
        return;
    QPixmap pixmap = QPixmap::fromImage(*image);
    pixmap.setDevicePixelRatio(ratio);
    icon_->setPixmap(pixmap);
    // The property names the choice, even when the default image is the one shown.
    icon_->setProperty("assetName",
                       QString::fromUtf8(AppIconManager::assetName(choice).data(),
                                         static_cast<qsizetype>(AppIconManager::assetName(choice).size())));
}

AboutView::~AboutView() = default;

void AboutView::applySkin(const TerminalVisualSkin& skin)
{
    const bool dark = skin.isDarkColorScheme();
    const QColor panel = qColor(skin.panelFill().at(1));
    const QColor primary = primaryTextColor(dark);
    // The faint inks are the primary with less alpha, which HexArgb puts first in the name: the
    // dark scheme's secondary becomes #9eeceef4.
    QColor secondary = primary;
    secondary.setAlphaF(0.62f);
    QColor hairline = primary;
    hairline.setAlphaF(0.16f);
    const QColor accent = qColor(skin.accent().at(1));

    QPalette pal = palette();
    pal.setColor(QPalette::Window, panel);
    pal.setColor(QPalette::Base, panel);
    pal.setColor(QPalette::WindowText, primary);
    pal.setColor(QPalette::Text, primary);
    pal.setColor(QPalette::Highlight, accent);
    pal.setColor(QPalette::Link, accent);
    pal.setColor(QPalette::PlaceholderText, secondary);
    setPalette(pal);
    // Content and viewport are separate widgets that each paint their own background, so both need
    // the palette and the fill flag.
    content_->setPalette(pal);
    content_->setAutoFillBackground(true);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    setProperty("colorScheme", dark ? QStringLiteral("dark") : QStringLiteral("light"));

    // Style sheets override palettes once set, so the backdrop is in the sheet as well.
    content_->setStyleSheet(QStringLiteral("QWidget#aboutContent { background: %4; } QLabel { color: %1; } "
                                           "QLabel#version, QLabel#summary { color: %2; } "
                                           "QFrame#divider { background: %3; border: none; }")
                                .arg(primary.name(QColor::HexArgb), secondary.name(QColor::HexArgb),
                                     hairline.name(QColor::HexArgb), panel.name(QColor::HexRgb)));
    // The accent sits in the HTML, so the text is rebuilt for each skin; the translated label is
    // escaped because it lands in markup.
    link_->setText(
        QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none; font-weight: 500;\">%3 %4</a>")
            .arg(QString::fromLatin1(homepage), accent.name(QColor::HexRgb), symbolGlyph(QStringLiteral("link")),
                 text("settings.about.author_homepage").toHtmlEscaped()));
}

} // namespace corvane::ui
