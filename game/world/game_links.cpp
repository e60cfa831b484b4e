/*
 * Holds the process-wide table of callbacks through which lower game code reaches higher code, and
 * reports which of its slots are still empty. The table starts with all slots empty and is handed
 * out by reference, so a slot assigned through one call is seen by the next. The check walks a
 * handwritten list of slots and calls none of them, so it tells only that a slot is set, and it is
 * useful only after the filling is done.
 */
#include "game/world/game_links.h"

vzGameLinks& GameLinks() {
    // Built on the first call, so code running during static initialisation can already use the
    // table whatever the order of the source files.
    static vzGameLinks links;
    return links;
}

// The table holds only its entries, so its size counts them: a new entry joins the list below.
static_assert(sizeof(vzGameLinks) == 46 * sizeof(std::function<void()>), "every entry is checked below");

namespace {

// Appends the entry's name when it is empty.
template <typename Entry>
void NoteUnfilledGameLink(std::vector<const char*>& unfilled, const char* name, const Entry& entry) {
    // An std::function converts to false while it holds no target. Only the pointer is stored, so
    // the name must outlive the returned list, as the string literals below do.
    if (!entry) unfilled.push_back(name);
}

}  // namespace

std::vector<const char*> UnfilledGameLinks() {
    const vzGameLinks& l = GameLinks();
    std::vector<const char*> unfilled;
    // Generic because the entries have different signatures.
    auto note = [&unfilled](const char* name, const auto& entry) { NoteUnfilledGameLink(unfilled, name, entry); };
    // The size check above sees only the table, so each line's text and member must be kept in
    // step by hand.
    note("effects.create", l.effects.create);
    note("effects.loadLevel", l.effects.loadLevel);
    note("effects.destroy", l.effects.destroy);
    note("world.placePedestrians", l.world.placePedestrians);
    note("world.startFire", l.world.startFire);
    note("world.drawDecalMark", l.world.drawDecalMark);
    note("world.lamps.takeHalo", l.world.lamps.takeHalo);
    note("world.lamps.showHalo", l.world.lamps.showHalo);
    note("world.lamps.releaseHalo", l.world.lamps.releaseHalo);
    note("world.lamps.poolType", l.world.lamps.poolType);
    note("world.lamps.drawPool", l.world.lamps.drawPool);
    note("world.playerMode", l.world.playerMode);
    note("world.playerPositions", l.world.playerPositions);
    note("world.playerBody", l.world.playerBody);
    note("world.pickups.create", l.world.pickups.create);
    note("respawn.nearestPathNode", l.respawn.nearestPathNode);
    note("respawn.respawnDriver", l.respawn.respawnDriver);
    note("respawn.ownerPeer", l.respawn.ownerPeer);
    note("player.makePlayer", l.player.makePlayer);
    note("script.readScript", l.script.readScript);
    note("vehicles.loadDefinitions", l.vehicles.loadDefinitions);
    note("weaponCommands.give", l.weaponCommands.give);
    note("raceTest.prepare", l.raceTest.prepare);
    note("raceTest.start", l.raceTest.start);
    note("playerCommands.currentSetup", l.playerCommands.currentSetup);
    note("playerCommands.teleport", l.playerCommands.teleport);
    note("playerCommands.saveCameraSetups", l.playerCommands.saveCameraSetups);
    note("playerCommands.placeAtFirstCheckpoint", l.playerCommands.placeAtFirstCheckpoint);
    // Separate from world.playerPositions, which appends to a caller's list while this one returns
    // its own; either can be empty alone.
    note("car.playerPositions", l.car.playerPositions);
    note("car.isLocalPlayerCar", l.car.isLocalPlayerCar);
    note("car.personDriven", l.car.personDriven);
    note("car.createWeapon", l.car.createWeapon);
    note("car.setWeaponOwner", l.car.setWeaponOwner);
    note("car.carHit", l.car.carHit);
    note("car.driverOf", l.car.driverOf);
    note("car.driverActive", l.car.driverActive);
    note("people.addDamageFlash", l.people.addDamageFlash);
    note("character.attach", l.character.attach);
    note("character.stopMoving", l.character.stopMoving);
    note("character.leaveStreet", l.character.leaveStreet);
    note("character.restoreHealth", l.character.restoreHealth);
    note("weaponDisplay.weaponOf", l.weaponDisplay.weaponOf);
    note("aiWeapons.fire", l.aiWeapons.fire);
    note("aiWeapons.miniGun", l.aiWeapons.miniGun);
    note("aiWeapons.layMines", l.aiWeapons.layMines);
    note("aiWeapons.stopFlamer", l.aiWeapons.stopFlamer);
    // With only car.driverOf filled, the list holds the other 45 names.
    return unfilled;
}
