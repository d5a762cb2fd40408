// OSC 5522 "read": the message path starts a read; the queue finds the types on offer, asks the
// user unless a paste token or a grant covers the program, reads the types one by one and answers.

#include "Vorlith/protocols/KittyClipboardProtocol.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <unordered_map>

namespace vorlith {

// Turns a program's request for clipboard data into a reply, in stages that do not block the parse
// path. startRead validates the request with the terminal's lock held, records it in pendingReads_
// and posts findTypes. From there typesArrived and readNext pass the work along, and host
// completions post back to the queue instead of continuing where the host called them. The
// generation stored in the work is compared with sessionGeneration_ under the lock, so a read from
// before a reset ends silently. Replies from the queue leave through answerRead.
void KittyClipboardProtocol::startRead(const KittyClipboardMetadata& metadata, std::optional<std::string_view> payload)
{
    if (!payload || payload->empty())
        return;
    KittyClipboardBase64Decoder decoder;
    // The request must be complete base64 in this one message. A payload that fails to decode,
    // exceeds the limit or stops inside a quartet is dropped without a reply.
    if (decoder.decode(*payload, readPayloadLimit) != KittyClipboardBase64Decoder::Result::ok
        || !decoder.atQuartetBoundary())
        return;

    bool listing = false;
    bool valid = true;
    std::vector<std::string> requested;
    std::vector<std::string> lowered;
    forEachKittyClipboardWord(decoder.decoded, [&](std::string_view word) {
        // A "." asks for a listing only before any type has been accepted. ". text/plain" fails at
        // the second word because a listing takes no types, and after a type "." has to pass the
        // MIME check like any other word.
        if (word == "." && requested.empty()) {
            listing = true;
            return true;
        }
        if (listing || !isValidKittyClipboardMimeType(word)) {
            valid = false;
            return false;
        }
        // Duplicates are found by the lowered form but the first spelling is kept: "Text/Plain
        // text/plain" leaves just "Text/Plain" in requested.
        std::string key = lowerKittyClipboardMimeType(word);
        if (std::find(lowered.begin(), lowered.end(), key) == lowered.end()) {
            lowered.push_back(std::move(key));
            requested.emplace_back(word);
        }
        return true;
    });
    if (!valid || (!listing && requested.empty()))
        return;
    const auto host = terminal_->delegate();
    if (!host)
        return;
    if (!isAllowed(KittyClipboardPermissionDirection::read, metadata.location)) {
        send(kittyClipboardReply(KittyClipboardOperation::read, KittyClipboardStatus::enosys, metadata.id));
        return;
    }

    KittyClipboardReadWork work;
    work.location = metadata.location;
    work.id = metadata.id;
    work.password = metadata.password;
    work.name = metadata.name;
    work.requested = std::move(requested);
    work.generation = sessionGeneration_;
    work.host = host;
    // Both password and name are required before a token or grant is looked up. A listing skips
    // the lookup, so it does not use up a one-use paste token.
    if (!listing && !metadata.password.empty() && !metadata.name.empty()) {
        work.snapshot = consumeToken(metadata.password, metadata.location);
        work.preauthorized = work.snapshot.has_value()
                             || grants_.contains(metadata.password, KittyClipboardPermissionDirection::read,
                                                 metadata.location);
    }
    // The id comes from the program and may repeat, so the ticket is what identifies this entry
    // when answerRead removes it.
    work.ticket = ++nextReadTicket_;
    pendingReads_.emplace_back(work.ticket, work.id);
    post([this, work = std::move(work)] { findTypes(work); });
}

// Also false once the terminal is gone, because the body then never runs. The lock is released on
// return, so code that changes state or replies has to compare the generation again under its own
// lock.
bool KittyClipboardProtocol::readIsCurrent(const KittyClipboardReadWork& work)
{
    bool current = false;
    withTerminalLocked([&](Terminal&) { current = work.generation == sessionGeneration_; });
    return current;
}

void KittyClipboardProtocol::findTypes(KittyClipboardReadWork work)
{
    if (!readIsCurrent(work))
        return;
    if (work.snapshot) {
        // Copied first because the next line moves work, and the snapshot that owns the list moves
        // with it.
        const std::vector<std::string> types = work.snapshot->mimeTypes;
        typesArrived(std::move(work), types);
        return;
    }
    // Stays false when the terminal or host is gone or the host declines the call; the read is
    // then finished here instead of by a completion.
    bool asked = false;
    withTerminal([&](Terminal& terminal) {
        const auto host = work.host.lock();
        if (!host)
            return;
        auto self = shared_from_this();
        asked = host->kittyClipboardAvailableMimeTypes(
            terminal, work.location, [self, work](std::optional<std::vector<std::string>> types) {
                self->post([self, work, types = std::move(types)] { self->typesArrived(work, types); });
            });
    });
    if (!asked)
        finishRead(work, KittyClipboardStatus::enosys);
}

// A null list means the host could not tell and gives ENOSYS. An empty list is still a valid
// answer to a listing, but matches nothing for a read of named types.
void KittyClipboardProtocol::typesArrived(KittyClipboardReadWork work, std::optional<std::vector<std::string>> types)
{
    if (!types) {
        finishRead(work, KittyClipboardStatus::enosys);
        return;
    }
    // No requested types marks a listing, which is answered without asking the user.
    if (work.requested.empty()) {
        answerRead(work, kittyClipboardListReply(*types, KittyClipboardLocation::standard, work.id, ""));
        return;
    }
    std::unordered_map<std::string, std::string> written; // lowered -> first written form
    for (const std::string& type : *types)
        written.try_emplace(lowerKittyClipboardMimeType(type), type);
    // Matches follow the order of the request but carry the host's spelling: a request for
    // "text/html" against an offered "Text/HTML" yields "Text/HTML", which is then used for the
    // host call and the reply.
    std::vector<std::string> matched;
    for (const std::string& type : work.requested)
        if (const auto found = written.find(lowerKittyClipboardMimeType(type)); found != written.end())
            matched.push_back(found->second);
    if (matched.empty()) {
        finishRead(work, KittyClipboardStatus::enosys);
        return;
    }
    if (work.preauthorized) {
        readNext(std::move(work), std::move(matched), 0, {});
        return;
    }
    if (!readIsCurrent(work))
        return; // a stale read never asks the user
    KittyClipboardPermissionRequest request;
    request.direction = KittyClipboardPermissionDirection::read;
    request.location = work.location;
    request.name = work.name;
    request.mimeTypes = matched;
    // Offered only with both values present, since startRead consults grants under the same
    // condition.
    request.canRememberPassword = !work.password.empty() && !work.name.empty();
    bool asked = false;
    withTerminal([&](Terminal& terminal) {
        const auto host = work.host.lock();
        if (!host)
            return;
        auto self = shared_from_this();
        asked = host->kittyClipboardRequestPermission(
            terminal, request, [self, work, matched](KittyClipboardPermissionResult result) {
                self->post([self, work, matched, result] {
                    if (result.kind == KittyClipboardPermissionResult::Kind::deny) {
                        self->finishRead(work, KittyClipboardStatus::eperm);
                        return;
                    }
                    // The generation check and the grant share one hold of the lock, so a reset
                    // cannot slip between them and leave a grant behind from the earlier session.
                    // readNext comes after the release because it calls the host without the lock.
                    bool current = false;
                    self->withTerminalLocked([&](Terminal&) {
                        current = work.generation == self->sessionGeneration_;
                        if (current && result.rememberPassword && !work.password.empty() && !work.name.empty())
                            self->grants_.remember(work.password, KittyClipboardPermissionDirection::read,
                                                   work.location);
                    });
                    if (current)
                        self->readNext(work, matched, 0, {});
                });
            });
    });
    if (!asked)
        finishRead(work, KittyClipboardStatus::eperm);
}

// Handles the type at index, then posts itself with index + 1. With two matches it runs for 0 and
// 1, and the call with index 2 sends the reply. Each round rechecks the generation, so a reset
// also stops a read between two types.
void KittyClipboardProtocol::readNext(KittyClipboardReadWork work, std::vector<std::string> matched, size_t index,
                                      std::vector<KittyClipboardRepresentation> collected)
{
    if (!readIsCurrent(work))
        return;
    if (index == matched.size()) {
        if (collected.empty())
            finishRead(work, KittyClipboardStatus::enosys);
        else
            answerRead(work, kittyClipboardDataReply(work.id, collected));
        return;
    }
    auto self = shared_from_this();
    const std::string mimeType = matched[index];
    // Work is copied into the completion, not moved, because the snapshot and the failure reply
    // below still need it.
    auto completion = [self, work, matched, index, collected](KittyClipboardReadResult result) mutable {
        self->post([self, work = std::move(work), matched = std::move(matched), index, collected = std::move(collected),
                    result = std::move(result)]() mutable {
            switch (result.kind) {
            case KittyClipboardReadResult::Kind::data:
                collected.push_back({matched[index], std::move(result.data)});
                // A type with data and one without both lead to the next type; an unavailable type
                // is merely left out of the reply.
                [[fallthrough]];
            case KittyClipboardReadResult::Kind::unavailable:
                self->readNext(std::move(work), std::move(matched), index + 1, std::move(collected));
                return;
            // Denied or busy ends the whole read with a status, and data collected from earlier
            // types is discarded.
            case KittyClipboardReadResult::Kind::denied: self->finishRead(work, KittyClipboardStatus::eperm); return;
            case KittyClipboardReadResult::Kind::busy: self->finishRead(work, KittyClipboardStatus::ebusy); return;
            }
        });
    };
    bool reading = false;
    if (work.snapshot) {
        // A paste token serves the content of its own snapshot, not the host's current clipboard.
        // The first test covers a snapshot without a read function.
        reading = work.snapshot->read && work.snapshot->read(mimeType, std::move(completion));
    } else {
        withTerminal([&](Terminal& terminal) {
            if (const auto host = work.host.lock())
                reading = host->kittyClipboardRead(terminal, work.location, mimeType, std::move(completion));
        });
    }
    if (!reading)
        finishRead(work, KittyClipboardStatus::enosys);
}

void KittyClipboardProtocol::finishRead(const KittyClipboardReadWork& work, KittyClipboardStatus status)
{
    answerRead(work, kittyClipboardReply(KittyClipboardOperation::read, status, work.id));
}

// Check, removal and reply happen under one lock. Removing the ticket first means the read no
// longer counts as pending once it has been answered.
void KittyClipboardProtocol::answerRead(const KittyClipboardReadWork& work, const std::vector<uint8_t>& reply)
{
    withTerminalLocked([&](Terminal& terminal) {
        if (work.generation != sessionGeneration_)
            return;
        std::erase_if(pendingReads_, [&](const auto& pending) { return pending.first == work.ticket; });
        sendTo(terminal, reply);
    });
}

} // namespace vorlith
