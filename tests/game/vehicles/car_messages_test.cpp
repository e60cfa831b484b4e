// The car's message interface, damage and wrecking, body parts and boost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/model_instance.h"
#include "game/vehicles/car_payloads.h"
#include "game/vehicles/damage_spark.h"
#include "game/effects/sparks.h"
#include "game/world/entity_camera.h"
#include "tests/game/vehicles/car_fixture.h"

namespace {

using cartest::CarTest;

// Records what the car tells its listeners.
class Listener : public vzObject {
    VZ_CLASS(Listener, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestCarListener");
    Listener() { VZ_ON(msg::vzEntityKilled, OnKilled); }
    // The payload is copied into deaths, so the tests can still read victim and killer after the
    // message is gone. The size of deaths tells how many times the car reported a death.
    void OnKilled(vzEntityKilled* killed) { deaths.push_back(*killed); }
    std::vector<vzEntityKilled> deaths;
};

// force is written after Init, so nothing Init does can overwrite it. With the default of 0 the
// car may ignore the damage; 1 makes it count even on a protected car or one far from the players.
vzDamageMessage Damage(float amount, int32_t kind, uint8_t force = 0) {
    vzDamageMessage m;
    m.Init(amount, kind);
    m.force = force;
    return m;
}

// Takes the message by value, so the handler works on a copy and a test can send the same message
// again. The damage is applied before HandleMessage returns, which is why tests read health
// straight after.
void Hurt(vzCar* car, vzDamageMessage m) {
    car->HandleMessage(msg::vzDamageMessage.id, &m, static_cast<int32_t>(sizeof(m)), 0);
}

TEST_F(CarTest, SkinIsClampedAndDebrisFallsBackToTheDefaultModel) {
    const vzVehicleDef* def = Def(u"Coupe");
    struct Case {
        int32_t asked, built;
    };
    // The Coupe has two skins here: -3 is raised to 0, 1 stays, and 99 is lowered to 1, the last
    // index.
    for (const Case& c : {Case{-3, 0}, Case{1, 1}, Case{99, 1}}) {
        // Made with Create and not the fixture's AddCar, so the loop owns the car and deletes it
        // at the end of each pass.
        vzCar* car = vzCar::Create(def, c.asked);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->skinIndex, c.built) << c.asked;
        EXPECT_EQ(car->chassisModels.size(), 2u);
        EXPECT_EQ(car->currentModel, car->chassisModels[0]);
        // The demo data has no "Models\Damage*.VZM" beyond "Damage.VZM".
        ASSERT_EQ(car->debrisModels.size(), 1u);
        EXPECT_FALSE(car->debrisModels[0]->mesh->IsEmpty());
        EXPECT_EQ(car->health, 2000.0f);
        EXPECT_EQ(car->fuel, 60.0f);
        EXPECT_EQ(car->speedTrails.size(), 2u);
        delete car;
    }
}

TEST_F(CarTest, ListenersCheckpointsAndCash) {
    vzCar* car = AddCar(u"Coupe");
    // Handle 7 is added twice but kept once, and the list stays in the order of adding.
    for (int32_t handle : {7, 7, 9}) car->HandleMessage(msg::vzAddEntityListener.id, &handle, 4, 0);
    EXPECT_EQ(car->listeners, (std::vector<int32_t>{7, 9}));
    int32_t seven = 7;
    car->HandleMessage(msg::vzDelEntityListener.id, &seven, 4, 0);
    EXPECT_EQ(car->listeners, (std::vector<int32_t>{9}));

    // The add carries a race clock of 12.5. After the checkpoint is deleted the car counts one
    // passed, still answers with that clock, and holds no open checkpoint.
    carmsg::AddCheckpoint add{55, 12.5f};
    car->HandleMessage(msg::vzAddCheckpoint.id, &add, sizeof(add), 0);
    int32_t del = 55;
    car->HandleMessage(msg::vzDelCheckpoint.id, &del, 4, 0);
    carmsg::GetCheckpoint got;
    car->HandleMessage(msg::vzGetCheckpoint.id, &got, sizeof(got), 0);
    EXPECT_EQ(got.passed, 1);
    EXPECT_FLOAT_EQ(got.raceClock, 12.5f);
    EXPECT_TRUE(car->checkpoints.empty());

    car->cash = 10;
    // 10 + 2.7 gives 12: the fraction is dropped, where rounding would give 13.
    carmsg::GiveCash give{2.7f, 0};
    car->HandleMessage(msg::vzGiveCash.id, &give, sizeof(give), 0);
    EXPECT_EQ(car->cash, 12);
    // A NaN amount must leave the cash as it was. Turning NaN into an integer is undefined in C++,
    // so it has to be caught before any conversion.
    give.amount = std::nanf("");
    car->HandleMessage(msg::vzGiveCash.id, &give, sizeof(give), 0);
    EXPECT_EQ(car->cash, 12);
    // The answer is written back into the sender's payload, as a float.
    float cash = 0.0f;
    car->HandleMessage(msg::vzGetCash.id, &cash, 4, 0);
    EXPECT_EQ(cash, 12.0f);
    EXPECT_FLOAT_EQ(ComputePenalty(0.5f, 3.0f), 131.0f);
}

TEST_F(CarTest, CameraModesAndOverride) {
    vzCar* car = AddCar(u"Coupe");
    // Only modes 0..7 have set-ups: the camera's own modes leave the payload alone.
    for (int32_t mode : {-1, 8, 10, 11, 13, 15}) {
        vzCamSetup setup;
        setup.Init();
        setup.mode = mode;
        // An arbitrary marker value: if the handler filled in the set-up for one of these modes,
        // the marker would be gone.
        setup.fov1 = 0.123f;
        car->HandleMessage(msg::vzCamMode.id, &setup, sizeof(setup), 0);
        EXPECT_EQ(setup.fov1, 0.123f) << mode;
        EXPECT_EQ(setup.mode, mode);
    }
    // Mode 0: the set-up, its first field of view eased towards the second by speed.
    vzCamSetup setup;
    setup.Init();
    setup.mode = 0;
    car->HandleMessage(msg::vzCamMode.id, &setup, sizeof(setup), 0);
    const vzCamSetup& stored = car->definition->cameras[0];
    EXPECT_EQ(setup.positionOffset, stored.positionOffset);
    EXPECT_NEAR(setup.fov1, stored.fov1, 0.02f);
    // Forward is -z, so this is the car driving ahead at exactly upperSpeed, where the easing is
    // complete and the first field of view has become the second. Before this line the car stood
    // still, so the first was still near its stored value.
    car->body->SetLinearVelocity({0.0f, 0.0f, -stored.upperSpeed});
    car->HandleMessage(msg::vzCamMode.id, &setup, sizeof(setup), 0);
    EXPECT_NEAR(setup.fov1, stored.fov2, 1e-4f);

    struct Case {
        float health;
        int32_t mode, result;
    };
    // A living car leaves the asked mode alone (5 stays 5). A wreck keeps 13 but turns 2 into 9,
    // so health alone does not decide the result; the asked mode matters too.
    for (const Case& c : {Case{2000.0f, 5, 5}, Case{0.0f, 13, 13}, Case{0.0f, 2, 9}}) {
        car->health = c.health;
        int32_t mode = c.mode;
        car->HandleMessage(msg::vzCamModeOverride.id, &mode, 4, 0);
        EXPECT_EQ(mode, c.result) << c.health << " " << c.mode;
    }
}

TEST_F(CarTest, WeaponsDetachBeforeTheNewOneAttaches) {
    struct Weapon : Listener {};
    Listener a, b, c;
    std::vector<std::pair<vzObject*, bool>> calls;
    CarHooks().setWeaponOwner = [&calls](vzObject* weapon, vzCar* car, bool sameKind) {
        // A null car means the weapon is being detached, so the flag is false for a detach and
        // true for an attach. The order of the entries is what the test is about.
        calls.push_back({weapon, car != nullptr});
        if (car != nullptr) {
            EXPECT_TRUE(sameKind);
        }
    };
    vzCar* car = AddCar(u"Coupe");
    // Set directly and not through SetWeapon, so the hook is not called for it and exactly two
    // calls are expected below: a detached, then b attached.
    car->weapon = &a;
    car->SetWeapon(&b);
    EXPECT_EQ(car->weapon, &b);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(static_cast<vzObject*>(&a), false));
    EXPECT_EQ(calls[1], std::make_pair(static_cast<vzObject*>(&b), true));
    // The weapons are locals that die when the test body ends, before the fixture tears down the
    // car, so the car must not keep a pointer to one.
    car->weapon = nullptr;
}

