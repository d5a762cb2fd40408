#pragma once

#include "app/model/preferences/SidebarSectionKind.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace corvane {
class LearnedCommandStore;
class TerminalQuickPathFiles;
} // namespace corvane

namespace corvane::ui {

class SettingsView;

// Lists the blacklisted quick paths and commands, re-read from their files each time it is
// shown, and takes entries off: the file first, then the announcement, then the display.
class RecommendationBlacklistManagerView : public QWidget {
public:
    explicit RecommendationBlacklistManagerView(TerminalVisualSkin skin, QWidget* parent = nullptr);

    std::vector<std::string> paths;
    std::vector<std::string> commands;
    void reload();
    void remove(const std::string& entry, bool isPath);

    // The stores; the process's own unless replaced (tests).
    TerminalQuickPathFiles* quickPathFilesOverride = nullptr;
    LearnedCommandStore* commandStoreOverride = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] TerminalQuickPathFiles& quickPathFiles() const;
    [[nodiscard]] LearnedCommandStore& commandStore() const;
    void fill(QVBoxLayout* block, const char* titleKey, const std::vector<std::string>& entries, const char* emptyKey,
              bool isPath);

    TerminalVisualSkin skin_;
    QVBoxLayout* paths_ = nullptr;
    QVBoxLayout* commands_ = nullptr;
};

// Runs `elide` whenever the watched label is resized.
class ElideOnResize : public QObject {
public:
    ElideOnResize(QObject* parent, std::function<void()> elide) : QObject(parent), elide_(std::move(elide)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> elide_;
};

// One row of the sidebar-sections settings: drag handle, symbol, title, move buttons and the
// visibility switch; a row dropped on it takes its place.
class SidebarSectionRow : public QFrame {
public:
    SidebarSectionRow(SettingsView& view, SidebarSectionKind kind, QWidget* parent = nullptr);
    [[nodiscard]] SidebarSectionKind kind() const { return kind_; }
    // What a drop of this plain text does (the move follows on the next turn).
    void drop(const std::string& text);
    void setDropTarget(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showTarget();

    SettingsView& view_;
    SidebarSectionKind kind_;
    QLabel* handle_ = nullptr;
    QCheckBox* visible_ = nullptr;
};

} // namespace corvane::ui
