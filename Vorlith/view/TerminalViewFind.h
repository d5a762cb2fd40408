#pragma once

#include "Vorlith/selection/search/SearchTypes.h"
#include "Vorlith/selection/search/TerminalViewSearch.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlith {

class TerminalFindBarView;
class TerminalView;

// Menu commands a terminal view validates.
enum class TerminalViewCommand : uint8_t { performFindPanelAction, performTextFinderAction, paste, selectAll, copy };

// Tags of the find commands (the menu item's data).
namespace FindCommandTag {
inline constexpr int showFindInterface = 1;
inline constexpr int nextMatch = 2;
inline constexpr int previousMatch = 3;
inline constexpr int setSearchString = 7;
inline constexpr int hideFindInterface = 11;
inline constexpr int showReplaceInterface = 12;
inline constexpr int hideReplaceInterface = 13;
} // namespace FindCommandTag

// The find side of a terminal view: the find bar (made on first use, then hidden and shown,
// placed over the top trailing corner), the Find menu commands, menu validation and the find
// pasteboard. Searching is the view's search operations. Main thread only.
class TerminalViewFind : public QObject {
public:
    explicit TerminalViewFind(TerminalView& view);
    ~TerminalViewFind() override;

    [[nodiscard]] TerminalFindBarView* findBar() const noexcept { return findBar_; }
    [[nodiscard]] const std::string& findBarTerm() const noexcept { return findBarTerm_; }
    [[nodiscard]] const SearchOptions& findBarOptions() const noexcept { return findBarOptions_; }
    // The view's search operations over its current terminal, selection and search service.
    [[nodiscard]] TerminalViewSearch search();

    // action: none for an item without one; itemTypeName goes into the line written for an
    // item the view does not know.
    [[nodiscard]] bool validateUserInterfaceItem(std::optional<TerminalViewCommand> action, int tag,
                                                 std::string_view itemTypeName);
    // The sender must be a menu item (a QAction) whose data is the tag; anything else does nothing.
    void performFindPanelAction(QObject* sender);
    void performTextFinderAction(QObject* sender);

    void showFindBar(bool prefillSelection);
    void hideFindBar();
    void setFindPasteboardFromSelection();
    void findNextFromFindPanel(bool forward);
    TerminalFindBarView& ensureFindBar();
    void applyFindTerm(const std::string& text);

    // The find pasteboard: the system's find buffer where the platform has one, else one
    // string shared by the whole application.
    [[nodiscard]] static std::optional<std::string> findPasteboardString();
    static void setFindPasteboardString(const std::string& text);
    static void clearFindPasteboard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void performFindCommand(QObject* sender, bool textFinder);
    void placeFindBar();
    [[nodiscard]] bool selectionActive();
    [[nodiscard]] std::string selectedText();

    TerminalView& view_;
    TerminalFindBarView* findBar_ = nullptr;
    std::string findBarTerm_;
    SearchOptions findBarOptions_;
};

} // namespace vorlith