TEST_F(CarTest, DamageTable) {
    struct Case {
        const char* what;
        float amount;
        int32_t kind;
        bool airborne;
        float healthLoss, impact;
    };
    // Health loss and impact are separate results. A blast of 50 does a third of its damage in the
    // air, fire of 80 is cut to 10, and a body impact costs no health but still adds to impact.
    const Case cases[] = {
        {"rocket in the air", 50.0f, kDamageBlast, true, 50.0f / 3.0f, 50.0f / 3.0f},
        {"rocket on the ground", 50.0f, kDamageBlast, false, 50.0f, 50.0f},
        {"fire scaled for vehicles", 80.0f, kDamageFire, false, 10.0f, 10.0f},
        // (for a car of mass 1000: a body impact scales by 1000 / mass)
        {"body impact", 500.0f, kDamageBodyImpact, false, 0.0f, 500.0f},
    };
    for (const Case& c : cases) {
        vzCar* car = AddCar(u"Coupe", {static_cast<float>(cars.size()) * 500.0f, 0.0f, 0.0f});
        Run(1.0f);
        // The contact ages are set after the run, or the simulation would overwrite them. An age
        // of 1 second on the wheels makes the car count as airborne, 0 as standing on the ground.
        for (vzCarWheel& w : car->wheels) w.contactAge = c.airborne ? 1.0f : 0.0f;
        Hurt(car, Damage(c.amount, c.kind));
        // With a mass of 2000, for example, a body impact of 500 would show as 250. The other
        // kinds do not depend on mass.
        const float impact = c.kind == kDamageBodyImpact ? c.impact * 1000.0f / car->definition->mass : c.impact;
        EXPECT_NEAR(car->health, 2000.0f - c.healthLoss, 0.01f) << c.what;
        EXPECT_NEAR(car->impact, impact, 0.01f) << c.what;
        // The shown damage is the lost share of full health: 50 of 2000 gives 0.025.
        EXPECT_NEAR(car->damageShown, c.healthLoss / 2000.0f, 1e-5f) << c.what;
    }
}

