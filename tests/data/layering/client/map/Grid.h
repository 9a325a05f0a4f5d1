#pragma once

#include "client/things/Stone.h"
#include "client/ui/Panel.h"
