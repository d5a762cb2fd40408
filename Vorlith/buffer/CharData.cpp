/*
 * Builds and reads the unpacked form of one cell. The setters store the character, its width and
 * the width state derived from that width together, and leave payload, semantic content,
 * protection and attribute as they were. Reading goes from code or cluster to UTF-8 in text(), and
 * character() narrows that to one cluster.
 */
#include "Vorlith/buffer/CharData.h"

#include "Vorlith/unicode/Unicode.h"

namespace vorlith {

CharData::CharData(const Attribute& attribute_, int32_t code_, int8_t width_)
    : code(code_), width(width_), widthStateCode(widthStateFor(width_)), attribute(attribute_)
{}

CharData CharData::withCharacter(const Attribute& attribute, std::span<const uint32_t> scalars, int8_t width)
{
    CharData data(attribute, 0, width);
    data.setCharacter(scalars, width);
    return data;
}

void CharData::setValue(int32_t code_, int8_t width_)
{
    code = code_;
    width = width_;
    widthStateCode = widthStateFor(width_);
    graphemeScalarValues.reset();
}

void CharData::setCharacter(std::span<const uint32_t> scalars, int8_t width_)
{
    width = width_;
    widthStateCode = widthStateFor(width_);
    code = scalars.empty() ? 0 : static_cast<int32_t>(scalars[0]);
    // The cluster list repeats the scalar held in code. One scalar or none clears it, so a plain
    // character has a single representation and compares equal whichever setter stored it.
    if (scalars.size() >= 2)
        graphemeScalarValues.emplace(scalars.begin(), scalars.end());
    else
        graphemeScalarValues.reset();
}

std::string CharData::text() const
{
    std::string out;
    if (graphemeScalarValues) {
        // Every scalar is checked before the first is appended, so a bad one late in the cluster
        // gives a lone space and not partial text.
        for (const uint32_t s : *graphemeScalarValues)
            if (!isUnicodeScalar(s))
                return " ";
        for (const uint32_t s : *graphemeScalarValues)
            appendUtf8(out, s);
        return out;
    }
    if (!isUnicodeScalar(code))
        return " ";
    appendUtf8(out, static_cast<uint32_t>(code));
    return out;
}

std::string CharData::character() const
{
    const std::string t = text();
    if (t.empty())
        return " ";
    const auto scalars = utf8Scalars(t);
    std::string out;
    for (const uint32_t s : firstGraphemeCluster(scalars))
        appendUtf8(out, s);
    return out;
}

std::string CharData::debugDescription() const
{
    std::string out = "CharData: " + std::to_string(code) + " ";
    if (isUnicodeScalar(code))
        appendUtf8(out, static_cast<uint32_t>(code));
    else
        out += "?";
    return out;
}

const CharData& CharData::blank() noexcept
{
    static const CharData value(Attribute::defaultAttribute(), 0, 1);
    return value;
}

} // namespace vorlith