TEST_F(CarTest, DamageIgnoreRules) {
    vzCar* car = AddCar(u"Coupe");
    Run(1.0f);
    // Aimed at another geometry.
    vzDamageMessage m = Damage(100.0f, kDamageBlast);
    vzGeomBox other({1, 1, 1});
    // victim narrows the damage to one geometry. This box is no part of the car, so the full 100
    // must be ignored.
    m.victim = &other;
    Hurt(car, m);
    EXPECT_EQ(car->health, 2000.0f);
    // Protected: only forced damage counts.
    car->invulnerable = 1;
    Hurt(car, Damage(100.0f, kDamageBlast));
    EXPECT_EQ(car->health, 2000.0f);
    Hurt(car, Damage(100.0f, kDamageBlast, 1));
    EXPECT_EQ(car->health, 1900.0f);
    car->invulnerable = 0;
    // Far from every player: ignored without force, applied with it; no players: applied.
    CarHooks().playerPositions = [] { return std::vector<vzVec3>{{5000.0f, 0.0f, 0.0f}}; };
    // Health runs on through these steps: 1900 is kept at a distance of 5000, force takes it to
    // 1800, and at 1500 plain damage counts again and leaves 1700. The limit therefore lies
    // between 1500 and 5000.
    Hurt(car, Damage(100.0f, kDamageBlast));
    EXPECT_EQ(car->health, 1900.0f);
    Hurt(car, Damage(100.0f, kDamageBlast, 1));
    EXPECT_EQ(car->health, 1800.0f);
    CarHooks().playerPositions = [] { return std::vector<vzVec3>{{1500.0f, 0.0f, 0.0f}}; };
    Hurt(car, Damage(100.0f, kDamageBlast));
    EXPECT_EQ(car->health, 1700.0f);
    // A payload shorter than the struct is not read.
    vzDamageMessage shortOne = Damage(100.0f, kDamageBlast);
    // The struct itself is complete; only the stated size of 8 is too small. The handler has to go
    // by that size and not by what the pointer leads to.
    car->HandleMessage(msg::vzDamageMessage.id, &shortOne, 8, 0);
    EXPECT_EQ(car->health, 1700.0f);
}

