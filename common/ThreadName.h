#pragma once

#include <cstddef>

#include <pthread.h>

namespace corvane {

// Names the calling thread for debuggers and `ps`; the kernel keeps the first 15 characters.
inline void nameCurrentThread(const char* name)
{
    char shortName[16] = {};
    for (std::size_t i = 0; i + 1 < sizeof shortName && name[i]; ++i)
        shortName[i] = name[i];
    pthread_setname_np(pthread_self(), shortName);
}

} // namespace corvane
