#pragma once

#include "client/game/Session.h"
