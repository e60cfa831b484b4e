// The give-item and control-item nodes in loaded missions: a rocket launcher given by one node
// and fired by a key, the activator rule, re-giving the same weapon, aiming, the horn, and the
// last-target byte of old dumps.
#include <gtest/gtest.h>

#include "game/drivers/ai_rules.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/effects/rocket.h"
#include "game/links/install.h"
#include "game/script/car_nodes.h"
#include "game/script/item_nodes.h"
#include "game/script/target_nodes.h"
#include "game/vehicles/car_special.h"
#include "game/weapons/car_weapon.h"
#include "game/weapons/weapon_kinds.h"
#include "tests/game/script/action_fixture.h"

using namespace actiontest;

namespace {

// Arms and controls cars through script nodes, then checks the car's weapon and special slots,
// boost, horn and the driver's aim. In a mission the car node creates the car, a give node fits
// the item and a control node works it; both find the car through the car node, since the car
// itself doesn't exist when the links are made. Two tests skip the script and call Give on a car
// made directly, and the last only reads dump bytes. The weapon code hangs on process-wide hooks,
// which are installed before each test and emptied after it.
class ItemNodes : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        // These come on top of the base fixture's setup; the cars here need both the driver and
        // the weapon hooks.
        InstallGameLinks(kDriverLinks);
        InstallGameLinks(kWeaponLinks);
    }
    void TearDown() override {
        // The base teardown runs while the hooks are still in place. They are globals, so emptying
        // them afterwards keeps one test's hooks out of the next.
        ActionTest::TearDown();
        AIWeaponHooks() = vzAIWeaponHooks{};
        WeaponCommandService() = vzWeaponCommandService{};
        PickupService() = vzPickupService{};
        FreeCarWeapons();
    }
    // A create-car node for a Coupe at the origin (the mission's first node).
    static vzCreateCar* CarNode(vzScene& scene) {
        auto* node = scripttest::Make<vzCreateCar>(scene);
        node->vehicleType = u"Coupe";
        return node;
    }
    // A player and a driver for the car, aiming along its forward axis.
    vzDriver* Drive(vzCar* car) {
        // The car must already exist: the player is tied to it by id, and the driver reaches it
        // through the player.
        auto* player = new vzPlayer;
        game->container->Add(player);
        player->SetCar(car->id);
        auto* driver = new vzDriver;
        driver->AddToGame(0);
        driver->SetPlayer(player);
        // Taken once, from where the car stands now.
        driver->aimOrigin = car->GetPosition();
        driver->aimDirection = {0.0f, 0.0f, -1.0f};
        return driver;
    }
    int32_t Count(int32_t classId) {
        int32_t n = 0;
        // Matches the exact class id, so objects of derived classes with ids of their own don't
        // count.
        for (const auto& [key, object] : game->container->Objects())
            if (object->GetClassId() == classId) ++n;
        return n;
    }
};

TEST_F(ItemNodes, AGivenRocketLauncherFiresWhenTheKeyIsPressed) {
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    vzCreateCar* carNode = CarNode(scene);
    auto* give = scripttest::Make<vzGiveItem>(scene);
    auto* key = scripttest::Make<vzKeyTrigger>(scene);
    auto* control = scripttest::Make<vzControlItem>(scene);
    give->item = vzGiveItem::Rocket;
    // Names the car node, not a car: the node is asked for its car when the item is given.
    give->targetNodes = {carNode->id};
    control->targetNodes = {carNode->id};
    root->links = {carNode->id};
    // The order of the chain matters: the car is made first, then armed, and only then is the key
    // trigger armed.
    carNode->links = {give->id};
    give->links = {key->id};
    key->links = {control->id};
    Play(scene, root->id, "Rockets");

    vzCar* car = One<vzCar>();
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->weapon, nullptr);
    ASSERT_EQ(car->weapon->GetClassId(), names::vzCarRocket.id);
    // The class id check above is what allows this cast and the one to the rocket launcher below.
    EXPECT_EQ(static_cast<vzCarWeapon*>(car->weapon)->giveFlag, 1);
    Drive(car);
    // Frames without the key: the launcher must not fire by itself.
    Run(0.1f);
    EXPECT_EQ(Count(names::vzRocket.id), 0);
    // The trigger's own key list was left at its default, which must accept this key.
    input.pressed = {57};
    game->HandleInput();
    input.pressed.clear();
    EXPECT_EQ(Count(names::vzRocket.id), 1);
    // The one shot in the world has been taken from the launcher, leaving three.
    EXPECT_EQ(static_cast<vzCarRocket*>(car->weapon)->rockets, 3);
}

