/*
 * Builds the controls of the settings pages and keeps them in step with values stored elsewhere.
 * An editing control gets callbacks that read and write its value: it writes when the user acts,
 * and it registers a refresher with its SettingsPage that reads the value again.
 * SettingsPage::refresh() runs these in the order they were registered and drops those whose guard
 * object is gone. Refreshers that set a widget's value block its signals, so that showing a value
 * does not store it again. The builder functions return widgets without a parent, so the caller
 * has to place them in a layout or otherwise own them.
 */
#include "app/ui/settings/SettingsRows.h"

#include "app/model/L10n.h"
#include "app/model/preferences/TerminalKeyBinding.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/shortcuts/TerminalKeyShortcutRecorder.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace corvane::ui {

namespace {

// Looks the name up in the local table first and asks symbolGlyph() only for names missing there,
// so an entry here wins over the shared one. "hammer" is found here, while "sparkles" goes on to
// symbolGlyph().
QString settingsGlyph(std::string_view symbol)
{
    static const QHash<QString, QString> extra = {
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("\u2630")},
        {QStringLiteral("paintpalette"), QStringLiteral("\u25D0")},
        {QStringLiteral("app"), QStringLiteral("\u25A2")},
        {QStringLiteral("textformat"), QStringLiteral("Aa")},
        {QStringLiteral("square.on.square.dashed"), QStringLiteral("\u25A7")},
        {QStringLiteral("macwindow.on.rectangle"), QStringLiteral("\u2750")},
        {QStringLiteral("keyboard"), QStringLiteral("\u2328")},
        {QStringLiteral("bell.badge"), QStringLiteral("\u266A")},
        {QStringLiteral("hammer"), QStringLiteral("\u2692")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("\u2297")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("\u2750")},
        {QStringLiteral("checkmark"), QStringLiteral("\u2713")},
        {QStringLiteral("chevron.up"), QStringLiteral("\u25B4")},
        {QStringLiteral("minus.circle"), QStringLiteral("\u2296")},
        {QStringLiteral("paintbrush"), QStringLiteral("\u270E")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("\u26A0")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("\u24D8")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("?")},
        {QStringLiteral("xmark.circle"), QStringLiteral("\u2297")},
        {QStringLiteral("lock.shield"), QStringLiteral("\u25A3")},
        {QStringLiteral("lock.fill"), QStringLiteral("\u2022")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("\u2714")},
        {QStringLiteral("person.crop.circle.badge.minus"), QStringLiteral("\u2296")},
        {QStringLiteral("person.badge.key"), QStringLiteral("\u271A")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("\u2B07")},
        {QStringLiteral("key"), QStringLiteral("\u25CB")},
        {QStringLiteral("key.fill"), QStringLiteral("\u25CF")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("\u2630")},
        {QStringLiteral("cloud"), QStringLiteral("\u2601")},
        {QStringLiteral("globe.asia.australia"), QStringLiteral("\u25CD")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("\u25AD")},
        {QStringLiteral("bird"), QStringLiteral("\u2740")},
        {QStringLiteral("circle.hexagongrid"), QStringLiteral("\u2B21")},
        {QStringLiteral("text.alignleft"), QStringLiteral("\u2261")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("\u2315")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("\u2442")},
    };
    const QString name = QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
    if (auto it = extra.find(name); it != extra.end())
        return it.value();
    const QString glyph = symbolGlyph(name);
    // A symbol without a stand-in shows as a plain dot rather than an empty box.
    return glyph == QStringLiteral("\u25A1") ? QStringLiteral("\u2022") : glyph;
}

