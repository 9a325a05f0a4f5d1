#pragma once

class WorldSession;

// g_game as the world's session, which g_game installs when it is made.
WorldSession& gameWorldSession();
