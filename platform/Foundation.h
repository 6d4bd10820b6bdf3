#pragma once
// The platform's foundation services in one include.
#include "platform/AppHome.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/NSKeyedArchiver.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/NSTimer.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/core/Object.h"
#include "platform/core/Text.h"
#include "platform/core/Values.h"