TEST_F(CarTest, AWreckExplodesOnceTellsItsListenersAndStaysAWreck) {
    vzCar* car = AddCar(u"Coupe");
    Listener listener;
    // The car stores its listeners as integer handles, not pointers, so the listener joins the
    // container first and its id is read after that.
    game->container->Add(&listener);
    int32_t handle = listener.id;
    car->HandleMessage(msg::vzAddEntityListener.id, &handle, 4, 0);
    Run(1.0f);
    car->fuel = 20.0f;
    Hurt(car, Damage(5000.0f, kDamageBlast));
    EXPECT_EQ(car->health, 0.0f);
    EXPECT_EQ(car->fuel, 0.0f);
    // The 20 left in the tank is booked as used when the car is wrecked. The check is for at least
    // 20 because the second of running before may have burnt some already.
    EXPECT_GE(car->fuelUsed, 20.0f);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    EXPECT_EQ(LiveExplosions()[0]->kind, kExplosionPlain);
    vzMatrix blast;
    LiveExplosions()[0]->sphere.GetRotationMatrix(blast);
    EXPECT_NEAR(blast.m[1][1], 1.0f, 1e-5f) << "the blast points up";
    ASSERT_EQ(listener.deaths.size(), 1u);
    EXPECT_EQ(listener.deaths[0].victim, car->id);
    // The test names no culprit, and the car is then reported as its own killer.
    EXPECT_EQ(listener.deaths[0].killer, car->id);
    // Even forced damage does nothing more to a wreck: no second explosion here, and no second
    // death message after the run below.
    Hurt(car, Damage(5000.0f, kDamageBlast, 1));
    EXPECT_EQ(LiveExplosions().size(), 1u);
    Run(2.0f);
    EXPECT_TRUE(LiveExplosions().empty());
    EXPECT_EQ(listener.deaths.size(), 1u);
    EXPECT_EQ(car->health, 0.0f);
    EXPECT_FALSE(car->WheelsOnGround());
    EXPECT_EQ(car->ModelToDraw(), car->wreckModel);
    // A wreck's contacts only rub.
    vzContactData contact;
    contact.geom = car->wheels[0].sphere.get();
    car->HandleMessage(msg::vzContact.id, &contact, sizeof(contact), 0);
    EXPECT_EQ(contact.friction, 500.0f);
    EXPECT_EQ(contact.softErp, 0.0f);
    // Removed, not deleted: the listener lives on the stack, and the container must not hold it
    // once the test returns.
    game->container->Remove(&listener);
}

TEST_F(CarTest, DeadlyPlaceMakesAGhostThatSplashesInsteadOfExploding) {
    vzCar* car = AddCar(u"Coupe");
    Run(1.0f);
    Hurt(car, Damage(5000000.0f, kDamageDeadlyPlace, 1));
    EXPECT_TRUE(car->ghost);
    EXPECT_EQ(car->health, 0.0f);
    EXPECT_TRUE(LiveExplosions().empty());
    EXPECT_EQ(car->impact, 0.0f);
    // A ghost wreck is drawn with its (damaged) chassis model and stops colliding half a second
    // later.
    EXPECT_EQ(car->ModelToDraw(), car->chassisModels[1]);
    // 0.6 s is just past the half second after which a ghost stops colliding; cleared category
    // bits are the sign of it.
    Run(0.6f);
    EXPECT_EQ(car->chassisBox->GetCategoryBits(), 0u);
}