QFont styledFont(TextStyle style)
{
    QFont font = QApplication::font();
    // pointSizeF() is -1 when the application font is sized in pixels, so 10 stands in as the
    // base. From a base of 10, headline becomes 11.5, caption 9 and caption2 8.2 points.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    switch (style) {
    case TextStyle::headline:
        font.setPointSizeF(base * 1.15);
        font.setWeight(QFont::DemiBold);
        break;
    case TextStyle::subheadline: font.setWeight(QFont::Medium); break;
    case TextStyle::subheadlineSemibold: font.setWeight(QFont::DemiBold); break;
    case TextStyle::body: break;
    case TextStyle::caption: font.setPointSizeF(base * 0.9); break;
    case TextStyle::captionSemibold:
        font.setPointSizeF(base * 0.9);
        font.setWeight(QFont::DemiBold);
        break;
    case TextStyle::caption2: font.setPointSizeF(base * 0.82); break;
    }
    return font;
}

} // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(2, 12, 2, 14);
    column_->setSpacing(10);
}

void SettingsPage::onRefresh(std::function<void()> refresher, QObject* guard)
{
    // The flag is kept beside the guard because a null guard alone could mean either that none was
    // given or that the object has since been destroyed. Without a guard the refresher stays for
    // the life of the page.
    refreshers_.push_back({std::move(refresher), guard != nullptr, guard});
}

void SettingsPage::refresh()
{
    // Entries are removed only here, before the loop, so the indexes below stay valid while
    // refreshers run.
    std::erase_if(refreshers_, [](const Refresher& r) { return r.guarded && !r.guard; });
    // A refresher may add more (a rebuilt part registers its new controls).
    for (std::size_t i = 0; i < refreshers_.size(); ++i) {
        // Checked again because a refresher run earlier in this pass may have destroyed this one's
        // guard.
        if (refreshers_[i].guarded && !refreshers_[i].guard)
            continue;
        // Run from a copy: a refresher that registers another can make the vector reallocate,
        // which would destroy the function while it is executing. State that must last between
        // runs therefore cannot live by value inside the closure; rebuilding() keeps its own
        // behind shared pointers.
        auto run = refreshers_[i].run;
        run();
    }
}

QString localized(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

QString withSymbol(std::string_view symbol, const QString& text)
{
    return text.isEmpty() ? settingsGlyph(symbol) : settingsGlyph(symbol) + QStringLiteral("  ") + text;
}

QLabel* label(const QString& text, TextStyle style, bool secondary, bool wrap)
{
    auto* l = new QLabel(text);
    l->setFont(styledFont(style));
    l->setWordWrap(wrap);
    // Plain text keeps Qt from guessing at rich text, so a title or value containing tags is shown
    // literally.
    l->setTextFormat(Qt::PlainText);
    if (secondary)
        l->setProperty("secondary", true);
    return l;
}

namespace {

// Lays the full text out at the label's width and keeps whole lines only.
class LinesLabel : public QLabel {
public:
    // At least one line is kept even for a count of zero or less. The tooltip holds the full text,
    // since the visible text may be shortened.
    LinesLabel(const QString& text, int lines) : full_(text), lines_(std::max(1, lines))
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setToolTip(text);
        QLabel::setText(text);
    }

protected:
    // A new font changes both the line height and where the lines break, so the text is fitted
    // again without waiting for a resize.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fit();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    // Works from full_ rather than the text on display, so words cut at a narrow width come back
    // when the label grows. With two lines, the first keeps its laid-out part and the second takes
    // everything after it, elided to the width.
    void fit()
    {
        const QFontMetrics metrics(font());
        setMaximumHeight(metrics.lineSpacing() * lines_ + 1);
        const int width = contentsRect().width();
        // Without a usable width no line can be broken; the text stays as it is until a resize
        // brings one.
        if (width <= 0)
            return;
        QTextLayout layout(full_, font());
        layout.beginLayout();
        QString shown;
        for (int line = 0; line < lines_; ++line) {
            QTextLine row = layout.createLine();
            // The text ran out before the permitted number of lines, so nothing needs shortening.
            if (!row.isValid())
                break;
            row.setLineWidth(width);
            if (line + 1 == lines_) {
                // The last line takes the rest, shortened.
                const QString rest = full_.mid(row.textStart()).simplified();
                shown += metrics.elidedText(rest, Qt::ElideRight, width);
            } else {
                shown += full_.mid(row.textStart(), row.textLength());
            }
        }
        layout.endLayout();
        // Setting the text makes the layout recalculate and may resize the label again; skipping
        // an unchanged text keeps that from repeating.
        if (shown != text())
            QLabel::setText(shown);
    }

    QString full_;
    int lines_;
};

} // namespace

