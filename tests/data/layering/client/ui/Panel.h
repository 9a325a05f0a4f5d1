#pragma once

#include "client/protocol/Wire.h"
#include "client/map/Grid.h"
