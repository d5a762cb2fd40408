#pragma once

// The main-queue interface has no include guard of its own; every engine file reaches it here.
#include <functional>

#include "common/MainQueue.h"
