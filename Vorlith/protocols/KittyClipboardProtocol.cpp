/*
 * Handles the terminal's side of the OSC 5522 clipboard exchange: it dispatches parsed messages,
 * sends paste events with short-lived tokens and remembers password grants. Permission depends on
 * the terminal's policy and on the host's capabilities, which are queried again before answering;
 * losing the standard clipboard ends the session's state. Work for the serial queue goes through
 * post, which keeps the object alive. A shared anchor lends out the terminal, and once detach has
 * cleared it, later attempts to borrow the terminal fail.
 */
#include "Vorlith/protocols/KittyClipboardProtocol.h"

#include "Vorlith/terminal/Terminal.h"
#include "common/Log.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

namespace vorlith {

namespace {

constexpr int64_t pasteEventsMode = 5522;

uint8_t readBit(KittyClipboardLocation location) noexcept
{
    return location == KittyClipboardLocation::primary ? KittyClipboardCapabilities::readPrimary
                                                       : KittyClipboardCapabilities::readStandard;
}

uint8_t writeBit(KittyClipboardLocation location) noexcept
{
    return location == KittyClipboardLocation::primary ? KittyClipboardCapabilities::writePrimary
                                                       : KittyClipboardCapabilities::writeStandard;
}

uint64_t tokenLifetime(const std::optional<double>& expiresAfter)
{
    constexpr uint64_t maximum = KittyClipboardProtocol::maximumPasteTokenLifetimeNanoseconds;
    // NaN has to be caught here, since clamp would pass it on and converting it to an integer is
    // undefined.
    if (!expiresAfter || std::isnan(*expiresAfter))
        return maximum;
    // Clamping before the conversion keeps negative and infinite values out of the cast: -1
    // becomes 0, and 0.5 becomes 500000000 nanoseconds.
    const double seconds = std::clamp(*expiresAfter, 0.0, 30.0);
    return std::min(maximum, static_cast<uint64_t>(seconds * 1e9));
}

} // namespace

// --- Grants ---

void KittyClipboardGrants::remember(std::string_view password, KittyClipboardPermissionDirection direction,
                                    KittyClipboardLocation location)
{
    if (password.empty())
        return;
    // The key holds a digest, so the password itself is not kept. Direction and location are part
    // of it: a grant to read does not cover writing, nor the other location.
    Key key{corvane::sha256(password), direction, location};
    // Remembering a known key again does not move it to the back, so eviction goes by when it was
    // first added.
    if (entries_.contains(key))
        return;
    // order_ and entries_ hold the same keys, order_ with the oldest first. Both must change
    // together, or an evicted grant would still be found.
    if (order_.size() >= maximumCount) {
        entries_.erase(order_.front());
        order_.erase(order_.begin());
    }
    order_.push_back(key);
    entries_.insert(key);
}

bool KittyClipboardGrants::contains(std::string_view password, KittyClipboardPermissionDirection direction,
                                    KittyClipboardLocation location) const
{
    return !password.empty() && entries_.contains(Key{corvane::sha256(password), direction, location});
}

void KittyClipboardGrants::forgetAll() noexcept
{
    order_.clear();
    entries_.clear();
}

// --- The protocol ---

KittyClipboardProtocol::KittyClipboardProtocol(Terminal& terminal)
    : terminal_(&terminal), completionQueue_(std::make_unique<corvane::SerialQueue>("vorlith.kitty-clipboard"))
{
    anchor_->terminal = &terminal;
    // Taking the host's starting capabilities here keeps the first refresh from treating them as a
    // change.
    if (const auto host = terminal.delegate())
        lastCapabilities_ = host->kittyClipboardCapabilities(terminal);
}

KittyClipboardProtocol::~KittyClipboardProtocol() = default;

void KittyClipboardProtocol::handleOsc(std::span<const uint8_t> body)
{
    if (!terminal_)
        return;
    const KittyClipboardMessage message = KittyClipboardMessage::split(
        {reinterpret_cast<const char*>(body.data()), body.size()});
    const auto parsed = KittyClipboardMetadata::parse(message.metadata);
    if (const auto* metadata = std::get_if<KittyClipboardMetadata>(&parsed)) {
        switch (metadata->operation) {
        case KittyClipboardOperation::read: startRead(*metadata, message.payload); return;
        case KittyClipboardOperation::write: openWrite(*metadata, message.payload); return;
        case KittyClipboardOperation::wdata: writeData(*metadata, message.payload); return;
        case KittyClipboardOperation::walias: writeAlias(*metadata, message.payload); return;
        }
        return;
    }
    if (const auto* invalid = std::get_if<KittyClipboardMetadata::InvalidValue>(&parsed)) {
        switch (invalid->operation) {
        // An invalid read gets no reply, while an invalid write is answered with EINVAL.
        case KittyClipboardOperation::read: return;
        case KittyClipboardOperation::write:
            // Even an invalid write request ends the transaction that was open before it.
            transaction_.reset();
            ++serial_;
            send(kittyClipboardReply(KittyClipboardOperation::write, KittyClipboardStatus::einval, invalid->id));
            return;
        case KittyClipboardOperation::wdata:
        case KittyClipboardOperation::walias: abortWrite(KittyClipboardStatus::einval); return;
        }
    }
    // Unparseable: no reply.
}

void KittyClipboardProtocol::capabilitiesChanged()
{
    if (!terminal_)
        return;
    const auto host = terminal_->delegate();
    const KittyClipboardCapabilities capabilities = host ? host->kittyClipboardCapabilities(*terminal_)
                                                         : KittyClipboardCapabilities{};
    // An unchanged set ends the refresh here, which makes it cheap enough to call before each
    // permission check.
    if (capabilities == lastCapabilities_)
        return;
    const bool hadStandard = lastCapabilities_.contains(KittyClipboardCapabilities::standard);
    // Stored before any reply goes out, so a nested refresh that sees the same capabilities
    // returns at once.
    lastCapabilities_ = capabilities;
    // Tokens go as soon as reading their location is no longer possible, even if the standard
    // capability stays as it was.
    std::erase_if(tokens_, [&](const PasteToken& t) { return !capabilities.contains(readBit(t.location)); });
    const bool hasStandard = capabilities.contains(KittyClipboardCapabilities::standard);
    if (hadStandard == hasStandard)
        return;
    if (!hasStandard) {
        if (transaction_) {
            // Copied because the reset on the next line destroys the transaction that owns the id.
            const std::string id = transaction_->id;
            transaction_.reset();
            ++serial_;
            send(kittyClipboardReply(KittyClipboardOperation::write, KittyClipboardStatus::enosys, id));
        }
        // The waiting reads must be answered before reset() clears the list that holds their ids.
        for (const auto& [ticket, id] : pendingReads_)
            send(kittyClipboardReply(KittyClipboardOperation::read, KittyClipboardStatus::enosys, id));
        reset();
    }
    // Runs when the standard capability appears as well as when it goes, so paste events start
    // switched off and the saved mode value cannot bring them back.
    terminal_->setSavableMode(pasteEventsMode, false);
    terminal_->savedPrivateModes.erase(pasteEventsMode);
}

bool KittyClipboardProtocol::isAllowed(KittyClipboardPermissionDirection direction, KittyClipboardLocation location)
{
    if (!terminal_)
        return false;
    const KittyClipboardPolicy policy = terminal_->options().kittyClipboardPolicy;
    const bool reading = direction == KittyClipboardPermissionDirection::read;
    if (!policy.contains(reading ? KittyClipboardPolicy::read : KittyClipboardPolicy::write))
        return false;
    // The refresh can have side effects: it may drop the open transaction, pending reads, tokens
    // and grants. Callers should not hold references into these across this call.
    capabilitiesChanged();
    return lastCapabilities_.contains(reading ? readBit(location) : writeBit(location));
}

bool KittyClipboardProtocol::pasteEventsPossible(KittyClipboardLocation location)
{
    if (!terminal_ || !terminal_->kittyPasteEventsEnabled)
        return false;
    if (!terminal_->options().kittyClipboardPolicy.contains(KittyClipboardPolicy::all))
        return false;
    capabilitiesChanged();
    // The refresh may have turned paste events off.
    if (!terminal_->kittyPasteEventsEnabled || !lastCapabilities_.contains(KittyClipboardCapabilities::standard))
        return false;
    return isAllowed(KittyClipboardPermissionDirection::read, location);
}

bool KittyClipboardProtocol::sendPasteEventIfPossible(const TerminalClipboardSnapshot& snapshot)
{
    return terminal_ && pasteEventsPossible(snapshot.location) && sendPasteEvent(snapshot);
}

bool KittyClipboardProtocol::sendPasteEvent(const TerminalClipboardSnapshot& snapshot)
{
    if (!terminal_)
        return false;
    const auto& generator = terminal_->kittyClipboardTokenGenerator;
    // A missing generator or an empty optional still lets the event go out, but without a token
    // and with nothing registered.
    const std::optional<std::string> token = generator ? generator() : std::nullopt;
    const std::vector<uint8_t> message = kittyClipboardListReply(snapshot.mimeTypes, snapshot.location, "",
                                                                 token.value_or(""));
    const auto host = terminal_->delegate();
    // The token is registered further down, so a paste the host refuses leaves none behind.
    if (!host || !host->sendKittyPaste(*terminal_, message))
        return false;
    // scanSentInput comes first so that it sees each accepted message; with the operands swapped
    // it would run only while the state is armed.
    if (terminal_->scanSentInput(message) && terminal_->buffer().semanticInput == SemanticInputState::armed)
        terminal_->buffer().semanticInput = SemanticInputState::submitted;
    if (token)
        registerToken(*token, snapshot);
    return true;
}

void KittyClipboardProtocol::reset()
{
    grants_.forgetAll();
    tokens_.clear();
    transaction_.reset();
    pendingReads_.clear();
    // The counters move on instead of returning to zero, so a value saved earlier no longer
    // matches.
    ++serial_;
    ++sessionGeneration_;
}

void KittyClipboardProtocol::detach() noexcept
{
    const std::shared_ptr<Anchor> anchor = anchor_;
    {
        std::unique_lock lock(anchor->mutex);
        Terminal* const terminal = anchor->terminal;
        // Cleared under the mutex: withTerminal either counted itself as a user before this point
        // or finds null and returns false.
        anchor->terminal = nullptr;
        // Stages already using the terminal finish first. From the queue itself, or with the
        // terminal's lock held, waiting could never end; those stages see the cleared anchor.
        const bool canWait = !completionQueue_->isCurrent() && terminal
                             && !terminal->terminalLock.isHeldByCurrentThread();
        if (canWait)
            anchor->idle.wait(lock, [&] { return anchor->users == 0; });
    }
    terminal_ = nullptr;
    // The remaining state is cleared on the queue, behind the stages already posted. If no shared
    // owner is left, post drops this stage.
    post([this] {
        grants_.forgetAll();
        tokens_.clear();
        transaction_.reset();
        pendingReads_.clear();
        ++sessionGeneration_;
    });
}

void KittyClipboardProtocol::remember(std::string_view password, KittyClipboardPermissionDirection direction,
                                      KittyClipboardLocation location)
{
    grants_.remember(password, direction, location);
}

bool KittyClipboardProtocol::contains(std::string_view password, KittyClipboardPermissionDirection direction,
                                      KittyClipboardLocation location) const
{
    return grants_.contains(password, direction, location);
}

void KittyClipboardProtocol::waitUntilIdle()
{
    // One sync is not enough, because a stage may post another. Must not be called from within a
    // stage: that stage's own count drops only after it returns, so the loop would never end.
    while (queuedStages_.load() > 0)
        completionQueue_->sync([] {});
}

void KittyClipboardProtocol::post(std::function<void()> stage)
{
    auto self = weak_from_this().lock();
    if (!self)
        return; // not shared: nothing can keep the queue's work alive
    ++queuedStages_;
    // The captured self keeps the object alive until the stage has run. Catching every exception
    // ensures that the count below is reduced, which waitUntilIdle depends on.
    completionQueue_->async([self = std::move(self), stage = std::move(stage)] {
        try {
            stage();
        } catch (const std::exception& error) {
            corvane::systemLog(std::string("Vorlith: clipboard stage dropped after an exception: ") + error.what());
        } catch (...) {
            corvane::systemLog("Vorlith: clipboard stage dropped after an unknown exception");
        }
        --self->queuedStages_;
    });
}

bool KittyClipboardProtocol::withTerminal(const std::function<void(Terminal&)>& body)
{
    const std::shared_ptr<Anchor> anchor = anchor_;
    Terminal* terminal = nullptr;
    {
        std::lock_guard lock(anchor->mutex);
        if (!anchor->terminal)
            return false;
        terminal = anchor->terminal;
        // Counting the user under the mutex is what makes detach wait. The body then runs without
        // the mutex, so it may take the terminal's lock.
        ++anchor->users;
    }
    // A destructor does the release, so the count also drops when body throws; otherwise detach
    // could wait forever.
    struct Release {
        Anchor& anchor;
        ~Release()
        {
            std::lock_guard lock(anchor.mutex);
            if (--anchor.users == 0)
                anchor.idle.notify_all();
        }
    } release{*anchor};
    body(*terminal);
    return true;
}

bool KittyClipboardProtocol::withTerminalLocked(const std::function<void(Terminal&)>& body)
{
    bool ran = false;
    withTerminal([&](Terminal& terminal) {
        // The terminal's lock is taken first and the anchor's mutex inside it. The anchor is
        // checked again because detach may have cleared it while this thread waited for the lock;
        // the result is then false.
        terminal.terminalLock.withLock([&] {
            {
                std::lock_guard lock(anchor_->mutex);
                if (!anchor_->terminal)
                    return; // going away: its detach is waiting for us
            }
            body(terminal);
            ran = true;
        });
    });
    return ran;
}

void KittyClipboardProtocol::send(const std::vector<uint8_t>& reply)
{
    if (terminal_)
        sendTo(*terminal_, reply);
}

void KittyClipboardProtocol::sendTo(Terminal& terminal, const std::vector<uint8_t>& reply)
{
    if (reply.empty())
        return;
    if (const auto host = terminal.delegate())
        host->send(terminal, reply);
}

void KittyClipboardProtocol::registerToken(const std::string& token, const TerminalClipboardSnapshot& snapshot)
{
    const uint64_t current = now();
    // Expired tokens go first, so a live one is evicted only when the table is really full. The
    // front is the oldest, since new entries are appended.
    expireTokens(current);
    while (tokens_.size() >= maximumPasteTokens)
        tokens_.erase(tokens_.begin());
    PasteToken entry;
    entry.token = token;
    entry.location = snapshot.location;
    entry.snapshot = snapshot;
    entry.deadline = current + tokenLifetime(snapshot.expiresAfter);
    tokens_.push_back(std::move(entry));
}

void KittyClipboardProtocol::expireTokens(uint64_t current)
{
    // The deadline itself already counts as expired, so a token with a lifetime of 0 is gone at
    // the next check even if the clock has not moved.
    std::erase_if(tokens_, [&](const PasteToken& t) { return t.deadline <= current; });
}

std::optional<TerminalClipboardSnapshot> KittyClipboardProtocol::consumeToken(std::string_view password,
                                                                              KittyClipboardLocation location)
{
    expireTokens(now());
    // Compared in constant time: the password comes from the program.
    const auto match = std::find_if(tokens_.begin(), tokens_.end(), [&](const PasteToken& t) {
        // A correct token presented for the other location does not match and stays registered.
        return corvane::constantTimeEquals(t.token, password) && t.location == location;
    });
    if (match == tokens_.end())
        return std::nullopt;
    // Each token works once: the snapshot is moved out before erase invalidates match, and a
    // second attempt finds nothing.
    TerminalClipboardSnapshot snapshot = std::move(match->snapshot);
    tokens_.erase(match);
    return snapshot;
}

uint64_t KittyClipboardProtocol::now() const
{
    // Requires a non-null terminal_, so registerToken and consumeToken may only be called while
    // attached.
    const auto& clock = terminal_->kittyClipboardClock;
    return clock ? clock() : Terminal::defaultClipboardClock();
}

} // namespace vorlith
