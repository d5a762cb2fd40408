#include "app/ui/settings/SettingsAI.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/settings/SettingsRows.h"
#include "app/ui/settings/SettingsTiles.h"
#include "app/ui/settings/SettingsView.h"
#include "runtime-core/text/UnicodeText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::string_view cardSymbol(AIProviderKind kind)
{
    switch (kind.value()) {
    case AIProviderKind::openAI: return "circle.hexagongrid";
    case AIProviderKind::anthropic: return "text.alignleft";
    case AIProviderKind::google: return "sparkle.magnifyingglass";
    case AIProviderKind::azureOpenAI: return "cloud";
    case AIProviderKind::openRouter: return "arrow.triangle.branch";
    case AIProviderKind::ostrel: return "globe.asia.australia";
    case AIProviderKind::ollama: return "desktopcomputer";
    case AIProviderKind::llamaServer: return "server.rack";
    case AIProviderKind::tarvik: return "bird";
    case AIProviderKind::custom: return "slider.horizontal.3";
    }
    return {};
}

QString rawOf(AIProviderKind kind) { return QString::fromUtf8(kind.rawValue().data()); }

} // namespace

AIProviderSettingsSection::AIProviderSettingsSection(SettingsView& view, SettingsPage& page)
    : view_(view), shownProvider_(view.preferences().aiProvider())
{
    setObjectName(QStringLiteral("aiProviderSection"));
    auto& p = view.preferences();
    auto& session = view.session();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(label(localized("settings.ai"), TextStyle::headline));
    column->addWidget(label(localized("settings.ai.summary"), TextStyle::caption, true, true));

    column->addWidget(rebuilding(
        page, [&p] { return std::string(p.aiProvider().rawValue()) + "|" + std::string(p.skin().rawValue()); },
        [this, &p](QVBoxLayout* box) {
            const auto skin = p.skin();
            std::vector<QWidget*> cards;
            for (const auto& kind : AIProviderKind::allCases()) {
                const bool selected = p.aiProvider() == kind;
                auto* tile = new SettingsTile;
                tile->setObjectName(QStringLiteral("providerCard"));
                tile->setProperty("provider", rawOf(kind));
                tile->setProperty("selected", selected);
                tile->setMinimumHeight(104);
                tile->setStyleSheet(QStringLiteral("QFrame#providerCard { background-color: %1; border: 1px solid %2; "
                                                   "border-radius: 8px; } QFrame#providerCard QLabel { background: "
                                                   "transparent; border: none; }")
                                        .arg(cssColor(selected ? skin.selectionFill() : skin.controlFill()),
                                             selected ? cssColor(skin.accent().at(0.55)) : cssColor(skin.hairline())));
                auto* inner = new QVBoxLayout(tile);
                inner->setContentsMargins(10, 10, 10, 10);
                inner->setSpacing(8);
                auto* top = new QHBoxLayout;
                auto* symbol = label(withSymbol(cardSymbol(kind), {}), TextStyle::body);
                symbol->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin.accent())));
                top->addWidget(symbol);
                top->addStretch(1);
                if (selected) {
                    auto* check = label(withSymbol("checkmark.circle.fill", {}), TextStyle::body);
                    check->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin.accent())));
                    top->addWidget(check);
                }
                inner->addLayout(top);
                inner->addWidget(label(qs(kind.displayName()), TextStyle::subheadlineSemibold));
                // Wrapped whole: the card grows with its text.
                auto* summary = label(qs(kind.summary()), TextStyle::caption, true, true);
                summary->setObjectName(QStringLiteral("providerSummary"));
                inner->addWidget(summary);
                inner->addStretch(1);
                tile->onClick = [this, kind] { selectProvider(kind); };
                cards.push_back(tile);
            }
            auto* grid = new QGridLayout;
            fillGrid(grid, cards, 150);
            box->addLayout(grid);
        }));

    auto commitBaseURL = [this] { refreshModels(true, false); };
    column->addWidget(rebuilding(
        page, [&p] { return std::string(p.aiProvider().rawValue()); },
        [this, &page, &p, commitBaseURL](QVBoxLayout* box) {
            box->setSpacing(12);
            const auto kind = p.aiProvider();
            if (kind == AIProviderKind::custom) {
                auto* name = textFieldRow(
                    page, localized("settings.ai.custom_name"), [&p] { return p.aiCustomProviderName(); },
                    [&p](const std::string& t) { p.aiCustomProviderName.set(t); },
                    localized("settings.ai.custom_name.placeholder"));
                name->setObjectName(QStringLiteral("customProviderName"));
                box->addWidget(name);
            }
            if (const auto presets = kind.baseURLPresets(); !presets.empty()) {
                auto* row = new QHBoxLayout;
                row->addWidget(label(localized("settings.ai.base_url_preset"), TextStyle::subheadline));
                row->addStretch(1);
                std::vector<PickerOption> options;
                for (const auto& preset : presets) {
                    const auto url = preset.url;
                    options.push_back({qs(preset.title()), [&p, url] { return p.aiBaseURL() == url; },
                                       [this, &p, url] {
                                           (void)p.setAIBaseURL(url);
                                           refreshModels(true, false);
                                       }});
                }
                auto* picker = segmentedPicker(page, options, QStringLiteral("baseURLPreset"));
                picker->setFixedWidth(260);
                row->addWidget(picker);
                box->addLayout(row);
            }
            auto* error = label({}, TextStyle::caption2, true, true);
            error->setObjectName(QStringLiteral("baseURLError"));
            error->hide();
            QLineEdit* field = nullptr;
            auto* base = textFieldRow(
                page, localized("settings.ai.base_url"), [&p] { return p.aiBaseURL(); },
                [&p, error](const std::string& t) {
                    const auto problem = p.setAIBaseURL(t);
                    error->setText(problem ? localized(localizationKey(*problem)) : QString());
                    error->setVisible(problem.has_value());
                },
                qs(std::string(kind.defaultBaseURL())),
                [commitBaseURL, error] {
                    error->hide();
                    commitBaseURL();
                },
                &field);
            base->setObjectName(QStringLiteral("baseURLRow"));
            box->addWidget(base);
            box->addWidget(error);
            auto* model = textFieldRow(
                page, localized("settings.ai.model"), [&p] { return p.aiModel(); },
                [&p](const std::string& t) { p.aiModel.set(t); }, qs(std::string(kind.defaultModel())));
            model->setObjectName(QStringLiteral("modelRow"));
            box->addWidget(model);
        },
        12));

    // Models.
    auto* models = new QWidget;
    auto* modelsColumn = new QVBoxLayout(models);
    modelsColumn->setContentsMargins(0, 0, 0, 0);
    modelsColumn->setSpacing(7);
    auto* modelsHeader = new QHBoxLayout;
    modelsHeader->addWidget(
        label(withSymbol("list.bullet.rectangle", localized("settings.ai.models")), TextStyle::captionSemibold, true));
    modelsHeader->addStretch(1);
    auto* refresh = new QPushButton;
    refresh->setObjectName(QStringLiteral("refreshModels"));
    refresh->setFlat(true);
    connect(refresh, &QPushButton::clicked, this, [this] { refreshModels(true, true); });
    modelsHeader->addWidget(refresh);
    modelsColumn->addLayout(modelsHeader);
    auto* loading = new QWidget;
    loading->setObjectName(QStringLiteral("modelsLoading"));
    auto* loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setFixedSize(60, 8);
    spinner->setTextVisible(false);
    loadingRow->addWidget(spinner);
    loadingRow->addWidget(label(localized("settings.ai.models.loading"), TextStyle::caption2, true));
    loadingRow->addStretch(1);
    modelsColumn->addWidget(loading);
    auto* chips = new QScrollArea;
    chips->setObjectName(QStringLiteral("modelChips"));
    chips->setFrameShape(QFrame::NoFrame);
    chips->setWidgetResizable(true);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chips->setFixedHeight(44);
    modelsColumn->addWidget(chips);
    auto* discovery = label({}, TextStyle::caption2, true, true);
    discovery->setObjectName(QStringLiteral("modelDiscoveryMessage"));
    modelsColumn->addWidget(discovery);
    column->addWidget(models);

    // Key.
    auto* keyBlock = new QWidget;
    auto* keyColumn = new QVBoxLayout(keyBlock);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(6);
    auto* keyTitle = new QHBoxLayout;
    keyTitle->addWidget(label(localized("settings.ai.api_key"), TextStyle::subheadline));
    keyTitle->addStretch(1);
    auto* badge = label({}, TextStyle::caption);
    badge->setObjectName(QStringLiteral("apiKeyBadge"));
    keyTitle->addWidget(badge);
    keyColumn->addLayout(keyTitle);
    auto* keyField = new QLineEdit;
    keyField->setObjectName(QStringLiteral("apiKeyField"));
    keyField->setEchoMode(QLineEdit::Password);
    keyField->setText(qs(session.aiAPIKeyDraft()));
    connect(keyField, &QLineEdit::textEdited, this,
            [&session](const QString& text) { session.setAIAPIKeyDraft(text.toStdString()); });
    keyColumn->addWidget(keyField);
    auto* keyButtons = new QHBoxLayout;
    keyButtons->setSpacing(10);
    auto* save = new QPushButton(withSymbol("key.fill", localized("settings.ai.api_key.save")));
    save->setObjectName(QStringLiteral("saveAPIKey"));
    connect(save, &QPushButton::clicked, this, [this] { saveAPIKey(); });
    auto* clear = new QPushButton(withSymbol("trash", localized("settings.ai.api_key.clear")));
    clear->setObjectName(QStringLiteral("clearAPIKey"));
    clear->setStyleSheet(QStringLiteral("color: #d9534f;"));
    connect(clear, &QPushButton::clicked, this, [this] { clearAPIKey(); });
    keyButtons->addWidget(save);
    keyButtons->addWidget(clear);
    keyButtons->addStretch(1);
    keyColumn->addLayout(keyButtons);
    column->addWidget(keyBlock);
    auto* status = label({}, TextStyle::caption, true, true);
    status->setObjectName(QStringLiteral("aiStatus"));
    column->addWidget(status);
    column->addWidget(label(localized("settings.ai.privacy"), TextStyle::caption, true, true));

    auto lastChips = std::make_shared<std::string>("\n");
    auto show = [this, &p, &session, refresh = QPointer<QPushButton>(refresh), loading = QPointer<QWidget>(loading),
                 chips = QPointer<QScrollArea>(chips), discovery = QPointer<QLabel>(discovery),
                 badge = QPointer<QLabel>(badge), keyField = QPointer<QLineEdit>(keyField),
                 save = QPointer<QPushButton>(save), clear = QPointer<QPushButton>(clear),
                 status = QPointer<QLabel>(status), lastChips] {
        if (!refresh)
            return;
        // A provider chosen elsewhere starts a silent discovery of its own.
        if (!(p.aiProvider() == shownProvider_)) {
            shownProvider_ = p.aiProvider();
            refreshModels(true, false);
            return;
        }
        const auto skin = p.skin();
        refresh->setText(withSymbol("arrow.clockwise", localized(isLoadingModels ? "settings.ai.models.loading"
                                                                                 : "settings.ai.models.refresh")));
        refresh->setEnabled(!isLoadingModels && !(p.aiProvider() == AIProviderKind::azureOpenAI));
        loading->setVisible(isLoadingModels);
        chips->setVisible(!isLoadingModels && !modelCandidates.empty());
        discovery->setVisible(!isLoadingModels && modelCandidates.empty() && !modelDiscoveryMessage.empty());
        discovery->setText(qs(modelDiscoveryMessage));
        std::string chipKey = p.aiModel() + "\n" + std::string(skin.rawValue());
        for (const auto& id : modelCandidates)
            chipKey += "\n" + id;
        if (chipKey != *lastChips) {
            *lastChips = chipKey;
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 1, 0, 1);
            line->setSpacing(6);
            for (const auto& id : modelCandidates) {
                const bool selected = id == p.aiModel();
                auto* chip = new QPushButton(qs(id));
                chip->setObjectName(QStringLiteral("modelChip"));
                chip->setProperty("selected", selected);
                chip->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 8px; border-radius: 6px; "
                                                   "background-color: %1; border: 1px solid %2; }")
                                        .arg(cssColor(selected ? skin.selectionFill() : skin.controlFill()),
                                             selected ? cssColor(skin.accent().at(0.5)) : cssColor(skin.hairline())));
                connect(chip, &QPushButton::clicked, this, [this, id] { chooseModel(id); });
                line->addWidget(chip);
            }
            line->addStretch(1);
            chips->setWidget(row);
        }
        const bool stored = p.hasAPIKey();
        badge->setText(stored ? withSymbol("checkmark.circle.fill", localized("settings.ai.api_key.saved"))
                              : withSymbol("key", localized("settings.ai.api_key.not_saved")));
        badge->setProperty("saved", stored);
        badge->setStyleSheet(stored ? QStringLiteral("color: %1;").arg(cssColor(skin.accent()))
                                    : QStringLiteral("color: palette(placeholder-text);"));
        keyField->setPlaceholderText(
            localized(stored ? "settings.ai.api_key.placeholder.saved" : "settings.ai.api_key.placeholder"));
        if (keyField->text() != qs(session.aiAPIKeyDraft())) {
            const QSignalBlocker block(keyField);
            keyField->setText(qs(session.aiAPIKeyDraft()));
        }
        save->setEnabled(!text::trimmed(session.aiAPIKeyDraft()).empty());
        clear->setEnabled(stored);
        status->setText(qs(session.aiStatusMessage()));
        status->setVisible(!session.aiStatusMessage().empty());
    };
    page.onRefresh(show, this);
    refreshModels(false, false);
    show();
}

