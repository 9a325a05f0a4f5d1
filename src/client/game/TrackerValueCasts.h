#pragma once

// The progression and tracker records as Lua tables with named fields. Each
// push leaves exactly one fresh table; integers arrive whole.

#include "client/game/TrackerRecords.h"
#include "framework/lua/LuaBindings.h"

// {gemID, locked, gemDomain, gemType, lesserBonus, regularBonus, supremeBonus}
int luavalue_push(const WheelGem& gem);
// {totalBless, blesses = {{blessBitwise, playerBlessCount, store}, ...},
// premium, promotion, pvpMinXpLoss, pvpMaxXpLoss, pveExpLoss, equipPvpLoss,
// equipPveLoss, skull, aol, logs = {{timestamp, colorMessage, historyMessage}, ...}}
int luavalue_push(const BlessDialogData& dialog);
// {slot, totalSlots, item, slots}: an active slot of index i at key i + 1
// as {id = i, name, iconId, duration, state}; inactive ones leave holes.
int luavalue_push(const ImbuementTrackerEntry& entry);
// {memberID, highlight, loot, supply, damage, healing}
int luavalue_push(const PartyMemberData& member);
// {memberID, memberName}
int luavalue_push(const PartyMemberName& name);
// {name, raceId, soulsealPoints, category, done, outfit}
int luavalue_push(const SoulsealData& entry);