QLabel* linesLabel(const QString& text, TextStyle style, int lines, bool secondary)
{
    auto* l = new LinesLabel(text, lines);
    l->setFont(styledFont(style));
    if (secondary)
        l->setProperty("secondary", true);
    return l;
}

QFrame* card(const TerminalVisualSkin& skin, double fillOpacity, int radius, int padding)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("settingsCard"));
    const auto fill = skin.controlFill();
    // The selector names the object because labels are QFrames too: a bare QFrame rule would draw
    // the border and fill around them as well. The opacity scales the skin's own alpha, so a fill
    // of 0.5 with fillOpacity 0.5 ends at 0.25.
    frame->setStyleSheet(QStringLiteral("QFrame#settingsCard { background-color: %1; border: 1px solid %2; "
                                        "border-radius: %3px; }")
                             .arg(cssColor(fill.at(fill.alpha * fillOpacity)), cssColor(skin.hairline()))
                             .arg(radius));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);
    return frame;
}

QCheckBox* toggle(SettingsPage& page, const QString& title, std::function<bool()> get, std::function<void(bool)> set)
{
    auto* box = new QCheckBox(title);
    box->setChecked(get());
    // Connected after the first setChecked(), so showing the initial value does not call set.
    QObject::connect(box, &QCheckBox::toggled, box, [set](bool on) { set(on); });
    page.onRefresh(
        [box = QPointer<QCheckBox>(box), get] {
            if (!box)
                return;
            // Without the blocker, setChecked() would emit toggled and write the value just read
            // back through set.
            const QSignalBlocker block(box);
            box->setChecked(get());
        },
        box);
    return box;
}

QWidget* segmentedPicker(SettingsPage& page, const std::vector<PickerOption>& options, const QString& name)
{
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // The chosen segment in the skin's accent: the toolkit's sunken look is all but invisible on
    // a dark panel.
    row->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid palette(mid); background: palette(button); padding: 3px 8px; }"
                       "QToolButton:hover:!checked { background: palette(midlight); }"
                       "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
                       " border-color: palette(highlight); }"));
    auto* group = new QButtonGroup(row);
    // An exclusive group refuses to uncheck its checked button by itself. Here each button follows
    // its option's isSelected(), which may also leave none checked.
    group->setExclusive(false);
    std::vector<QPointer<QToolButton>> buttons;
    for (const auto& option : options) {
        auto* button = new QToolButton;
        button->setText(option.title);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        line->addWidget(button);
        // Must be connected before show is connected below: Qt calls slots in connection order, so
        // choose() has stored the new value by the time show reads it.
        QObject::connect(button, &QToolButton::clicked, button, [choose = option.choose] { choose(); });
        buttons.emplace_back(button);
    }
    // Holds its own copies of the buttons and options, which share one index, because it runs long
    // after this function has returned.
    auto show = [buttons, options] {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]) {
                const QSignalBlocker block(buttons[i]);
                buttons[i]->setChecked(options[i].isSelected());
            }
    };
    show();
    // A click checks the button itself; the stored value decides, so show it again.
    for (const auto& button : buttons)
        QObject::connect(button, &QToolButton::clicked, button, show);
    page.onRefresh(show, row);
    return row;
}

// The multiplier turns the stored value into the shown one: 0.35 with multiplier 100 and "%.0f%%"
// reads "35%".
QString sliderValueText(const char* format, double value, double multiplier)
{
    return QString::asprintf(format, value * multiplier);
}

namespace {

// The digits after the point a printf format shows ("%.2fx": 2; "%.0f pt" and "%d": 0).
int shownDecimals(const char* format)
{
    // Looks for a percent sign directly followed by a point; atoi() then stops at the first
    // non-digit. The clamp bounds the power of ten the slider computes from the result.
    const char* dot = std::strstr(format, "%.");
    return dot ? std::clamp(std::atoi(dot + 2), 0, 6) : 0;
}

} // namespace