// The game camera that watches a car wrecked turns to watch it from where it was: from the chase
// view it stays there; from the bonnet, inside the wreck's reach, it is pulled back to two reaches
// of the body away; a wreck sunk in a deadly place pulls it back to at least 100 away.
TEST_F(CarTest, TheDeathCameraKeepsOutOfTheWreckAndBackFromAGhost) {
    auto* camera = new vzEntityCamera;
    game->container->Add(camera);
    game->camera = camera;
    struct Case {
        const char* name;
        int32_t mode;
        bool deadlyPlace;
    };
    float x = 0.0f;
    for (const Case& c :
         {Case{"chase view", 1, false}, Case{"bonnet", 3, false}, Case{"bonnet, deadly place", 3, true}}) {
        SCOPED_TRACE(c.name);
        vzCar* car = AddCar(u"Coupe", {x, 0.0f, 0.0f});
        // The cars stand 500 apart, so the wreck of one case does not disturb the next.
        x += 500.0f;
        Run(0.5f);
        camera->target = car->id;
        camera->mode = c.mode;
        Run(0.5f);
        EXPECT_EQ(camera->distance, 0.0f) << "a whole car leaves the distance alone";
        const float least = vzCar::kWreckCameraReaches * car->BodyReach();
        const float whole = (camera->Position() - car->GetPosition()).Length();
        // The case: the chase view lies beyond the least distance, the bonnet within it.
        ASSERT_EQ(whole > least, c.mode == 1) << whole << " from the car";
        Hurt(car, c.deadlyPlace ? Damage(5000000.0f, kDamageDeadlyPlace, 1) : Damage(5000000.0f, kDamageBlast, 1));
        ASSERT_EQ(car->health, 0.0f);
        ASSERT_EQ(car->ghost != 0, c.deadlyPlace);
        // Taken after the damage, so the comparison shows only what the single step below does to
        // the camera.
        const vzVec3 before = camera->Position();
        Run(1.0f / 75.0f);
        const float away = (camera->Position() - car->GetPosition()).Length();
        if (c.deadlyPlace) {
            EXPECT_EQ(camera->distance, 100.0f);
            EXPECT_NEAR(away, 100.0f, 0.5f) << "pulled back";
        } else if (c.mode == 1) {
            EXPECT_EQ(camera->Position(), before) << "the look-at camera stays where it was";
        } else {
            EXPECT_NEAR(away, least, 0.5f) << "pulled back out of the wreck";
        }
        // Lets go of the wreck, so the camera does not watch it while the next car is added and
        // settles.
        camera->target = 0;
    }
    // The game's pointer is cleared before the container deletes the camera, or it would be left
    // dangling.
    game->camera = nullptr;
    game->container->Delete(camera);
}

TEST_F(CarTest, ContactsWithOtherCarsFarFromPlayersAreRejected) {
    vzCar* car = AddCar(u"Coupe");
    vzCar* other = AddCar(u"Truck", {300.0f, 0.0f, 0.0f});
    other->noSteerBlock = 0;
    for (bool farPlayers : {false, true}) {
        // An empty player list does not count as far away: the contact is accepted with no players
        // and rejected only when there are some and they are distant.
        CarHooks().playerPositions = [farPlayers] {
            return farPlayers ? std::vector<vzVec3>{{5000.0f, 0.0f, 0.0f}} : std::vector<vzVec3>{};
        };
        vzContactData contact;
        contact.geom = car->chassisBox.get();
        contact.other = other->chassisBox.get();
        contact.owner = car;
        contact.otherOwner = other;
        car->HandleMessage(msg::vzContact.id, &contact, sizeof(contact), 0);
        EXPECT_EQ(contact.accept, farPlayers ? 0 : 1);
        // The steering effects are checked on the first pass only. They stay on the car, so on the
        // second pass they would say nothing about the rejected contact.
        if (!farPlayers) {
            EXPECT_EQ(contact.body, car->body.get());
            EXPECT_FLOAT_EQ(car->steerRecover, 0.5f);
            EXPECT_EQ(car->bumpBlocksSteering, 1);
            EXPECT_FLOAT_EQ(contact.softErp, 0.99f);
        }
    }
}