TEST_F(ItemNodes, WithoutTargetNodesTheActivatorsCarsAreArmedAndTheActivatorPassedOn) {
    // The nodes are made in the live container, so no mission is loaded and these pointers stay
    // the ones in use.
    vzScene& scene = *game->container;
    vzCreateCar* carNode = CarNode(scene);
    auto* give = scripttest::Make<vzGiveItem>(scene);
    auto* probe = scripttest::Make<scripttest::Probe>(scene);
    give->item = vzGiveItem::Minigun;
    give->links = {probe->id};
    Fire(carNode, 0);
    vzCar* car = One<vzCar>();
    ASSERT_NE(car, nullptr);
    // With no target nodes, the activator is asked for its cars; here that is the car node, which
    // answers with the one it created.
    Fire(give, carNode->id);
    ASSERT_NE(car->weapon, nullptr);
    EXPECT_EQ(car->weapon->GetClassId(), names::vzCarMiniGun.id);
    EXPECT_EQ(probe->lastActivator, carNode->id);

    // With target nodes the node passes itself on, and answers its targets' targets.
    give->targetNodes = {carNode->id};
    give->item = vzGiveItem::Mines;
    // Activator 0 names no node, so the new weapon can only have come through the target nodes.
    Fire(give, 0);
    EXPECT_EQ(car->weapon->GetClassId(), names::vzCarMine.id);
    EXPECT_EQ(probe->lastActivator, give->id);
    std::vector<int32_t> targets;
    // The question passes through two nodes: the give node asks the car node, which answers with
    // the car, so the car's id comes back and not the node's.
    SendGetTriggerTarget(&scene, give->id, targets);
    EXPECT_EQ(targets, std::vector<int32_t>{car->id});
}

TEST_F(ItemNodes, EachItemKindGivesOrTakesWhatItNames) {
    vzCar* car = vzCar::Create(VehicleDefAt(FindVehicleDef(u"Coupe", false)), 0);
    car->AddToGame({}, {}, {}, 0);
    // A plain local outside the container: Give works on the car it is handed, without links or
    // activator.
    vzGiveItem node;
    const std::pair<int32_t, int32_t> weapons[] = {
        {vzGiveItem::Airstrike, names::vzCarAirStrike.id}, {vzGiveItem::Flamer, names::vzCarFlamer.id},
        {vzGiveItem::Mines, names::vzCarMine.id},          {vzGiveItem::Minigun, names::vzCarMiniGun.id},
        {vzGiveItem::Missile, names::vzCarMissile.id},     {vzGiveItem::Rocket, names::vzCarRocket.id}};
    for (const auto& [item, kind] : weapons) {
        node.item = item;
        // The car isn't disarmed in between, so each weapon has to take the place of the one
        // before.
        node.Give(car);
        ASSERT_NE(car->weapon, nullptr);
        EXPECT_EQ(car->weapon->GetClassId(), kind);
    }
    // A rock goes into the special slot and leaves the weapon slot alone.
    node.item = vzGiveItem::Rock;
    node.Give(car);
    ASSERT_NE(car->special, nullptr);
    EXPECT_EQ(car->special->GetClassId(), names::vzCarRock.id);
    // Lowered first, so that the refill to 1.0 can be seen.
    car->boost->charge = 0.1f;
    node.item = vzGiveItem::Boost;
    node.Give(car);
    EXPECT_FLOAT_EQ(car->boost->charge, 1.0f);
    node.item = 11;  // not a kind: nothing
    node.Give(car);
    EXPECT_NE(car->weapon, nullptr);
    // Empties the weapon slot only; the rock from above stays.
    node.item = vzGiveItem::NoWeapon;
    node.Give(car);
    EXPECT_EQ(car->weapon, nullptr);
    EXPECT_NE(car->special, nullptr);
    // Arms the car again so that Nothing has both slots to clear.
    node.item = vzGiveItem::Minigun;
    node.Give(car);
    node.item = vzGiveItem::Nothing;
    node.Give(car);
    EXPECT_EQ(car->weapon, nullptr);
    EXPECT_EQ(car->special, nullptr);
    game->container->Delete(car);
}

TEST_F(ItemNodes, AMiniGunGivenTwiceReplacesTheFirstWithoutAnnouncingItself) {
    vzCar* car = vzCar::Create(VehicleDefAt(FindVehicleDef(u"Coupe", false)), 0);
    car->AddToGame({}, {}, {}, 0);
    // Counts by part of the sound's name over the one-shots played so far, so a second
    // announcement would raise it to 2.
    auto activations = [this] {
        int32_t n = 0;
        for (const auto& shot : audio.oneShots)
            if (shot.name.find(u"Chain_Active") != vzString::npos) ++n;
        return n;
    };
    vzGiveItem node;
    node.item = vzGiveItem::Minigun;
    node.Give(car);
    // Kept only to compare addresses; the old gun is not read through it after the replacement.
    vzObject* first = car->weapon;
    EXPECT_EQ(activations(), 1);
    node.Give(car);
    EXPECT_NE(car->weapon, first);
    EXPECT_EQ(activations(), 1) << "a same-kind gun given by a node is fitted quietly";
    game->container->Delete(car);
}