SliderRow::SliderRow(SettingsPage& page, const QString& title, std::function<double()> get,
                     std::function<void(double)> set, double minimum, double maximum, const char* format,
                     double multiplier)
    : get_(std::move(get)), set_(std::move(set)), minimum_(minimum), maximum_(maximum), format_(format),
      multiplier_(multiplier), slider_(new QSlider(Qt::Horizontal)), value_(label({}, TextStyle::caption, true))
{
    // One shown unit is 10^-decimals in the shown value, so 10^-decimals / multiplier stored.
    const double unitsPerValue = std::pow(10.0, shownDecimals(format)) * (multiplier > 0 ? multiplier : 1);
    // perValue_ is the number of slider positions in a stored value of 1. With "%.1f" and
    // multiplier 1 there are 10 shown units per value, so it is 10 * unit_; "%.0f%%" with
    // multiplier 100 gives 100 * unit_. The floor of 1 keeps later divisions by it valid.
    perValue_ = std::max<long long>(1, std::llround(unitsPerValue * unit_));
    // The slider counts from 0, so origin_ holds the position of the minimum on the absolute
    // scale; origin_ + position is the value times perValue_. Key steps need that absolute scale
    // to land on whole shown units.
    origin_ = std::llround(minimum_ * static_cast<double>(perValue_));
    const long long span = std::llround(maximum_ * static_cast<double>(perValue_)) - origin_;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(label(title, TextStyle::subheadline));
    top->addStretch(1);
    top->addWidget(value_);
    column->addLayout(top);
    // QSlider takes an int range, hence the upper bound; the lower bound of 1 keeps the two ends
    // apart when minimum and maximum coincide.
    slider_->setRange(0, static_cast<int>(std::clamp<long long>(span, 1, 1'000'000)));
    slider_->setSingleStep(unit_);
    slider_->setPageStep(5 * unit_);
    column->addWidget(slider_);
    // Keys move to whole units of the shown value: from 15.7 pt the right arrow goes to 16 pt.
    QObject::connect(slider_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        int units = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: units = 1; break;
        case QAbstractSlider::SliderSingleStepSub: units = -1; break;
        case QAbstractSlider::SliderPageStepAdd: units = 5; break;
        case QAbstractSlider::SliderPageStepSub: units = -5; break;
        default: return;
        }
        // The whole unit at or below the value going up, at or above it going down.
        const long long at = origin_ + slider_->value();
        // Integer division rounds toward zero, so a negative position with a remainder needs one
        // less to round down. If unit_ were 10, -7 / 10 gives 0 and the correction makes it -1.
        const long long below = at / unit_ - (at % unit_ < 0 ? 1 : 0);
        // If unit_ were 10, position 157 lies between units 15 and 16. Going up starts from 15 and
        // lands on 160, going down starts from 16 and lands on 150; from exactly 160 a step down
        // also gives 150.
        const long long whole = units > 0 || at % unit_ == 0 ? below : below + 1;
        const long long target = (whole + units) * unit_ - origin_;
        // Qt emits actionTriggered after moving the slider position but before value() follows, so
        // value() above is still the old one and this replaces the default step. The slider then
        // takes the value from here and emits valueChanged.
        slider_->setSliderPosition(static_cast<int>(std::clamp<long long>(target, 0, slider_->maximum())));
    });
    // The label reads the value back through get_ instead of using the position, so it shows what
    // was really stored if set_ adjusted it.
    QObject::connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        set_(valueAt(position));
        value_->setText(sliderValueText(format_, get_(), multiplier_));
    });
    // Called once the connections exist, yet it stores nothing, because refresh() blocks the
    // slider's signals.
    refresh();
    page.onRefresh(
        [guard = QPointer<SliderRow>(this)] {
            if (guard)
                guard->refresh();
        },
        this);
}

double SliderRow::valueAt(int position) const
{
    // The ends return the exact limits even when these fall between positions. If perValue_ were
    // 10, a minimum of 0.25 rounds to origin 3 and the division would give 0.3.
    if (position <= 0)
        return minimum_;
    if (position >= slider_->maximum())
        return maximum_;
    // Whole positions over an integer: 12.4, not 12.400000000000002.
    return static_cast<double>(origin_ + position) / static_cast<double>(perValue_);
}

