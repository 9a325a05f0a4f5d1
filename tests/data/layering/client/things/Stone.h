#pragma once

#include "client/map/Grid.h"
#include "client/core/Floor.h"
