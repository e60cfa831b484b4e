// The traffic lights: the lamps (bulbs, ground pools, the stop flag of their node) and the
// groups that cycle their phases.
#include "game/world/traffic_light.h"

#include <algorithm>

#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_world.h"
#include "game/world/path_graph.h"
#include "game/world/world.h"

namespace {

// Bulb colours as bytes over 255: red, amber, green; the fade then drives the alphas.
constexpr uint8_t kBulbColours[3][4] = {{207, 42, 62, 255}, {244, 246, 125, 128}, {114, 201, 48, 64}};

}  // namespace

// -- Lamps --------------------------------------------------------------------------------------

vzTrafficLight::vzTrafficLight(vzAttachmentHost* host, int32_t nodeIndex) : object(host), node(nodeIndex) {
    chainable = 1;
    vzLampEffects& effects = LampEffects();
    vzMatrix pose;
    if (host != nullptr) pose = host->AttachmentPose();
    // Rows 1 and 2 are used as the object's own axes and row 3 as its place, so the base point
    // turns with the object.
    const vzVec3 r1{pose.m[1][0], pose.m[1][1], pose.m[1][2]};
    const vzVec3 r2{pose.m[2][0], pose.m[2][1], pose.m[2][2]};
    const vzVec3 p{pose.m[3][0], pose.m[3][1], pose.m[3][2]};
    const vzVec3 base = p + r1 * kBulbUp - r2 * kBulbBack;
    // The spacing runs along the world's y, not along row 1 of the pose: red ends 5.5 above the
    // base point, amber on it and green 5.5 below, even when the object is tilted.
    const float lift[3] = {kBulbSpacing, 0.0f, -kBulbSpacing};
    for (int32_t i = 0; i < 3; ++i) {
        bulbs[i].position = base + vzVec3{0.0f, lift[i], 0.0f};
        const uint8_t* c = kBulbColours[i];
        // The starting alphas come from the table's fourth bytes: red 1.0, amber about 0.5, green
        // about 0.25. They last only until Fade begins to move them toward 0 or 1 by the state.
        bulbs[i].colour = vzColour{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
        // The hook may be unset, and then no particle is taken; Render and the destructor
        // therefore test the particle pointer before they use it.
        if (effects.takeHalo) bulbs[i].halo = effects.takeHalo(u"Halo02.VZT", bulbs[i].position, bulbs[i].colour);
    }
    if (host != nullptr) host->AddAttachment(this);
}

vzTrafficLight::~vzTrafficLight() {
    vzLampEffects& effects = LampEffects();
    for (Bulb& bulb : bulbs)
        if (bulb.halo.particle != nullptr && effects.releaseHalo) effects.releaseHalo(bulb.halo);
    // The phases hold plain pointers, so the lamp must take itself out of them before it goes. A
    // null group means that it never joined one, or that the group went first and cleared the
    // link.
    if (group == nullptr) return;
    for (std::vector<vzTrafficLight*>& phase : group->phases) std::erase(phase, this);
}

// The node is looked up at each call; a kept pointer would dangle once the graph's vector grows
// and moves its elements.
PathNode* vzTrafficLight::Node() const {
    std::vector<PathNode>& graph = FirstPathGraph();
    return node >= 0 && node < static_cast<int32_t>(graph.size()) ? &graph[static_cast<size_t>(node)] : nullptr;
}

void vzTrafficLight::SetState(uint32_t s) {
    state = s | (state & kHidden);
    PathNode* n = Node();
    if (n == nullptr) return;
    // Green is tested in s, but red and amber in the whole state word: with the hidden bit that
    // word is 0x101 or 0x102, neither equality holds, and the node keeps the flag it had.
    if ((s & kGreen) != 0)
        n->SetStopped(false);
    else if (state == kRed || state == kAmber)
        n->SetStopped(true);
}

void vzTrafficLight::Fade(float dt) {
    for (int32_t i = 0; i < 3; ++i) {
        float& b = bulbs[i].colour.a;
        // Bit i of the state belongs to bulb i. With dt 0.1 a lit bulb gains 0.4 and an unlit one
        // loses 0.1, so after a switch the old colour still glows while the new one comes up.
        b = (state & (1u << i)) != 0 ? std::min(b + kLightUpRate * dt, 1.0f) : std::max(b - dt, 0.0f);
    }
    // Amber feeds both pools. Red at 0.7 with amber at 0.6 would make 1.3 and is held at 1. The
    // sums must follow the loop, which has just moved the alphas.
    redPool.colour.a = std::min(bulbs[0].colour.a + bulbs[1].colour.a, 1.0f);
    greenPool.colour.a = std::min(bulbs[2].colour.a + bulbs[1].colour.a, 1.0f);
}

void vzTrafficLight::PlaceGroundPools(const vzVec3& point, const vzMatrix& orientation) {
    const float s = (RandomRange(0.0f, 25.0f) + 50.0f) * 3.0f;
    const vzVec3 local[4] = {{-s, 0.0f, -s}, {-s, 0.0f, s}, {s, 0.0f, -s}, {s, 0.0f, s}};
    const vzVec2 uv[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    vzMatrix rotation = orientation;
    // The point supplies the position; a translation left in the matrix would shift the corners
    // away from it.
    rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        redPool.corners[i] = greenPool.corners[i] = point + local[i].Transform(rotation);
        redPool.uv[i] = greenPool.uv[i] = uv[i];
    }
    // The two types are shared by every lamp's pools.
    vzLampEffects& effects = LampEffects();
    if (effects.poolType) {
        redPool.type = effects.poolType(u"Lightmap_R.VZT");
        greenPool.type = effects.poolType(u"Lightmap_G.VZT");
    }
    poolsPlaced = 1;
}

bool vzTrafficLight::PlaceOnGround(vzWorld& world) {
    if (world.collisionGeometry == nullptr) return false;
    bool hit = false;
    for (const Bulb& bulb : bulbs) {
        // Each ray gets a new sink, so held tells of this bulb alone and a miss cannot pass for an
        // earlier hit.
        vzLightCallback sink;
        vzGeomRay ray(vzLightDecal::kGroundRayLength);
        ray.owner = &sink;
        ray.SetCategoryBits(16);
        ray.SetCollideBits(1);
        ray.Set(bulb.position, vzVec3{0.0f, -1.0f, 0.0f});
        vzPhysicsWorld::TestPair(&world.physics, &ray, world.collisionGeometry);
        if (!sink.held) continue;
        vzMatrix frame;
        sink.GetHitFrame(frame);
        PlaceGroundPools(sink.point, frame);
        hit = true;
    }
    return hit;
}

void vzTrafficLight::Render() {
    vzLampEffects& effects = LampEffects();
    if ((state & kHidden) == 0 && effects.showHalo)
        for (const Bulb& bulb : bulbs)
            if (bulb.halo.particle != nullptr) effects.showHalo(bulb.halo, bulb.colour);
    // The hidden bit is not tested for the pools: they are drawn as long as their alpha is not 0.
    // Fade clamps at exactly 0, which makes the plain comparison below work.
    if (poolsPlaced == 0 || !effects.drawPool) return;
    for (const vzPoolDecal* pool : {&redPool, &greenPool})
        if (pool->type != nullptr && pool->colour.a != 0.0f) effects.drawPool(*pool);
}

// -- Groups -------------------------------------------------------------------------------------

std::vector<vzTLGroup*>& TrafficLightGroups() {
    static std::vector<vzTLGroup*> groups;
    return groups;
}

vzTLGroup* FindTrafficLightGroup(const vzString& key) {
    for (vzTLGroup* group : TrafficLightGroups())
        if (group->key == key) return group;
    return nullptr;
}

vzTLGroup::vzTLGroup(const vzString& groupKey) : key(groupKey) {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzTLData, OnTLData);
    TrafficLightGroups().push_back(this);
}

