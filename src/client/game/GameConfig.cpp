#include "client/game/GameConfig.h"

GameConfig g_gameConfig;
