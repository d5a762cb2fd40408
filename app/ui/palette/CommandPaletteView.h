#pragma once

#include "app/features/learned/CommandPaletteModel.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QKeyEvent;
class QStackedWidget;

namespace corvane::ui {

class CommandPaletteListModel;

// The palette overlay: a dimmed backdrop over its parent and, near the top, a panel with the
// search field, the matching items and a row of hints. Up and Down move the selection
// (scrolling only near the edges), Return or keypad Enter runs the selected item and Escape
// closes it; these keys are consumed, so no key acts twice. A click on a row runs it, the
// pointer over a row selects it, a click on the backdrop closes the palette. Main thread.
class CommandPaletteView : public QWidget {
public:
    static constexpr int rowHeight = 54;
    static constexpr int rowSpacing = 2;
    static constexpr int listPadding = 12;
    static constexpr int maximumListHeight = 430;
    static constexpr int scrollMargin = 3;
    static constexpr int paletteWidth = 620;
    static constexpr int panelTop = 58;

    // The colours of the window's skin and the palette's key binding, read when it is shown.
    struct Appearance {
        QColor accent{0x5B, 0x8D, 0xEF};
        bool darkScheme = true;
        // The binding's display text; empty when the binding does not parse (no badge then).
        QString bindingText{};
    };

    struct Actions {
        // What the palette offers, read anew whenever it is shown.
        std::function<CommandPaletteSources()> sources;
        // Runs an item. The palette closes before running it, except for a learned command,
        // which closes it only when this returns true (it ran): a cancelled confirmation, a
        // record gone and a failure leave the palette open.
        std::function<bool(const CommandPaletteItemAction&)> execute;
        std::function<void()> dismissed{};
        std::function<Appearance()> appearance{};
    };

    explicit CommandPaletteView(Actions actions, QWidget* parent);
    ~CommandPaletteView() override;

    // Rebuilds the catalogue, clears the query, selects the first row and takes the focus
    // (closing gives it back). The overlay covers its parent.
    void present();
    void dismiss();
    void perform(CommandPaletteKeyboardAction action);

    [[nodiscard]] QLineEdit* searchField() const { return search_; }
    [[nodiscard]] QListView* list() const { return list_; }
    [[nodiscard]] QWidget* panel() const { return panel_; }
    [[nodiscard]] const std::vector<CommandPaletteItem>& shownItems() const { return shown_; }
    [[nodiscard]] int selectedIndex() const { return selected_; }
    [[nodiscard]] int topIndex() const;
    [[nodiscard]] bool showsEmptyState() const;
    // Runs the item at `index` of the shown list as a click on its row does.
    void activateRow(int index);

    // The palette's action for a key event, none for keys it leaves to the field.
    [[nodiscard]] static std::optional<CommandPaletteKeyboardAction> keyboardAction(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refilter();
    // Keyboard moves scroll the selection into view; the pointer's do not.
    void select(int index, bool byKeyboard);
    void executeSelected();
    void run(const CommandPaletteItemAction& action);
    void applyAppearance();
    void layOut();

    Actions actions_;
    Appearance appearance_;
    CommandPaletteModel model_;
    std::vector<CommandPaletteItem> shown_;
    int selected_ = 0;
    int top_ = 0;
    QWidget* panel_ = nullptr;
    QLabel* searchSymbol_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* badge_ = nullptr;
    QStackedWidget* results_ = nullptr;
    QListView* list_ = nullptr;
    CommandPaletteListModel* listModel_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* hints_ = nullptr;
    // Where the keyboard focus was before the palette took it; it goes back there on close.
    QPointer<QWidget> previousFocus_;
};

} // namespace corvane::ui
