// OSC 5522 "write", "wdata" and "walias": one open write, its data decoded as each chunk
// arrives; its end asks the user unless a grant covers the program, then the host.

#include "Vorlith/protocols/KittyClipboardProtocol.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <iterator>

namespace vorlith {

using Status = KittyClipboardStatus;

// Collects a clipboard write from a series of messages and hands it to the host as a whole. On the
// parse path, with the lock held, openWrite creates transaction_, writeData and writeAlias fill
// it, and endWrite turns it into a WriteWork for the queue. There askWritePermission, unless a
// grant makes it unnecessary, and writeToHost lead to answerWrite. serial_ ties the two halves
// together: a write may go on and be answered only while its serial is still the current one.
void KittyClipboardProtocol::openWrite(const KittyClipboardMetadata& metadata, std::optional<std::string_view> payload)
{
    // Advanced before any check, so even an open that is then refused makes an earlier write
    // stale, including one still waiting for the user or the host.
    ++serial_;
    transaction_.reset(); // superseded without a reply of its own
    // An opening message carries neither data nor a type; those belong to the messages that
    // follow.
    if (payload || !metadata.mime.empty()) {
        send(kittyClipboardReply(KittyClipboardOperation::write, Status::einval, metadata.id));
        return;
    }
    if (!isAllowed(KittyClipboardPermissionDirection::write, metadata.location)) {
        send(kittyClipboardReply(KittyClipboardOperation::write, Status::enosys, metadata.id));
        return;
    }
    const TerminalOptions& options = terminal_->options();
    KittyClipboardWriteTransaction write;
    write.serial = serial_;
    write.location = metadata.location;
    write.id = metadata.id;
    write.password = metadata.password;
    write.name = metadata.name;
    // The limits are copied at the start, so one write is measured against the same values
    // throughout, even if the options change before it ends.
    write.byteLimit = options.kittyClipboardWriteLimitBytes();
    write.representationLimit = options.kittyClipboardMaximumRepresentations();
    write.aliasLimit = options.kittyClipboardMaximumAliases();
    transaction_ = std::move(write);
}

void KittyClipboardProtocol::abortWrite(KittyClipboardStatus status)
{
    if (!transaction_)
        return;
    // Copied out because the reset destroys the transaction that holds it. With the transaction
    // gone, the remaining data messages of this write are ignored, so the program gets one error
    // and not one per chunk.
    const std::string id = transaction_->id;
    transaction_.reset();
    ++serial_;
    send(kittyClipboardReply(KittyClipboardOperation::write, status, id));
}

// The message's shape selects the action: no type and no payload ends the write, type and payload
// add a chunk, and either one alone aborts with EINVAL.
void KittyClipboardProtocol::writeData(const KittyClipboardMetadata& metadata, std::optional<std::string_view> payload)
{
    if (!transaction_)
        return;
    if (metadata.mime.empty()) {
        if (payload) {
            abortWrite(Status::einval);
            return;
        }
        // Moving the value out leaves the optional engaged, so the reset is needed to close the
        // write before endWrite runs.
        KittyClipboardWriteTransaction write = std::move(*transaction_);
        transaction_.reset();
        endWrite(std::move(write));
        return;
    }
    if (!payload) {
        abortWrite(Status::einval);
        return;
    }
    if (const auto failure = addChunk(*transaction_, metadata.mime, *payload))
        abortWrite(*failure);
}

// The metadata names the target type and the payload lists its aliases. The active type is left
// alone, so an alias message may come between two chunks of the same type.
void KittyClipboardProtocol::writeAlias(const KittyClipboardMetadata& metadata, std::optional<std::string_view> payload)
{
    if (!transaction_)
        return;
    if (metadata.mime.empty() || !payload) {
        abortWrite(Status::einval);
        return;
    }
    if (const auto failure = addAliases(*transaction_, metadata.mime, *payload))
        abortWrite(*failure);
}

std::optional<KittyClipboardStatus> KittyClipboardProtocol::addChunk(KittyClipboardWriteTransaction& write,
                                                                     const std::string& mime, std::string_view chunk)
{
    if (!isValidKittyClipboardMimeType(mime))
        return Status::einval;
    const std::string key = lowerKittyClipboardMimeType(mime);
    // Types are compared in lowered form, so "Text/Plain" continues a run begun as "text/plain".
    // The sequence text/plain, text/html, text/plain fails at the third step, because the first
    // type is already in indexByMime.
    if (!write.activeIndex || lowerKittyClipboardMimeType(write.mimes[*write.activeIndex]) != key) {
        // The data of one type comes in one unbroken run.
        if (write.indexByMime.contains(key) || write.aliasIndexByName.contains(key))
            return Status::einval;
        // Checked before adding: with a limit of 2, the third distinct type is refused.
        if (static_cast<int64_t>(write.mimes.size()) >= write.representationLimit)
            return Status::efbig;
        // mimes and decoders grow together, and one index serves both as well as indexByMime and
        // activeIndex. endWrite relies on this pairing.
        write.mimes.push_back(mime);
        write.decoders.emplace_back();
        write.indexByMime.emplace(key, write.mimes.size() - 1);
        write.activeIndex = write.mimes.size() - 1;
    }
    KittyClipboardBase64Decoder& decoder = write.decoders[*write.activeIndex];
    // The byte limit covers all types together, while decode gets a limit for this decoder's whole
    // output. With a limit of 100, 70 bytes decoded and 30 of them here, the others hold 40 and
    // this type may reach 60. Clamping at 0 keeps a negative difference from becoming a huge
    // size_t.
    const int64_t others = write.decodedBytes - static_cast<int64_t>(decoder.decoded.size());
    const size_t limit = static_cast<size_t>(std::max<int64_t>(write.byteLimit - others, 0));
    const size_t before = decoder.decoded.size();
    const auto result = decoder.decode(chunk, limit);
    // Counted from the growth of the output and before the result is examined, so the total
    // matches what the decoders hold.
    write.decodedBytes += static_cast<int64_t>(decoder.decoded.size() - before);
    switch (result) {
    case KittyClipboardBase64Decoder::Result::ok: return std::nullopt;
    case KittyClipboardBase64Decoder::Result::tooLarge: return Status::efbig;
    case KittyClipboardBase64Decoder::Result::invalid: return Status::einval;
    }
    return Status::einval;
}

// Adds the names in the payload as aliases of target. A failure may leave earlier names of the
// same payload in place; writeAlias then aborts the write, so they are never used.
std::optional<KittyClipboardStatus> KittyClipboardProtocol::addAliases(KittyClipboardWriteTransaction& write,
                                                                       const std::string& target,
                                                                       std::string_view payload)
{
    if (!isValidKittyClipboardMimeType(target))
        return Status::einval;
    KittyClipboardBase64Decoder decoder;
    switch (decoder.decode(payload, aliasPayloadLimit)) {
    case KittyClipboardBase64Decoder::Result::ok: break;
    case KittyClipboardBase64Decoder::Result::tooLarge: return Status::efbig;
    case KittyClipboardBase64Decoder::Result::invalid: return Status::einval;
    }
    // This decoder lives for one message, so the list must be complete in it. Data chunks may
    // split a quartet, because their decoder is kept until the write ends.
    if (!decoder.atQuartetBoundary())
        return Status::einval;
    const std::string targetKey = lowerKittyClipboardMimeType(target);
    std::optional<Status> failure;
    forEachKittyClipboardWord(decoder.decoded, [&](std::string_view word) {
        if (!isValidKittyClipboardMimeType(word)) {
            failure = Status::einval;
            return false;
        }
        const std::string key = lowerKittyClipboardMimeType(word);
        // A type named as its own alias adds nothing and is skipped without an error.
        if (key == targetKey)
            return true;
        // A name is either a type with data or an alias, never both. addChunk enforces the same
        // rule from the other side.
        if (write.indexByMime.contains(key)) {
            failure = Status::einval;
            return false;
        }
        // Naming an alias again replaces its target. This comes before the limit check because the
        // number of aliases does not grow.
        if (const auto existing = write.aliasIndexByName.find(key); existing != write.aliasIndexByName.end()) {
            write.aliases[existing->second] = {std::string(word), target};
            return true;
        }
        if (static_cast<int64_t>(write.aliases.size()) >= write.aliasLimit) {
            failure = Status::efbig;
            return false;
        }
        write.aliases.push_back({std::string(word), target});
        write.aliasIndexByName.emplace(key, write.aliases.size() - 1);
        return true;
    });
    return failure;
}

void KittyClipboardProtocol::endWrite(KittyClipboardWriteTransaction write)
{
    // Data cut off inside a quartet can only be recognized now, since until the end another chunk
    // could have completed it. One incomplete type rejects the whole write.
    for (const KittyClipboardBase64Decoder& decoder : write.decoders) {
        if (!decoder.atQuartetBoundary()) {
            ++serial_;
            send(kittyClipboardReply(KittyClipboardOperation::write, Status::einval, write.id));
            return;
        }
    }
    auto work = std::make_shared<WriteWork>();
    work->serial = write.serial;
    work->location = write.location;
    work->id = write.id;
    work->password = write.password;
    work->name = write.name;
    for (size_t i = 0; i < write.mimes.size(); ++i)
        work->content.representations.push_back({write.mimes[i], std::move(write.decoders[i].decoded)});
    // Targets are checked here and not in addAliases, so an alias may arrive before its target's
    // data. One whose target never got data is dropped, as is one that points to another alias.
    for (const KittyClipboardAlias& alias : write.aliases)
        if (write.indexByMime.contains(lowerKittyClipboardMimeType(alias.target)))
            work->content.aliases.push_back(alias);
    // Looked up here because the lock that guards grants_ is held on the parse path.
    const bool preauthorized = !write.password.empty() && !write.name.empty()
                               && grants_.contains(write.password, KittyClipboardPermissionDirection::write,
                                                   write.location);
    const auto host = terminal_->delegate();
    if (!host)
        return; // "ENOSYS" with nowhere to go
    work->host = host;
    if (preauthorized)
        post([this, work] { writeToHost(work); });
    else
        post([this, work] { askWritePermission(work); });
}

// The work is shared by pointer, so the decoded data is not copied from stage to stage. The
// request lists alias names next to the types, so the user is asked about every name the write
// would offer.
void KittyClipboardProtocol::askWritePermission(std::shared_ptr<WriteWork> work)
{
    KittyClipboardPermissionRequest request;
    request.direction = KittyClipboardPermissionDirection::write;
    request.location = work->location;
    request.name = work->name;
    for (const KittyClipboardRepresentation& representation : work->content.representations)
        request.mimeTypes.push_back(representation.mimeType);
    for (const KittyClipboardAlias& alias : work->content.aliases)
        request.mimeTypes.push_back(alias.name);
    request.canRememberPassword = !work->password.empty() && !work->name.empty();
    bool current = false;
    withTerminalLocked([&](Terminal&) { current = work->serial == serial_; });
    if (!current)
        return; // superseded: never ask for it
    // Stays false if the terminal or host is gone or the host does not take the request; the write
    // then counts as refused.
    bool asked = false;
    withTerminal([&](Terminal& terminal) {
        const auto host = work->host.lock();
        if (!host)
            return;
        auto self = shared_from_this();
        asked = host->kittyClipboardRequestPermission(
            terminal, request, [self, work](KittyClipboardPermissionResult result) {
                self->post([self, work, result] {
                    if (result.kind == KittyClipboardPermissionResult::Kind::deny) {
                        self->answerWrite(*work, Status::eperm);
                        return;
                    }
                    // Comparing the serial and storing the grant under one lock keeps a write
                    // superseded while the user was deciding from leaving a grant behind.
                    bool stillCurrent = false;
                    self->withTerminalLocked([&](Terminal&) {
                        stillCurrent = work->serial == self->serial_;
                        if (stillCurrent && result.rememberPassword && !work->password.empty() && !work->name.empty())
                            self->grants_.remember(work->password, KittyClipboardPermissionDirection::write,
                                                   work->location);
                    });
                    if (stillCurrent)
                        self->writeToHost(work);
                });
            });
    });
    if (!asked)
        answerWrite(*work, Status::eperm);
}

// Checks the serial again, since time may have passed in the queue. A write superseded after this
// point may still reach the host, but its reply is suppressed in answerWrite.
void KittyClipboardProtocol::writeToHost(std::shared_ptr<WriteWork> work)
{
    bool current = false;
    withTerminalLocked([&](Terminal&) { current = work->serial == serial_; });
    if (!current)
        return;
    bool writing = false;
    withTerminal([&](Terminal& terminal) {
        const auto host = work->host.lock();
        if (!host)
            return;
        auto self = shared_from_this();
        writing = host->kittyClipboardWrite(
            terminal, work->location, work->content, [self, work](KittyClipboardWriteResult result) {
                self->post([self, work, result] {
                    // Indexed by the numeric value of the result, so the order must follow the
                    // enumerators of KittyClipboardWriteResult: 0 gives done, 3 gives EBUSY. A
                    // value past the end, such as 7, is reported as EIO.
                    static constexpr Status statuses[] = {Status::done,   Status::eperm, Status::enosys, Status::ebusy,
                                                          Status::einval, Status::eio,   Status::efbig};
                    const auto index = static_cast<size_t>(result);
                    self->answerWrite(*work, index < std::size(statuses) ? statuses[index] : Status::eio);
                });
            });
    });
    if (!writing)
        answerWrite(*work, Status::enosys);
}

void KittyClipboardProtocol::answerWrite(const WriteWork& work, KittyClipboardStatus status)
{
    withTerminalLocked([&](Terminal& terminal) {
        if (work.serial != serial_)
            return; // superseded: no reply
        // Advancing the serial closes the write. If it was 5, it is now 6, and a second answer
        // still carrying 5 fails the check above.
        ++serial_;
        sendTo(terminal, kittyClipboardReply(KittyClipboardOperation::write, status, work.id));
    });
}

} // namespace vorlith
