#pragma once

#include "app/ui/tests/Photograph.h"
