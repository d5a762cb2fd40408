#include "Vorlith/terminal/Terminal.h"

#include <map>

// OSC 1337: the capabilities query and inline image files are handled here; every other
// key=value command goes to the host unparsed. Decoding and drawing the image is the host's.

namespace vorlith {

namespace {

// "key=value;key=value": the pairs up to the first item without "=" or with bytes that are
// not UTF-8; a later key replaces an earlier one.
std::map<std::string, std::string> fileArguments(std::string_view text)
{
    std::map<std::string, std::string> arguments;
    for (const std::string_view item : osc::split(text, ';')) {
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            break;
        const auto key = osc::utf8Text(osc::bytesOf(item.substr(0, equals)));
        const auto value = osc::utf8Text(osc::bytesOf(item.substr(equals + 1)));
        if (!key || !value)
            break;
        arguments[*key] = *value;
    }
    return arguments;
}

std::optional<std::string_view> argument(const std::map<std::string, std::string>& arguments, const char* key)
{
    const auto it = arguments.find(key);
    if (it == arguments.end())
        return std::nullopt;
    return std::string_view(it->second);
}

} // namespace

bool Terminal::isCapabilitiesQuery(std::span<const uint8_t> payload) noexcept
{
    return osc::textOf(payload) == "Capabilities";
}

bool Terminal::isAlphanumericASCII(std::string_view text) noexcept
{
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

void Terminal::handleITermContent(std::span<const uint8_t> payload)
{
    const auto host = tdel.lock();
    if (!host)
        return;
    if (isCapabilitiesQuery(payload)) {
        if (_options.featureReport && isAlphanumericASCII(*_options.featureReport))
            sendOscReply("1337;Capabilities=" + *_options.featureReport);
        return;
    }
    const std::string_view text = osc::textOf(payload);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return;
    const auto key = osc::utf8Text(payload.first(equals));
    if (!key)
        return;
    if (*key != "File") {
        host->iTermContent(*this, payload);
        return;
    }
    const size_t colon = text.find(':', equals + 1);
    if (colon == std::string_view::npos)
        return;
    const auto arguments = fileArguments(text.substr(equals + 1, colon - equals - 1));
    if (argument(arguments, "inline") != "1") {
        host->iTermContent(*this, payload);
        return;
    }
    const auto data = osc::decodeBase64(payload.subspan(colon + 1));
    if (!data)
        return;
    const auto preserve = argument(arguments, "preserveAspectRatio");
    host->placeEncodedImage(*this, *data, osc::parseImageSizeRequest(argument(arguments, "width")),
                            osc::parseImageSizeRequest(argument(arguments, "height")), !preserve || *preserve == "1");
}

} // namespace vorlith