// The debris pieces in a container.
std::vector<vzDamageSpark*> PiecesIn(vzScene& scene) {
    std::vector<vzObject*> all;
    scene.Collect(all, msg::vzUpdate.id);
    std::vector<vzDamageSpark*> pieces;
    // Only objects whose class id is exactly that of vzDamageSpark are kept, which is what makes
    // the static_cast valid. The pointers are borrowed.
    for (vzObject* o : all)
        if (o->GetClassId() == vzDamageSpark::ClassId()) pieces.push_back(static_cast<vzDamageSpark*>(o));
    return pieces;
}

TEST_F(CarTest, ACrashIntoAWallHurtsAndMakesSparksAndSkids) {
    ASSERT_NE(SparkRenderer(), nullptr);
    size_t sparks = 0;
    bool skidding = false;
    // A static wall across the road ahead.
    auto wall = std::make_unique<vzGeomBox>(vzVec3{200.0f, 60.0f, 10.0f});
    wall->SetCategoryBits(1);
    // The wall asks for no collisions itself, so the contact has to come from the car's side,
    // through the wall's category bit 1.
    wall->SetCollideBits(0);
    wall->SetPosition({0.0f, 60.0f, -900.0f});
    wall->AddToSpace(&game->world.physics);
    vzCar* car = AddCar(u"Coupe");
    Run(0.5f);
    car->gear = 1;
    // Stops at the first loss of health, or after 8 s at 75 steps a second if the car never hits
    // the wall.
    for (int32_t i = 0; i < 75 * 8 && car->health == 2000.0f; ++i) {
        car->effectsOn = 1;
        // Full throttle, then a hard brake with a little steering before the wall.
        const bool braking = car->GetPosition().z < -780.0f;
        // Braking starts 120 before the wall's centre at z = -900: room enough to leave tyre
        // marks, yet too little to stop before the crash.
        Drive(car, cartest::kStep, braking ? 0.0f : 1.0f, braking ? 1.0f : 0.0f, braking ? 0.3f : 0.0f);
        // Streaks and tyre marks can be gone again by the end of the run, so the highest count and
        // any sight of a strip are remembered step by step.
        sparks = std::max(sparks, SparkRenderer()->streaks.size());
        for (const vzCarWheel& w : car->wheels) skidding = skidding || w.skidMarks != nullptr;
    }
    Run(0.5f);
    EXPECT_LT(car->health, 2000.0f);
    EXPECT_GT(car->health, 0.0f);
    // The crash throws spark streaks and the braking wheels took tyre-mark strips from the pool.
    EXPECT_GT(sparks, 0u);
    EXPECT_TRUE(skidding);
    EXPECT_GT(car->GetPosition().z, -900.0f);
    car->chassisBox->RemoveFromSpace();
    wall.reset();
}

