// The demo missions' shared writer pieces: the node scene, the mission root, the sky, the
// fly-in, the delayed ends and a fight's ends, the clock, the target marks and the dump save.
#include "tools/demodata/mission_writer.h"

#include "engine/core/stream.h"
#include "game/script/serializer.h"

namespace demodata {

MissionScene::~MissionScene() {
    while (!Objects().empty()) Delete(Objects().begin()->second);
}

vzStartTrigger* MakeRoot(MissionScene& scene, const char16_t* internalName) {
    auto* root = scene.Make<vzStartTrigger>();
    root->allowStart = 1;
    root->internalName = internalName;
    // The reward a finished mission books; a story profile with no cash left ends the game.
    root->money = 100;
    return root;
}

PlayerCoupe MakePlayerCoupe(MissionScene& scene) {
    PlayerCoupe made{};
    vzCreateCar* car = made.car = scene.Make<vzCreateCar>();
    car->vehicleType = u"Coupe";
    car->position = {-200.0f, 5.0f, -400.0f};
    car->rotation = {0.0f, 1.0f, 0.0f, 0.0f};
    car->lightsOn = 1;
    made.driver = scene.Make<vzCreateHumanDriver>();
    car->links = {made.driver->id};
    return made;
}

vzLoadSky* MakeSky(MissionScene& scene) {
    auto* sky = scene.Make<vzLoadSky>();
    sky->skyName = u"Orange1";
    return sky;
}

FlyIn MakeFlyIn(MissionScene& scene, const vzVec3& from, const vzVec3& to, const vzQuat& rotation) {
    FlyIn flyIn{};
    flyIn.bars = scene.Make<vzCutSceneBars>();
    vzCreateCamera* camera = flyIn.camera = scene.Make<vzCreateCamera>();
    camera->startPosition = from;
    camera->endPosition = to;
    camera->startRotation = camera->endRotation = rotation;
    camera->startFov = 0.9f;
    camera->endFov = 1.309f;
    camera->positionTime = camera->rotationTime = camera->fovTime = 3.0f;
    for (int32_t i = 0; i < 3; ++i) camera->easeIn[i] = camera->easeOut[i] = 1;
    flyIn.barsOff = scene.Make<vzResetTrigger>();
    flyIn.barsOff->links = {flyIn.bars->id};
    return flyIn;
}

DelayedEnds MakeDelayedEnds(MissionScene& scene, int32_t wonMoney, float delay) {
    DelayedEnds ends{};
    ends.won = scene.Make<vzRushEndGame>();
    ends.won->money = wonMoney;
    ends.won->respect = 1;
    ends.lost = scene.Make<vzRushEndGame>();
    ends.lost->respect = -1;
    ends.wonWait = scene.Make<vzTimeTrigger>();
    ends.wonWait->duration = delay;
    ends.wonWait->links = {ends.won->id};
    ends.lostWait = scene.Make<vzTimeTrigger>();
    ends.lostWait->duration = delay;
    ends.lostWait->links = {ends.lost->id};
    return ends;
}

FightEnds MakeFightEnds(MissionScene& scene, int32_t wonMoney, const FightOutcomes& outcomes) {
    FightEnds made{};
    static_cast<DelayedEnds&>(made) = MakeDelayedEnds(scene, wonMoney, kFightEndDelay);
    const auto text = [&](int32_t key) {
        auto* node = scene.Make<vzCreateTextMessage>();
        node->messageKey = key;
        return node;
    };
    made.wonText = text(outcomes.wonKey);
    made.wreckedText = text(outcomes.wreckedKey);
    made.timeUpText = text(outcomes.timeUpKey);
    made.settle = scene.Make<vzTimeTrigger>();
    made.settle->duration = kFightSettle;
    made.decided = scene.Make<vzDisableTrigger>();
    made.callOff = scene.Make<vzResetTrigger>();
    made.scoresUp = scene.Make<vzDisableTrigger>();

    // Each outcome: what it says and decides, then the halt, then its wait. The last enemy down
    // stops the fight at once and says the win once the fight has settled; a loss is decided at
    // once and calls off a win still to come.
    const auto outcome = [&](vzTrigger* node, std::vector<int32_t> first, int32_t wait) {
        first.insert(first.end(), outcomes.halt.begin(), outcomes.halt.end());
        first.push_back(wait);
        node->links.insert(node->links.end(), first.begin(), first.end());
    };
    outcome(outcomes.lastDown, {}, made.settle->id);
    outcome(outcomes.wrecked, {made.wreckedText->id, made.decided->id, made.callOff->id}, made.lostWait->id);
    outcome(outcomes.timeUp, {made.timeUpText->id, made.decided->id, made.callOff->id}, made.lostWait->id);
    made.settle->links = {made.wonText->id, made.wonWait->id};
    made.wonWait->links.insert(made.wonWait->links.begin(), made.scoresUp->id);
    made.scoresUp->links = {outcomes.wrecked->id};
    made.decided->links = {outcomes.lastDown->id, outcomes.wrecked->id, outcomes.timeUp->id};
    made.callOff->links = {made.settle->id, made.wonWait->id};
    return made;
}

MissionClock MakeClock(MissionScene& scene, int32_t seconds) {
    MissionClock clock{};
    // The tick starts itself again before the counters hear it, so that a stop the last second
    // (or anything else the tick sets off) sends comes after the new start and holds.
    clock.tick = scene.Make<vzTimeTrigger>();
    clock.tick->duration = 1.0f;
    // Counts the seconds gone; the display shows the seconds left (its text in mode 1: the
    // maximum less the count).
    clock.secondsLeft = scene.Make<vzCountTrigger>();
    clock.secondsLeft->maxCount = seconds;
    clock.timeUp = scene.Make<vzCountTrigger>();
    clock.timeUp->mode = vzCountTrigger::Equal;
    clock.timeUp->maxCount = seconds - 1;
    clock.stop = scene.Make<vzResetTrigger>();
    clock.tick->links = {clock.tick->id, clock.secondsLeft->id, clock.timeUp->id};
    clock.stop->links = {clock.tick->id};
    clock.timeUp->links = {clock.stop->id};
    clock.display = scene.Make<vzHUDLink>();
    clock.display->mode = vzHUDLink::StatusLower;
    clock.display->textMode = 1;
    clock.display->savedTargets = {clock.secondsLeft->id};
    clock.display->links = {clock.tick->id};
    return clock;
}

void PlaceRow(int32_t left, int32_t top, std::initializer_list<vzTrigger*> nodes) {
    for (vzTrigger* node : nodes) {
        Place(node, left, top, left + 150, top + 37);
        left += 200;
    }
}

void Place(const MissionClock& clock, int32_t left, int32_t top) {
    PlaceRow(left, top, {clock.display, clock.tick, clock.timeUp});
    PlaceRow(left + 200, top + 60, {clock.secondsLeft, clock.stop});
}

TargetMarks MakeTargetMarks(MissionScene& scene) {
    const vzColour red{1.0f, 0.1f, 0.1f, 1.0f};
    TargetMarks made{};
    made.marks = scene.Make<vzHUDLink>();
    made.marks->mode = vzHUDLink::Map;
    made.marks->imageName = u"Textures\\HUD_Target.VZT";
    made.marks->colour = red;
    made.arrow = scene.Make<vzHUDLink>();
    made.arrow->mode = vzHUDLink::Arrow;
    made.arrow->colour = red;
    return made;
}

void Save(MissionScene& scene, const vzStartTrigger* root, const std::string& file, Output& out) {
    vzSerialWriter writer(&scene);
    writer.WriteDump({root->id});
    vzFileWriter w(WideFromNarrow(file.c_str()));
    if (!w.IsOpen()) {
        out.errors.push_back("cannot write " + file);
        return;
    }
    w.Write(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));
}

}  // namespace demodata