// Stores the value directly instead of moving the slider, which would round it to the nearest
// position. refresh() then places the handle without emitting valueChanged, so the exact value
// survives.
void SliderRow::moveTo(double value)
{
    const double clamped = std::clamp(value, minimum_, maximum_);
    // The exact value, as a continuous drag would leave it; the handle follows.
    set_(clamped);
    refresh();
}

void SliderRow::refresh()
{
    // Only the handle uses the clamped value; the label shows the stored one even when it lies
    // outside the range.
    const double value = std::clamp(get_(), minimum_, maximum_);
    value_->setText(sliderValueText(format_, get_(), multiplier_));
    const long long position = std::llround(value * static_cast<double>(perValue_)) - origin_;
    // Unblocked, setValue() would send the rounded position to set_. If perValue_ were 10, a
    // stored 12.34 would turn into 12.3 merely by being shown.
    const QSignalBlocker block(slider_);
    slider_->setValue(static_cast<int>(std::clamp<long long>(position, 0, slider_->maximum())));
}

QWidget* codeRow(const QString& title, const QString& value)
{
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(label(title, TextStyle::caption, true));
    auto* text = label(value, TextStyle::caption);
    text->setObjectName(QStringLiteral("codeValue"));
    QFont mono = text->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    text->setFont(mono);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // At most two lines.
    const int lineHeight = QFontMetrics(mono).lineSpacing();
    // The extra 16 is the 8px padding above and below the two lines. Longer text is cut off at the
    // bottom, and the top alignment keeps its beginning in view.
    text->setMaximumHeight(lineHeight * 2 + 16);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setStyleSheet(QStringLiteral("QLabel { padding: 8px; background-color: rgba(128, 128, 128, 0.18); "
                                       "border-radius: 6px; }"));
    column->addWidget(text);
    return row;
}

SettingsCodeBlock::SettingsCodeBlock(const QString& text, QWidget* parent)
    : QFrame(parent), text_(text), button_(new QPushButton)
{
    setObjectName(QStringLiteral("settingsCodeBlock"));
    setStyleSheet(QStringLiteral("QFrame#settingsCodeBlock { background-color: rgba(128, 128, 128, 0.18); "
                                 "border-radius: 6px; }"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 10, 4, 10);
    auto* body = label(text, TextStyle::caption);
    QFont mono = body->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    body->setFont(mono);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(body, 1);
    button_->setFlat(true);
    button_->setToolTip(localized("action.copy"));
    button_->setAccessibleName(localized("action.copy"));
    line->addWidget(button_, 0, Qt::AlignTop);
    connect(button_, &QPushButton::clicked, this, &SettingsCodeBlock::copy);
    showState();
}

void SettingsCodeBlock::copy()
{
    if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text_);
    }
    // Each copy gets a fresh token, so only the timer of the latest click may end the
    // confirmation. After a second click, the first timer finds another token and leaves the check
    // mark alone.
    const QUuid token = QUuid::createUuid();
    copyResetToken_ = token;
    copied_ = true;
    showState();
    // Passing this as the context drops the timer if the block is destroyed before it fires.
    QTimer::singleShot(confirmationMilliseconds, this, [this, token] {
        if (copyResetToken_ != token)
            return;
        copied_ = false;
        showState();
    });
}

void SettingsCodeBlock::showState()
{
    button_->setText(copied_ ? withSymbol("checkmark", localized("action.copied")) : settingsGlyph("doc.on.doc"));
    button_->setStyleSheet(copied_ ? QStringLiteral("QPushButton { color: #2e9d4f; padding: 4px 6px; }")
                                   : QStringLiteral("QPushButton { padding: 4px 6px; }"));
}

