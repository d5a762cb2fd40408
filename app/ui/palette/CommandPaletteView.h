#pragma once

#include "app/features/learned/CommandPaletteModel.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QKeyEvent;

namespace corvane::ui {

// The palette overlay: a search field over the list of matching items. Up and Down move the
// selection (scrolling only near the edges), Return or keypad Enter runs the selected item and
// Escape closes it; these keys are consumed, so no key acts twice. Running an item closes the
// palette first. Main thread.
class CommandPaletteView : public QFrame {
public:
    static constexpr int rowHeight = 54;
    static constexpr int rowSpacing = 2;
    static constexpr int listPadding = 12;
    static constexpr int maximumListHeight = 430;
    static constexpr int scrollMargin = 3;
    static constexpr int paletteWidth = 640;

    struct Actions {
        // What the palette offers, read anew whenever it is shown.
        std::function<CommandPaletteSources()> sources;
        std::function<void(const CommandPaletteItemAction&)> execute;
        std::function<void()> dismissed{};
    };

    explicit CommandPaletteView(Actions actions, QWidget* parent = nullptr);

    // Rebuilds the catalogue, clears the query, selects the first row and takes the focus
    // (closing gives it back).
    void present();
    void dismiss();
    void perform(CommandPaletteKeyboardAction action);

    [[nodiscard]] QLineEdit* searchField() const { return search_; }
    [[nodiscard]] QListWidget* list() const { return list_; }
    [[nodiscard]] const std::vector<CommandPaletteItem>& shownItems() const { return shown_; }
    [[nodiscard]] int selectedIndex() const { return selected_; }
    [[nodiscard]] int topIndex() const;

    // The palette's action for a key event, none for keys it leaves to the field.
    [[nodiscard]] static std::optional<CommandPaletteKeyboardAction> keyboardAction(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refilter();
    void select(int index);
    void executeSelected();

    Actions actions_;
    CommandPaletteModel model_;
    std::vector<CommandPaletteItem> shown_;
    int selected_ = 0;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    // Where the keyboard focus was before the palette took it; it goes back there on close.
    QPointer<QWidget> previousFocus_;
};

} // namespace corvane::ui