vzTLGroup::~vzTLGroup() {
    // Without this a lamp destroyed later would reach into the phases of a group that is gone.
    for (std::vector<vzTrafficLight*>& phase : phases)
        for (vzTrafficLight* lamp : phase) lamp->group = nullptr;
    std::vector<vzTLGroup*>& groups = TrafficLightGroups();
    groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
}

void vzTLGroup::AddLamp(int32_t phase, vzTrafficLight* lamp) {
    if (phase < 0 || lamp == nullptr || lamp->group != nullptr) return;
    lamp->group = this;
    // Phases may arrive in any order: phase 3 in an empty group makes four lists, and a gap that
    // is never filled still takes its turn in the cycle.
    if (phases.size() <= static_cast<size_t>(phase)) phases.resize(static_cast<size_t>(phase) + 1);
    phases[static_cast<size_t>(phase)].push_back(lamp);
    lamp->SetState(vzTrafficLight::kRed);
}

void vzTLGroup::OnGameReset() {
    timer = 0.0f;
    currentPhase = 0;
    for (std::vector<vzTrafficLight*>& phase : phases)
        for (vzTrafficLight* lamp : phase) lamp->SetState(vzTrafficLight::kRed);
}

// One timer holds the whole cycle. At 5.02 the current phase turns amber and the timer jumps to
// 100.02; then nothing happens until it passes 101, about 0.98 s later.
void vzTLGroup::Step(float dt) {
    timer += dt;
    // Groups are only made with a lamp; one without phases has nothing to switch.
    if (timer < kGreenTime || phases.empty()) return;
    const size_t count = phases.size();
    const size_t current = static_cast<size_t>(currentPhase) % count;
    if (timer < kAmberStart) {
        for (vzTrafficLight* lamp : phases[current]) lamp->SetState(vzTrafficLight::kAmber);
        timer += kAmberJump;
    } else if (timer > kAmberEnd) {
        // The index wraps: of three phases, 2 is followed by 0. Red must be set before green,
        // because a single phase is its own successor and would otherwise end up red.
        const size_t next = (current + 1) % count;
        for (vzTrafficLight* lamp : phases[current]) lamp->SetState(vzTrafficLight::kRed);
        for (vzTrafficLight* lamp : phases[next]) lamp->SetState(vzTrafficLight::kGreen);
        timer = 0.0f;
        currentPhase = static_cast<int32_t>(next);
    }
}

void vzTLGroup::OnUpdate(float* dt) {
    if (dt != nullptr) Step(*dt);
    // The cycle runs on the step time and the fade on the frame time, so a null dt holds the
    // phases while the bulbs go on fading.
    const float frameTime = Engine().frameTime;
    for (std::vector<vzTrafficLight*>& phase : phases)
        for (vzTrafficLight* lamp : phase) lamp->Fade(frameTime);
}
