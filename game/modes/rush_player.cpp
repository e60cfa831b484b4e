// The race's player parameters and the rush player node: choices into create-car nodes, the two
// stages of the node, the car's name, driver model and racer entry, and its minimap marker.
#include <algorithm>

#include "engine/core/language.h"
#include "engine/core/object.h"
#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "game/modes/checkpoint.h"
#include "game/modes/rush_nodes.h"
#include "game/script/car_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

// -- Parameter ----------------------------------------------------------------------------------

void vzRushCreatePlayerParameter::Apply(const std::vector<int32_t>& links) { ApplyRushParameter(*this, links, true); }

void vzRushCreatePlayerParameter::AddToScene(vzScene* target) {
    if (target == nullptr) return;
    // Has to come first, since joining the scene gives the object the id that is listed below.
    target->Add(this);
    // The registry forgets a deleted parameter only when it is next searched, and the select menu
    // hands out the same ids again for the next game's parameters: an id already listed is this
    // object's now, and a second entry would create every racer twice.
    std::vector<int32_t>& registry = ScriptParameters();
    if (scene != nullptr && std::find(registry.begin(), registry.end(), id) == registry.end()) registry.push_back(id);
}

void ApplyRushParameter(vzRushCreatePlayerParameter& parameter, const std::vector<int32_t>& links, bool carChoice) {
    vzScene* scene = parameter.scene;
    if (scene == nullptr) return;
    for (int32_t handle : links) {
        // A link that is gone or leads to another kind of node gets no choices, but it stays in
        // the list that is fired at the end.
        auto* node = dynamic_cast<vzCreateCar*>(scene->Find(handle));
        if (node == nullptr) continue;
        node->spotAllowed = 1;
        node->lightsOn = 1;
        node->automaticGearbox = parameter.automaticGearbox;
        node->aiCar = parameter.computer;
        // Without the car choice the node keeps its own vehicle, colour, HP and fuel, and only the
        // settings above come from the parameter.
        if (!carChoice) continue;
        node->vehicleType = parameter.vehicleName;
        node->colour = parameter.colour;
        // Worked out from the maximum and not from the current HP, so applying it again does not
        // shrink it further: a maximum of 200 and a handicap of 0.5 give 100 each time.
        node->hp = node->maxHp * parameter.handicap;
        node->fuel = parameter.fuel;
    }
    // Fired once, after every node has its values, because the create-car nodes act on what they
    // hold when the message arrives.
    SendToLinks(scene, links, msg::vzTriggerMessage.id, parameter.id);
}

// Handle 0 stands for none. An object of another class under the handle also gives null.
vzRushCreatePlayerParameter* FindRushParameter(vzScene* scene, int32_t handle) {
    if (scene == nullptr || handle == 0) return nullptr;
    return dynamic_cast<vzRushCreatePlayerParameter*>(scene->Find(handle));
}

// -- Node ---------------------------------------------------------------------------------------

std::vector<vzRushCreatePlayer*>& RushPlayerNodes() {
    // Made at the first call, so the list exists before the first node's constructor adds itself.
    static std::vector<vzRushCreatePlayer*> nodes;
    return nodes;
}

vzRushCreatePlayer::vzRushCreatePlayer() {
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzRender, OnRender);
    // Without a video there is no marker, and OnRender then draws nothing for this node.
    if (vzVideo* video = Engine().video) marker.reset(video->GetTexture(u"Map_Car.VZT"));
    RushPlayerNodes().push_back(this);
}

vzRushCreatePlayer::~vzRushCreatePlayer() {
    std::vector<vzRushCreatePlayer*>& nodes = RushPlayerNodes();
    // The others keep their order but move up a place, and their colours with it: when the second
    // of three nodes goes, the third changes from blue to red.
    nodes.erase(std::remove(nodes.begin(), nodes.end(), this), nodes.end());
}

// Looked up by handle each time, so a car that has been destroyed gives null and not a stale
// pointer.
vzCar* vzRushCreatePlayer::Car() const { return scene != nullptr ? FindCar(scene, car) : nullptr; }