AIProviderSettingsSection::KeyChoice AIProviderSettingsSection::chosenKey() const
{
    auto& p = view_.preferences();
    const auto kind = p.aiProvider();
    const std::string url = p.aiBaseURL();
    KeyChoice choice;
    if (std::string draft(text::trimmed(view_.session().aiAPIKeyDraft())); !draft.empty()) {
        choice.key = std::move(draft);
    } else if (std::string stored = p.apiKey(); !stored.empty()) {
        // A stored key goes only where it was saved for; one saved before origins were kept,
        // only to the provider's own addresses.
        const std::string origin = p.apiKeyOrigin(kind);
        const bool bound = origin.empty() ? kind.isOfferedBaseURL(url) : origin == aiBaseURLOrigin(url);
        if (bound)
            choice.key = std::move(stored);
        else
            choice.refusalKey = "settings.ai.models.key_other_origin";
    } else if (kind == AIProviderKind::tarvik) {
        choice.key = AIProviderKind::tarvikClientKey().value_or("");
    }
    if (!choice.key.empty() && !carriesKeySafely(url)) {
        choice.key.clear();
        choice.refusalKey = "settings.ai.models.insecure_base_url";
    }
    return choice;
}

void AIProviderSettingsSection::refreshModels(bool reset, bool report)
{
    auto& p = view_.preferences();
    const std::uint64_t generation = ++generation_;
    if (reset) {
        modelCandidates.clear();
        modelDiscoveryMessage.clear();
    }
    // Every early stop ends the loading state: no discovery of these settings is running.
    auto stop = [&](const char* key, bool always) {
        isLoadingModels = false;
        if (key && (report || always))
            modelDiscoveryMessage = L10n::string(key);
        view_.scheduleRefresh();
    };
    const auto kind = p.aiProvider();
    if (kind == AIProviderKind::azureOpenAI)
        return stop("settings.ai.models.azure_unavailable", true);
    const auto choice = chosenKey();
    // Local servers, and the custom kind's (often local ones too), may list their models without a key.
    const bool keyOptional = kind.isLocal() || kind == AIProviderKind::custom;
    if (!choice.refusalKey.empty() && choice.key.empty() && !kind.isLocal())
        return stop(choice.refusalKey.c_str(), false);
    if (!keyOptional && choice.key.empty())
        return stop("settings.ai.models.needs_key", false);
    if (text::trimmed(p.aiBaseURL()).empty())
        return stop("settings.ai.models.needs_base_url", false);
    if (!choice.refusalKey.empty() && kind.isLocal() && report)
        modelDiscoveryMessage = L10n::string(choice.refusalKey);
    isLoadingModels = true;
    const std::string baseURL = p.aiBaseURL();
    AIModelDiscovery discovery{kind, baseURL, choice.key};
    QPointer<AIProviderSettingsSection> guard(this);
    view_.fetchModels(discovery, [guard, generation, kind, baseURL](AIResult<std::vector<std::string>> result) {
        if (!guard)
            return;
        auto& self = *guard;
        auto& prefs = self.view_.preferences();
        // Only the latest discovery speaks; an earlier one is dropped whole.
        if (generation != self.generation_)
            return;
        self.isLoadingModels = false;
        if (prefs.aiProvider() == kind && prefs.aiBaseURL() == baseURL) {
            if (result.ok()) {
                self.modelCandidates = result.value();
                self.modelDiscoveryMessage = self.modelCandidates.empty() ? L10n::string("settings.ai.models.empty")
                                                                          : std::string();
            } else {
                self.modelCandidates.clear();
                self.modelDiscoveryMessage = L10n::format("settings.ai.models.failed",
                                                          {result.error().localizedDescription()});
            }
        }
        self.view_.scheduleRefresh();
    });
    view_.scheduleRefresh();
}

void AIProviderSettingsSection::selectProvider(AIProviderKind kind)
{
    auto& p = view_.preferences();
    p.aiProvider.set(kind);
    shownProvider_ = kind;
    view_.session().setAIStatusMessage({});
    refreshModels(true, false);
}

void AIProviderSettingsSection::chooseModel(const std::string& id)
{
    view_.preferences().aiModel.set(id);
    view_.session().setAIStatusMessage(L10n::format("settings.ai.models.selected", {id}));
}

void AIProviderSettingsSection::saveAPIKey()
{
    if (view_.session().saveAPIKeyDraft(view_.preferences()))
        refreshModels(true, true);
}

void AIProviderSettingsSection::clearAPIKey()
{
    view_.preferences().deleteAPIKey();
    view_.session().setAIAPIKeyDraft({});
    view_.session().setAIStatusMessage(L10n::string("settings.ai.api_key.clear_success"));
    ++generation_;
    isLoadingModels = false;
    modelCandidates.clear();
    modelDiscoveryMessage.clear();
    view_.scheduleRefresh();
}

void buildAISection(SettingsView& view, SettingsPage& page)
{
    page.column()->addWidget(new AIProviderSettingsSection(view, page));
}

} // namespace corvane::ui
