#pragma once

#include "Vorlith/selection/search/SearchTypes.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace vorlith {

// The small find bar over a terminal view's top edge: a search field, previous and next, three
// option toggles and close, on a rounded translucent background. It knows nothing about
// searching: each action calls one of the owner's callbacks (unset ones do nothing).
class TerminalFindBarView : public QWidget {
public:
    explicit TerminalFindBarView(QWidget* parent = nullptr);

    std::function<void(const std::string&)> onSearchChanged;
    std::function<void()> onFindNext;
    std::function<void()> onFindPrevious;
    std::function<void()> onClose;
    std::function<void(const SearchOptions&)> onOptionsChanged;

    [[nodiscard]] QLineEdit* searchField() const noexcept { return searchField_; }
    [[nodiscard]] QToolButton* previousButton() const noexcept { return previousButton_; }
    [[nodiscard]] QToolButton* nextButton() const noexcept { return nextButton_; }
    [[nodiscard]] QToolButton* closeButton() const noexcept { return closeButton_; }
    [[nodiscard]] QCheckBox* caseSensitiveButton() const noexcept { return caseSensitiveButton_; }
    [[nodiscard]] QCheckBox* regexButton() const noexcept { return regexButton_; }
    [[nodiscard]] QCheckBox* wholeWordButton() const noexcept { return wholeWordButton_; }
    // The three toggles' states.
    [[nodiscard]] SearchOptions options() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The bar is a popover on the application's window colour, not on the view's: the view's
    // palette carries the terminal's background, which the labels' text need not stand out from.
    void takeApplicationPalette();
    void setupViews();
    // Return: next; Shift-Return: previous.
    void submitSearch(bool shift);
    void optionChanged();

    QLineEdit* searchField_ = nullptr;
    QToolButton* previousButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QCheckBox* caseSensitiveButton_ = nullptr;
    QCheckBox* regexButton_ = nullptr;
    QCheckBox* wholeWordButton_ = nullptr;
};

} // namespace vorlith
