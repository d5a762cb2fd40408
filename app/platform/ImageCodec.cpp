/*
 * Keeps the codec in a function-local static that install replaces, so a reference obtained from
 * shared may end with the next install.
 */
#include "app/platform/ImageCodec.h"

#include <stdexcept>

namespace corvane {

namespace {

std::shared_ptr<ImageCodec>& installed()
{
    static std::shared_ptr<ImageCodec> codec;
    return codec;
}

} // namespace

ImageCodec& ImageCodec::shared()
{
    if (!installed())
        throw std::logic_error("no image codec installed");
    return *installed();
}

void ImageCodec::install(std::shared_ptr<ImageCodec> codec) { installed() = std::move(codec); }

} // namespace corvane