std::vector<vzRushCreatePlayerParameter*> vzRushCreatePlayer::MatchingParameters() {
    std::vector<vzRushCreatePlayerParameter*> out;
    if (scene == nullptr) return out;
    std::vector<int32_t>& registry = ScriptParameters();
    for (size_t i = 0; i < registry.size();) {
        vzObject* object = scene->Find(registry[i]);
        if (object == nullptr) {
            // Searching also cleans the shared list. The index stays put here because the next
            // entry has moved into this slot.
            registry.erase(registry.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
        auto* parameter = dynamic_cast<vzRushCreatePlayerParameter*>(object);
        if (parameter == nullptr || parameter->name != parameterName) continue;
        // A node that does not allow computer racers passes over their parameters even when the
        // name matches.
        if (parameter->computer != 0 && allowAi == 0) continue;
        out.push_back(parameter);
    }
    return out;
}

void vzRushCreatePlayer::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    // A client runs the stage its mirrored firing names; where the mission runs both stages run.
    const bool mirrored = !ScriptsRunHere();
    // Each stage is mirrored just before it runs here, so the host sends stage 1 ahead of stage 2.
    // A client that gets activator 0 runs only StageOne, and with 1 only StageTwo.
    MirrorTriggerToClients(this, kStageOne);
    if (!mirrored || activator == kStageOne) StageOne();
    MirrorTriggerToClients(this, kStageTwo);
    if (!mirrored || activator == kStageTwo) StageTwo();
}

void vzRushCreatePlayer::StageOne() {
    // Handles, looked up again for each: firing the create-car nodes can change the scene.
    std::vector<int32_t> handles;
    for (vzRushCreatePlayerParameter* parameter : MatchingParameters()) handles.push_back(parameter->id);
    for (int32_t handle : handles) {
        // An earlier parameter's firing may have removed this one, so a handle that no longer
        // resolves is skipped.
        vzRushCreatePlayerParameter* parameter = FindRushParameter(scene, handle);
        if (parameter == nullptr) continue;
        if (allowCarSelect != 0)
            parameter->Apply(links);
        else
            ApplyRushParameter(*parameter, links, false);
    }
}

// Relies on StageOne having fired the links: they are asked here for the cars they made, and a
// parameter is passed over when none answers.
void vzRushCreatePlayer::StageTwo() {
    vzGameMLP* game = GameModule();
    for (vzRushCreatePlayerParameter* parameter : MatchingParameters()) {
        std::vector<int32_t> targets;
        for (int32_t link : links) SendGetTriggerTarget(scene, link, targets);
        if (targets.empty()) continue;
        // When several links answer, the last one's car is taken.
        vzCar* made = FindCar(scene, targets.back());
        if (made == nullptr) continue;
        made->racerParameter = parameter->id;
        if (parameter->computer != 0) {
            const vzString* text = vzLanguages::Instance().Get(aiNameKey);
            // A key without a text in the language tables leaves the name tag empty.
            made->nameTag = text != nullptr ? *text : vzString();
        } else {
            made->nameTag = parameter->playerName;
        }
        made->ownerPeer = parameter->ownerPeer;
        // With several parameters the node remembers only the last car, and that is the one
        // OnGetTarget reports and OnRender marks.
        car = made->id;
        // The car owns the figure seated in it; a parameter without a driver name (a profile
        // without a character) seats nobody.
        if (!parameter->driverName.empty() && CreateCarHooks().seatDriverModel)
            CreateCarHooks().seatDriverModel(made, Format("Player\\Drivers\\%s.VZM", parameter->driverName));
        // Computer racers are not entered here, so this node does not bring them into the network
        // score table, which ShowScores builds from these entries.
        if (parameter->computer == 0 && game != nullptr && game->scriptGame != nullptr)
            game->scriptGame->racers.push_back(vzRacerEntry{made->id, 1});
    }
}

void vzRushCreatePlayer::TriggerSelf() {
    int32_t activator = kBothStages;
    HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
}

void vzRushCreatePlayer::OnGetTarget(void* payload) {
    // The car decorated last while it exists.
    if (payload != nullptr && Car() != nullptr) static_cast<std::vector<int32_t>*>(payload)->push_back(car);
}

vzColour vzRushCreatePlayer::MarkerColour(int32_t place) {
    switch (place) {
    case 0: return {0.0f, 1.0f, 0.0f, 1.0f};
    case 1: return {1.0f, 0.0f, 0.0f, 1.0f};
    case 2: return {0.0f, 0.0f, 1.0f, 1.0f};
    case 3: return {1.0f, 1.0f, 0.0f, 1.0f};
    default: return {1.0f, 1.0f, 1.0f, 1.0f};
    }
}

void vzRushCreatePlayer::OnRender(vzRenderInfo* info) {
    if (info == nullptr || info->pass != kMinimapPass || !marker) return;
    vzCar* decorated = Car();
    // The local player's own car gets no marker from this node.
    if (decorated == nullptr || IsLocalPlayerCar(decorated)) return;
    vzGameMLP* game = GameModule();
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (game == nullptr || sprites == nullptr) return;
    const std::vector<vzRushCreatePlayer*>& nodes = RushPlayerNodes();
    // The constructor put this node on the list and only the destructor takes it off, so the
    // search finds it. Places from 4 on are drawn white.
    const auto place = static_cast<int32_t>(std::find(nodes.begin(), nodes.end(), this) - nodes.begin());
    const vzVec2 at = game->WorldToMinimap(decorated->GetPosition());
    const vzVec2 size = marker->GetImageSize();
    // The script game's map shader is preferred, with plain alpha blending when there is none.
    vzShader* shader = game->scriptGame != nullptr ? game->scriptGame->mapShader : nullptr;
    // Positions and sizes below count in an 800 x 600 screen. ResetScale must follow, or later
    // sprites would be drawn in this scale too.
    sprites->SetVirtualSize(800.0f, 600.0f);
    // The marker is centred on the car: an image of 16 x 16 for a car at (100, 50) has its corner
    // at (92, 42).
    sprites->DrawSpriteAt(marker.get(), vzRect{0.0f, 0.0f, size.x, size.y},
                          vzVec2{at.x - size.x * 0.5f, at.y - size.y * 0.5f}, MarkerColour(place),
                          shader != nullptr ? shader : SpriteShaderAlpha);
    sprites->ResetScale();
}

// The order is the one LoadFields reads, with the later additions at the end.
void vzRushCreatePlayer::SaveFields(vzSerialWriter& w) {
    w.WriteString(parameterName);
    w.WriteByte(allowAi);
    w.WriteByte(allowCarSelect);
    w.WriteInt(aiNameKey);
}

void vzRushCreatePlayer::LoadFields(vzSerialReader& r) {
    parameterName = r.ReadString();
    allowAi = r.ReadByte();
    // The two tests differ at the edge: a version 23 dump has neither field, 24 to 31 have only
    // this one, and from 32 on both are there. A missing field keeps its present value.
    if (r.dataVersion > kCarSelectVersion) allowCarSelect = r.ReadByte();
    if (r.dataVersion >= kAiNameVersion) aiNameKey = r.ReadInt();
}
