#include "app/platform/notifications/FreedesktopNotificationSignals.h"
