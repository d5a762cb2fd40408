/*
 * Decides what happens when a link from terminal output is opened, and builds the dialogs that ask
 * or inform the user. openUntrustedLink takes a decision on the text and opens the URL at once,
 * asks for confirmation, or reports that the link is blocked. Both dialogs are LinkAlert instances
 * handed to a presenter callback, and the confirmed URL goes to an opener callback, so display and
 * launching can be replaced. The confirmation names the application likely to handle the link,
 * looked up in the desktop's mimeapps lists.
 */
#include "Vorlith/view/UntrustedLinkOpener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vorlith {

namespace {

// The size is passed explicitly, so an embedded NUL does not cut the text short.
QString qstring(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The first desktop file named for mimeType under [Default Applications] in a mimeapps list.
QString defaultEntry(const QString& listPath, const QString& mimeType)
{
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inDefaults = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every group header sets the flag anew, so entries under a later group are skipped
            // until the defaults group appears again.
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        if (!inDefaults)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // indexOf gives -1 without an equals sign and 0 for an empty key; neither line can name a
        // MIME type.
        if (equals <= 0 || line.left(equals).trimmed() != mimeType)
            continue;
        // A value is a semicolon-separated preference list: "text/html=;a.desktop;b.desktop"
        // yields "a.desktop". If nothing but blanks follow the key, the scan moves on to later
        // lines.
        for (const QString& entry : line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!entry.trimmed().isEmpty())
                return entry.trimmed();
    }
    return {};
}

// The mimeapps lists in XDG order: user and system configuration, then user and system data.
QStringList mimeappsLists()
{
    // The order is significant: defaultApplicationName stops at the first list with an entry, so
    // earlier paths override later ones.
    QStringList lists;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << dir + QLatin1String("/mimeapps.list");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << dir + QLatin1String("/mimeapps.list") << dir + QLatin1String("/defaults.list");
    return lists;
}

} // namespace

LinkAlert::LinkAlert(QWidget* parent, const QString& message, const QString& informative,
                     const std::string& displayText, const QString& firstButton, const QString& secondButton)
    : QDialog(parent)
{
    setWindowTitle(message);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* texts = new QVBoxLayout;
    message_ = new QLabel(message, this);
    QFont bold = message_->font();
    bold.setBold(true);
    message_->setFont(bold);
    // A QLabel otherwise guesses the format and could render markup; the informative text below
    // carries a name read from a file.
    message_->setTextFormat(Qt::PlainText);
    informative_ = new QLabel(informative, this);
    informative_->setTextFormat(Qt::PlainText);
    informative_->setWordWrap(true);
    texts->addWidget(message_);
    texts->addWidget(informative_);
    top->addLayout(texts, 1);
    layout->addLayout(top);
    text_ = makeLinkTextAccessoryView(displayText);
    // The accessory view is created without a parent; this makes the dialog its owner.
    text_->setParent(this);
    layout->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    first_ = new QPushButton(firstButton, this);
    // Enter picks the first button, which is Cancel in the confirmation dialog.
    first_->setDefault(true);
    connect(first_, &QPushButton::clicked, this, [this] { done(static_cast<int>(Response::firstButton)); });
    // An empty second label gives a one-button alert, as the blocked-link notice uses.
    if (!secondButton.isEmpty()) {
        second_ = new QPushButton(secondButton, this);
        // Push buttons in a dialog are auto-default, so without this, moving focus here would make
        // Enter choose this button.
        second_->setAutoDefault(false);
        connect(second_, &QPushButton::clicked, this, [this] { done(static_cast<int>(Response::secondButton)); });
        buttons->addWidget(second_);
    }
    buttons->addWidget(first_);
    layout->addLayout(buttons);
}

QString LinkAlert::messageText() const { return message_->text(); }
QString LinkAlert::informativeText() const { return informative_->text(); }
QString LinkAlert::linkText() const { return text_->toPlainText(); }

// Returns a parentless widget that the caller must adopt or delete.
QPlainTextEdit* makeLinkTextAccessoryView(const std::string& displayText)
{
    auto* view = new QPlainTextEdit;
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A long URL may hold no word boundary, and with the horizontal scroll bar off its tail would
    // be out of sight unless it can break anywhere.
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::StyledPanel);
    view->document()->setDocumentMargin(6);
    view->setFixedSize(480, 96);
    view->setPlainText(qstring(displayText));
    return view;
}

