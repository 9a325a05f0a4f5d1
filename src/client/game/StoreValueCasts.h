#pragma once

// The store's records as Lua tables. Keys that depend on the client version
// follow the game's version at the push; "offers" of a page named exactly
// "Home" are its home offers.

#include "client/game/StoreRecords.h"
#include "framework/lua/LuaBindings.h"

int luavalue_push(const StoreBanner& banner);
int luavalue_push(const StoreHomeOffer& offer);
int luavalue_push(const StoreSubOffer& offer);
int luavalue_push(const StoreOffer& offer);
int luavalue_push(const StoreData& page);
// A top-level category holds its children; a child holds none.
int luavalue_push(const StoreCategory& category);
