#pragma once

#include "app/model/workspace/TerminalWorkspace.h"

#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvane::ui {

class TerminalAttentionPopover;

// The attention inbox of a window: a button in the sidebar header with the number of open
// attention items that opens a list of them; a row brings its tab forward and marks the item
// read. Follows the workspace's attention store as it changes. Compact: the icon alone.
class TerminalAttentionEntry : public QToolButton {
public:
    static constexpr int rowHeight = 132;
    static constexpr int maximumListHeight = 380;
    static constexpr int popoverWidth = 320;

    TerminalAttentionEntry(std::shared_ptr<TerminalAttentionStore> store, std::shared_ptr<TerminalWorkspace> workspace,
                           bool compact, QWidget* parent = nullptr);
    ~TerminalAttentionEntry() override;

    [[nodiscard]] bool isPresented() const;
    void setPresented(bool presented);
    [[nodiscard]] TerminalAttentionPopover* popover() const { return popover_; }
    // Reads the store again (on the next turn after a change, or now).
    void refresh();

    // The list's height for `count` open items: one row's worth at least, 380 at most.
    [[nodiscard]] static int listHeight(std::size_t count);

private:
    void scheduleRefresh();

    std::shared_ptr<TerminalAttentionStore> store_;
    std::shared_ptr<TerminalWorkspace> workspace_;
    bool compact_;
    bool refreshScheduled_ = false;
    QPointer<TerminalAttentionPopover> popover_;
    Signal<>::Connection workspaceChanges_;
};

// The list the inbox opens: the heading, a note when nothing is open, and one row per open item.
class TerminalAttentionPopover : public QFrame {
public:
    TerminalAttentionPopover(std::shared_ptr<TerminalAttentionStore> store,
                             std::shared_ptr<TerminalWorkspace> workspace, QWidget* parent = nullptr);

    void refresh();
    [[nodiscard]] QScrollArea* list() const { return list_; }
    [[nodiscard]] QLabel* emptyNote() const { return empty_; }
    // The row of an item, found by its accessibility identifier.
    [[nodiscard]] QWidget* row(const Uuid& itemID) const;
    // What a click on an item's row does: opens its tab, and closes the list when that worked.
    void open(const TerminalAttentionItem& item);

private:
    std::shared_ptr<TerminalAttentionStore> store_;
    std::shared_ptr<TerminalWorkspace> workspace_;
    QLabel* empty_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// "just now", "5 min. ago", ... for an item's time of creation.
[[nodiscard]] std::string relativeDateText(Date then, Date now);

} // namespace corvane::ui
