#pragma once

#include "framework/core/Low.h"
#include "client/game/Session.h"
