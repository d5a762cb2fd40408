#pragma once

#include "app/model/skins/TerminalVisualSkin.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace corvane::ui {

class TerminalKeyShortcutRecorder;

// A page of the settings window: its controls register how they re-read the preferences,
// and the window runs them after every published change.
class SettingsPage : public QWidget {
public:
    explicit SettingsPage(QWidget* parent = nullptr);
    // With a guard, the refresher is dropped once the guard is gone (a rebuilt part's control).
    void onRefresh(std::function<void()> refresher, QObject* guard = nullptr);
    void refresh();
    [[nodiscard]] QVBoxLayout* column() const { return column_; }
    [[nodiscard]] std::size_t refresherCount() const { return refreshers_.size(); }

private:
    struct Refresher {
        std::function<void()> run;
        bool guarded = false;
        QPointer<QObject> guard;
    };
    QVBoxLayout* column_;
    std::vector<Refresher> refreshers_;
};

// The localized text of a key.
[[nodiscard]] QString localized(std::string_view key);
// A symbol stand-in followed by the text.
[[nodiscard]] QString withSymbol(std::string_view symbol, const QString& text);

enum class TextStyle { headline, subheadline, subheadlineSemibold, body, caption, captionSemibold, caption2 };
// A label in one of the section text styles; `secondary` dims it; wrapping labels grow in height.
QLabel* label(const QString& text, TextStyle style, bool secondary = false, bool wrap = false);
// A wrapping label of at most `lines` lines: what does not fit ends the last line with "…".
QLabel* linesLabel(const QString& text, TextStyle style, int lines, bool secondary = false);

// A frame drawn as a card: the fill with the given opacity, rounded corners and a hairline edge.
QFrame* card(const TerminalVisualSkin& skin, double fillOpacity = 1, int radius = 8, int padding = 10);

// A check box bound to a truth value.
QCheckBox* toggle(SettingsPage& page, const QString& title, std::function<bool()> get, std::function<void(bool)> set);

// One option of a small enumeration: its display text and what choosing it stores.
struct PickerOption {
    QString title;
    std::function<bool()> isSelected;
    std::function<void()> choose;
};
// A segmented picker: a row of exclusive buttons, none checked when no option is selected.
QWidget* segmentedPicker(SettingsPage& page, const std::vector<PickerOption>& options, const QString& name);

// The value text of a slider row: printf-style `format` over value × multiplier, always with
// "." as decimal separator.
[[nodiscard]] QString sliderValueText(const char* format, double value, double multiplier);

// Title and value over a continuous slider that writes on every movement.
class SliderRow : public QWidget {
public:
    // The value shown changes in units of the format's last digit (1 for "%.0f pt", 0.01 for
    // "%.0f%%" × 100): an arrow key moves to the next whole unit, a page key five units on, and
    // a drag moves in tenths of a unit.
    SliderRow(SettingsPage& page, const QString& title, std::function<double()> get, std::function<void(double)> set,
              double minimum, double maximum, const char* format, double multiplier);

    [[nodiscard]] QSlider* slider() const { return slider_; }
    [[nodiscard]] QLabel* valueLabel() const { return value_; }
    // Moves the slider to `value` (clamped to the range) as a drag would.
    void moveTo(double value);
    void refresh();

private:
    [[nodiscard]] double valueAt(int position) const;

    std::function<double()> get_;
    std::function<void(double)> set_;
    double minimum_;
    double maximum_;
    const char* format_;
    double multiplier_;
    long long perValue_ = 1; // slider positions per unit of the stored value
    long long origin_ = 0;   // the range's lower bound in positions
    int unit_ = 10;          // positions per shown unit
    QSlider* slider_;
    QLabel* value_;
};

// A titled read-only value, at most two lines, selectable.
QWidget* codeRow(const QString& title, const QString& value);

// A copyable block of text with a copy button whose confirmation lasts 1.6 s after the last copy.
class SettingsCodeBlock : public QFrame {
public:
    static constexpr int confirmationMilliseconds = 1600;
    explicit SettingsCodeBlock(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] bool copied() const { return copied_; }
    [[nodiscard]] QPushButton* copyButton() const { return button_; }
    void copy();

private:
    void showState();
    QString text_;
    bool copied_ = false;
    QUuid copyResetToken_ = QUuid::createUuid();
    QPushButton* button_;
};

// A titled line edit bound to a text; `commit` runs when the edit is finished (Return or focus out).
QWidget* textFieldRow(SettingsPage& page, const QString& title, std::function<std::string()> get,
                      std::function<void(const std::string&)> set, const QString& placeholder,
                      std::function<void()> commit = {}, QLineEdit** field = nullptr);

// A key-binding row: the title, then a recorder 150 × 26 bound to a stored key text.
QWidget* shortcutRow(SettingsPage& page, const QString& title, std::function<std::string()> get,
                     std::function<void(const std::string&)> set);

// A part of a page rebuilt whenever `key` reads differently (lists whose length or order changes).
QWidget* rebuilding(SettingsPage& page, std::function<std::string()> key, std::function<void(QVBoxLayout*)> build,
                    int spacing = 8);

QFrame* divider(bool vertical = false);

} // namespace corvane::ui
