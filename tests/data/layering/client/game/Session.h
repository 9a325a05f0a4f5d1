#pragma once

#include "client/core/Floor.h"
#include "framework/app/High.h"
#include "client/protocol/Wire.h"
