#pragma once

#include "Vorlith/protocols/KittyClipboardMessages.h"
#include "Vorlith/terminal/TerminalProtocols.h"
#include "common/Crypto.h"
#include "common/SerialQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace vorlith {

class Terminal;
class TerminalDelegate;

// Remembered permissions, oldest first, at most 32. A key holds the SHA-256 of the password,
// never the password itself.
class KittyClipboardGrants {
public:
    static constexpr size_t maximumCount = 32;

    struct Key {
        corvane::Sha256Digest password{};
        KittyClipboardPermissionDirection direction = KittyClipboardPermissionDirection::read;
        KittyClipboardLocation location = KittyClipboardLocation::standard;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    // An empty password is never remembered.
    void remember(std::string_view password, KittyClipboardPermissionDirection direction,
                  KittyClipboardLocation location);
    [[nodiscard]] bool contains(std::string_view password, KittyClipboardPermissionDirection direction,
                                KittyClipboardLocation location) const;
    void forgetAll() noexcept;
    [[nodiscard]] size_t count() const noexcept { return order_.size(); }

private:
    std::vector<Key> order_;
    std::set<Key> entries_;
};

// One write between "write" and its end: the data decoded as it arrives.
struct KittyClipboardWriteTransaction {
    uint64_t serial = 0;
    KittyClipboardLocation location = KittyClipboardLocation::standard;
    std::string id;
    std::string password;
    std::string name;
    int64_t byteLimit = 0;
    int64_t representationLimit = 0;
    int64_t aliasLimit = 0;
    std::vector<std::string> mimes;
    std::vector<KittyClipboardBase64Decoder> decoders;
    std::map<std::string, size_t> indexByMime;
    std::vector<KittyClipboardAlias> aliases;
    std::map<std::string, size_t> aliasIndexByName;
    int64_t decodedBytes = 0;
    std::optional<size_t> activeIndex;
};

// One read in flight, copied from stage to stage.
struct KittyClipboardReadWork {
    KittyClipboardLocation location = KittyClipboardLocation::standard;
    std::string id;
    std::string password;
    std::string name;
    std::vector<std::string> requested; // empty for a listing
    uint64_t generation = 0;
    uint64_t ticket = 0;
    std::optional<TerminalClipboardSnapshot> snapshot; // from a paste token
    bool preauthorized = false;
    std::weak_ptr<TerminalDelegate> host;
};

// The OSC 5522 clipboard protocol of one terminal: messages, availability, grants, paste events
// and their one-use tokens, reads and writes. The message path, pastes and capability changes
// run with the terminal's lock held; the later stages of reads and writes run on the protocol's
// own serial queue, call the host without the lock and take it around every look at the state
// and every reply. The terminal makes it on first use (through its protocols, as a shared
// object) and detaches it when it goes away.
class KittyClipboardProtocol final : public TerminalClipboardProtocol,
                                     public std::enable_shared_from_this<KittyClipboardProtocol> {
public:
    static constexpr size_t maximumPasteTokens = 32;
    static constexpr uint64_t maximumPasteTokenLifetimeNanoseconds = 30'000'000'000;
    static constexpr size_t readPayloadLimit = 65536;
    static constexpr size_t aliasPayloadLimit = 65536;

    // Reads the host's capabilities (none without a host).
    explicit KittyClipboardProtocol(Terminal& terminal);
    ~KittyClipboardProtocol() override;
    KittyClipboardProtocol(const KittyClipboardProtocol&) = delete;
    KittyClipboardProtocol& operator=(const KittyClipboardProtocol&) = delete;

    // One OSC 5522 body (the bytes after "5522;").
    void handleOsc(std::span<const uint8_t> body) override;

    // Re-reads the host's capabilities. Tokens of a location no longer readable are dropped;
    // a change in reading and writing the standard clipboard turns mode 5522 off, and its loss
    // answers the open write and every pending read "ENOSYS" before a reset.
    void capabilitiesChanged() override;
    // The terminal's policy and, after a refresh, the host's capabilities allow the access.
    [[nodiscard]] bool isAllowed(KittyClipboardPermissionDirection direction, KittyClipboardLocation location);
    // The program asked for paste events and both the policy and the host allow them.
    [[nodiscard]] bool pasteEventsPossible(KittyClipboardLocation location);

    bool sendPasteEventIfPossible(const TerminalClipboardSnapshot& snapshot) override;
    // The list of the snapshot's MIME types with a fresh token; false when not delivered.
    bool sendPasteEvent(const TerminalClipboardSnapshot& snapshot);

    // Forgets grants, tokens, the open write and pending reads without a reply; what is in
    // flight ends silently.
    void reset() override;
    void detach() noexcept override;

    [[nodiscard]] KittyClipboardCapabilities lastCapabilities() const noexcept override { return lastCapabilities_; }
    [[nodiscard]] size_t pasteTokenCount() const noexcept override { return tokens_.size(); }

    // Grants; with the terminal's lock held.
    void remember(std::string_view password, KittyClipboardPermissionDirection direction,
                  KittyClipboardLocation location);
    [[nodiscard]] bool contains(std::string_view password, KittyClipboardPermissionDirection direction,
                                KittyClipboardLocation location) const;
    [[nodiscard]] size_t grantCount() const noexcept { return grants_.count(); }
    [[nodiscard]] bool hasOpenWrite() const noexcept { return transaction_.has_value(); }
    [[nodiscard]] size_t pendingReadCount() const noexcept { return pendingReads_.size(); }

    // Returns once nothing is queued or running on the protocol's queue (stages started by host
    // completions that have not arrived yet are not waited for). Never call it from the queue
    // or with the terminal's lock held.
    void waitUntilIdle();

private:
    struct PasteToken {
        std::string token;
        KittyClipboardLocation location = KittyClipboardLocation::standard;
        TerminalClipboardSnapshot snapshot;
        uint64_t deadline = 0; // nanoseconds on the terminal's clock
    };

    // What the queue's stages reach the terminal through; cleared (after waiting for the
    // stages using it) when the terminal goes away.
    struct Anchor {
        std::mutex mutex;
        std::condition_variable idle;
        Terminal* terminal = nullptr;
        int64_t users = 0;
    };

    // Messages (parse path).
    void startRead(const KittyClipboardMetadata& metadata, std::optional<std::string_view> payload);
    void openWrite(const KittyClipboardMetadata& metadata, std::optional<std::string_view> payload);
    void writeData(const KittyClipboardMetadata& metadata, std::optional<std::string_view> payload);
    void writeAlias(const KittyClipboardMetadata& metadata, std::optional<std::string_view> payload);
    // Advances serial and answers the open write with status; nothing without one.
    void abortWrite(KittyClipboardStatus status);
    [[nodiscard]] std::optional<KittyClipboardStatus> addChunk(KittyClipboardWriteTransaction& write,
                                                               const std::string& mime, std::string_view chunk);
    [[nodiscard]] std::optional<KittyClipboardStatus> addAliases(KittyClipboardWriteTransaction& write,
                                                                 const std::string& target, std::string_view payload);
    void endWrite(KittyClipboardWriteTransaction write);

    // Read stages (queue).
    void findTypes(KittyClipboardReadWork work);
    void typesArrived(KittyClipboardReadWork work, std::optional<std::vector<std::string>> types);
    void readNext(KittyClipboardReadWork work, std::vector<std::string> matched, size_t index,
                  std::vector<KittyClipboardRepresentation> collected);
    void finishRead(const KittyClipboardReadWork& work, KittyClipboardStatus status);
    void answerRead(const KittyClipboardReadWork& work, const std::vector<uint8_t>& reply);
    [[nodiscard]] bool readIsCurrent(const KittyClipboardReadWork& work);

    // Write stages (queue).
    struct WriteWork {
        uint64_t serial = 0;
        KittyClipboardLocation location = KittyClipboardLocation::standard;
        std::string id;
        std::string password;
        std::string name;
        KittyClipboardWriteContent content;
        std::weak_ptr<TerminalDelegate> host;
    };
    void askWritePermission(std::shared_ptr<WriteWork> work);
    void writeToHost(std::shared_ptr<WriteWork> work);
    void answerWrite(const WriteWork& work, KittyClipboardStatus status);

    // Queue plumbing.
    void post(std::function<void()> stage);
    // body(terminal) with the terminal's lock held; false when the terminal is gone.
    bool withTerminalLocked(const std::function<void(Terminal&)>& body);
    // body(terminal) without the lock, the terminal kept alive for the call; false when gone.
    bool withTerminal(const std::function<void(Terminal&)>& body);

    // Parse path: to terminal_. Queue stages: to the terminal they were handed.
    void send(const std::vector<uint8_t>& reply);
    static void sendTo(Terminal& terminal, const std::vector<uint8_t>& reply);
    void registerToken(const std::string& token, const TerminalClipboardSnapshot& snapshot);
    void expireTokens(uint64_t now);
    std::optional<TerminalClipboardSnapshot> consumeToken(std::string_view password, KittyClipboardLocation location);
    [[nodiscard]] uint64_t now() const;

    Terminal* terminal_;
    std::shared_ptr<Anchor> anchor_ = std::make_shared<Anchor>();
    std::unique_ptr<corvane::SerialQueue> completionQueue_;
    std::atomic<int64_t> queuedStages_{0};
    KittyClipboardGrants grants_;
    std::vector<PasteToken> tokens_;
    std::optional<KittyClipboardWriteTransaction> transaction_;
    uint64_t serial_ = 0;
    uint64_t sessionGeneration_ = 0;
    std::vector<std::pair<uint64_t, std::string>> pendingReads_; // (ticket, id)
    uint64_t nextReadTicket_ = 0;
    KittyClipboardCapabilities lastCapabilities_;
};

} // namespace vorlith