TEST_F(CarTest, ScrapingContactsThrowDebrisThatGoesBackToThePoolWithItsCar) {
    vzCar* car = AddCar(u"Coupe");
    Run(0.5f);
    // Scraping the ground with the chassis while the car is in view: sparks and, one burst in
    // five, a loose piece of the car.
    for (int32_t i = 0; i < 10; ++i) {
        car->effectsOn = 1;
        // The budget is refilled before each contact, so the ten bursts do not depend on what
        // earlier ones used up.
        car->sparkBudget = 8;
        vzContactData contact;
        contact.geom = car->chassisBox.get();
        contact.other = ground.get();
        contact.owner = car;
        contact.position = car->GetPosition();
        contact.normal = {0.0f, 1.0f, 0.0f};
        car->HandleMessage(msg::vzContact.id, &contact, sizeof(contact), 0);
    }
    const std::vector<vzDamageSpark*> pieces = PiecesIn(*game->container);
    ASSERT_FALSE(pieces.empty());
    EXPECT_LT(pieces.size(), 40u);
    for (const vzDamageSpark* piece : pieces) {
        EXPECT_EQ(piece->Owner(), car);
        EXPECT_GE(piece->model, 0);
        EXPECT_LT(piece->model, static_cast<int32_t>(car->debrisModels.size()));
        EXPECT_FLOAT_EQ(piece->spin.Length(), 1.0f);
        EXPECT_FLOAT_EQ(piece->life, 5.0f);
    }
    // They fly for 5 s at most, and not past their car.
    Run(1.0f);
    EXPECT_EQ(PiecesIn(*game->container).size(), pieces.size());
    game->container->Delete(car);
    // The container has just deleted the car, so the fixture's list is emptied before the next
    // step can use the old pointer.
    cars.clear();
    Run(cartest::kStep);
    EXPECT_TRUE(PiecesIn(*game->container).empty());
    // At least, not exactly, since the pool may already have held pieces from before.
    EXPECT_GE(DamageSparkPool().size(), pieces.size());
}

TEST_F(CarTest, DebrisPiecesFallTumbleAndLastFiveSeconds) {
    vzCar* car = AddCar(u"Coupe");
    vzDamageSpark* piece = SpawnDamageSpark(car->id, 0, {0.0f, 50.0f, 0.0f}, {100.0f, 0.0f, 0.0f});
    ASSERT_EQ(piece->scene, game->container.get());
    const vzQuat turned = piece->rotation;
    EXPECT_NE(turned.w, 1.0f) << "thrown turned at random";
    float dt = 0.1f;
    piece->Update(&dt);
    // Drag 0.1 a second, then gravity 98.1, then the move.
    EXPECT_FLOAT_EQ(piece->velocity.x, 99.0f);
    EXPECT_FLOAT_EQ(piece->velocity.y, -9.81f);
    // The move uses the velocity just updated: 100 * (1 - 0.1 * 0.1) = 99, and 99 * 0.1 = 9.9.
    // Moving first would give 10, and y would still be 50.
    EXPECT_FLOAT_EQ(piece->position.x, 9.9f);
    EXPECT_FLOAT_EQ(piece->position.y, 50.0f - 0.981f);
    EXPECT_NE(piece->rotation.w, turned.w) << "it tumbles";
    EXPECT_FLOAT_EQ(piece->life, 4.9f);
    // Out of life it leaves the game for the pool, and the next piece is that one again.
    dt = 4.95f;
    // 4.9 s of life are left, so a step of 4.95 s takes it below zero.
    piece->Update(&dt);
    EXPECT_EQ(piece->scene, nullptr);
    ASSERT_FALSE(DamageSparkPool().empty());
    EXPECT_EQ(DamageSparkPool().back(), piece);
    // The pool gives out the piece that came back last, so the same pointer returns, with its life
    // set to 5 s again.
    EXPECT_EQ(SpawnDamageSpark(car->id, 0, {}, {}), piece);
    EXPECT_FLOAT_EQ(piece->life, 5.0f);
    // A game reset returns it as well.
    uint8_t value = 1;
    piece->HandleMessage(msg::vzGameReset.id, &value, 1, 0);
    EXPECT_EQ(piece->scene, nullptr);
}