TEST_F(ItemNodes, ControlsAimTheDriverAndWorkBoostHornAndWeapon) {
    TestScene scene;
    vzCreateCar* carNode = CarNode(scene);
    auto* aim = scripttest::Make<vzTriggerTarget>(scene);
    auto* control = scripttest::Make<vzControlItem>(scene);
    control->targetNodes = {carNode->id};
    // The aim node hangs on this field alone, not on a link, and still has to be written and
    // loaded with the mission.
    control->aimNode = aim->id;
    control->control = vzControlItem::SpecialControl;
    carNode->links = {control->id};
    Play(scene, carNode->id, "Controls");
    vzCar* car = One<vzCar>();
    ASSERT_NE(car, nullptr);
    vzDriver* driver = Drive(car);
    GiveCarMiniGun(car, 1);
    auto* gun = static_cast<vzCarMiniGun*>(car->weapon);
    vzControlItem* node = One<vzControlItem>();
    // Read from the loaded node, as the handles in the game need not match the ids in the building
    // scene.
    const int32_t aimHandle = One<vzTriggerTarget>()->id;
    struct Case {
        int32_t control, value;
        bool boosting, horn, firing;
    };
    // The cases share one car, so state carries over: each control is switched on and then off
    // again before the next. Every row checks all three flags, so a control that touches a
    // neighbour fails too. The first row works the special of a car that has none, which must
    // change nothing but the aim.
    const Case cases[] = {
        {vzControlItem::SpecialControl, 1, false, false, false}, {vzControlItem::BoostControl, 1, true, false, false},
        {vzControlItem::BoostControl, 0, false, false, false},   {vzControlItem::HornControl, 1, false, true, false},
        {vzControlItem::HornControl, 0, false, false, false},    {vzControlItem::WeaponControl, 1, false, false, true},
        {vzControlItem::WeaponControl, 0, false, false, false}};
    for (const Case& c : cases) {
        node->control = c.control;
        node->value = c.value;
        // Cleared each time, or the aim left by the case before would pass the checks below.
        driver->aimTarget = driver->lockedTarget = 0;
        Fire(node, 0);
        EXPECT_EQ(driver->aimTarget, aimHandle);
        EXPECT_EQ(driver->lockedTarget, aimHandle);
        EXPECT_EQ(car->boost->boosting != 0, c.boosting) << c.control << " " << c.value;
        ASSERT_NE(car->horn, nullptr);
        EXPECT_EQ(car->horn->active != 0, c.horn) << c.control << " " << c.value;
        EXPECT_EQ(gun->firing != 0, c.firing) << c.control << " " << c.value;
    }
}

TEST_F(ItemNodes, DumpsBeforeDataVersion17HaveNoLastTargetByte) {
    // 16 is the last version without the byte and 17 the first with it.
    for (int32_t version : {16, 17}) {
        const bool withByte = version >= 17;
        scripttest::Bytes give;
        give.Header(1, version).I(0).U(static_cast<uint32_t>(names::vzGiveItem.id));
        give.I(0).I(vzGiveItem::Rocket);
        // Written as 1 so that a byte really read differs from the 0 expected when it is absent.
        if (withByte) give.B(1);
        give.T();
        scripttest::Bytes control;
        control.Header(1, version).I(0).U(static_cast<uint32_t>(names::vzControlItem.id));
        control.I(0).I(vzControlItem::HornControl).I(0).I(0);
        if (withByte) control.B(1);
        control.T();
        TestScene scene;
        std::vector<int32_t> roots;
        scripttest::ReadBytes(scene, give.data, roots);
        // Both reads append to the same list, so the give node is at index 0 and the control node
        // at 1.
        scripttest::ReadBytes(scene, control.data, roots);
        ASSERT_EQ(roots.size(), 2u) << version;
        auto* g = dynamic_cast<vzGiveItem*>(scene.Find(roots[0]));
        auto* c = dynamic_cast<vzControlItem*>(scene.Find(roots[1]));
        ASSERT_NE(g, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(g->item, vzGiveItem::Rocket);
        // Without the byte the field has to come out as 0.
        EXPECT_EQ(g->lastTargetOnly, withByte ? 1 : 0);
        EXPECT_EQ(c->control, vzControlItem::HornControl);
        EXPECT_EQ(c->value, 0);
        EXPECT_EQ(c->lastTargetOnly, withByte ? 1 : 0);
    }
}

}  // namespace