std::string defaultApplicationName(const std::string& url)
{
    const QUrl parsed(qstring(url));
    QString mimeType;
    if (parsed.isLocalFile())
        mimeType = QMimeDatabase().mimeTypeForFile(parsed.toLocalFile()).name();
    else if (!parsed.scheme().isEmpty())
        mimeType = QLatin1String("x-scheme-handler/") + parsed.scheme().toLower();
    if (!mimeType.isEmpty()) {
        for (const QString& list : mimeappsLists()) {
            QString entry = defaultEntry(list, mimeType);
            if (entry.isEmpty())
                continue;
            // Drops the eight characters of the suffix: "viewer.desktop" becomes "viewer".
            if (entry.endsWith(QLatin1String(".desktop")))
                entry.chop(8);
            return entry.toStdString();
        }
    }
    return "the default application";
}

LinkAlert* makeLinkConfirmationAlert(const std::string& url, const std::string& displayText, QWidget* parent)
{
    const QString informative = QLatin1String("This link will open in ") + qstring(defaultApplicationName(url))
                                + QLatin1String(". Open it only if you trust the destination.");
    return new LinkAlert(parent, QStringLiteral("Open link from terminal output?"), informative, displayText,
                         QStringLiteral("Cancel"), QStringLiteral("Open Link"));
}

// Returns without waiting for the answer; completion runs when the dialog finishes, after which
// the dialog deletes itself, so callers must not keep the pointer.
void presentLinkAlert(LinkAlert* alert, QWidget* window, std::function<void(LinkAlert::Response)> completion)
{
    // Reparenting replaces the window flags, so they are passed along with Qt::Dialog; otherwise
    // the alert would be embedded in the window as a child widget.
    if (window && alert->parentWidget() != window)
        alert->setParent(window, alert->windowFlags() | Qt::Dialog);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Any result code other than the second button's is reported as firstButton, so completion
    // sees just these two responses.
    QObject::connect(alert, &QDialog::finished, alert, [completion = std::move(completion)](int result) {
        if (completion)
            completion(result == static_cast<int>(LinkAlert::Response::secondButton)
                           ? LinkAlert::Response::secondButton
                           : LinkAlert::Response::firstButton);
    });
    alert->open();
}

void presentBlockedLinkAlert(UntrustedTerminalLink::DenialReason reason, const std::string& text, QWidget* window,
                             const LinkAlertPresenter& presenter)
{
    auto* alert = new LinkAlert(window, QStringLiteral("Link blocked"), QString::fromUtf8(denialExplanation(reason)),
                                linkDisplayText(text), QStringLiteral("OK"));
    presenter(alert, window, [](LinkAlert::Response) {});
}

void presentLinkConfirmation(const std::string& url, QWidget* window, std::function<void(const std::string&)> onConfirm,
                             const LinkAlertPresenter& presenter)
{
    // The URL rather than the clicked text: a mail link shows the parameters it keeps.
    LinkAlert* alert = makeLinkConfirmationAlert(url, linkDisplayText(url), window);
    // The callback owns copies of the URL and onConfirm because the presenter may answer after
    // this function has returned.
    presenter(alert, window, [url, onConfirm = std::move(onConfirm)](LinkAlert::Response response) {
        if (response == LinkAlert::Response::secondButton && onConfirm)
            onConfirm(url);
    });
}

bool openUrlWithSystem(const std::string& url) { return QDesktopServices::openUrl(QUrl(qstring(url))); }

void openUntrustedLink(const std::string& text, QWidget* window, const LinkAlertPresenter& presenter,
                       const LinkOpener& open)
{
    const UntrustedTerminalLink::Decision decision = UntrustedTerminalLink{text}.decision();
    using Kind = UntrustedTerminalLink::Decision::Kind;
    // The weak pointer turns null if the window is destroyed before the deferred work runs.
    // hadWindow tells that case, where the dialog is dropped, from a call that never had a window,
    // where it is still shown.
    QPointer<QWidget> weakWindow(window);
    const bool hadWindow = window != nullptr;
    switch (decision.kind) {
    case Kind::allow: open(decision.url); break;
    case Kind::confirm:
        // Deferred to the event loop, so the dialog appears after the current handler returns.
        // Everything is captured by value since the reference parameters may be gone by then.
        QTimer::singleShot(0, qApp, [url = decision.url, weakWindow, hadWindow, presenter, open] {
            if (hadWindow && !weakWindow)
                return;
            presentLinkConfirmation(
                url, weakWindow.data(), [open](const std::string& approved) { open(approved); }, presenter);
        });
        break;
    case Kind::deny:
        // The blocked alert is given the original text, not a URL from the decision.
        QTimer::singleShot(0, qApp, [reason = decision.reason, text, weakWindow, hadWindow, presenter] {
            if (hadWindow && !weakWindow)
                return;
            presentBlockedLinkAlert(reason, text, weakWindow.data(), presenter);
        });
        break;
    }
}

// With no window given, hadWindow is false and a resulting dialog is presented without a parent.
void openUntrustedLinkText(const std::string& link) { openUntrustedLink(resolvedLinkText(link, false), nullptr); }

} // namespace vorlith