TEST_F(CarTest, DoorsSlamAndComeOffPanelsBounce) {
    vzCar* car = AddCar(u"Coupe");
    auto door = std::make_unique<vzCarDamageObject>();
    door->owner = car;
    door->isDoor = 1;
    door->partHealth = 2.0f;
    door->minAngle = 0.0f;
    door->maxAngle = 1.5707964f;
    door->swingAngle = 1.5f;
    door->swingSpeed = 20.0f;
    car->damageParts.push_back(std::move(door));
    auto panel = std::make_unique<vzCarDamageObject>();
    panel->owner = car;
    panel->partHealth = 0.5f;
    panel->minAngle = -1.5707964f;
    panel->swingAngle = -1.5f;
    panel->swingSpeed = -10.0f;
    car->damageParts.push_back(std::move(panel));
    // Speed is eased first (by dt / 2): a tiny step keeps it at 20 for the slam.
    car->UpdateDamageParts(0.01f, {});
    vzCarDamageObject& d = *car->damageParts[0];
    // The speed eases from 20 to 19.9 and the angle goes from 1.5 to about 1.7, past the stop at
    // 1.57. The slam costs 19.9 * 19.9 * 0.01 = 3.96, more than the 2 the door had, so it comes
    // off.
    EXPECT_NEAR(d.partHealth, 2.0f - 19.9f * 19.9f * 0.01f, 0.01f);
    EXPECT_LE(d.partHealth, 0.0f);
    EXPECT_EQ(d.swingSpeed, 0.0f);
    // A panel hitting its lower stop bounces back without loss.
    vzCarDamageObject& p = *car->damageParts[1];
    // The panel swings from -1.5 to about -1.6, below its stop at -1.57. Unlike the door it loses
    // no health, and its speed turns positive.
    EXPECT_GT(p.swingSpeed, 0.0f);
    EXPECT_EQ(p.partHealth, 0.5f);
    // The door that came off falls.
    const float y = d.worldPosition.y;
    car->UpdateDamageParts(0.1f, {});
    EXPECT_LT(d.worldPosition.y, y);
    car->damageParts.clear();
}

TEST_F(CarTest, BoostChargeMultiplierAndStops) {
    vzCar* car = AddCar(u"Coupe");
    vzCarBoost& boost = *car->boost;
    // 0.005 is too little charge to start a boost and 0.01 is enough, so the threshold lies above
    // the first and no higher than the second.
    boost.charge = 0.005f;
    boost.SetBoosting(true);
    EXPECT_FALSE(boost.boosting);
    boost.charge = 0.01f;
    boost.SetBoosting(true);
    EXPECT_TRUE(boost.boosting);
    boost.SetBoosting(false);
    // From full with the multiplier at 3, a first step drains about 0.3 per second.
    boost.charge = 1.0f;
    boost.forceMultiplier = 3.0f;
    boost.SetBoosting(true);
    boost.Update(0.01f);
    // One step of 0.01 s takes 0.01 * 0.3 = 0.003 from the full charge and leaves about 0.997.
    EXPECT_NEAR(boost.charge, 1.0f - 0.01f * 0.3f, 1e-4f);
    EXPECT_LT(boost.forceMultiplier, 3.0f);
    EXPECT_EQ(boost.screenValue, 1.0f);
    // Reverse: boosting does not force the throttle.
    car->gear = -1;
    car->throttle = 0.0f;
    Run(cartest::kStep);
    EXPECT_EQ(car->throttle, 0.0f);
    car->gear = 1;
    // The boost is still on and nobody touched the throttle; the forward gear alone lets the boost
    // push it to 1.
    Run(cartest::kStep);
    EXPECT_EQ(car->throttle, 1.0f);
    // A wreck's boost stops at its next update.
    car->health = 0.0f;
    boost.Update(0.01f);
    EXPECT_FALSE(boost.boosting);
    boost.charge = 0.5f;
    // 0.5 + 0.7 would be 1.2, so the charge is capped at 1. This works on a wreck too, as the
    // health is still 0 here.
    boost.AddBoost(0.7f);
    EXPECT_EQ(boost.charge, 1.0f);
}

TEST_F(CarTest, FuelRunsOutAndStopsTheDriveOnly) {
    vzCar* car = AddCar(u"Coupe");
    Run(0.5f);
    car->gear = 1;
    car->fuel = 0.0f;
    // One second of full throttle on an empty tank: the car hardly moves, and disabledTime has
    // counted nearly the whole second.
    Drive(car, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_LT(ForwardSpeed(car), 2.0f);
    EXPECT_GT(car->disabledTime, 0.9f);
}

}  // namespace