QWidget* textFieldRow(SettingsPage& page, const QString& title, std::function<std::string()> get,
                      std::function<void(const std::string&)> set, const QString& placeholder,
                      std::function<void()> commit, QLineEdit** field)
{
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(title, TextStyle::subheadline));
    auto* edit = new QLineEdit(QString::fromStdString(get()));
    edit->setPlaceholderText(placeholder);
    column->addWidget(edit);
    // textEdited fires for the user's typing but not for setText(), so each keystroke is stored at
    // once while a refresh stores nothing.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [set](const QString& text) { set(text.toStdString()); });
    // The stored text may differ from the typed one if set changed or refused it, so the field
    // shows it before commit runs. Return emits this signal even without an edit, so commit has to
    // cope with nothing having changed.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, get, commit] {
        const QString stored = QString::fromStdString(get());
        if (edit->text() != stored) {
            const QSignalBlocker block(edit);
            edit->setText(stored);
        }
        if (commit)
            commit();
    });
    page.onRefresh(
        [edit = QPointer<QLineEdit>(edit), get] {
            // While the user types, the field keeps the text; it shows the stored one afterwards.
            if (!edit || edit->hasFocus())
                return;
            const QString stored = QString::fromStdString(get());
            // Setting an equal text would still move the cursor to the end and clear the undo
            // history.
            if (edit->text() != stored) {
                const QSignalBlocker block(edit);
                edit->setText(stored);
            }
        },
        edit);
    // Optional way out for callers that need the line edit itself; it remains owned by the row.
    if (field)
        *field = edit;
    return row;
}

QWidget* shortcutRow(SettingsPage& page, const QString& title, std::function<std::string()> get,
                     std::function<void(const std::string&)> set)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(label(title, TextStyle::body));
    line->addStretch(1);
    auto* recorder = new TerminalKeyShortcutRecorder({get, set});
    recorder->setFixedSize(150, 26);
    line->addWidget(recorder);
    page.onRefresh(
        [recorder = QPointer<TerminalKeyShortcutRecorder>(recorder)] {
            // A recording in progress is left alone. Otherwise a repaint request is enough here,
            // as the recorder was given get and set itself.
            if (recorder && !recorder->button()->isRecordingShortcut())
                recorder->update();
        },
        recorder);
    return row;
}

// Keeps one content widget inside a lasting holder and builds it anew only when key() returns a
// different string. The key must therefore cover everything that changes which controls build
// creates; their values are kept current by the refreshers they register.
QWidget* rebuilding(SettingsPage& page, std::function<std::string()> key, std::function<void(QVBoxLayout*)> build,
                    int spacing)
{
    auto* holder = new QWidget;
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    // Called again on later refreshes, so build is copied in, and whatever build refers to must
    // live as long as the holder.
    auto fill = [holder, outer, build, spacing] {
        auto* content = new QWidget(holder);
        content->setObjectName(QStringLiteral("rebuiltContent"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(spacing);
        build(column);
        outer->addWidget(content);
        return content;
    };
    // Shared pointers, because SettingsPage::refresh() runs a copy of the closure: a new key or
    // widget stored by value would be lost with that copy, and the next refresh would work from
    // the old one.
    auto current = std::make_shared<QPointer<QWidget>>(fill());
    auto last = std::make_shared<std::string>(key());
    page.onRefresh(
        [holder = QPointer<QWidget>(holder), key, fill, last, current] {
            if (!holder)
                return;
            // Read before building, so the key is remembered before new controls register their
            // refreshers. Those are appended to the page's list and run later in the same pass.
            auto now = key();
            if (now == *last)
                return;
            *last = std::move(now);
            if (QWidget* old = *current) {
                old->hide();
                // Out of the tree now: gone from lookups before the deferred delete.
                old->setParent(nullptr);
                // Deletion waits for the event loop because the refresh may have been set off by a
                // control inside the old content, whose signal is still being handled. Once the
                // controls are gone, their guards are null and the page's next refresh drops their
                // refreshers.
                old->deleteLater();
            }
            *current = fill();
        },
        holder);
    return holder;
}

// The line's color comes from the style sheet; plain shadow makes the frame draw in that one color
// instead of a raised or sunken pair.
QFrame* divider(bool vertical)
{
    auto* line = new QFrame;
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.35);"));
    return line;
}

} // namespace corvane::ui
